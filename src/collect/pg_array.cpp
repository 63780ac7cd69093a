/*
 * Builds an array literal one element at a time: the overloads turn a value into text and Element
 * puts the commas between, while TPgParameters keeps finished literals beside the pointers to
 * them.
 */
#include "collect/pg_array.h"

void TPgArray::Element(const std::string& raw) {
  if (any_) body_ += ',';
  any_ = true;
  body_ += raw;
}

// The quotes keep a comma, a brace, an empty text or the word NULL plain text; a"b becomes "a\"b".
void TPgArray::Add(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  Element(quoted + "\"");
}

void TPgArray::Add(int64_t number) {
  Element(std::to_string(number));
}

void TPgArray::Add(bool flag) {
  Element(flag ? "t" : "f");
}

void TPgArray::Add(const std::optional<int32_t>& number) {
  if (number) {
    Add(int64_t{*number});
  } else {
    AddNull();
  }
}

void TPgArray::Add(const std::optional<int64_t>& number) {
  if (number) {
    Add(*number);
  } else {
    AddNull();
  }
}

void TPgArray::AddNull() {
  Element("NULL");
}

void TPgArray::AddTextOrNull(const std::string& text) {
  if (text.empty()) {
    AddNull();
  } else {
    Add(text);
  }
}

TPgParameters::TPgParameters(const TPgArray* columns, int count) {
  for (int i = 0; i < count; ++i) texts_.push_back(columns[i].Text());
  // Only once texts_ is complete: a push_back that reallocates it could leave earlier pointers
  // dangling.
  for (const std::string& text : texts_) values_.push_back(text.c_str());
}
