/*
 * Pins down the text form of the event log: EventLine writes an entry as one line of ten columns,
 * and ParseEventLine reads such a line back without its newline. ReadEventFile reads a file of
 * those lines and sets the unreadable ones apart, while EventFileName and ParseEventFileName turn
 * a month into a file name and back. Several tests share the entry StageChange makes and compare
 * exact text, so a change of format shows up here.
 */
#include "store/event_log_format.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scoped_time_zone.h"
#include "temp_dir.h"

namespace {

constexpr MonthIndex kJan2027 = 2027 * 12;

// Days count from 1 and the minute of the month fills the low 16 bits: day 3, 19:13 is 3 * 1440 +
// 19 * 60 + 13 = 5473. Nothing is checked, so a test can make day 0 or day 32 on purpose.
MonthStamp Stamp(MonthIndex month, int day, int hour, int minute) {
  return (static_cast<MonthStamp>(month) << 16) |
         static_cast<MonthStamp>(day * 1440 + hour * 60 + minute);
}

TEventEntry StageChange() {
  TEventEntry e;
  e.PcTime = 1799000000;  // 2027-01-03T18:13:20Z
  e.DeviceClock = Stamp(kJan2027, 3, 19, 13);
  e.Kind = TEventKind::Stage;
  e.Stage = 3;
  e.Tariff = 1;  // NT
  e.PeriodSeconds = 800;
  e.Power = 412;
  e.AveragePower = 398;
  e.Projected = 400;
  return e;
}

TEST(EventLogFormatTest, ALineReadsBackAsItWasWritten) {
  const TEventEntry stage = StageChange();
  const std::string line = EventLine(stage);
  EXPECT_EQ(line, "2027-01-03T18:13:20Z 2027-01-03T19:13 stage 3 NT 800 412 398 400 -\n");
  TEventEntry back;
  ASSERT_TRUE(ParseEventLine(line.substr(0, line.size() - 1), back));
  EXPECT_EQ(back, stage);

  TEventEntry offline;
  offline.PcTime = 1799000000;
  offline.Kind = TEventKind::Offline;
  const std::string dashes = EventLine(offline);
  EXPECT_EQ(dashes, "2027-01-03T18:13:20Z - offline - - - - - - -\n");
  // back still holds the stage entry here, so reading the dashes has to clear its fields for the
  // comparison to hold.
  ASSERT_TRUE(ParseEventLine(dashes.substr(0, dashes.size() - 1), back));
  EXPECT_EQ(back, offline);
}

// A regulator whose clock was never set says 0, or a day its month does
// not have: the line says it has no clock rather than become unreadable.
TEST(EventLogFormatTest, AClockThatIsNoTimeIsWrittenAsNone) {
  for (MonthStamp noTime : {MonthStamp{0}, Stamp(kJan2027, 0, 10, 0), Stamp(kJan2027, 32, 0, 0)}) {
    TEventEntry e = StageChange();
    e.DeviceClock = noTime;
    EXPECT_EQ(EventClock(noTime), std::nullopt);
    const std::string line = EventLine(e);
    EXPECT_EQ(line, "2027-01-03T18:13:20Z - stage 3 NT 800 412 398 400 -\n");
    TEventEntry back;
    EXPECT_TRUE(ParseEventLine(line.substr(0, line.size() - 1), back)) << line;
  }
  EXPECT_EQ(EventClock(Stamp(kJan2027, 3, 19, 13)), Stamp(kJan2027, 3, 19, 13));
}

TEST(EventLogFormatTest, ThePcTimeCountsNoLeapSecondsInAnyZone) {
  // The PC's clock counts none; a zone that does must not move the text.
  for (const char* zone : {"UTC", "Europe/Bratislava", "right/Europe/Bratislava"}) {
    ScopedTimeZone tz(zone);
    const std::string line = EventLine(StageChange());
    EXPECT_EQ(line.substr(0, 20), "2027-01-03T18:13:20Z") << zone;
    TEventEntry back;
    ASSERT_TRUE(ParseEventLine(line.substr(0, line.size() - 1), back)) << zone;
    EXPECT_EQ(back.PcTime, StageChange().PcTime) << zone;
  }
}

TEST(EventLogFormatTest, LinesThatAreNoEventsAreRefused) {
  // Apart from the empty one, each line is the good stage line with a single thing wrong, so a
  // refusal points at that one check.
  const char* bad[] = {
      "",
      "2027-01-03T18:13:20Z 2027-01-03T19:13 stage 3 NT 800 412 398 400",  // a column short
      "2027-01-03T18:13:20Z 2027-01-03T19:13 stage 3 NT 800 412 398 400 - x",
      "2027-01-03T18:13:20Z 2027-01-03T19:13 shed 3 NT 800 412 398 400 -",
      "2027-01-03T18:13:20Z 2027-02-30T19:13 stage 3 NT 800 412 398 400 -",
      "2027-01-03T18:13:20 2027-01-03T19:13 stage 3 NT 800 412 398 400 -",
      "2027-01-03T18:13:20Z 2027-01-03T19:13 stage 3 ZT 800 412 398 400 -",
      "2027-01-03T18:13:20Z 2027-01-03T19:13 stage -3 NT 800 412 398 400 -",
      "2027-01-03T18:13:20Z 2027-01-03T19:13 stage 3 NT 800 99999 398 400 -",
      "2027-+1-03T18:13:20Z 2027-01-03T19:13 stage 3 NT 800 412 398 400 -",  // a sign in a date
  };
  for (const char* line : bad) {
    TEventEntry e;
    EXPECT_FALSE(ParseEventLine(line, e)) << line;
  }
}

TEST(EventLogFormatTest, AFileCutInTheMiddleOfALineIsReadUpToIt) {
  TempDir dir;
  const std::string path = dir.Path().string() + "/" + EventFileName(kJan2027);
  const std::string whole = EventLine(StageChange());
  {
    // The block closes the stream, and so flushes it, before the file is read.
    std::ofstream out(path);
    // The last piece stops after 30 characters, inside its second column and without a newline: it
    // is the torn tail, not a bad line. The 4 expected below counts the heading too, since only
    // one event stands before the bad line.
    out << EventFileHeading() << whole << "not an event\n" << whole << whole.substr(0, 30);
  }
  TEventFile file;
  std::string error;
  ASSERT_TRUE(ReadEventFile(path, file, error)) << error;
  EXPECT_EQ(file.Entries.size(), 2u);
  EXPECT_EQ(file.BadLines, std::vector<int>{4});
  EXPECT_TRUE(file.TornTail);

  EXPECT_FALSE(ReadEventFile(dir.Path().string() + "/FEB2027.EVT", file, error));
  EXPECT_FALSE(error.empty());
}

TEST(EventLogFormatTest, TheFileIsNamedLikeItsMonthFile) {
  EXPECT_EQ(EventFileName(kJan2027), "JAN2027.EVT");
  MonthIndex month = 0;
  // Neither the directory nor small letters matter: December 2026 is 2026 * 12 + 11 = 24323, one
  // less than January 2027.
  ASSERT_TRUE(ParseEventFileName("/data/dec2026.evt", month));
  EXPECT_EQ(month, kJan2027 - 1);
  EXPECT_FALSE(ParseEventFileName("JAN2027.DAT", month));
  EXPECT_FALSE(ParseEventFileName("JAN0000.EVT", month));
  EXPECT_FALSE(ParseEventFileName("XYZ2027.EVT", month));
}

}  // namespace
