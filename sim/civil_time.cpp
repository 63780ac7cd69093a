#include "sim/civil_time.h"

#include <cstdio>
#include <ctime>

namespace sim {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

// Days since 1970-01-01 in the proleptic Gregorian calendar, counted in
// 400-year eras so that negative years need no special case.
int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t SecondsFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.Year, t.Month, t.Day) * kSecondsPerDay + t.Hour * 3600 + t.Minute * 60 +
         t.Second;
}

CivilTime CivilFromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t rest = seconds - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.Year = static_cast<int>(yoe + era * 400 + (t.Month <= 2 ? 1 : 0));
  t.Hour = static_cast<int>(rest / 3600);
  t.Minute = static_cast<int>(rest % 3600 / 60);
  t.Second = static_cast<int>(rest % 60);
  return t;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[(month - 1) % 12];
}

int Weekday(int64_t seconds) {
  // 1970-01-01 was a Thursday.
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  return static_cast<int>(((days + 3) % 7 + 7) % 7);
}

std::optional<int64_t> ParseCivil(const std::string& text) {
  CivilTime t;
  int used = -1;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n", &t.Year, &t.Month, &t.Day, &t.Hour,
                  &t.Minute, &used) != 5 ||
      used < 0) {
    return std::nullopt;
  }
  std::string rest = text.substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    int more = -1;
    if (std::sscanf(rest.c_str(), ":%2d%n", &t.Second, &more) != 1 ||
        static_cast<size_t>(more) != rest.size()) {
      return std::nullopt;
    }
  }
  if (t.Year < 1 || t.Year > 5000 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
      t.Day > DaysInMonth(t.Year, t.Month) || t.Hour < 0 || t.Hour > 23 || t.Minute < 0 ||
      t.Minute > 59 || t.Second < 0 || t.Second > 59) {
    return std::nullopt;
  }
  return SecondsFromCivil(t);
}

namespace {

// The local calendar's lead over UTC at utc, from the broken-down time (in a
// zone that counts leap seconds that is not tm_gmtoff).
int64_t LeadAt(int64_t utc, bool* summer = nullptr) {
  const std::time_t t = static_cast<std::time_t>(utc);
  std::tm local{};
  localtime_r(&t, &local);
  if (summer != nullptr) *summer = local.tm_isdst > 0;
  const CivilTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
  return SecondsFromCivil(c) - utc;
}

// The lead without daylight saving: that of the nearest week before that is
// not summer time.
int64_t StandardLeadAt(int64_t utc) {
  bool summer = false;
  const int64_t lead = LeadAt(utc, &summer);
  if (!summer) return lead;
  for (int week = 1; week <= 53; ++week) {
    const int64_t before = LeadAt(utc - week * 7 * kSecondsPerDay, &summer);
    if (!summer) return before;
  }
  return lead - 3600;
}

}  // namespace

int64_t StandardNowSeconds() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  return now + StandardLeadAt(now);
}

int64_t LocalFromStandard(int64_t standard) {
  const int64_t utc = standard - StandardLeadAt(standard - kSecondsPerDay / 2);
  return utc + LeadAt(utc);
}

int64_t StandardFromLocal(int64_t local) {
  // A zone changes its lead at most once within a day either side.
  const int64_t before = local - LeadAt(local - kSecondsPerDay);
  const int64_t after = local - LeadAt(local + kSecondsPerDay);
  // Inside the hour the spring change skips neither is right: the old lead.
  const int64_t utc =
      before + LeadAt(before) == local || after + LeadAt(after) != local ? before : after;
  return utc + StandardLeadAt(utc);
}

int64_t LocalNowSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CivilTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
              local.tm_hour,        local.tm_min,     local.tm_sec};
  return SecondsFromCivil(t);
}

}  // namespace sim
