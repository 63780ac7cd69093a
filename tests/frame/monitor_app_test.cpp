/*
 * Drives the station application on a scripted screen and line and checks which keys and commands
 * work at each moment, how the event loop ends and when it sleeps. A test starts the application,
 * pushes keys or sets link and station fields by hand, lets the loop run some passes, and then
 * reads the screen, the commands or the end state. Fields set by hand reach the commands only
 * through UpdateCommands, so that call follows each such change. The dialogs are replaced by
 * counters, so opening one does not stop the loop.
 */
#include "frame/monitor_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "station_fixture.h"
#include "store/month_data.h"
#include "store/scripted_file_ops.h"
#include "toolkit/commands.h"
#include "toolkit/message_boxes.h"
#include "tv/core/desktop.h"
#include "tv/core/status_line.h"

namespace {

// Compared from column 0 of the row, and KeyColumn takes its offsets from it, so every blank
// counts: Tab stands at column 1, F5 at 14, F6 at 23.
constexpr const char* kKeys = " Tab Meranie  F5 Info  F6 Vyhodnotenie  F7 Zaznam  F8 Koniec ";

// Counts the dialogs that would open.
class TCountingApp : public TMonitorApp {
 public:
  using TMonitorApp::TMonitorApp;
  void ShowDeviceInfo() override { ++Info; }
  void RunEvaluation() override {
    ++Evaluation;
    if (DuringEvaluation) DuringEvaluation();
  }
  // Runs inside RunEvaluation, which lets a test open a box while the command is still being
  // handled. Left empty, it is skipped.
  std::function<void()> DuringEvaluation;
  void ShowDeviceRecords() override { ++Records; }
  int Info = 0;
  int Evaluation = 0;
  int Records = 0;
};

using MonitorAppTest = StationTestBase<TCountingApp>;

// Column of text in the row of status keys.
int KeyColumn(const char* text) {
  // The offset is a screen column only because the keys start the row and are plain ASCII. A text
  // that is not among them gives -1.
  return static_cast<int>(std::string(kKeys).find(text));
}

TEST_F(MonitorAppTest, StatusLineShowsTheFiveKeysThenTheHint) {
  Start();
  app->Flush();
  const std::string row = backend.Row(24);
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  ASSERT_EQ(row.rfind(kKeys, 0), 0u) << row;
  // The first screen, before the first request went out.
  const std::string hint = "\u2502 ?  10:00:00";
  // Offsets are bytes here, not columns: the bar takes three bytes in UTF-8, in the row as in the
  // hint.
  EXPECT_EQ(row.substr(std::string(kKeys).size(), hint.size()), hint) << row;
  EXPECT_EQ(row.find_first_not_of(' ', std::string(kKeys).size() + hint.size()), std::string::npos);
  // The first pass sends the first request at once, and the screen it leaves
  // for the wait already says so.
  tv::RunPasses(*app, 1);
  app->Flush();
  // The last digit of the clock is left out, so any second from 10:00:00 to 10:00:09 will do.
  EXPECT_NE(backend.Row(24).find("\u2502 T  10:00:0"), std::string::npos) << backend.Row(24);
}

TEST_F(MonitorAppTest, InfoAndRecordKeysAreDrawnDisabledUntilTheConfigurationIsRead) {
  Start();
  tv::RunPasses(*app, 1);
  // The first request is on its way: F8 is off until it has left the line.
  for (int i = 0; i < 200 && !tv::TView::CommandEnabled(tv::cmQuit); ++i) tv::RunPasses(*app, 1);
  ASSERT_TRUE(tv::TView::CommandEnabled(tv::cmQuit));
  app->Flush();
  const int tab = KeyColumn("Tab"), f5 = KeyColumn("F5"), f6 = KeyColumn("F6"),
            f7 = KeyColumn("F7"), f8 = KeyColumn("F8");
  ASSERT_EQ(backend.Text(f5, 24, 2), "F5");
  ASSERT_EQ(backend.Text(f7, 24, 2), "F7");
  // Colours are compared with each other, not with fixed values; F6, which is enabled, is the
  // measure.
  EXPECT_NE(backend.Attr(f5, 24), backend.Attr(f6, 24));
  // Three columns on is the first letter of the label, so the label is checked as well as the
  // key's name.
  EXPECT_NE(backend.Attr(f5 + 3, 24), backend.Attr(f6 + 3, 24));
  EXPECT_EQ(backend.Attr(f5, 24), backend.Attr(f7, 24));
  EXPECT_EQ(backend.Attr(f6, 24), backend.Attr(f8, 24));
  // No month is open yet, so Tab is off too.
  EXPECT_EQ(backend.Attr(tab, 24), backend.Attr(f5, 24));

  // Stands in for the answers that would bring the link this far; the passes after UpdateCommands
  // let the row be redrawn.
  app->Link.RequestKind = rqLive;
  app->UpdateCommands();
  tv::RunPasses(*app, 2);
  app->Flush();
  EXPECT_EQ(backend.Attr(f5, 24), backend.Attr(f6, 24));
  EXPECT_EQ(backend.Attr(f7, 24), backend.Attr(f6, 24));
}

TEST_F(MonitorAppTest, HintMarksActiveCts) {
  line.Cts = true;
  Start();
  tv::RunPasses(*app, 1);
  app->Flush();
  // The quote takes the place of the first of the two blanks that follow the T when CTS is off.
  EXPECT_NE(backend.Row(24).find("\u2502 T\" 10:00:0"), std::string::npos) << backend.Row(24);
}

TEST_F(MonitorAppTest, OfflineStatusLineHasOnlyTheHint) {
  settings.Port = 0;
  line.Cts = true;  // never read without a port
  Start();
  tv::RunPasses(*app, 3);
  const std::string row = backend.Row(24);
  EXPECT_EQ(row.find("Koniec"), std::string::npos) << row;
  EXPECT_NE(row.find("?  10:00:00"), std::string::npos) << row;
  EXPECT_TRUE(line.Written.empty());
}

TEST_F(MonitorAppTest, OfflineStartQueuesTheEvaluation) {
  settings.Port = 0;
  Start();
  tv::RunPasses(*app, 1);
  EXPECT_EQ(app->Evaluation, 1);
}

TEST_F(MonitorAppTest, DesktopReachesFromTheTopRowToTheStatusLine) {
  Start();
  // Rectangles leave out their right and bottom edges: the desktop has rows 0 to 23, the status
  // line row 24.
  EXPECT_EQ(tv::TProgram::DeskTop->GetBounds(), tv::TRect(0, 0, 80, 24));
  EXPECT_EQ(tv::TProgram::StatusLine->GetBounds(), tv::TRect(0, 24, 80, 25));
  EXPECT_EQ(tv::TProgram::MenuBar, nullptr);
}

struct KeyCase {
  uint16_t Key;
  int TCountingApp::*Counter;
};

TEST_F(MonitorAppTest, DialogKeysOpenTheirDialogOnlyWhenEnabled) {
  Start();
  const KeyCase cases[] = {{tv::kbF5, &TCountingApp::Info},
                           {tv::kbF6, &TCountingApp::Evaluation},
                           {tv::kbF7, &TCountingApp::Records}};
  for (const KeyCase& c : cases) backend.PushKey(c.Key);
  tv::PumpUntilIdle(*app);
  EXPECT_EQ(app->Info, 0);
  EXPECT_EQ(app->Evaluation, 1);  // F6 needs nothing from the regulator
  EXPECT_EQ(app->Records, 0);

  app->Link.RequestKind = rqLive;
  app->UpdateCommands();
  for (const KeyCase& c : cases) backend.PushKey(c.Key);
  tv::PumpUntilIdle(*app);
  // The counters run on from the first round, so Evaluation reaches 2 while the other two reach 1.
  EXPECT_EQ(app->Info, 1);
  EXPECT_EQ(app->Evaluation, 2);
  EXPECT_EQ(app->Records, 1);
}

TEST_F(MonitorAppTest, DialogCommandsAreClearedOtherCommandsLeftAlone) {
  Start();
  for (uint16_t command : {cmInfo, cmEvaluation, cmRecords}) {
    tv::TEvent event;
    event.What = tv::evCommand;
    event.Message.Command = command;
    // Called directly, HandleEvent gets Info and Records although both are still disabled after
    // Start; it does not check that itself.
    app->HandleEvent(event);
    EXPECT_EQ(event.What, tv::evNothing) << command;
  }
  tv::TEvent other;
  other.What = tv::evCommand;
  other.Message.Command = cmExport;
  app->HandleEvent(other);
  EXPECT_EQ(other.What, tv::evCommand);
  EXPECT_EQ(app->Info + app->Evaluation + app->Records, 3);
}

// Takes cmInfo before the application sees it.
class TInfoTaker : public tv::TView {
 public:
  // Commands go to the current view, and only a selectable view can become current; without the
  // flag cmInfo would pass it by.
  TInfoTaker() : tv::TView(tv::TRect(0, 0, 1, 1)) { Options |= tv::ofSelectable; }
  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evCommand && event.Message.Command == cmInfo) ClearEvent(event);
  }
};

TEST_F(MonitorAppTest, AViewThatTakesTheCommandFirstKeepsTheDialogShut) {
  Start();
  tv::TProgram::DeskTop->Insert(new TInfoTaker);
  // The command is enabled first, so that a count of 0 is the view's doing and not that of a
  // disabled key.
  app->Link.RequestKind = rqLive;
  app->UpdateCommands();
  backend.PushKey(tv::kbF5);
  tv::PumpUntilIdle(*app);
  EXPECT_EQ(app->Info, 0);
}

TEST_F(MonitorAppTest, InfoAndRecordsFollowTheRequestKind) {
  Start();
  for (uint8_t kind = 0; kind <= 4; ++kind) {
    app->Link.RequestKind = kind;
    app->UpdateCommands();
    // Kinds 0 and 1 leave both commands off, 2 to 4 turn them on. The cast makes a failure print a
    // number, as a uint8_t is streamed as a character.
    EXPECT_EQ(tv::TView::CommandEnabled(cmInfo), kind > 1) << int(kind);
    EXPECT_EQ(tv::TView::CommandEnabled(cmRecords), kind > 1) << int(kind);
  }
}

TEST_F(MonitorAppTest, ShowRecordWaitsForAPendingRecordRequest) {
  Start();
  app->Link.RecordRequest = 2;
  app->UpdateCommands();
  EXPECT_FALSE(tv::TView::CommandEnabled(cmShowRecord));
  app->Link.RecordRequest = kNoRecord;
  app->UpdateCommands();
  EXPECT_TRUE(tv::TView::CommandEnabled(cmShowRecord));
}

TEST_F(MonitorAppTest, MeasurementNeedsAnOpenActiveMonthWithRecords) {
  Start();
  // Months are running numbers, 24328 and 24327 here, so the month before is one less even across
  // a year's end.
  const uint16_t current = 2027 * 12 + 4, previous = current - 1;
  app->Station.Following.CurrentMonth = current;
  app->Station.Following.PreviousMonth = previous;
  app->UpdateCommands();
  EXPECT_FALSE(tv::TView::CommandEnabled(cmMeasurement));  // not open

  app->Cache.AcquireMonth(current);
  app->UpdateCommands();
  EXPECT_FALSE(tv::TView::CommandEnabled(cmMeasurement));  // open, no records

  // The time counts minutes with 1440 to a day: 1455 is day 1, 00:15.
  ASSERT_TRUE(app->Cache.FindMonth(current)->Append(TQuarterRec{1 * 1440 + 15, 10, 20}));
  app->UpdateCommands();
  EXPECT_TRUE(tv::TView::CommandEnabled(cmMeasurement));

  // The month with the record stays open; the command goes off because the active month is now one
  // that was never opened.
  app->Station.Following.PreviousMonthHeld = true;  // now the previous month is the active one
  app->UpdateCommands();
  EXPECT_FALSE(tv::TView::CommandEnabled(cmMeasurement));
}

TEST_F(MonitorAppTest, QuitIsOffWhileTheLinkDrivesTheLine) {
  Start();
  app->SetQuitEnabled(false);
  EXPECT_FALSE(tv::TView::CommandEnabled(tv::cmQuit));
  app->SetQuitEnabled(true);
  EXPECT_TRUE(tv::TView::CommandEnabled(tv::cmQuit));
}

TEST_F(MonitorAppTest, F8EndsTheEventLoop) {
  Start();
  backend.PushKey(tv::kbF8);
  app->Run();
  EXPECT_EQ(app->EndState, tv::cmQuit);
}

// The station must not end with the line sending, but a press in that
// moment is the user's word all the same: it is kept until the request has
// left the line.
TEST_F(MonitorAppTest, QuitChosenWhileARequestLeavesTheLineFollowsOnceItHasLeft) {
  for (bool click : {false, true}) {
    SCOPED_TRACE(click ? "click on F8" : "F8");
    app.reset();
    Start();
    // Stops at the first pass that leaves a request on the line; the limit turns a link that never
    // sends into a failure instead of a hang.
    for (int i = 0; i < 50 && tv::TView::CommandEnabled(tv::cmQuit); ++i) tv::RunPasses(*app, 1);
    ASSERT_FALSE(tv::TView::CommandEnabled(tv::cmQuit)) << "a request is on its way";
    if (click)
      backend.PushClick(KeyColumn("F8") + 1, 24);
    else
      backend.PushKey(tv::kbF8);
    tv::RunPasses(*app, 2);
    EXPECT_EQ(app->EndState, 0) << "not while the line is driven";
    bool lineFree = false;
    for (int i = 0; i < 200 && app->EndState == 0; ++i) {
      // Read before the pass, while EndState is still 0, so it stays false if the loop ends before
      // quitting was seen enabled.
      lineFree = lineFree || tv::TView::CommandEnabled(tv::cmQuit);
      tv::RunPasses(*app, 1);
    }
    EXPECT_EQ(app->EndState, tv::cmQuit);
    EXPECT_TRUE(lineFree) << "the quit came before the request had left";
  }
}

TEST_F(MonitorAppTest, TerminationSignalEndsTheLoopLikeF8) {
  Start();
  tv::RunPasses(*app, 2);
  // No real signal is raised; setting the fixture's variable must be enough to end Run without a
  // key.
  signal = SIGTERM;
  app->Run();
  EXPECT_EQ(app->EndState, tv::cmQuit);
}

TEST_F(MonitorAppTest, TerminationWaitsUntilTheRequestHasLeftTheLine) {
  Start();
  tv::RunPasses(*app, 1);
  app->SetQuitEnabled(false);
  signal = SIGHUP;
  // The loop is turned by hand because Run would not return while the end is held back.
  for (int i = 0; i < 5; ++i) {
    tv::TEvent event;
    app->GetEvent(event);
    app->HandleEvent(event);
  }
  EXPECT_EQ(app->EndState, 0);
  app->SetQuitEnabled(true);
  // The signal is not set again: the one that came while quitting was off must still count.
  app->Run();
  EXPECT_EQ(app->EndState, tv::cmQuit);
}

TEST_F(MonitorAppTest, TerminationClosesAnOpenBoxFirst) {
  Start();
  uint16_t answer = 0;
  app->DuringEvaluation = [&] {
    // The script runs empty once the box is up and waiting for a key, so the signal arrives inside
    // the box's own loop. The box answers cancel, RunEvaluation returns, and only then does the
    // main loop end.
    backend.WhenEmpty = [this] { signal = SIGINT; };
    answer = QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20);
  };
  backend.PushKey(tv::kbF6);
  app->Run();
  EXPECT_EQ(answer, tv::cmCancel);
  EXPECT_EQ(app->EndState, tv::cmQuit);
}

TEST_F(MonitorAppTest, ShutdownWritesEveryOpenMonth) {
  Start();
  const uint16_t month = 2027 * 12 + 4;
  app->Cache.AcquireMonth(month);
  app->Cache.AcquireMonth(month);  // two holders: two releases needed
  ASSERT_TRUE(app->Cache.FindMonth(month)->Append(TQuarterRec{1 * 1440 + 15, 10, 20}));
  // Destroying the application is the shutdown under test, so the file is looked at only
  // afterwards.
  app.reset();
  std::ifstream file(MonthFileName(month) + ".DAT", std::ios::binary);
  ASSERT_TRUE(file.good());
  file.seekg(0, std::ios::end);
  EXPECT_EQ(file.tellg(), 2 * 6);  // the header and the one record
}

TEST_F(MonitorAppTest, LineIsWatchedOnlyWhileAnAnswerIsAwaited) {
  Start();
  auto watched = [this] {
    return std::count(backend.Watched.begin(), backend.Watched.end(), TSilentLine::kFd) > 0;
  };
  // Tells whether the state was reached within 200 passes, so a stuck link fails the assertion.
  auto passUntil = [this](uint8_t state) {
    for (int i = 0; i < 200 && app->Link.LinkState != state; ++i) tv::RunPasses(*app, 1);
    return app->Link.LinkState == state;
  };
  tv::RunPasses(*app, 1);
  ASSERT_EQ(app->Link.LinkState, lsSending);
  EXPECT_FALSE(watched());
  ASSERT_TRUE(passUntil(lsReceiving));
  EXPECT_TRUE(watched());
  ASSERT_TRUE(passUntil(lsIdle));  // the answer times out
  EXPECT_FALSE(watched());
}

TEST_F(MonitorAppTest, IdleLoopWaitsInsteadOfSpinning) {
  Start();
  // Lets the start settle, so that its passes are not counted.
  tv::RunForTicks(*app, 200);
  const int waits = backend.Waits;
  // A silent regulator is asked once every 21 ticks; the status-line clock
  // needs a pass a second. Everything else sleeps.
  tv::RunForTicks(*app, 18 * 60);
  // 18 * 60 is 1080 ticks, a minute with about 51 requests; 1200 waits allow little more than one
  // a tick, which a spinning loop would soon pass.
  EXPECT_LT(backend.Waits - waits, 60 * 20);
  // A timeout of 0 would return at once and make the wait a busy loop.
  EXPECT_GT(backend.LastTimeoutMs, 0);
}

}  // namespace
