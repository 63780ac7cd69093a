// The one-row year list of the evaluation: values, stepping, drawing and the
// announcements a dialog couples its other controls by.

#include "toolkit/pick_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "toolkit/commands.h"
#include "tv/controls/scroll_bar.h"
#include "tv/controls_fixture.h"

namespace {

using tv::TRect;

// Records which lists announced a new focus to the dialog.
class PickSpy : public tv::TView {
 public:
  PickSpy() : tv::TView(TRect(0, 0, 0, 0)) { EventMask = tv::evBroadcast; }
  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evBroadcast && event.Message.Command == cmPickChanged) {
      Senders.push_back(event.Message.InfoPtr);
    }
  }
  std::vector<void*> Senders;
};

TEST(PickListArithmetic, ValuesMapToItemsAndBack) {
  struct Case {
    int16_t Min, Max, Step;
    int16_t Set;
    int WantRange, WantFocused;
    int16_t WantValue;
  };
  const Case cases[] = {
      {1900, 2999, 1, 2026, 1100, 126, 2026},
      {1900, 2999, 1, 1900, 1100, 0, 1900},
      {1900, 2999, 1, 2999, 1100, 1099, 2999},
      {1900, 2999, 1, 1850, 1100, 0, 1900},
      {1900, 2999, 1, 3100, 1100, 1099, 2999},
      // Far below the base: must not wrap round to the far end.
      {1900, 2999, 1, -32768, 1100, 0, 1900},
      {10, 40, 5, 22, 7, 2, 20},
      {10, 40, 5, 7, 7, 0, 10},
      {10, 42, 5, 42, 7, 6, 40},
      {-20, 20, 10, -15, 5, 0, -20},
      {-20, 20, 10, 5, 5, 2, 0},
      {-32768, 32767, 1, 32767, 65536, 65535, 32767},
      // Outside what callers pass: a step below 1 counts as 1, an inverted range is empty.
      {0, 9, 0, 4, 10, 4, 4},
      {5, 4, 1, 5, 0, 0, 5},
  };
  for (const Case& c : cases) {
    TPickList list(4, 3, 7, nullptr);
    list.SetLimits(c.Min, c.Max, c.Step);
    list.SetValue(c.Set);
    SCOPED_TRACE(testing::Message()
                 << c.Min << ".." << c.Max << " step " << c.Step << " set " << c.Set);
    EXPECT_EQ(list.Range, c.WantRange);
    EXPECT_EQ(list.FocusedItem(), c.WantFocused);
    EXPECT_EQ(list.Value(), c.WantValue);
  }
}

TEST(PickListArithmetic, TheDataRecordIsTheValueAsOneWord) {
  TPickList list(4, 3, 7, nullptr);
  list.SetLimits(1900, 2999, 1);
  EXPECT_EQ(list.DataSize(), 2u);
  uint16_t word = 1812;
  list.SetData(&word);
  word = 0;
  list.GetData(&word);
  EXPECT_EQ(word, 1900);
  word = 2026;
  list.SetData(&word);
  list.GetData(&word);
  EXPECT_EQ(word, 2026);
  EXPECT_EQ(list.FocusedItem(), 126);
}

class PickListTest : public tv::ControlsTest {
 protected:
  // The evaluation's year list: a scroll bar made empty, then the list over it.
  void Build(bool limits = true) {
    NewDialog(TRect(4, 4, 40, 16));
    spy = new PickSpy;
    dialog->Insert(spy);
    bar = new tv::TScrollBar(TRect(0, 0, 0, 0));
    dialog->Insert(bar);
    list = new TPickList(4, 3, 7, bar);
    if (limits) list->SetLimits(1900, 2999, 1);
    dialog->Insert(list);
    Show();
  }
  PickSpy* spy = nullptr;
  tv::TScrollBar* bar = nullptr;
  TPickList* list = nullptr;
};

TEST_F(PickListTest, TheScrollBarsArrowsFlankTheValue) {
  Build();
  list->SetValue(2026);
  Pump();
  EXPECT_EQ(bar->GetBounds(), TRect(3, 3, 12, 4));
  EXPECT_FALSE(bar->IsVertical());
  EXPECT_EQ(DialogChar(3, 3), 17);
  EXPECT_EQ(DialogText(4, 3, 7), "  2026 ");
  EXPECT_EQ(DialogChar(11, 3), 16);
}

TEST_F(PickListTest, ArrowKeysStepByOneItemAndStopAtTheEnds) {
  Build();
  struct Case {
    int16_t Start;
    uint16_t Key;
    int16_t Want;
  };
  const Case cases[] = {
      {2026, tv::kbLeft, 2025}, {2026, tv::kbRight, 2027}, {2026, tv::kbUp, 2025},
      {2026, tv::kbDown, 2027}, {1900, tv::kbLeft, 1900},  {2999, tv::kbRight, 2999},
  };
  for (const Case& c : cases) {
    list->SetValue(c.Start);
    spy->Senders.clear();
    Keys({c.Key});
    SCOPED_TRACE(testing::Message() << c.Start << " key " << std::hex << c.Key);
    EXPECT_EQ(list->Value(), c.Want);
    EXPECT_EQ(DialogText(4, 3, 7), "  " + std::to_string(c.Want) + " ");
    EXPECT_EQ(spy->Senders, std::vector<void*>{list});
  }
}

TEST_F(PickListTest, TheFlankingArrowsStepTheValue) {
  Build();
  list->SetValue(2026);
  spy->Senders.clear();
  Click(dialog, 3, 3);
  EXPECT_EQ(list->Value(), 2025);
  EXPECT_FALSE(spy->Senders.empty());
  Click(dialog, 11, 3);
  Click(dialog, 11, 3);
  EXPECT_EQ(list->Value(), 2027);
  EXPECT_EQ(DialogText(4, 3, 7), "  2027 ");
  EXPECT_EQ(dialog->Current, list);
}

TEST_F(PickListTest, SettingTheValueAnnouncesTheListItself) {
  Build();
  spy->Senders.clear();
  list->SetValue(1950);
  EXPECT_EQ(spy->Senders, std::vector<void*>{list});
}

TEST_F(PickListTest, AnEmptyListShowsABlankRowAndStillAnnouncesItsFocus) {
  Build(false);
  EXPECT_EQ(list->Range, 0);
  EXPECT_EQ(DialogText(4, 3, 7), "       ");
  spy->Senders.clear();
  list->FocusClamped(5);
  EXPECT_EQ(list->FocusedItem(), 0);
  EXPECT_EQ(spy->Senders, std::vector<void*>{list});
  // Asked directly for an item beyond the range.
  EXPECT_EQ(list->GetText(0, 7), "?????");
}

// The evaluation builds its lists before they are in the dialog; what they
// focus then must not reach the application in place of its pending event.
TEST_F(PickListTest, AListWithoutOwnerLeavesThePendingEventAlone) {
  tv::TEvent posted;
  posted.What = tv::evCommand;
  posted.Message.Command = 300;
  app->PutEvent(posted);
  TPickList list(4, 3, 7, nullptr);
  list.SetLimits(1900, 2999, 1);
  list.SetValue(2000);
  list.FocusClamped(3);
  tv::TEvent event;
  app->GetEvent(event);
  EXPECT_EQ(event.What, tv::evCommand);
  EXPECT_EQ(event.Message.Command, 300);
}

TEST(SpinList, NarrowListsAskForNoNegativeWidth) {
  TPickList list(0, 0, 1, nullptr);
  list.SetLimits(1, 9, 1);
  EXPECT_EQ(list.GetText(0, 1), "1");
  EXPECT_EQ(list.GetText(20, 1), "");
}

}  // namespace

namespace {

// A spin list whose values follow another list, as a dialog couples them:
// it offers the values 1 to the last digit of the leader's value + 1.
class FollowerList : public TSpinList {
 public:
  FollowerList(int16_t x, int16_t y, int16_t width, tv::TScrollBar* bar, TPickList* leader)
      : TSpinList(x, y, width, bar), Leader(leader) {
    Refill();
  }
  void HandleEvent(tv::TEvent& event) override {
    TSpinList::HandleEvent(event);
    if (event.What == tv::evBroadcast && event.Message.Command == cmPickChanged &&
        event.Message.InfoPtr == Leader) {
      Refill();
      ClearEvent(event);
    }
  }
  int16_t Value() override { return Focused < Range ? static_cast<int16_t>(Focused + 1) : 0; }
  void SetValue(int16_t v) override {
    if (v >= 1 && v <= Range) FocusClamped(v - 1);
  }
  void Refill() {
    SetRange(Leader->Value() % 10 + 1);
    FocusItem(0);
  }
  TPickList* Leader;
};

TEST_F(PickListTest, AListThatFollowsAnotherIsLoadedAfterIt) {
  Build();
  auto* bar2 = new tv::TScrollBar(TRect(0, 0, 0, 0));
  dialog->Insert(bar2);
  auto* follower = new FollowerList(4, 6, 11, bar2, list);
  dialog->Insert(follower);
  Pump();
  // The dialog's record: the leader's word, then the follower's.
  struct {
    uint16_t Lead, Follow;
  } rec{2003, 3};
  ASSERT_EQ(dialog->DataSize(), sizeof rec);
  dialog->SetData(&rec);
  rec = {0, 0};
  dialog->GetData(&rec);
  EXPECT_EQ(rec.Lead, 2003);
  EXPECT_EQ(rec.Follow, 3);
  EXPECT_EQ(follower->Range, 4);

  // A value the new leader does not offer leaves the first one focused.
  rec = {2001, 3};
  dialog->SetData(&rec);
  dialog->GetData(&rec);
  EXPECT_EQ(rec.Follow, 1);

  list->Select();
  Keys({tv::kbRight});
  EXPECT_EQ(follower->Range, 3);
  EXPECT_EQ(follower->Value(), 1);
  EXPECT_EQ(DialogText(4, 6, 11), "         1 ");
}

}  // namespace
