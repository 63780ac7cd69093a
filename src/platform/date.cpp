/*
 * Converts dates to day counts and back, and builds UTC times on top of that. UtcText formats what
 * UtcTimeOf splits, and UtcTimeOf takes its date from CivilFromDays. Only Today depends on the
 * system clock and time zone, and only while no other source is installed.
 */
#include "platform/date.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

namespace chrono = std::chrono;

namespace {

std::function<TDate()> installed_today;

TDate SystemToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return TDate{1970, 1, 1};
  return TDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

TDate Today() {
  return installed_today ? installed_today() : SystemToday();
}

void InstallToday(std::function<TDate()> today) {
  installed_today = std::move(today);
}

// month must be 1 to 12, as only the day carries over: 2027, 2, 30 is 1 February plus 29 days, 2
// March.
int64_t DaysFromCivil(int year, int month, int day) {
  // A day past the month's end, or before its first, runs on into the next
  // month, or back into the last.
  const chrono::sys_days first{chrono::year{year} / chrono::month{static_cast<unsigned>(month)} /
                               1};
  return (first + chrono::days{day - 1}).time_since_epoch().count();
}

TDate CivilFromDays(int64_t days) {
  const chrono::year_month_day date{chrono::sys_days{chrono::days{days}}};
  return TDate{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
               static_cast<int>(static_cast<unsigned>(date.day()))};
}

int DaysInMonth(int year, int month) {
  const auto last = chrono::year{year} / chrono::month{static_cast<unsigned>(month)} / chrono::last;
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

TUtcTime UtcTimeOf(int64_t seconds) {
  // Division truncates toward zero, so negative times are shifted first to land on the earlier
  // day: -1 gives -86400 / 86400 = day -1 and second 86399, which is 1969-12-31 at 23:59:59.
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t second = seconds - days * 86400;
  return TUtcTime{CivilFromDays(days), static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60)};
}

std::string UtcText(int64_t seconds) {
  const TUtcTime t = UtcTimeOf(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.Date.Year, t.Date.Month,
                t.Date.Day, t.Hour, t.Minute, t.Second);
  return text;
}

}  // namespace platform
