/*
 * Checks a view whose position bounces around the screen, first the rule for one axis and then
 * both axes driven by a fake clock. The tick of the last step belongs to the caller: Animate
 * compares it with the clock and moves it on only when a step is made. Each test therefore starts
 * it at the clock's own time and sets the clock before each call.
 */
#include "toolkit/saver_view.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/ticks.h"

namespace {

TEST(Bounce, MovesBackOffTheEdgeItRunsInto) {
  struct Case {
    int Pos;
    int8_t Delta;
    int WantPos;
    int8_t WantDelta;
  };
  // The step that would leave 0..10 is turned round and taken from the old position: 10 + 1 is
  // outside, so 10 becomes 9. A start at 11 comes back to 10 the same way.
  const Case cases[] = {
      {5, 1, 6, 1}, {10, 1, 9, -1}, {11, 1, 10, -1}, {5, -1, 4, -1}, {0, -1, 1, 1}, {10, -1, 9, -1},
  };
  for (const Case& c : cases) {
    int pos = c.Pos;
    int8_t delta = c.Delta;
    Bounce(pos, delta, 0, 10);
    EXPECT_EQ(pos, c.WantPos) << c.Pos << " " << int(c.Delta);
    EXPECT_EQ(delta, c.WantDelta) << c.Pos << " " << int(c.Delta);
  }
}

TEST(SaverView, StartsAtTheLeftOfTheMiddleRowMovingDownRight) {
  TSaverView view(tv::TRect(0, 0, 80, 25), 9);
  EXPECT_EQ(view.Cursor, (tv::TPoint{0, 12}));
  EXPECT_EQ(view.DX, 1);
  EXPECT_EQ(view.DY, 1);
  EXPECT_EQ(view.State, tv::sfVisible | tv::sfFocused);
  EXPECT_EQ(view.Options, tv::ofCentered);
  EXPECT_FALSE(view.GetState(tv::sfCursorVis));
}

TEST(SaverView, StepsOnlyAfterItsInterval) {
  platform::ScopedFakeClock clock(1000);
  TSaverView view(tv::TRect(0, 0, 80, 25), 9);
  int32_t last = 1000;
  clock->Set(1008);
  view.Animate(last);
  EXPECT_EQ(view.Cursor, (tv::TPoint{0, 12}));
  EXPECT_EQ(last, 1000);
  clock->Set(1009);
  view.Animate(last);
  EXPECT_EQ(view.Cursor, (tv::TPoint{1, 13}));
  EXPECT_EQ(last, 1009);
  // However much time passed, one call makes one step.
  clock->Set(5000);
  view.Animate(last);
  EXPECT_EQ(view.Cursor, (tv::TPoint{2, 14}));
}

TEST(SaverView, BouncesOffTheBottomAndTheRightEdge) {
  platform::ScopedFakeClock clock(0);
  TSaverView view(tv::TRect(0, 0, 80, 25), 9);
  int32_t last = 0;
  auto step = [&] {
    // Exactly one interval, so each call makes one step.
    clock->Advance(9);
    view.Animate(last);
  };
  for (int i = 0; i < 12; ++i) step();
  EXPECT_EQ(view.Cursor, (tv::TPoint{12, 24}));
  step();
  EXPECT_EQ(view.Cursor, (tv::TPoint{13, 23}));
  EXPECT_EQ(view.DY, -1);
  // 59 steps from column 13 reach 72, the last column before the turn.
  for (int i = 13; i < 72; ++i) step();
  EXPECT_EQ(view.Cursor.X, 72);
  step();
  EXPECT_EQ(view.Cursor.X, 71);
  EXPECT_EQ(view.DX, -1);
  for (int i = 0; i < 400; ++i) {
    step();
    ASSERT_GE(view.Cursor.X, 0);
    ASSERT_LE(view.Cursor.X, 72);
    ASSERT_GE(view.Cursor.Y, 0);
    ASSERT_LE(view.Cursor.Y, 24);
  }
}

TEST(SaverView, KeepsMovingAcrossMidnight) {
  // The clock passes from the day's last ticks to 2, so a plain difference would be negative and
  // the view would stand still.
  platform::ScopedFakeClock clock(platform::kTicksPerDay - 3);
  TSaverView view(tv::TRect(0, 0, 80, 25), 9);
  int32_t last = platform::kTicksPerDay - 3;
  clock->Set(2);  // 5 ticks counted by the clock, more by the day's conversion
  view.Animate(last);
  EXPECT_EQ(view.Cursor, (tv::TPoint{1, 13}));
  EXPECT_EQ(last, 2);
}

}  // namespace
