#include "display/live_quarter_list.h"

#include <gtest/gtest.h>

#include "display/broadcast.h"
#include "list_fixture.h"
#include "toolkit/commands.h"

namespace {

class LiveListTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    caption = AddCaption(11);
    bar = AddBar(tv::TRect(19, 3, 20, 13));
    list = new TLiveQuarterList(tv::TRect(2, 3, 19, 13), bar, 11);
    window->Insert(list);
  }
  void Update(MonthIndex month) { BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, month); }
  // The list's visible row y as the screen shows it, without the leading blank.
  std::string Row(int y) { return WindowText(3, 3 + y, 16); }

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

}  // namespace
