#pragma once
// The regulator's own view of months and quarter-hour records. It numbers
// them exactly as the station's month files do, which is what lets a dump be
// compared with the station's files byte for byte.

#include <cstdint>
#include <string>

namespace sim {

// year * 12 + (month - 1); 0 and 0xFFFF mean no month.
using MonthNumber = uint16_t;
inline constexpr MonthNumber kNoMonth = 0xFFFF;
inline constexpr uint16_t kNoValue = 0xFFFF;
// A month file holds at most this many records after its header.
inline constexpr int kMonthFileCapacity = 3071;

struct QuarterRecord {
  uint16_t Minute = 0;  // day * 1440 + hour * 60 + minute, day from 1
  uint16_t Value1 = kNoValue;
  uint16_t Value2 = kNoValue;
  bool operator==(const QuarterRecord&) const = default;
};

// Stands for a position the regulator no longer holds.
inline constexpr QuarterRecord kFillerRecord{1439, kNoValue, kNoValue};

MonthNumber MonthNumberOf(int year, int month);
MonthNumber MonthNumberAt(int64_t seconds);
uint16_t MinuteOfMonthAt(int64_t seconds);
// High word the month, low word the minute of the month.
uint32_t MonthStampAt(int64_t seconds);
// The first second of the month.
int64_t MonthStartSeconds(MonthNumber month);
int QuartersInMonth(MonthNumber month);

// "JAN2027" for January 2027: the name the station gives the month's file.
std::string MonthFileStem(MonthNumber month);

}  // namespace sim
