#pragma once
// The value types of the month files and of everything that reads them.

#include <cstdint>

// year * 12 + (month - 1); 0 and 0xFFFF stand for "no month".
using MonthIndex = uint16_t;

// day * 1440 + hour * 60 + minute, the day counted from 1; day 0 marks a filler.
using MinuteOfMonth = uint16_t;

// High word a MonthIndex, low word a MinuteOfMonth.
using MonthStamp = uint32_t;

inline constexpr MonthIndex kNoMonth = 0;
inline constexpr MonthIndex kNoMonthAlt = 0xFFFF;

// A reading the regulator did not have.
inline constexpr uint16_t kNoValue = 0xFFFF;

// One quarter-hour record exactly as it lies in a month file (little-endian words).
struct TQuarterRec {
  MinuteOfMonth Minute;
  uint16_t Value1;
  uint16_t Value2;
};
static_assert(sizeof(TQuarterRec) == 6, "a month file record is six bytes");

// Stands at the positions the regulator can no longer deliver, so that later
// records keep the position the regulator numbers them with.
inline constexpr TQuarterRec kFillerRec = {1439, kNoValue, kNoValue};
