#pragma once
// One column of a batch as a PostgreSQL array literal, sent as a single
// parameter: a batch of a thousand records is one statement with a few
// parameters, never SQL text made of values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TPgArray {
 public:
  void Add(const std::string& text);
  void Add(int64_t number);
  void Add(bool flag);
  void Add(const std::optional<int32_t>& number);
  void Add(const std::optional<int64_t>& number);
  void AddNull();
  // The empty text as NULL, as the payloads' "none" is stored.
  void AddTextOrNull(const std::string& text);

  // "{...}", the literal PostgreSQL reads as an array.
  std::string Text() const { return "{" + body_ + "}"; }
  bool Empty() const { return body_.empty() && !any_; }

 private:
  void Element(const std::string& raw);

  std::string body_;
  bool any_ = false;
};

// The columns' literals held as libpq takes a statement's parameters.
class TPgParameters {
 public:
  TPgParameters(const TPgArray* columns, int count);
  int Count() const { return static_cast<int>(values_.size()); }
  const char* const* Values() const { return values_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> values_;
};
