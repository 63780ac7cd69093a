/*
 * Checks that the stage figures of a running month take in events stamped with the very second at
 * which the month is cut. The test writes an events file for January 2027 and asks MonthStages for
 * its figures up to now.
 */
#include "report/month_events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/month_file_format.h"
#include "store/quarter_clock.h"

namespace {

constexpr MonthIndex kJanuary2027 = 2027 * 12;

// Without a level the projected power has no value either; otherwise it is 50 above the level.
TEventEntry Line(time_t at, TEventKind kind, int stage, int level = kNoEventValue) {
  TEventEntry e;
  e.PcTime = at;
  e.Kind = kind;
  e.Stage = stage;
  e.Tariff = 0;
  e.Level = level;
  e.Projected = level == kNoEventValue ? kNoEventValue : level + 50;
  return e;
}

// A report run in the very second of a shed: that shed and its warning
// have happened, the month that runs being cut at now all the same.
TEST(MonthEvents, TheRunningMonthCountsWhatHappenedInItsLastSecond) {
  char pattern[] = "/tmp/month_events_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const time_t start = TQuarterClock::LocalMidnight(kJanuary2027, 3);
  const time_t now = start + 600;
  {
    // The block closes the stream, so the lines are in the file before MonthStages reads it.
    std::ofstream out(dir + "/" + EventFileName(kJanuary2027));
    out << "# mdstation events 1 (docs/event-log-format.md)\n";
    for (const TEventEntry& e :
         {Line(start, TEventKind::Online, 0), Line(now, TEventKind::Stage, 2),
          Line(now, TEventKind::WarningAbove, 2, 600)})
      out << EventLine(e);
  }
  std::ostringstream err;
  bool failed = false;
  TEventFiles files(err, failed);
  const std::optional<TStageFigures> f =
      files.MonthStages(dir + "/" + MonthFileName(kJanuary2027) + ".DAT", kJanuary2027, now);
  // Done before the assertions on the result, since a failing ASSERT returns at once and would
  // leave the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(f.has_value()) << err.str();
  EXPECT_FALSE(failed) << err.str();
  EXPECT_EQ(f->Sheds, 1);
  EXPECT_EQ(f->Warnings.size(), 1u);
  // Stage 0 held from start to now; stage 2, entered at now, has had no time yet.
  EXPECT_EQ(f->Seconds.at(0), 600);
}

}  // namespace
