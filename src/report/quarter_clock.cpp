#include "report/quarter_clock.h"

#include <cstdio>
#include <vector>

namespace {

std::tm WallTime(MonthIndex month, int day, int minuteOfDay) {
  std::tm tm{};
  tm.tm_year = month / 12 - 1900;
  tm.tm_mon = month % 12;
  tm.tm_mday = day;
  tm.tm_hour = minuteOfDay / 60;
  tm.tm_min = minuteOfDay % 60;
  return tm;
}

bool SameWallTime(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

// Every instant whose local wall time is wall, earliest first: one as a rule,
// two in the repeated autumn hour, none in the skipped spring hour.
std::vector<time_t> InstantsOf(const std::tm& wall) {
  std::vector<time_t> found;
  for (int dst : {1, 0}) {
    std::tm probe = wall;
    probe.tm_isdst = dst;
    const time_t t = std::mktime(&probe);
    std::tm back{};
    if (t == static_cast<time_t>(-1) || localtime_r(&t, &back) == nullptr) continue;
    if (!SameWallTime(back, wall)) continue;
    if (found.empty() || found.front() != t) found.push_back(t);
  }
  if (found.size() == 2 && found[1] < found[0]) std::swap(found[0], found[1]);
  return found;
}

time_t MidnightStarting(MonthIndex month) {
  std::tm tm = WallTime(month, 1, 0);
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

TQuarterClock::TQuarterClock(MonthIndex month) : month_(month) {
  tzset();
}

int TQuarterClock::DaysInMonth(MonthIndex month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = month / 12;
  const int m = month % 12;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return m == 1 && leap ? 29 : kDays[m];
}

std::optional<time_t> TQuarterClock::StartOf(MinuteOfMonth minute) {
  const int day = minute / 1440;
  if (day < 1 || day > DaysInMonth(month_)) return std::nullopt;
  const std::tm wall = WallTime(month_, day, minute % 1440);
  const std::vector<time_t> instants = InstantsOf(wall);
  if (instants.empty()) {
    // A stamp inside the hour the spring change skips: the regulator's clock
    // was not put forward yet, so its time still counts in the old offset.
    std::tm probe = wall;
    probe.tm_isdst = 0;
    return std::mktime(&probe);
  }
  const bool repeated = !seen_.insert(minute).second;
  return repeated ? instants.back() : instants.front();
}

long TQuarterClock::QuartersInMonth(MonthIndex month) {
  return static_cast<long>((MidnightStarting(month + 1) - MidnightStarting(month)) / kQuarterSeconds);
}

std::string IsoTime(time_t instant, bool utc) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&instant, &tm);
  } else {
    localtime_r(&instant, &tm);
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string iso = text;
  if (utc) return iso + "Z";
  const long offset = tm.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::snprintf(text, sizeof(text), "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return iso + text;
}
