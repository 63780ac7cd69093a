#include <gtest/gtest.h>

#include <string>

#include "collect/tariff_peak_rule.h"
#include "wire/iso_time.h"

namespace {

int64_t Epoch(const char* iso) {
  return ParseIsoTime(iso).value().Epoch;
}

TEST(CollectTariffPeakRule, TakesOnlyThePeaksOfTheMonthItsClockRunsIn) {
  struct Case {
    const char* clock;  // nullptr: the message had none
    const char* received;
    const char* peakStart;
    bool taken;
  } cases[] = {
      {"2027-03-10T12:00:00+01:00", "2027-03-10T11:00:30Z", "2027-03-10T08:15:00+01:00", true},
      // A past month's peak beside a clock of this month.
      {"2027-03-10T12:00:00+01:00", "2027-03-10T11:00:30Z", "2027-02-20T08:15:00+01:00", false},
      // A clock of a past month: that month has ended.
      {"2027-02-20T12:00:00+01:00", "2027-03-10T11:00:30Z", "2027-02-20T08:15:00+01:00", false},
      // A clock a few minutes behind the collector's at the month's end.
      {"2027-02-28T23:55:00+01:00", "2027-02-28T23:05:00Z", "2027-02-20T08:15:00+01:00", true},
      {"2027-02-28T23:55:00+01:00", "2027-02-28T23:20:00Z", "2027-02-20T08:15:00+01:00", false},
      // A peak that began after the clock's time.
      {"2027-03-10T12:00:00+01:00", "2027-03-10T11:00:30Z", "2027-03-10T12:15:00+01:00", false},
      {nullptr, "2027-03-10T11:00:30Z", "2027-03-10T08:15:00+01:00", false},
  };
  for (const Case& c : cases) {
    TCollectedLive live;
    live.Station = "hall1";
    live.Received = Epoch(c.received);
    if (c.clock) {
      const TIsoTime clock = ParseIsoTime(c.clock).value();
      live.Clock = clock.Epoch;
      live.ClockOffsetMinutes = clock.OffsetMinutes;
    }
    const TIsoTime start = ParseIsoTime(c.peakStart).value();
    const TTariffPeak peak{65000, start.Epoch, WallMonthBefore(start, 0)};
    EXPECT_EQ(TakesTariffPeak(live, peak), c.taken)
        << (c.clock ? c.clock : "no clock") << " at " << c.received << ", peak " << c.peakStart;
  }
}

}  // namespace
