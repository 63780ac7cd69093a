/*
 * Runs the broadcast helpers in a real application on a test backend, with a window on the desktop
 * that holds live labels or a recorder. A message sent to a given view arrives during the call, so
 * the tests look at the label or recorder right after it. Posted commands, and broadcasts of a
 * word without a receiver, wait as events until RunPasses lets the application deliver them.
 * Checks of the screen itself come after a Flush.
 */
#include "toolkit/broadcast.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/live_text.h"
#include "platform/clock.h"
#include "tv/controls/window.h"
#include "tv/core/application.h"
#include "tv/core/desktop.h"
#include "tv/testing/test_backend.h"

namespace {

// Remembers the info field of the broadcasts it is handed and clears the ones it is told to.
class TRecorder : public tv::TView {
 public:
  TRecorder(uint16_t command, bool clear)
      : tv::TView(tv::TRect(0, 0, 1, 1)), command_(command), clear_(clear) {
    EventMask = tv::evBroadcast | tv::evCommand;
    // Selectable, so that it is the focused view that commands reach.
    Options |= tv::ofSelectable;
  }
  void HandleEvent(tv::TEvent& event) override {
    // An event that was already taken has What set to evNothing, so it is sorted out before its
    // command is looked at.
    if (event.What == tv::evNothing || event.Message.Command != command_) return;
    ++Seen;
    What = event.What;
    Words[0] = event.Message.InfoWords[0];
    Words[1] = event.Message.InfoWords[1];
    Ptr = event.Message.InfoPtr;
    // Clearing comes last, as it changes the event whose fields were just copied. It also makes
    // this view the result that the sender gets back.
    if (clear_) ClearEvent(event);
  }
  int Seen = 0;
  uint16_t What = 0;
  uint16_t Words[2] = {};
  void* Ptr = nullptr;

 private:
  uint16_t command_;
  bool clear_;
};

// The window belongs to the desktop, and the views to the window, once they are inserted, so the
// tests delete none of them.
class BroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend has to be in place before the application is created, and TearDown undoes the
    // two in the opposite order.
    tv::InstallBackend(&backend);
    app = std::make_unique<tv::TApplication>();
    window = new tv::TWindow(tv::TRect(0, 0, 60, 10), "", tv::wnNoNumber);
    tv::TProgram::DeskTop->Insert(window);
  }
  void TearDown() override {
    app.reset();
    tv::InstallBackend(nullptr);
  }
  // The label is 16 columns wide, just enough for a date with time such as "12.05.2027 10:15".
  TLiveText* AddLabel(int row, const std::string& text, uint16_t id) {
    auto* label = new TLiveText(tv::TRect(1, row, 17, row + 1), text, id);
    window->Insert(label);
    return label;
  }

  // Declared first and so destroyed last: the clock stays fake for as long as the other members
  // live.
  platform::ScopedFakeClock clock{5000};
  tv::TTestBackend backend;
  std::unique_ptr<tv::TApplication> app;
  tv::TWindow* window = nullptr;
};

TEST_F(BroadcastTest, LiveTextReachesOnlyTheLabelWithItsId) {
  TLiveText* power = AddLabel(1, "", 4);
  TLiveText* period = AddLabel(2, "??:??", 2);
  SendLiveText(tv::TProgram::DeskTop, 4, "  512");
  EXPECT_EQ(power->GetText(), "  512");
  EXPECT_EQ(period->GetText(), "??:??");
  app->Redraw();
  app->Flush();
  // The label's own corner is 0, 0; MakeGlobal turns it into the screen cell, which depends on
  // where the window lies.
  const tv::TPoint at = power->MakeGlobal({0, 0});
  EXPECT_EQ(backend.Text(at.X, at.Y, 5), "  512");
}

TEST_F(BroadcastTest, ReturnsTheLabelThatTookTheText) {
  TLiveText* power = AddLabel(1, "", 4);
  TLiveTextMsg message{4, "  100"};
  EXPECT_EQ(BroadcastPtr(tv::TProgram::DeskTop, cmLiveText, &message), power);
  // No label has id 12, so nobody takes the message and the result is null.
  TLiveTextMsg nobody{12, "x"};
  EXPECT_EQ(BroadcastPtr(tv::TProgram::DeskTop, cmLiveText, &nobody), nullptr);
  EXPECT_EQ(power->GetText(), "  100");
}

// The label that takes the text ends the broadcast, so a second one with the same id never sees
// it.
TEST_F(BroadcastTest, OnlyTheFirstOfTwoLabelsWithOneIdTakesTheText) {
  TLiveText* back = AddLabel(1, "old", 7);
  TLiveText* front = AddLabel(2, "old", 7);  // inserted later: in front
  SendLiveText(tv::TProgram::DeskTop, 7, "new");
  EXPECT_EQ(front->GetText(), "new");
  EXPECT_EQ(back->GetText(), "old");
}

TEST_F(BroadcastTest, LabelWithIdZeroKeepsItsTextThroughEveryLiveId) {
  TLiveText* fixed = AddLabel(1, "kW", 0);
  for (uint16_t id = 1; id <= 11; ++id) SendLiveText(tv::TProgram::DeskTop, id, "x");
  EXPECT_EQ(fixed->GetText(), "kW");
}

TEST_F(BroadcastTest, EmptyTextBlanksTheLabel) {
  TLiveText* label = AddLabel(1, "12.05.2027 10:15", 1);
  app->Redraw();
  app->Flush();
  const tv::TPoint at = label->MakeGlobal({0, 0});
  EXPECT_EQ(backend.Text(at.X, at.Y, 16), "12.05.2027 10:15");
  SendLiveText(tv::TProgram::DeskTop, 1, "");
  // There is no Redraw this time: the change of text alone has to get the label drawn again, with
  // blanks over all 16 old characters.
  app->Flush();
  EXPECT_EQ(label->GetText(), "");
  EXPECT_EQ(backend.Text(at.X, at.Y, 16), std::string(16, ' '));
}

TEST_F(BroadcastTest, LiveLabelTakesNoKeysOrCommands) {
  TLiveText* label = AddLabel(1, "", 4);
  EXPECT_EQ(label->EventMask, tv::evBroadcast);
}

// Live text without a receiver is dropped, whereas BroadcastWord queues its message in that case.
TEST_F(BroadcastTest, NoReceiverMeansNoLiveText) {
  TLiveText* label = AddLabel(1, "keep", 4);
  SendLiveText(nullptr, 4, "lost");
  EXPECT_FALSE(app->HasPendingEvent());
  EXPECT_EQ(label->GetText(), "keep");
}

TEST_F(BroadcastTest, PairPutsLowInTheFirstWordAndHighInTheSecond) {
  auto* recorder = new TRecorder(cmFlagsChanged, true);
  window->Insert(recorder);
  // Two different values, so that swapped words would show; the recorder clears the event and is
  // therefore the result.
  EXPECT_EQ(BroadcastPair(window, cmFlagsChanged, 5, 3), recorder);
  EXPECT_EQ(recorder->Words[0], 5);
  EXPECT_EQ(recorder->Words[1], 3);
  BroadcastWord(window, cmFlagsChanged, 0x1234);
  EXPECT_EQ(recorder->Words[0], 0x1234);
}

TEST_F(BroadcastTest, WithoutReceiverTheBroadcastArrivesWithTheNextEvent) {
  auto* recorder = new TRecorder(cmMonthUpdated, false);
  window->Insert(recorder);
  EXPECT_EQ(BroadcastWord(nullptr, cmMonthUpdated, 24300), nullptr);
  // Still 0 here, which shows that the broadcast was queued and not delivered within the call.
  EXPECT_EQ(recorder->Seen, 0);
  tv::RunPasses(*app, 1);
  EXPECT_EQ(recorder->Seen, 1);
  EXPECT_EQ(recorder->What, tv::evBroadcast);
  EXPECT_EQ(recorder->Words[0], 24300);
}

TEST_F(BroadcastTest, PostCommandQueuesOnlyEnabledCommands) {
  auto* recorder = new TRecorder(cmEvaluation, true);
  window->Insert(recorder);
  tv::TView::DisableCommand(cmEvaluation);
  PostCommand(cmEvaluation);
  // Enabled again before the pass, so that a Seen of 0 means the command was never queued, not
  // that it was held back on delivery.
  tv::TView::EnableCommand(cmEvaluation);
  tv::RunPasses(*app, 1);
  EXPECT_EQ(recorder->Seen, 0);

  PostCommand(cmEvaluation);
  tv::RunPasses(*app, 1);
  EXPECT_EQ(recorder->Seen, 1);
  EXPECT_EQ(recorder->What, tv::evCommand);
  EXPECT_EQ(recorder->Ptr, nullptr);
}

TEST(BroadcastWithoutApplication, PostsNothingAndDeliversToAGivenView) {
  // No fixture here, as there must be no application; the assertion stops the test if an earlier
  // one left its application behind.
  ASSERT_EQ(tv::TProgram::Application, nullptr);
  PostCommand(cmEvaluation);
  EXPECT_EQ(BroadcastWord(nullptr, cmMonthUpdated, 1), nullptr);
  // This label has no owner and lives on the stack, so the message reaches it only because it is
  // the receiver itself.
  TLiveText label(tv::TRect(0, 0, 5, 1), "", 3);
  SendLiveText(&label, 3, "  123");
  EXPECT_EQ(label.GetText(), "  123");
}

}  // namespace
