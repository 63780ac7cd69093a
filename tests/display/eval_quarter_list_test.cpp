/*
 * Checks the list of quarter-hour records that the evaluation shows for one fixed month. The
 * fixture's helpers open months in the application's cache and fill them, and the lists read their
 * records from there. Row and heading texts are checked on lists that are never inserted; focus,
 * paging, broadcasts and screen cells on lists inside the window. A list keeps its own record
 * count, which lags behind the month until an update is broadcast.
 */
#include "eval/eval_quarter_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "list_fixture.h"
#include "toolkit/broadcast.h"
#include "toolkit/commands.h"

namespace {

class EvalListTest : public ListTest {
 protected:
  // The list has no scroll bar, is 46 cells wide and shows ten rows; the window owns it after
  // Insert.
  TEvalQuarterList* AddList(MonthIndex month, uint16_t channels, int numCols = 1) {
    auto* list = new TEvalQuarterList(tv::TRect(2, 3, 48, 13), numCols, nullptr, month, channels,
                                      app->Cache);
    window->Insert(list);
    return list;
  }
};

TEST_F(EvalListTest, RowsAndHeadingsStandInTheSameColumnsForEveryChoiceOfChannels) {
  TMonthData& jan = Open(kJan, {Minute(5, 8, 15)}, 120, 30);
  // Gives channel 2 the unit kVAr; channel 1 and the difference stay in kW.
  jan.SetReactive(0x2);
  struct Case {
    // A bit mask: 0x1 is the first value, 0x2 the second, 0x4 their difference, here 120 - 30 =
    // 90. Each further choice adds 12 characters to both heading and row.
    uint16_t channels;
    const char* header;
    const char* row;
  };
  const std::vector<Case> cases = {
      {0x1, "Den Cas    Meranie[1]", "05. 08:15    120 kW  "},
      {0x2, "Den Cas    Meranie[2]", "05. 08:15     30 kVAr"},
      {0x4, "Den Cas    ={[1]-[2]}", "05. 08:15     90 kW  "},
      {0x5, "Den Cas    Meranie[1]  ={[1]-[2]}", "05. 08:15    120 kW       90 kW  "},
      {0x3, "Den Cas    Meranie[1]  Meranie[2]", "05. 08:15    120 kW       30 kVAr"},
      {0x7, "Den Cas    Meranie[1]  Meranie[2]  ={[1]-[2]}",
       "05. 08:15    120 kW       30 kVAr     90 kW  "},
  };
  for (const Case& c : cases) {
    TEvalQuarterList list(tv::TRect(0, 0, 50, 5), 1, nullptr, kJan, c.channels, app->Cache);
    EXPECT_EQ(list.HeaderText(), c.header) << c.channels;
    // RowText counts records from 1, whereas Focused counts from 0.
    EXPECT_EQ(list.RowText(jan, 1), c.row) << c.channels;
  }
}

TEST_F(EvalListTest, FillerAndMissingRecordRows) {
  TMonthData& jan = Open(kJan, {Minute(1, 0, 15)});
  jan.Append(kFillerRec);
  TEvalQuarterList list(tv::TRect(0, 0, 50, 5), 1, nullptr, kJan, 0x1, app->Cache);
  // A filler shows day 00 at 23:59 and question marks for its value, but keeps the unit.
  EXPECT_EQ(list.RowText(jan, 2), "00. 23:59  ????? kW  ");
  // A record number past the month's records.
  EXPECT_EQ(list.RowText(jan, 3), "00. #####  #####");
}

TEST_F(EvalListTest, StartsOnItsMonthAtTheFirstRecordWithoutATune) {
  Open(kJan, {Minute(1, 0, 15), Minute(1, 0, 30), Minute(2, 0, 0)});
  TEvalQuarterList* list = AddList(kJan, 0x1);
  Flush();
  EXPECT_EQ(list->Month, kJan);
  EXPECT_TRUE(list->Locked);
  EXPECT_FALSE(list->FollowLast);
  EXPECT_EQ(list->Range, 3);
  EXPECT_EQ(list->Focused, 0);
  EXPECT_EQ(tones.Melodies, 0);
  // The list begins at column 2 with a blank, so its text starts at 3. Midnight belongs to the day
  // it opens, hence "02. 00:00" for the third record.
  EXPECT_EQ(WindowText(3, 3, 21), "01. 00:15    100 kW  ");
  EXPECT_EQ(WindowText(3, 5, 21), "02. 00:00    100 kW  ");
  EXPECT_FALSE(Enabled(cmPrevDay));
  EXPECT_TRUE(Enabled(cmNextDay));
}

TEST_F(EvalListTest, RowsFillTheColumnsTopToBottomThenLeftToRight) {
  TMonthData& jan = Open(kJan);
  // Twelve records run from 00:15 to 03:00. Ten fill the first column, so 02:45 and 03:00 head the
  // second and its third row is blank.
  AppendQuarters(jan, 12);
  AddList(kJan, 0x1, 2);
  Flush();
  // 46 / 2 + 1 = 24 cells a column, ten rows each.
  EXPECT_EQ(WindowText(2, 3, 46), " 01. 00:15      1 kW   │ 01. 02:45      1 kW  ");
  EXPECT_EQ(WindowText(2, 4, 46), " 01. 00:30      1 kW   │ 01. 03:00      1 kW  ");
  EXPECT_EQ(WindowText(2, 5, 46), " 01. 00:45      1 kW   │" + std::string(22, ' '));
}

TEST_F(EvalListTest, LockedListSwallowsOtherMonthsAndGrowsWithItsOwn) {
  TMonthData& jan = Open(kJan, {Minute(1, 0, 15)});
  Open(kJan + 1, {Minute(1, 0, 15), Minute(1, 0, 30)});
  TEvalQuarterList* list = AddList(kJan, 0x1);
  // The list is returned as the taker even for a month it does not show, so the broadcast ends
  // here.
  EXPECT_EQ(BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, kJan + 1), list);
  EXPECT_EQ(list->Month, kJan);
  EXPECT_EQ(list->Range, 1);
  jan.Append({Minute(1, 0, 30), 5, 6});
  EXPECT_EQ(BroadcastWord(tv::TProgram::DeskTop, cmMonthUpdated, kJan), list);
  // The count follows the month, but the focus stays on the first record because FollowLast is
  // off.
  EXPECT_EQ(list->Range, 2);
  EXPECT_EQ(list->Focused, 0);
  EXPECT_EQ(tones.Melodies, 0);
}

// The decoder appends to the month the evaluation shows, and the list has not
// taken the new count yet.
TEST_F(EvalListTest, PagingNeverLeavesTheRecordsTheListHolds) {
  TMonthData& jan = Open(kJan, {Minute(1, 0, 15), Minute(1, 0, 30)});
  TEvalQuarterList* list = AddList(kJan, 0x1);
  // Appended without a broadcast: the month has 4 records while the list still counts 2.
  jan.Append({Minute(1, 0, 45), 1, 1});
  jan.Append({Minute(2, 0, 0), 1, 1});
  // Day 2 begins at index 3, past the list's count, so paging forward stops at its last record,
  // index 1.
  list->PageDay(false);
  EXPECT_EQ(list->Focused, 1);
  list->PageDay(true);
  EXPECT_EQ(list->Focused, 0);
}

}  // namespace
