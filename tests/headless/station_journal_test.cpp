/*
 * Checks the wording of the station's journal and the moments when it must stay silent. The tests
 * hand the journal link changes, month progress, write states, events and file problems, and a
 * callback collects each finished line in a vector. That vector is compared as a whole, so an
 * extra line fails a test just as a missing one does. The journal remembers what it was told
 * before and speaks on changes, so the order of calls within a test matters. Clearing the vector
 * empties only the collected lines, not the journal's memory.
 */
#include "headless/station_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "headless/headless_station.h"
#include "protocol/device_values.h"
#include "store/month_data.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StationJournalTest : public ::testing::Test {
 protected:
  // Declared before the journal, whose callback appends to it, so that it exists for as long as
  // the journal does.
  std::vector<std::string> lines;
  TStationJournal journal{[this](const std::string& text) { lines.push_back(text); }};
};

// Month index of May 2026 as the store counts months.
const uint16_t kMay = static_cast<uint16_t>(2026 * 12 + 4);

// An offline change with an empty reason is worded as three unanswered requests; a reason that is
// given is quoted after the colon instead.
TEST_F(StationJournalTest, LinkComingAndGoingEachALine) {
  journal.LinkOnlineChanged(false, "");
  journal.LinkOnlineChanged(true, "");
  journal.LinkOnlineChanged(false, "the device /dev/ttyUSB0 is gone (No such file or directory)");
  journal.LinkOnlineChanged(true, "");
  EXPECT_THAT(
      lines,
      ElementsAre("link offline: no answer to three requests", "link online",
                  "link offline: the device /dev/ttyUSB0 is gone (No such file or directory)",
                  "link online"));
}

// The flag held stays true while a month is being fetched. May goes from held with 142 records to
// not held with 2976 and gets its line. Later May is held with 5 records and June follows at once,
// so May gets no second line; June's line comes when its own hold ends with 9 records.
TEST_F(StationJournalTest, MonthCompletedOnlyWhenItsFetchEnds) {
  struct Step {
    uint16_t month;
    bool held;
    uint16_t count;
  };
  // Caught up without a fetch in between (one decoding), then a fetch that
  // ends, then a held month that gives way to the next one unfinished.
  const Step steps[] = {{0xFFFF, false, 0},
                        {kMay, false, 2976},
                        {kMay, false, 2976},
                        {kMay, true, 100},
                        {kMay, true, 142},
                        {kMay, false, 2976},
                        {kMay, true, 5},
                        {uint16_t(kMay + 1), true, 0},
                        {uint16_t(kMay + 1), false, 9}};
  for (const Step& s : steps) journal.PreviousMonth(s.month, s.held, s.count);
  EXPECT_THAT(lines, ElementsAre("month MAY2026.DAT completed: 2976 records",
                                 "month JUN2026.DAT completed: 9 records"));
}

// Each state holds the month, whether its write fails, and the error number. The repeated EROFS is
// silent, the change to ENOSPC is a new line, the first good state reports the recovery, and the
// second good state is silent again.
TEST_F(StationJournalTest, WriteFailureOnceAndItsRecovery) {
  const std::string file = "MAY2026.DAT";
  journal.WriteStates({{kMay, false, 0}});
  journal.WriteStates({{kMay, true, EROFS}});
  journal.WriteStates({{kMay, true, EROFS}});
  journal.WriteStates({{kMay, true, ENOSPC}});
  journal.WriteStates({{kMay, false, 0}});
  journal.WriteStates({{kMay, false, 0}});
  EXPECT_THAT(
      lines, ElementsAre(
                 "cannot write " + file +
                     ": Read-only file system; the records are kept and the write is tried again",
                 "cannot write " + file +
                     ": No space left on device; the records are kept and the write is tried again",
                 file + " written again"));
}

TEST_F(StationJournalTest, FailingMonthThatLeavesTheCacheWasWritten) {
  journal.WriteStates({{kMay, true, EACCES}, {uint16_t(kMay + 1), false, 0}});
  lines.clear();
  // May is missing from this list although it failed in the one before, which counts as written.
  // June then leaves the list too, but it never failed, so the empty list brings no line.
  journal.WriteStates({{uint16_t(kMay + 1), false, 0}});
  EXPECT_THAT(lines, ElementsAre("MAY2026.DAT written again"));
  lines.clear();
  journal.WriteStates({});
  EXPECT_THAT(lines, IsEmpty());
}

// The event file is told like a month file, by its own name, and says what it keeps.
TEST_F(StationJournalTest, AnEventFileThatCannotBeWrittenIsToldOnceAndItsRecovery) {
  // The fourth field names the file, and the line uses that name instead of one made from the
  // month, which is 0 here. The third call leaves the entry out, and that is how the recovery is
  // recognised.
  journal.WriteStates({{kMay, false, 0}, {0, true, ENOSPC, "MAY2026.EVT"}});
  journal.WriteStates({{kMay, false, 0}, {0, true, ENOSPC, "MAY2026.EVT"}});
  journal.WriteStates({{kMay, false, 0}});
  EXPECT_THAT(lines, ElementsAre("cannot write MAY2026.EVT: No space left on device; the events "
                                 "are kept and the write is tried again",
                                 "MAY2026.EVT written again"));
}

TEST_F(StationJournalTest, WarningsAndTheirClearingEachALineTheRoutineNone) {
  struct Case {
    TEventKind Kind;
    int Tariff;
    const char* Line;
  };
  // A null Line marks a kind that must leave the journal silent. Tariff shows only in the two peak
  // texts, as VT or NT.
  const Case cases[] = {
      {TEventKind::WarningAbove, VT,
       "warning: the quarter hour is heading for 699 kW, above 600 kW, with 598 s left"},
      {TEventKind::WarningPeak, NT,
       "warning: the quarter hour is heading for 699 kW, above the month's NT peak of 600 kW, "
       "with 598 s left"},
      {TEventKind::ClearedAbove, VT,
       "warning cleared: the quarter hour is heading for 699 kW, no more above 600 kW"},
      {TEventKind::ClearedPeak, VT,
       "warning cleared: the quarter hour is heading for 699 kW, no more above the month's VT "
       "peak of 600 kW"},
      {TEventKind::Stage, VT, nullptr},
      {TEventKind::Online, VT, nullptr},
      {TEventKind::Offline, VT, nullptr},
      {TEventKind::Quarter, VT, nullptr},
  };
  for (const Case& c : cases) {
    lines.clear();
    TEventEntry e;
    e.Kind = c.Kind;
    e.Tariff = c.Tariff;
    // A quarter hour has 900 seconds, so 302 of them gone leaves the 598 s in the expected
    // warnings. The lines for a cleared warning give no time left.
    e.PeriodSeconds = 302;
    e.Projected = 699;
    e.Level = 600;
    journal.Event(e);
    if (c.Line == nullptr) {
      EXPECT_THAT(lines, IsEmpty()) << EventKindName(c.Kind);
    } else {
      EXPECT_THAT(lines, ElementsAre(c.Line));
    }
  }
}

// A broker's reason or a topic prefix may hold anything; whoever reads the
// journal line by line must still see one event as one line.
TEST_F(StationJournalTest, AnEventIsOneLineWhateverItsTextHolds) {
  // The line break must come out as a backslash and an n. Otherwise the rest of the broker's text
  // would look like a journal line of its own.
  journal.Line("feed lost: broker said\nmdstation: link offline");
  journal.Line("feed connected to b:1883, topics under a\x1b[2J/\r");
  EXPECT_THAT(lines, ElementsAre("feed lost: broker said\\nmdstation: link offline",
                                 "feed connected to b:1883, topics under a\\x1b[2J/\\r"));
}

}  // namespace

namespace {

TEST_F(StationJournalTest, AFileWithProblemsInOneLineWithWhatTheStationDoes) {
  // Months count from zero within the year, so 2024 * 12 + 2 is March and one less is February,
  // the month the foreign header names.
  const uint16_t kMar2024 = 2024 * 12 + 2;
  journal.FileProblems(kMar2024, 12, {{TFileProblemKind::ForeignHeader, kMar2024 - 1}});
  // Two problems of one file share a line, joined by a semicolon. For PartialRecord the number is
  // the file's size: 26 bytes are a 6-byte header, three 6-byte records and 2 bytes left over.
  journal.FileProblems(
      kMar2024, 3,
      {{TFileProblemKind::ForeignHeader, kMar2024 - 1}, {TFileProblemKind::PartialRecord, 26}});
  journal.FileProblems(kMar2024, 0, {{TFileProblemKind::NoHeader, 0}});
  EXPECT_THAT(lines,
              ElementsAre("MAR2024.DAT: its header is for FEB2024, not MAR2024, so the station "
                          "keeps the file and its header as they are and takes its 12 records as "
                          "MAR2024's, fetching only what comes after them",
                          "MAR2024.DAT: its header is for FEB2024, not MAR2024, so the station "
                          "keeps the file and its header as they are and takes its 3 records as "
                          "MAR2024's, fetching only what comes after them; wrong size: 26 bytes "
                          "are not a header and whole 6-byte records (2 bytes left over), so the "
                          "station leaves the 2 bytes out when it writes the month",
                          "MAR2024.DAT: wrong size: 0 bytes are not even the header of 6 bytes, "
                          "so the station starts the month empty and writes the file anew"));
}

}  // namespace
