#include "frame/saver_app.h"

#include <gtest/gtest.h>

#include <cctype>

#include "station_fixture.h"
#include "toolkit/commands.h"
#include "tv/core/program.h"

namespace {

class SaverAppTest : public StationTestBase<> {
 protected:
  void Start() {
    StationTestBase<>::Start();
    // Keeps the link still, so that quitting is never held back by a request.
    app->Link.LinkState = lsDecoding;
  }
  bool IsClockText(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  }
};

TEST_F(SaverAppTest, AppearsAfterSaverSecondsOfSilence) {
  Start();
  EXPECT_EQ(app->SaverTimeout, SecondsToTicks(600));
  tv::RunForTicks(*app, SecondsToTicks(600) - 20);
  EXPECT_FALSE(app->SaverShown());
  tv::RunForTicks(*app, 40);
  ASSERT_TRUE(app->SaverShown());
  EXPECT_FALSE(backend.MouseVisible);
  app->Flush();
  // Black screen with the clock only: the status line is covered too.
  const tv::TPoint at = app->SaverView->Cursor;
  EXPECT_TRUE(IsClockText(backend.Text(at.X, at.Y, 8))) << backend.Text(at.X, at.Y, 8);
  EXPECT_EQ(backend.Row(24).find("Koniec"), std::string::npos);
  EXPECT_EQ(backend.Attr(79, 0), 0x07);
}

TEST_F(SaverAppTest, InputRestartsTheSilence) {
  Start();
  tv::RunForTicks(*app, SecondsToTicks(500));
  backend.PushKey('x');
  tv::RunForTicks(*app, SecondsToTicks(500));
  EXPECT_FALSE(app->SaverShown());
  tv::RunForTicks(*app, SecondsToTicks(120));
  EXPECT_TRUE(app->SaverShown());
}

TEST_F(SaverAppTest, StarOnTheCommandLineKeepsItAwayForEver) {
  saverSeconds = 0;
  Start();
  EXPECT_EQ(app->SaverTimeout, 0);
  tv::RunForTicks(*app, SecondsToTicks(3 * 3600));
  EXPECT_FALSE(app->SaverShown());
  // Without a saver the last activity follows the clock.
  EXPECT_LT(ElapsedTicks(GetTicks(), app->LastActivity), SecondsToTicks(2));
}

TEST_F(SaverAppTest, KeyThatEndsTheSaverDoesNothingElse) {
  Start();
  app->ShowSaver();
  backend.PushKey(tv::kbF8);
  tv::RunPasses(*app, 3);
  EXPECT_FALSE(app->SaverShown());
  EXPECT_TRUE(backend.MouseVisible);
  EXPECT_EQ(app->EndState, 0);
  // The same key with the saver hidden does quit.
  backend.PushKey(tv::kbF8);
  tv::RunPasses(*app, 3);
  EXPECT_EQ(app->EndState, tv::cmQuit);
}

TEST_F(SaverAppTest, CommandThatEndsTheSaverIsConsumedToo) {
  Start();
  app->ShowSaver();
  backend.PushCommand(tv::cmQuit);
  tv::RunPasses(*app, 3);
  EXPECT_FALSE(app->SaverShown());
  EXPECT_EQ(app->EndState, 0);
}

TEST_F(SaverAppTest, ShowSaverCommandShowsItAtOnce) {
  Start();
  backend.PushCommand(cmShowSaver);
  tv::RunPasses(*app, 1);
  EXPECT_TRUE(app->SaverShown());
  // The view is kept for the next time, and goes on from where it stopped.
  tv::RunForTicks(*app, 9 * 3 + 1);
  const tv::TPoint stopped = app->SaverView->Cursor;
  backend.PushKey('x');
  tv::RunPasses(*app, 2);
  ASSERT_FALSE(app->SaverShown());
  backend.PushCommand(cmShowSaver);
  tv::RunPasses(*app, 1);
  EXPECT_TRUE(app->SaverShown());
  EXPECT_EQ(app->SaverView->Cursor, stopped);
}

TEST_F(SaverAppTest, ClockMovesOneStepPerIntervalAndIsDrawnWhereItStands) {
  Start();
  app->ShowSaver();
  tv::RunPasses(*app, 1);
  tv::RunForTicks(*app, 9 * 5);
  const tv::TPoint at = app->SaverView->Cursor;
  EXPECT_GE(at.X, 4);
  EXPECT_LE(at.X, 6);
  EXPECT_EQ(at.Y, 12 + at.X);
  app->Flush();
  EXPECT_TRUE(IsClockText(backend.Text(at.X, at.Y, 8))) << backend.Text(at.X, at.Y, 8);
  // The saver has no palette: its colour 2 is the application's.
  EXPECT_EQ(backend.Attr(at.X, at.Y), tv::AppColorPalette[2]);
  EXPECT_EQ(backend.Attr(at.X + 7, at.Y), tv::AppColorPalette[2]);
  EXPECT_EQ(backend.Attr(at.X + 8, at.Y), 0x07);
  EXPECT_EQ(backend.Text(0, 12, 8), std::string(8, ' '));
  // Between steps the loop sleeps.
  EXPECT_GT(backend.LastTimeoutMs, 0);
}

TEST_F(SaverAppTest, CoversATerminalThatChangedItsSize) {
  Start();
  tv::RunForTicks(*app, 9 * 30);
  app->ShowSaver();
  tv::RunForTicks(*app, 9 * 40);  // the clock wanders to the right
  backend.PushKey('x');
  tv::RunPasses(*app, 2);
  ASSERT_FALSE(app->SaverShown());

  backend.Resize(40, 12);
  tv::RunPasses(*app, 2);
  app->ShowSaver();
  tv::RunPasses(*app, 1);
  app->Flush();
  EXPECT_EQ(app->SaverView->GetBounds(), tv::TRect(0, 0, 40, 12));
  const tv::TPoint at = app->SaverView->Cursor;
  EXPECT_TRUE(IsClockText(backend.Text(at.X, at.Y, 8))) << at.X << "," << at.Y;
  EXPECT_EQ(backend.Row(11).find("Koniec"), std::string::npos);
}

// A terminal resized while the saver runs: the saver still covers all of
// it, and nothing of the desktop or the status line shows beside it.
TEST_F(SaverAppTest, FollowsTheTerminalResizedWhileItRuns) {
  Start();
  app->ShowSaver();
  tv::RunForTicks(*app, 9 * 70);  // the clock wanders right, near the old edge
  for (const tv::TPoint size : {tv::TPoint{100, 30}, tv::TPoint{40, 12}}) {
    SCOPED_TRACE(testing::Message() << size.X << "x" << size.Y);
    backend.Resize(size.X, size.Y);
    tv::RunForTicks(*app, 9 * 2);
    app->Flush();
    ASSERT_TRUE(app->SaverShown());
    EXPECT_EQ(app->SaverView->GetBounds(), tv::TRect(0, 0, size.X, size.Y));
    const tv::TPoint at = app->SaverView->Cursor;
    ASSERT_LE(at.X + 8, size.X);
    ASSERT_LT(at.Y, size.Y);
    EXPECT_TRUE(IsClockText(backend.Text(at.X, at.Y, 8))) << at.X << "," << at.Y;
    for (int y = 0; y < size.Y; ++y) {
      for (int x = 0; x < size.X; ++x) {
        if (y == at.Y && x >= at.X && x < at.X + 8) continue;
        ASSERT_EQ(backend.Char(x, y), ' ') << x << "," << y << ": " << backend.Row(y);
        ASSERT_EQ(backend.Attr(x, y), 0x07) << x << "," << y;
      }
    }
  }
}

TEST_F(SaverAppTest, TimeoutBroadcastSetsSecondsAndIsCleared) {
  Start();
  tv::TEvent event;
  event.What = tv::evBroadcast;
  event.Message.Command = cmSetSaverTimeout;
  event.Message.InfoWord = 5;
  app->HandleEvent(event);
  EXPECT_EQ(event.What, tv::evNothing);
  EXPECT_EQ(app->SaverTimeout, SecondsToTicks(5));
  tv::RunForTicks(*app, SecondsToTicks(6));
  EXPECT_TRUE(app->SaverShown());
}

}  // namespace
