#pragma once
// One column of a batch in PostgreSQL's binary array format, sent as a
// single parameter: the server copies its elements instead of parsing them
// from text, which for a batch's ends and months was a tenth of its insert.

#include <cstdint>
#include <optional>
#include <string>

class TPgBinaryArray {
 public:
  // The element types of the collector's columns, by their PostgreSQL oids.
  enum class TElement : uint32_t {
    Boolean = 16,
    Integer = 23,
    Text = 25,
    Date = 1082,
    TimestampTz = 1184,
  };

  explicit TPgBinaryArray(TElement element) : element_(element) {}

  void AddText(const std::string& text);
  void AddInteger(const std::optional<int32_t>& number);
  void AddBoolean(bool flag);
  // "2027-03-01"; false (nothing added) when it is no such date.
  bool AddDate(const std::string& date);
  // Seconds since 1970, counted without leap seconds as the feed's ends are.
  void AddInstant(int64_t epoch);

  // The parameter's bytes: the array's header, then its elements.
  std::string Bytes() const;

 private:
  void Element(const std::string& bytes);

  TElement element_;
  std::string elements_;
  uint32_t count_ = 0;
  bool hasNull_ = false;
};
