/*
 * A recursive descent over the text with one shared position, pos_, which each method moves past
 * what it has read. Value looks at the first character and hands on to Object, String, Literal or
 * Number; Object calls Value again for its members. A false from one of them ends the whole parse,
 * so a half-filled value is dropped in Document and does not reach the caller. ParseJson also
 * passes out whether the member limit was the cause.
 */
#include "wire/json_value.h"

#include <cctype>
#include <cstdlib>

namespace {

// The outermost object has depth 0, so four nested objects are read and a fifth is refused, even
// an empty one.
constexpr int kDeepest = 4;

class TJsonReader {
 public:
  TJsonReader(const std::string& text, std::size_t mostMembers)
      : text_(text), mostMembers_(mostMembers) {}

  bool TooMany() const { return tooMany_; }

  std::optional<TJsonValue> Document() {
    TJsonValue value;
    if (!Value(value, 0)) return std::nullopt;
    Space();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  const std::size_t mostMembers_;
  std::size_t pos_ = 0;
  bool tooMany_ = false;

  void Space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // compare cuts its range at the end of the text, so a shortened word is unequal. What follows
  // the word is left to the caller: in "nullx" the x is refused there.
  bool Literal(const char* word) {
    const std::string w(word);
    if (text_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }

  bool Value(TJsonValue& value, int depth) {
    Space();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return Object(value, depth);
    if (c == '"') {
      value.Type = TJsonValue::Kind::String;
      return String(value.String);
    }
    if (c == '[') {
      value.Type = TJsonValue::Kind::Other;
      return false;
    }
    if (Literal("null")) {
      value.Type = TJsonValue::Kind::Null;
      return true;
    }
    if (Literal("true") || Literal("false")) {
      value.Type = TJsonValue::Kind::Bool;
      // c was read before Literal moved pos_, so it still holds the word's first letter.
      value.Bool = c == 't';
      return true;
    }
    return Number(value);
  }

  bool Object(TJsonValue& value, int depth) {
    if (depth >= kDeepest) return false;
    value.Type = TJsonValue::Kind::Object;
    ++pos_;
    Space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      // Checked before the next name is read, for each object by itself. With mostMembers 2, the
      // comma after the second member is enough to set tooMany_.
      if (value.Members.size() == mostMembers_) {
        tooMany_ = true;
        return false;
      }
      Space();
      std::string name;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !String(name)) return false;
      Space();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      TJsonValue member;
      if (!Value(member, depth + 1)) return false;
      // emplace keeps the first of two equal names and reports false, which refuses the duplicate.
      if (!value.Members.emplace(name, std::move(member)).second) return false;
      Space();
      if (pos_ >= text_.size()) return false;
      const char next = text_[pos_++];
      if (next == '}') return true;
      if (next != ',') return false;
    }
  }

  // The feed writes ASCII with only quote and backslash escaped; other
  // escapes are taken too, but \u only for ASCII.
  bool String(std::string& out) {
    // Skips the opening quote, which both callers have already seen.
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return false;
          const std::string hex = text_.substr(pos_, 4);
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
          const long code = std::strtol(hex.c_str(), nullptr, 16);
          // Zero is refused too, so no NUL byte gets into a string by an escape.
          if (code == 0 || code > 0x7F) return false;
          out += static_cast<char>(code);
          pos_ += 4;
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool Number(TJsonValue& value) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ == digits) return false;
    // A lone 0 passes, 01 does not.
    if (text_[digits] == '0' && pos_ - digits > 1) return false;
    value.Integral = true;
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      value.Integral = false;
      // Gathers loosely and leaves the grammar to strtod: 1.5e3 is consumed whole, while in 1e5-2
      // strtod stops at the minus and the end check below refuses it.
      ++pos_;
      while (pos_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '+' ||
              text_[pos_] == '-' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
      }
    }
    const std::string number = text_.substr(start, pos_ - start);
    char* end = nullptr;
    value.Number = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) return false;
    value.Type = TJsonValue::Kind::Number;
    return true;
  }
};

}  // namespace

// The pointer leads into Members, so it lasts no longer than this value; null means there is no
// such member.
const TJsonValue* TJsonValue::Member(const std::string& name) const {
  const auto it = Members.find(name);
  return it == Members.end() ? nullptr : &it->second;
}

std::optional<TJsonValue> ParseJson(const std::string& text, std::size_t mostMembers,
                                    bool& tooMany) {
  TJsonReader reader(text, mostMembers);
  std::optional<TJsonValue> value = reader.Document();
  tooMany = reader.TooMany();
  return value;
}
