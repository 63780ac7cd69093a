#pragma once
// The PC's calendar date, local time. Tests install a date of their own, so
// that what depends on "this month" does not change at a month's end.

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct TDate {
  int Year = 0;
  int Month = 0;  // 1 to 12
  int Day = 0;    // 1 to 31
};

// Today's date: the installed one, else the system's.
TDate Today();
// An empty function restores the system's date.
void InstallToday(std::function<TDate()> today);

// The one calendar of every program: the proleptic Gregorian one, on the
// standard library's calendar types. Days count from 1970-01-01.
int64_t DaysFromCivil(int year, int month, int day);
TDate CivilFromDays(int64_t days);
// 28 to 31.
int DaysInMonth(int year, int month);

// Seconds since 1970 as a UTC date and time of day, counted as the PC's
// clock counts them: without leap seconds. gmtime_r would put a zone's leap
// seconds in where TZ names a right/ zone, and the text would then read back
// as another second.
struct TUtcTime {
  TDate Date;
  int Hour = 0, Minute = 0, Second = 0;
};
TUtcTime UtcTimeOf(int64_t seconds);
// "2027-01-03T18:13:20Z".
std::string UtcText(int64_t seconds);

}  // namespace platform
