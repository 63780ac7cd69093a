#pragma once
// The regulator keeps a wall clock without time zones or daylight saving:
// seconds counted from 1970-01-01 00:00 of its own local calendar.

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct CivilTime {
  int Year = 1970;
  int Month = 1;  // 1 to 12
  int Day = 1;    // 1 to 31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int64_t kSecondsPerQuarter = 900;
inline constexpr int kQuartersPerDay = 96;

int64_t DaysFromCivil(int year, int month, int day);
int64_t SecondsFromCivil(const CivilTime& t);
CivilTime CivilFromSeconds(int64_t seconds);
int DaysInMonth(int year, int month);

// Monday is 0, Sunday 6.
int Weekday(int64_t seconds);

// "YYYY-MM-DD HH:MM" (or with ":SS"); nothing when the text is not a valid time.
std::optional<int64_t> ParseCivil(const std::string& text);

// The current local time of the machine, as the regulator's calendar counts it.
int64_t LocalNowSeconds();

// The machine's zone, for a regulator that follows its daylight saving and
// one that keeps its standard time all year; both in calendar seconds.
// The machine's standard time now.
int64_t StandardNowSeconds();
// The local time at the moment whose standard time is standard.
int64_t LocalFromStandard(int64_t standard);
// The standard time at the moment whose local time is local (in the hour a
// change repeats, its first pass).
int64_t StandardFromLocal(int64_t local);

}  // namespace sim
