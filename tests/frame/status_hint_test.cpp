#include "frame/status_hint.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/ticks.h"

namespace {

int32_t TickOfSecond(int32_t second) {
  return platform::FirstTickOfSecond(second);
}

TEST(StatusHint, LinkCharacterCtsMarkBlankAndClock) {
  const int32_t t = TickOfSecond(14 * 3600 + 5 * 60 + 33);
  EXPECT_EQ(StatusHintText('*', true, t), "*\" 14:05:33");
  EXPECT_EQ(StatusHintText('?', false, t), "?  14:05:33");
  EXPECT_EQ(StatusHintText('o', false, 0), "o  00:00:00");
}

// The station's own tick conversion runs six seconds fast by the end of the
// day; the clock shown must be the system's all the same.
TEST(StatusHint, ClockShowsTheLocalTimeAllDay) {
  const int32_t cases[] = {6 * 3600 + 34 * 60 + 51, 12 * 3600, 23 * 3600 + 59 * 60 + 59, 0, 1};
  for (int32_t second : cases) {
    SCOPED_TRACE(second);
    const int32_t first = TickOfSecond(second);
    const std::string shown = HourMinSecText(second, ':');
    EXPECT_EQ(StatusHintText('R', false, first).substr(3), shown);
    // The tick before it still shows the second before.
    if (second > 0) {
      EXPECT_NE(StatusHintText('R', false, first - 1).substr(3), shown);
    }
    // A tick is about 55 ms; the second lasts 18 or 19 of them.
    EXPECT_EQ(TicksUntilNextSecond(first), TickOfSecond(second + 1) - first);
    EXPECT_GE(TicksUntilNextSecond(first), 18);
    EXPECT_LE(TicksUntilNextSecond(first), 19);
  }
  EXPECT_EQ(StatusHintText('R', false, platform::kTicksPerDay - 1), "R  23:59:59");
}

}  // namespace
