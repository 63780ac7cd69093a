#pragma once
// The kinds of bad input the collector tells apart, each logged once an hour
// (TBadInputLog) and each named by import for the records it refuses.

#include <cstdint>

enum class TBadInputKind : uint8_t {
  WrongJson,       // not JSON, or not the fields the feed writes
  NotQuarterEnd,   // a record's time that ends no quarter hour
  OutOfRange,      // a value no regulator gives
  UnknownTopic,    // a topic under a prefix that names no station's record, live values or event
  OutsideWindow,   // a record's end before 2000 or more than a day after it came
  TooLarge,        // a payload larger than any the feed writes
  TooManyMembers,  // an object of more members than the feed writes
};
inline constexpr int kBadInputKinds = 7;

const char* BadInputName(TBadInputKind kind);
