#include "display/live_quarter_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "list_fixture.h"
#include "toolkit/broadcast.h"
#include "toolkit/commands.h"

namespace {

class LiveListTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    caption = AddCaption(11);
    bar = AddBar(tv::TRect(19, 3, 20, 13));
    list = new TLiveQuarterList(tv::TRect(2, 3, 19, 13), bar, 11, app->Cache);
    window->Insert(list);
  }
  void Update(MonthIndex month) { BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, month); }
  // The list's visible row y as the screen shows it, without the leading blank.
  std::string Row(int y) { return WindowText(3, 3 + y, 16); }
  // The scroll bar's cells from top to bottom.
  std::string BarText() {
    std::string s;
    for (int y = 3; y < 13; ++y) s += WindowText(19, y, 1);
    return s;
  }
  // Hands command to the focused view, as a button or a status key does.
  void Command(uint16_t command) {
    backend.PushCommand(command);
    tv::PumpUntilIdle(*app);
    app->Flush();
  }

  TLiveText* caption = nullptr;
  tv::TScrollBar* bar = nullptr;
  TLiveQuarterList* list = nullptr;
};

TEST_F(LiveListTest, StartsWithoutAMonthAndTheUnknownCaption) {
  Flush();
  EXPECT_EQ(list->Month, 0xFFFF);
  EXPECT_EQ(list->Range, 0);
  EXPECT_EQ(list->Channel, 1);
  EXPECT_TRUE(list->FollowLast);
  EXPECT_FALSE(list->Locked);
  EXPECT_EQ(caption->GetText(), "???   ???????   ");
  EXPECT_EQ(WindowText(2, 1, 16), "???   ???????   ");
  EXPECT_EQ(Row(0), std::string(16, ' '));
  EXPECT_FALSE(Enabled(cmPrevDay));
  EXPECT_FALSE(Enabled(cmNextDay));
}

TEST_F(LiveListTest, TakesTheMonthFocusesTheNewestRecordAndPlaysTheTune) {
  Open(kJan, {Minute(5, 23, 30), Minute(5, 23, 45), Minute(6, 0, 0)}, 123, 7);
  Update(kJan);
  Flush();
  EXPECT_EQ(list->Month, kJan);
  EXPECT_EQ(list->Range, 3);
  EXPECT_EQ(list->Focused, 2);
  EXPECT_EQ(Row(0), "23:30   123 kW  ");
  EXPECT_EQ(Row(2), "00:00   123 kW  ");
  EXPECT_EQ(caption->GetText(), "06.JAN2027  [ 1]");
  EXPECT_TRUE(Enabled(cmPrevDay));
  EXPECT_FALSE(Enabled(cmNextDay));
  EXPECT_EQ(tones.Melodies, 1);
  ASSERT_EQ(tones.Notes.size(), 4u);
  for (const platform::TNote& note : tones.Notes) EXPECT_EQ(note.Milliseconds, 100u);
  EXPECT_LT(tones.Notes[0].Hertz, tones.Notes[3].Hertz);
}

TEST_F(LiveListTest, TuneOnlyWhenTheMonthOrItsCountChanges) {
  TMonthData& jan = Open(kJan, {Minute(1, 0, 15)});
  Update(kJan);
  ASSERT_EQ(tones.Melodies, 1);
  Update(kJan);
  EXPECT_EQ(tones.Melodies, 1);
  jan.Append({Minute(1, 0, 30), 5, 6});
  Update(kJan);
  EXPECT_EQ(tones.Melodies, 2);
  EXPECT_EQ(list->Focused, 1);
  // A new month without a record yet: nothing to focus, the tune all the same.
  Open(kJan + 1);
  Update(kJan + 1);
  Flush();
  EXPECT_EQ(tones.Melodies, 3);
  EXPECT_EQ(list->Range, 0);
  EXPECT_EQ(caption->GetText(), "   FEB2027  [ 1]");
  EXPECT_FALSE(Enabled(cmPrevDay));
  EXPECT_FALSE(Enabled(cmNextDay));
}

TEST_F(LiveListTest, TheBroadcastStopsAtTheList) {
  Open(kJan, {Minute(1, 0, 15)});
  EXPECT_EQ(BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, kJan), list);
  // Also when it changes nothing.
  EXPECT_EQ(BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, kJan), list);
}

// Two days around midnight, a filler that the regulator could no longer
// deliver, and a day that ends the month.
TEST_F(LiveListTest, DayPagingStepsOverWholeDaysAndAFillerIsADayOfItsOwn) {
  Open(kJan, {Minute(5, 23, 30), Minute(5, 23, 45), Minute(6, 0, 0), Minute(6, 0, 15)});
  app->Cache.FindMonth(kJan)->Append(kFillerRec);
  app->Cache.FindMonth(kJan)->Append({Minute(7, 0, 0), 100, 40});
  app->Cache.FindMonth(kJan)->Append({Minute(7, 0, 15), 100, 40});
  Update(kJan);
  Flush();
  ASSERT_EQ(list->Range, 7);
  EXPECT_EQ(Row(4), "23:59 ????? kW  ");
  struct Case {
    int from;
    uint16_t command;
    int to;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {0, cmNextDay, 2, "06.JAN2027  [ 1]"},  // 23:30 of day 5 to 00:00 of day 6
      {2, cmPrevDay, 1, "05.JAN2027  [ 1]"},  // back to 23:45 of day 5
      {1, cmPrevDay, 0, "05.JAN2027  [ 1]"},  // the first record of the month stays
      {0, cmPrevDay, 0, "05.JAN2027  [ 1]"},
      {3, cmNextDay, 4, "00.JAN2027  [ 1]"},  // onto the filler
      {4, cmNextDay, 5, "07.JAN2027  [ 1]"},
      {5, cmPrevDay, 4, "00.JAN2027  [ 1]"},
      {4, cmPrevDay, 3, "06.JAN2027  [ 1]"},
      {5, cmNextDay, 6, "07.JAN2027  [ 1]"},  // the rest of the month is the same day
      {6, cmNextDay, 6, "07.JAN2027  [ 1]"},
  };
  for (const Case& c : cases) {
    list->FocusItem(c.from);
    Command(c.command);
    EXPECT_EQ(list->Focused, c.to) << c.from << " " << c.command;
    EXPECT_EQ(caption->GetText(), c.caption) << c.from << " " << c.command;
    EXPECT_EQ(Enabled(cmPrevDay), c.to > 0) << c.from << " " << c.command;
    EXPECT_EQ(Enabled(cmNextDay), c.to < 6) << c.from << " " << c.command;
  }
  EXPECT_EQ(tones.Melodies, 1);
}

TEST_F(LiveListTest, DayCommandsOfASingleRecordAreBothOff) {
  Open(kJan, {Minute(1, 0, 15)});
  Update(kJan);
  Flush();
  EXPECT_FALSE(Enabled(cmPrevDay));
  EXPECT_FALSE(Enabled(cmNextDay));
  Command(cmNextDay);
  EXPECT_EQ(list->Focused, 0);
}

TEST_F(LiveListTest, MeasurementSwitchesTheChannelOfRowsAndCaption) {
  TMonthData& jan = Open(kJan, {Minute(5, 8, 15)}, 123, 45);
  jan.SetReactive(0x2);
  Update(kJan);
  Flush();
  EXPECT_EQ(Row(0), "08:15   123 kW  ");
  Command(cmMeasurement);
  EXPECT_EQ(list->Channel, 2);
  EXPECT_EQ(Row(0), "08:15    45 kVAr");
  EXPECT_EQ(WindowText(2, 1, 16), "05.JAN2027  [ 2]");
  Command(cmMeasurement);
  EXPECT_EQ(list->Channel, 1);
  EXPECT_EQ(Row(0), "08:15   123 kW  ");
  EXPECT_EQ(WindowText(2, 1, 16), "05.JAN2027  [ 1]");
}

// The regulator's new month begins after a full one: nothing of the old
// month's focus or scrolling may stay behind.
TEST_F(LiveListTest, ANewEmptyMonthLeavesNoFocusFromTheFullOne) {
  AppendQuarters(Open(kJan), 2880);
  Update(kJan);
  ASSERT_EQ(list->Focused, 2879);
  ASSERT_GT(list->TopItem, 2800);
  TMonthData& feb = Open(kJan + 1);
  Update(kJan + 1);
  Flush();
  EXPECT_EQ(list->Range, 0);
  EXPECT_EQ(list->Focused, 0);
  EXPECT_EQ(list->TopItem, 0);
  EXPECT_EQ(bar->Max, 0);
  EXPECT_EQ(bar->Value, 0);
  EXPECT_EQ(Row(0), std::string(16, ' '));
  EXPECT_EQ(caption->GetText(), "   FEB2027  [ 1]");
  EXPECT_FALSE(Enabled(cmPrevDay));
  EXPECT_FALSE(Enabled(cmNextDay));
  // The bar of an empty list and of a one-record list has nothing to mark.
  EXPECT_EQ(BarText(), "▲▓▓▓▓▓▓▓▓▼");
  feb.Append({Minute(1, 0, 15), 7, 8});
  Update(kJan + 1);
  Flush();
  EXPECT_EQ(list->Focused, 0);
  EXPECT_EQ(Row(0), "00:15     7 kW  ");
  EXPECT_EQ(BarText(), "▲▓▓▓▓▓▓▓▓▼");
  feb.Append({Minute(1, 0, 30), 7, 8});
  Update(kJan + 1);
  Flush();
  EXPECT_EQ(BarText(), "▲▒▒▒▒▒▒▒■▼");
}

TEST_F(LiveListTest, AMonthNoLongerOpenShowsUnknownRowsUntilTheNextUpdate) {
  Open(kJan, {Minute(1, 0, 15), Minute(1, 0, 30)});
  Update(kJan);
  app->Cache.ReleaseMonth(kJan);
  Flush();
  EXPECT_EQ(Row(0), "?????           ");
  EXPECT_EQ(Row(1), "?????           ");
  EXPECT_EQ(caption->GetText(), "???   ???????   ");
  Update(kJan);
  Flush();
  EXPECT_EQ(list->Range, 0);
  EXPECT_EQ(Row(0), std::string(16, ' '));
}

}  // namespace
