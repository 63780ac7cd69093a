/*
 * Converts seconds on the clock into month numbers and minutes of the month, and month numbers
 * back into dates and file names. Dividing a month number by 12 gives the year, and the remainder
 * is the month counted from 0.
 */
#include "sim/month_types.h"

#include "sim/civil_time.h"

namespace sim {

// January 2027 is 2027 * 12 + 0 = 24324.
MonthNumber MonthNumberOf(int year, int month) {
  return static_cast<MonthNumber>(year * 12 + (month - 1));
}

MonthNumber MonthNumberAt(int64_t seconds) {
  const CivilTime t = CivilFromSeconds(seconds);
  return MonthNumberOf(t.Year, t.Month);
}

// The largest value, 31 * 1440 + 1439 = 46079, fits 16 bits.
uint16_t MinuteOfMonthAt(int64_t seconds) {
  const CivilTime t = CivilFromSeconds(seconds);
  return static_cast<uint16_t>(t.Day * 1440 + t.Hour * 60 + t.Minute);
}

uint32_t MonthStampAt(int64_t seconds) {
  return (static_cast<uint32_t>(MonthNumberAt(seconds)) << 16) | MinuteOfMonthAt(seconds);
}

int64_t MonthStartSeconds(MonthNumber month) {
  return DaysFromCivil(month / 12, month % 12 + 1, 1) * kSecondsPerDay;
}

int QuartersInMonth(MonthNumber month) {
  return DaysInMonth(month / 12, month % 12 + 1) * kQuartersPerDay;
}

std::string MonthFileStem(MonthNumber month) {
  static const char kCodes[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  std::string year = std::to_string(month / 12);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return std::string(kCodes + 3 * (month % 12), 3) + year;
}

}  // namespace sim
