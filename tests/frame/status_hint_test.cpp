#include "frame/status_hint.h"

#include <gtest/gtest.h>

#include "link/ticks.h"
#include "platform/clock.h"

namespace {

// The tick that TicksToSeconds maps to the given second of the day.
int32_t TickOfSecond(int32_t second) {
  int32_t t = SecondsToTicks(second);
  while (TicksToSeconds(t) > second) --t;
  while (TicksToSeconds(t) < second) ++t;
  return t;
}

TEST(StatusHint, LinkCharacterCtsMarkBlankAndClock) {
  const int32_t t = TickOfSecond(14 * 3600 + 5 * 60 + 33);
  EXPECT_EQ(StatusHintText('*', true, t), "*\" 14:05:33");
  EXPECT_EQ(StatusHintText('?', false, t), "?  14:05:33");
  EXPECT_EQ(StatusHintText('o', false, 0), "o  00:00:00");
}

TEST(StatusHint, LastTicksBeforeMidnightReadTwentyFourHours) {
  EXPECT_EQ(StatusHintText('R', false, platform::kTicksPerDay - 1), "R  24:00:06");
  EXPECT_EQ(StatusHintText('R', false, platform::kTicksPerDay - 120).substr(3), "24:00:00");
}

}  // namespace
