// The terminal front end turns the core's typed events into what the screen
// showed when the link still spoke to it directly.

#include <gtest/gtest.h>

#include <string>

#include "frame/monitor_app.h"
#include "station_fixture.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

namespace {

class FrontEndEventsTest : public StationTestBase<> {
 protected:
  std::string Cells(int x, int y, int w) const {
    std::string cells;
    for (int i = 0; i < w; ++i) cells += static_cast<char>(backend.Char(x + i, y));
    return cells;
  }
};

TEST_F(FrontEndEventsTest, AFullMonthIsTheErrorBoxAtItsPlace) {
  Start();
  std::string text;
  uint8_t corner = 0;
  bool shown = false;
  backend.WhenEmpty = [&] {
    if (shown) return;
    shown = true;
    const tv::TPoint desk = tv::TProgram::DeskTop->Origin;
    corner = backend.Char(desk.X + 30, desk.Y + 10);
    text = Cells(desk.X + 33, desk.Y + 12, 28);
    backend.PushKey(tv::kbEnter);
  };
  app->MonthFull(static_cast<uint16_t>(2026 * 12 + 5));
  EXPECT_TRUE(shown);
  EXPECT_EQ(corner, 0xC9);
  EXPECT_EQ(text, "Prekroceny rozsah suboru ...");
  EXPECT_TRUE(backend.ScriptEmpty());
}

}  // namespace
