// The program's event loop: pending event, idle work, modal loops, waiting and resizing.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "platform/clock.h"
#include "tv/controls/button.h"
#include "tv/core/status_line.h"

namespace tv {
namespace {

using ProgramTest = CoreTest;

TEST_F(ProgramTest, APendingEventComesFirstAndASecondPutReplacesIt) {
  backend.PushKey(kbF5);
  TEvent first;
  first.What = evCommand;
  first.Message.Command = 300;
  TEvent second = first;
  second.Message.Command = 301;
  // There is room for one pending event only: the second put drops command 301 in over 300. It
  // comes before the key already waiting in the backend.
  app->PutEvent(first);
  app->PutEvent(second);
  TEvent got;
  app->GetEvent(got);
  EXPECT_EQ(got.What, evCommand);
  EXPECT_EQ(got.Message.Command, 301);
  app->GetEvent(got);
  EXPECT_EQ(got.What, evKeyDown);
  EXPECT_EQ(got.KeyDown.KeyCode, kbF5);
  app->GetEvent(got);
  EXPECT_EQ(got.What, evNothing);
  // Idle work ran only for the third call, the one that found no event.
  EXPECT_EQ(app->IdleCalls, 1);
}

TEST_F(ProgramTest, AModalDialogKeepsTheIdleWorkRunningUntilItEnds) {
  auto* dialog = new TDialog(TRect(10, 5, 40, 15), "");
  int idleAtOpen = app->IdleCalls;
  // Esc is pushed from inside the idle work, after five more calls of it. If the modal loop did
  // not run idle work, the key would not come.
  app->OnIdle = [&] {
    if (app->IdleCalls == idleAtOpen + 5) backend.PushKey(kbEsc);
  };
  uint16_t result = TProgram::DeskTop->ExecView(dialog);
  EXPECT_EQ(result, cmCancel);
  EXPECT_GE(app->IdleCalls, idleAtOpen + 5);
  // ExecView has taken the dialog off the desktop again, so the test is the one to destroy it.
  EXPECT_EQ(dialog->Owner, nullptr);
  delete dialog;
}

TEST_F(ProgramTest, EnterPressesTheDefaultButtonAndItsCommandEndsTheDialog) {
  auto* dialog = new TDialog(TRect(10, 5, 40, 15), "");
  dialog->Insert(new TButton(TRect(2, 2, 12, 4), "~O~K", cmOK, bfDefault));
  dialog->Insert(new TButton(TRect(14, 2, 26, 4), "Zrusit", cmCancel, bfNormal));
  // "Zrusit" was inserted last and is current; this step goes round to the first button.
  dialog->SelectNext(false);
  backend.PushKey(kbEnter);
  EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmOK);
  delete dialog;
}

TEST_F(ProgramTest, TheLoopWaitsAsLongAsTheIdleWorkAllows) {
  app->WakeTicks = 2;
  // Each idle call asks to be woken within two ticks, and that request becomes the time-out of the
  // wait. With -1 nothing is asked and the default applies.
  RunPasses(*app, 3);
  EXPECT_EQ(backend.LastTimeoutMs, platform::TicksToMilliseconds(2));
  app->WakeTicks = -1;
  RunPasses(*app, 2);
  EXPECT_EQ(backend.LastTimeoutMs, TProgram::DefaultWaitMs);
  // Right after input the idle work has not run yet, so the loop only looks.
  backend.PushKey('a');
  RunPasses(*app, 2);
  EXPECT_EQ(backend.LastTimeoutMs, 0);
}

TEST_F(ProgramTest, SilenceCostsNoPassesBeyondTheOnesAskedFor) {
  int32_t start = clock->Ticks();
  int idle = app->IdleCalls;
  // The clock is the fixture's fake one, at 18.2 ticks a second, so the test does not take ten
  // real seconds.
  RunForTicks(*app, 182);  // ten seconds
  EXPECT_GE(clock->Ticks() - start, 182);
  // One pass a second by default, a few more for rounding.
  EXPECT_LE(app->IdleCalls - idle, 12);
}

TEST_F(ProgramTest, QuitEndsRun) {
  backend.PushCommand(cmQuit);
  app->Run();
  EXPECT_EQ(app->EndState, cmQuit);
}

TEST_F(ProgramTest, AChangedCommandSetIsAnnouncedOnTheNextIdlePass) {
  std::vector<std::string> log;
  auto* listener = new LoggingView(TRect(0, 0, 1, 1), "listener", log);
  TProgram::DeskTop->Insert(listener);
  // The first pass uses up any announcement left over from setting up, and the log is emptied
  // after it. What comes later stems from the change below.
  RunPasses(*app, 1);
  log.clear();
  // Disabling only marks the set as changed; the broadcast waits for idle work.
  TView::DisableCommand(101);
  EXPECT_TRUE(log.empty());
  backend.PushKey('x');
  RunPasses(*app, 1);  // an input pass: no idle work yet
  EXPECT_TRUE(log.empty());
  RunPasses(*app, 1);
  ASSERT_EQ(log.size(), 1u);
  log.clear();
  RunPasses(*app, 1);
  EXPECT_TRUE(log.empty());  // announced once
}

TEST_F(ProgramTest, ALargerOrSmallerScreenResizesDesktopAndStatusLine) {
  backend.Resize(100, 30);
  RunPasses(*app, 1);
  EXPECT_EQ(app->Size, (TPoint{100, 30}));
  // The desktop keeps clear of the top row and of the bottom row, where the status line sits: with
  // 30 rows it spans rows 1 to 28.
  EXPECT_EQ(TProgram::DeskTop->GetBounds(), TRect(0, 1, 100, 29));
  EXPECT_EQ(TProgram::StatusLine->GetBounds(), TRect(0, 29, 100, 30));

  auto* dialog = new TDialog(TRect(10, 5, 70, 20), "");
  TProgram::DeskTop->Insert(dialog);
  backend.Resize(40, 12);
  RunPasses(*app, 1);
  EXPECT_EQ(TProgram::StatusLine->GetBounds(), TRect(0, 11, 40, 12));
  // A dialog keeps its size and shows what fits.
  EXPECT_EQ(dialog->GetBounds(), TRect(10, 5, 70, 20));
  app->Flush();
  EXPECT_EQ(backend.Screen().Width(), 40);
  // Desktop row 5 is screen row 6. The right part of the dialog lies beyond column 39 and is cut
  // off.
  EXPECT_EQ(backend.Text(10, 6, 5), "╔═[■]");
}

TEST_F(ProgramTest, StatusKeysBecomeCommandsOnlyWhileEnabled) {
  // Items points into the list held by Defs, so it is cleared before the old definitions go and
  // set again from the new ones. Drawing or a key in between would otherwise follow a dangling
  // pointer.
  TProgram::StatusLine->Items = nullptr;
  delete TProgram::StatusLine->Defs;
  TProgram::StatusLine->Defs = new TStatusDef(0, 0xFFFF, new TStatusItem("~F5~ Info", kbF5, 101,
                                                 new TStatusItem("~F8~ Koniec", kbF8, cmQuit)));
  TProgram::StatusLine->Items = TProgram::StatusLine->Defs->Items;

  struct Case {
    bool enabled;
    uint16_t what;
  };
  // While its command is disabled the shortcut is not swallowed: F5 comes through as an ordinary
  // key.
  for (const Case& c : {Case{true, evCommand}, Case{false, evKeyDown}}) {
    if (c.enabled) TView::EnableCommand(101); else TView::DisableCommand(101);
    backend.PushKey(kbF5);
    TEvent got;
    app->GetEvent(got);
    EXPECT_EQ(got.What, c.what);
    if (c.what == evCommand) {
      EXPECT_EQ(got.Message.Command, 101);
    }
  }
  // A click on an entry gives its command; on a disabled one nothing at all.
  TView::EnableCommand(101);
  // Column 3 of row 24 lies within " F5 Info ", which takes columns 0 to 8.
  backend.PushMouse(evMouseDown, 3, 24);
  TEvent got;
  app->GetEvent(got);
  EXPECT_EQ(got.What, evCommand);
  EXPECT_EQ(got.Message.Command, 101);
  TView::DisableCommand(101);
  backend.PushMouse(evMouseDown, 3, 24);
  app->GetEvent(got);
  EXPECT_EQ(got.What, evNothing);
}

TEST_F(ProgramTest, AModalLoopThatNothingEndsStopsWithAMessage) {
  // Caps the empty waits in a row, so that a loop nobody ends dies with a message rather than
  // hanging. The death test runs its block in a child process, and the application of this one is
  // untouched.
  backend.MaxEmptyWaits = 50;
  EXPECT_DEATH(
      {
        auto* dialog = new TDialog(TRect(10, 5, 40, 15), "");
        TProgram::DeskTop->ExecView(dialog);
      },
      "waits in a row without input");
}

TEST_F(ProgramTest, TheCursorIsShownOnlyForTheFocusedViewThatAsksForIt) {
  auto* dialog = new TDialog(TRect(10, 5, 40, 15), "");
  auto* field = new TView(TRect(2, 2, 20, 3));
  field->Options |= ofSelectable;
  dialog->Insert(field);
  TProgram::DeskTop->Insert(dialog);
  // Placing the cursor does not show it; the view has to ask with ShowCursor.
  field->SetCursor(3, 0);
  app->Flush();
  EXPECT_FALSE(backend.Screen().CursorVisible);
  field->ShowCursor();
  app->Flush();
  EXPECT_TRUE(backend.Screen().CursorVisible);
  // The offsets add up: dialog (10, 5), field (2, 2) and cursor (3, 0) give (15, 7), and the
  // desktop's first row is screen row 1, hence row 8.
  EXPECT_EQ(backend.Screen().Cursor, (TPoint{15, 8}));
}

}  // namespace
}  // namespace tv
