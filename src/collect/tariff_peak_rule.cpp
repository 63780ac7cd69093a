#include "collect/tariff_peak_rule.h"

#include <cstdio>
#include <ctime>

#include "platform/date.h"

namespace {

// A regulator's clock may be a few minutes off the collector's: its month
// counts as running that much before and after the collector's own.
constexpr int64_t kClockSlack = 900;

struct TWallMonth {
  int Year = 0;
  int Month = 0;
};

// A wall time counts no leap seconds: read by the calendar, not by gmtime_r.
TWallMonth MonthOfWall(int64_t wall) {
  const platform::TDate date = platform::UtcTimeOf(wall).Date;
  return {date.Year, date.Month};
}

// The instant a month begins on a clock offset minutes from UTC.
int64_t MonthStart(TWallMonth month, int offsetMinutes) {
  return platform::DaysFromCivil(month.Year, month.Month, 1) * 86400 - int64_t{offsetMinutes} * 60;
}

TWallMonth Next(TWallMonth month) {
  return month.Month == 12 ? TWallMonth{month.Year + 1, 1}
                           : TWallMonth{month.Year, month.Month + 1};
}

std::string MonthText(TWallMonth month) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-01", month.Year, month.Month);
  return text;
}

}  // namespace

bool TakesTariffPeak(const TCollectedLive& live, const TTariffPeak& peak) {
  if (!live.Clock || !peak.Power || !peak.Start || *peak.Start > *live.Clock) return false;
  const TWallMonth month = MonthOfWall(*live.Clock + int64_t{live.ClockOffsetMinutes} * 60);
  if (peak.Month != MonthText(month)) return false;
  const int64_t start = MonthStart(month, live.ClockOffsetMinutes);
  const int64_t end = MonthStart(Next(month), live.ClockOffsetMinutes);
  return live.Received >= start - kClockSlack && live.Received < end + kClockSlack;
}
