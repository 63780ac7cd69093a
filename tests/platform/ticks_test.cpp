#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"

namespace {

// The last tick the clock counts before it restarts at midnight.
constexpr int32_t kLastTick = platform::kTicksPerDay - 1;

TEST(SecondsToTicks, ConvertsWithTheTimerChipsIntegerArithmetic) {
  struct Case {
    int32_t seconds;
    int32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {1, 18},
      {60, 1092},
      {512, 9321},
      {600, 10924},
      // A day converts to 24 ticks more than the clock counts in one.
      {86400, platform::kTicksPerDay + 24},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST(ElapsedTicks, MeasuresForwardAndAcrossMidnight) {
  struct Case {
    int32_t now;
    int32_t start;
    int32_t elapsed;
  };
  const Case cases[] = {
      {100, 100, 0},
      {150, 100, 50},
      // 40 ticks before midnight to 10 after: 50 counted, plus the 24 of the conversion.
      {10, platform::kTicksPerDay - 40, 74},
      {0, kLastTick, 25},
      // Far outside a day the interval still cannot turn negative.
      {INT32_MAX, INT32_MIN, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ElapsedTicks(c.now, c.start), c.elapsed) << c.now << " from " << c.start;
  }
}

TEST(ElapsedTicks, StartMoreThanADayAheadMovesBackByWholeDays) {
  const int32_t day = SecondsToTicks(86400);
  EXPECT_EQ(ElapsedTicks(100, 100 + 2 * day + 5), day - 5);
  EXPECT_EQ(ElapsedTicks(100, 100 + day), 0);
}

TEST(TicksToSeconds, GivesTheTimeOfDayIncludingTheSixSecondsPastMidnight) {
  struct Case {
    int32_t ticks;
    int32_t seconds;
  };
  const Case cases[] = {
      {0, 0},
      {18, 0},
      {19, 1},
      {SecondsToTicks(3661), 3661},
      {kLastTick, 86406},
      // The first of the last 121 ticks of the day already reads 24:00:00.
      {kLastTick - 120, 86400},
      {kLastTick - 121, 86399},
  };
  for (const Case& c : cases) EXPECT_EQ(TicksToSeconds(c.ticks), c.seconds) << c.ticks;
  EXPECT_EQ(HourMinSecText(TicksToSeconds(kLastTick), ':'), "24:00:06");
}

TEST(MinSecText, PadsEachPartToTwoDigitsAndWritesLongerOnesInFull) {
  struct Case {
    uint16_t value;
    char sep;
    const char* text;
  };
  const Case cases[] = {
      {0, ':', "00:00"},     {5, ':', "00:05"},       {1799, ':', "29:59"},
      {6000, ':', "100:00"}, {65535, '.', "1092.15"},
  };
  for (const Case& c : cases) EXPECT_EQ(MinSecText(c.value, c.sep), c.text) << c.value;
}

TEST(HourMinSecText, JoinsHoursMinutesAndSecondsWithTheSeparator) {
  struct Case {
    int32_t seconds;
    char sep;
    const char* text;
  };
  const Case cases[] = {
      {3661, ':', "01:01:01"},  {0, '.', "00.00.00"},       {86399, ':', "23:59:59"},
      {86400, ':', "24:00:00"}, {360000, ':', "100:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(HourMinSecText(c.seconds, c.sep), c.text) << c.seconds;
}

TEST(GetTicks, ReadsTheInstalledClock) {
  platform::ScopedFakeClock clock(12345);
  EXPECT_EQ(GetTicks(), 12345);
  clock->Advance(10);
  EXPECT_EQ(GetTicks(), 12355);
}

}  // namespace
