/*
 * Checks the clocks that count ticks within a day, both the fake one a test moves by hand and the
 * real one read through CurrentClock(). The fake clock gives exact results; the real one is
 * compared with the system's own time functions, so those tests allow a tolerance and correct for
 * a wrap at the end of the day. The offset cache and the conversion from ticks to milliseconds are
 * checked with fixed values.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ticks.h"
#include "scoped_time_zone.h"

namespace {

using platform::kTicksPerDay;

TEST(FakeClock, AdvanceWrapsAtMidnightBothWays) {
  struct Case {
    int32_t start;
    int32_t delta;
    int32_t ticks;
  };
  // A sum outside the day is reduced by whole days, also below zero: 10 - 20 gives -10, which
  // reads as kTicksPerDay - 10.
  const Case cases[] = {
      {100, 50, 150},
      {kTicksPerDay - 1, 1, 0},
      {kTicksPerDay - 40, 50, 10},
      {10, -20, kTicksPerDay - 10},
      {0, 3 * kTicksPerDay + 7, 7},
  };
  for (const Case& c : cases) {
    platform::FakeClock clock(c.start);
    clock.Advance(c.delta);
    EXPECT_EQ(clock.Ticks(), c.ticks) << c.start << " + " << c.delta;
  }
}

TEST(ScopedFakeClock, ReplacesTheSystemClockOnlyWhileItLives) {
  platform::Clock* system = &platform::CurrentClock();
  {
    platform::ScopedFakeClock fake(42);
    EXPECT_EQ(platform::CurrentClock().Ticks(), 42);
    EXPECT_NE(&platform::CurrentClock(), system);
  }
  EXPECT_EQ(&platform::CurrentClock(), system);
}

// Ticks since local midnight as the C library computes them, for comparison.
int64_t LocalTicksNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const int64_t second = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return second * platform::kTickRateNumerator / platform::kTickRateDenominator;
}

TEST(SystemClock, CountsTicksSinceLocalMidnight) {
  const int64_t expected = LocalTicksNow();
  const int32_t ticks = platform::CurrentClock().TimeOfDayTicks();
  ASSERT_GE(ticks, 0);
  ASSERT_LT(ticks, kTicksPerDay);
  // time() has whole seconds and the reads are not simultaneous; a midnight
  // between them would put them a day apart.
  int64_t difference = ticks - expected;
  // With one read 5 ticks before midnight and the other 5 after, the difference is 10 -
  // kTicksPerDay; adding a day makes it 10.
  if (difference > kTicksPerDay / 2) difference -= kTicksPerDay;
  if (difference < -kTicksPerDay / 2) difference += kTicksPerDay;
  EXPECT_LE(difference < 0 ? -difference : difference, 40);
}

TEST(SystemClock, AdvancesAtTheTickRate) {
  const auto start_time = std::chrono::steady_clock::now();
  const int32_t start = platform::CurrentClock().Ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds(550));
  const int32_t end = platform::CurrentClock().Ticks();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
  int32_t elapsed = end - start;
  if (elapsed < 0) elapsed += kTicksPerDay;
  // 550 ms is about 10 ticks; the measured time is used because the sleep may last longer.
  const double expected = seconds * 1193180.0 / 65536.0;
  EXPECT_NEAR(elapsed, expected, 2.0);
}

// Intervals run on the monotonic clock: its ticks follow CLOCK_MONOTONIC
// (whatever the wall clock does), at the tick rate, wrapped as a day.
TEST(SystemClock, MeasuresIntervalsOnTheMonotonicClock) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // Without the remainder, the product with a numerator of 1193180 would pass 64 bits after some
  // 89 days of uptime.
  const int64_t micros = now.tv_sec % 86400 * 1000000 + now.tv_nsec / 1000;
  const int64_t expected =
      micros * platform::kTickRateNumerator / (platform::kTickRateDenominator * 1000000);
  int64_t difference = platform::CurrentClock().Ticks() - expected;
  if (difference > kTicksPerDay / 2) difference -= kTicksPerDay;
  if (difference < -kTicksPerDay / 2) difference += kTicksPerDay;
  EXPECT_LE(difference < 0 ? -difference : difference, 2);
}

TEST(FakeClock, AWallStepMovesTheTimeOfDayAndNoInterval) {
  platform::FakeClock clock(1000);
  clock.StepWall(-SecondsToTicks(3600));
  EXPECT_EQ(clock.Ticks(), 1000);
  // An hour is more than 1000 ticks, so the time of day falls back across midnight while Ticks()
  // stays.
  EXPECT_EQ(clock.TimeOfDayTicks(), kTicksPerDay + 1000 - SecondsToTicks(3600));
  clock.Advance(18);
  EXPECT_EQ(ElapsedTicks(clock.Ticks(), 1000), 18);
}

TEST(LocalOffsetCache, FollowsADaylightSavingChangeOffTheFullHour) {
  // Adelaide (UTC+9:30) moves to UTC+10:30 at 02:00 local time on
  // 6 October 2024, which is 16:30 UTC.
  ScopedTimeZone zone("Australia/Adelaide");
  // 16:30 UTC lies in the middle of a UTC hour, so change - 60 and change share that hour; an
  // offset kept per full hour would still answer 9:30 at the change itself.
  const int64_t change = 1728145800;
  platform::LocalOffsetCache offsets;
  EXPECT_EQ(offsets.OffsetFor(change - 60), 9 * 3600 + 1800);
  EXPECT_EQ(offsets.OffsetFor(change), 10 * 3600 + 1800);
  EXPECT_EQ(offsets.OffsetFor(change + 60), 10 * 3600 + 1800);
}

TEST(TicksToMilliseconds, RoundsUpSoAWaitCoversTheWholeTick) {
  struct Case {
    int32_t ticks;
    int millis;
  };
  // 18 ticks last 988.66 ms and give 989; a negative count gives no wait.
  const Case cases[] = {
      {-5, 0}, {0, 0}, {1, 55}, {2, 110}, {18, 989}, {1092, 59979}, {kTicksPerDay, 86399998},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::TicksToMilliseconds(c.ticks), c.millis) << c.ticks;
}

}  // namespace
