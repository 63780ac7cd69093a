// How a group hands events to its views.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "tv/core/heap_string.h"
#include "tv/core/util.h"

namespace tv {
namespace {

// Four recording views in one group, each reached in a different way. "post" covers exactly the
// same cells as "focused", and "back" fills the whole group, so the place of a click decides
// between stacking order and visibility. "pre" and "post" are not selectable and get focused
// events only through their options.
class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() : group(TRect(0, 0, 40, 10)) {
    // A group at the top, as the application is: selected and focused.
    group.State |= sfSelected | sfFocused;
    // Inserted back to front: "back" first, so "pre" is the topmost.
    back = new LoggingView(TRect(0, 0, 40, 10), "back", log, ofSelectable);
    focused = new LoggingView(TRect(5, 2, 15, 4), "focused", log, ofSelectable);
    post = new LoggingView(TRect(5, 2, 15, 4), "post", log, ofPostProcess);
    pre = new LoggingView(TRect(20, 2, 30, 4), "pre", log, ofPreProcess);
    group.Insert(back);
    group.Insert(focused);
    group.Insert(post);
    group.Insert(pre);
    focused->Select();
  }
  // Declared before the group and so destroyed after it, because the views keep a reference to
  // this log.
  std::vector<std::string> log;
  TGroup group;
  LoggingView* back;
  LoggingView* focused;
  LoggingView* post;
  LoggingView* pre;
};

TEST_F(RoutingTest, FocusedEventsGoToPreProcessThenFocusedThenPostProcessViews) {
  TEvent key;
  key.What = evKeyDown;
  key.KeyDown.KeyCode = 'x';
  group.HandleEvent(key);
  // "back" is missing because it is neither current nor marked for one of the two extra phases.
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "focused", "post"}));

  log.clear();
  TEvent command;
  command.What = evCommand;
  command.Message.Command = 300;
  group.HandleEvent(command);
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "focused", "post"}));
}

TEST_F(RoutingTest, AViewThatClearsAFocusedEventEndsItsDelivery) {
  focused->TakesKey = 'y';
  TEvent key;
  key.What = evKeyDown;
  key.KeyDown.KeyCode = 'y';
  group.HandleEvent(key);
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "focused"}));
  EXPECT_EQ(key.What, evNothing);
  // A cleared event carries the view that took it, so the sender can learn who answered.
  EXPECT_EQ(key.Message.InfoPtr, focused);
}

// One view asks for all three phases and notes the group's phase at each call. It is made
// selectable and selected after insertion so that the focused phase reaches it as well.
TEST_F(RoutingTest, TheGroupTellsItsViewsWhichPhaseIsRunning) {
  std::vector<TPhase> phases;
  struct PhaseView : TView {
    PhaseView(std::vector<TPhase>& p) : TView(TRect(0, 0, 1, 1)), phases(p) { Options |= ofPreProcess | ofPostProcess; }
    void HandleEvent(TEvent&) override { phases.push_back(Owner->Phase); }
    std::vector<TPhase>& phases;
  };
  auto* v = new PhaseView(phases);
  group.Insert(v);
  v->Options |= ofSelectable;
  v->Select();
  TEvent key;
  key.What = evKeyDown;
  key.KeyDown.KeyCode = 'z';
  group.HandleEvent(key);
  EXPECT_EQ(phases, (std::vector<TPhase>{phPreProcess, phFocused, phPostProcess}));
}

TEST_F(RoutingTest, MouseEventsGoOnlyToTheTopmostVisibleViewUnderTheMouse) {
  struct Case {
    TPoint where;
    bool hidePost;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{6, 3}, false, {"post"}},     // "post" lies over "focused"
      {{6, 3}, true, {"focused"}},   // hidden views take no clicks
      {{25, 3}, false, {"pre"}},
      {{1, 8}, false, {"back"}},
      {{45, 3}, false, {}},          // outside every view
  };
  back->Options |= ofFirstClick;  // so that its first click is not spent on selecting it
  for (const Case& c : cases) {
    log.clear();
    // Visibility is set in both directions for each case, so that no case depends on the one
    // before it.
    if (c.hidePost) post->Hide(); else post->Show();
    TEvent click;
    click.What = evMouseDown;
    click.Mouse.Where = c.where;
    group.HandleEvent(click);
    EXPECT_EQ(log, c.expected) << "at " << c.where.X << "," << c.where.Y;
  }
}

TEST_F(RoutingTest, BroadcastsGoFrontToBackUntilOneViewClearsThem) {
  TEvent broadcast;
  broadcast.What = evBroadcast;
  broadcast.Message.Command = 2011;
  group.HandleEvent(broadcast);
  // Broadcasts ignore focus and phase options: the order is that of insertion reversed, from the
  // topmost view down.
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "post", "focused", "back"}));

  log.clear();
  post->Takes = 2011;
  focused->Takes = 2011;
  // Two views are ready to take the command. "post" lies nearer the front, so it is the one
  // returned, and "focused" and "back" do not hear the message.
  EXPECT_EQ(message(&group, evBroadcast, 2011, nullptr), post);
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "post"}));
}

TEST_F(RoutingTest, MessageReturnsNullWhenNobodyClearsTheEvent) {
  // A non-null info pointer goes in and null must come out: what the sender passed is not mistaken
  // for a view that answered. The four log entries show that the message did go round all the
  // views.
  EXPECT_EQ(message(&group, evBroadcast, 2011, &log), nullptr);
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(message(nullptr, evBroadcast, 2011, nullptr), nullptr);
}

TEST_F(RoutingTest, DisabledViewsGetNoKeysButStillHearBroadcasts) {
  // Disabling shuts a view out of keys even in its pre-process phase, yet it stays first in line
  // for broadcasts.
  pre->SetState(sfDisabled, true);
  TEvent key;
  key.What = evKeyDown;
  key.KeyDown.KeyCode = 'x';
  group.HandleEvent(key);
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "post"}));
  log.clear();
  message(&group, evBroadcast, 2011, nullptr);
  EXPECT_EQ(log.front(), "pre");
}

TEST_F(RoutingTest, ClickingAnUnselectedSelectableViewSelectsItAndTheFirstClickIsUsedUp) {
  TEvent click;
  click.What = evMouseDown;
  // This cell is covered by "back" alone, which is selectable but not current.
  click.Mouse.Where = TPoint{1, 8};
  group.HandleEvent(click);
  EXPECT_EQ(group.Current, back);
  EXPECT_TRUE(log.empty());  // only selected, the click itself went nowhere

  // With ofFirstClick the same click does both: it selects the view and is then delivered to it.
  back->Options |= ofFirstClick;
  focused->Select();
  click.What = evMouseDown;
  group.HandleEvent(click);
  EXPECT_EQ(group.Current, back);
  EXPECT_EQ(log, (std::vector<std::string>{"back"}));
}

TEST_F(RoutingTest, InsertingASelectableViewMakesItCurrentAndTabOrderFollowsInsertion) {
  TGroup dialog(TRect(0, 0, 30, 10));
  std::vector<std::string> sink;
  auto* a = new LoggingView(TRect(0, 0, 5, 1), "a", sink, ofSelectable);
  auto* label = new LoggingView(TRect(0, 1, 5, 2), "label", sink);
  auto* b = new LoggingView(TRect(0, 2, 5, 3), "b", sink, ofSelectable);
  auto* c = new LoggingView(TRect(0, 3, 5, 4), "c", sink, ofSelectable);
  dialog.Insert(a);
  dialog.Insert(label);
  dialog.Insert(b);
  dialog.Insert(c);
  EXPECT_EQ(dialog.Current, c);
  // Forwards false is the way Tab goes: from the last inserted round to the first.
  dialog.SelectNext(false);
  EXPECT_EQ(dialog.Current, a);
  dialog.SelectNext(false);
  EXPECT_EQ(dialog.Current, b);  // the label is skipped
  dialog.SelectNext(true);
  EXPECT_EQ(dialog.Current, a);
  dialog.Delete(a);
  // Taking out the current view must not leave the group pointing at it. The view then has no
  // owner, and the test destroys it itself.
  EXPECT_NE(dialog.Current, a);
  EXPECT_EQ(a->Owner, nullptr);
  delete a;
}

TEST(CommandSetTest, DisabledCommandsAreOffAndCommandsAbove255AreAlwaysOn) {
  // The set of enabled commands is static and shared by all views, so it is saved here and put
  // back at the end; otherwise later tests would start with commands switched off.
  TCommandSet before;
  TView::GetCommands(before);
  // Cleared first, so that the flag seen below can only come from the disabling.
  TView::CommandSetChanged = false;
  TView::DisableCommands(TCommandSet{101, 103});
  EXPECT_FALSE(TView::CommandEnabled(101));
  EXPECT_FALSE(TView::CommandEnabled(103));
  EXPECT_TRUE(TView::CommandEnabled(102));
  EXPECT_TRUE(TView::CommandSetChanged);
  // Disabling a command above 255 has no effect, since the set has no place for it.
  TView::DisableCommand(2011);
  EXPECT_TRUE(TView::CommandEnabled(2011));
  TView::EnableCommand(101);
  EXPECT_TRUE(TView::CommandEnabled(101));
  TView::SetCommands(before);
  TView::CommandSetChanged = false;
}

TEST(CommandSetTest, SetOperations) {
  TCommandSet a{1, 100, 255};
  TCommandSet b{100};
  EXPECT_TRUE((a - b).Has(1));
  EXPECT_FALSE((a - b).Has(100));
  EXPECT_TRUE((a & b) == b);
  EXPECT_TRUE((b + 255).Has(255));
  // The set itself holds 0 to 255 and answers false beyond that, whereas CommandEnabled answers
  // true for such commands.
  EXPECT_FALSE(a.Has(256));
  EXPECT_TRUE((a - a).IsEmpty());
}

TEST(UtilTest, HotKeyMarks) {
  // The marks take no room on the screen: 11 characters less two tildes make 9.
  EXPECT_EQ(CStrLen("~F8~ Koniec"), 9u);
  EXPECT_EQ(HotKey("~F8~ Koniec"), 'F');
  // The hot key is the first character after the mark, in upper case, or 0 when there is no mark.
  EXPECT_EQ(HotKey("~z~obrazit"), 'Z');
  EXPECT_EQ(HotKey("~-~Den"), '-');
  EXPECT_EQ(HotKey("no mark"), 0);
  // An empty text is kept as a null pointer, which is why DisposeStr has to accept null.
  EXPECT_EQ(NewStr(""), nullptr);
  std::string* copy = NewStr("abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*copy, "abc");
  DisposeStr(copy);
  DisposeStr(nullptr);
}

TEST(UtilTest, AltKeyCodesFollowThePcKeyboard) {
  // An Alt code has the key's scan code in the high byte and zero in the low byte, and upper and
  // lower case give the same code.
  EXPECT_EQ(AltKeyCode('x'), 0x2D00);
  EXPECT_EQ(AltKeyCode('Q'), 0x1000);
  EXPECT_EQ(AltKeyCode('M'), 0x3200);
  EXPECT_EQ(AltKeyCode('-'), 0x8200);
  EXPECT_EQ(AltKeyCode('*'), kbNoKey);
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(AltKeyLetter(AltKeyCode(c)), c);
  EXPECT_EQ(AltKeyLetter(kbF5), 0);
  EXPECT_EQ(AltKeyLetter(kbShiftTab), 0);
  // The high byte matches Alt+X, but the low byte 0x78 is the character "x", so this is the plain
  // key.
  EXPECT_EQ(AltKeyLetter(0x2D78), 0);  // a character with it is no Alt key
}

}  // namespace
}  // namespace tv
