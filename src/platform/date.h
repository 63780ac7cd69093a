#pragma once
// The PC's calendar date, local time. Tests install a date of their own, so
// that what depends on "this month" does not change at a month's end.

#include <cstdint>
#include <functional>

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

}  // namespace platform
