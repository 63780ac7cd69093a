/*
 * Feeds made-up event sequences to TStageStatistics and compares the figures it returns. A table
 * pairs each sequence, built by E() from second offsets to one fixed start, with the results
 * expected of it. Every case gets a fresh object: the window goes to the constructor, the events
 * go to Add in their listed order, and Finish yields the figures. A separate test covers event
 * times that run backwards.
 */
#include "report/stage_statistics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Any instant does: the computation knows no calendar.
constexpr time_t kStart = 1798761600;

// Offline and Stop leave Stage and Tariff at the entry's defaults, whatever stage is passed; the
// cases pass kNo there.
TEventEntry E(long offset, TEventKind kind, int stage, int level = kNoEventValue,
              int projected = kNoEventValue) {
  TEventEntry e;
  e.PcTime = kStart + offset;
  e.Kind = kind;
  if (kind != TEventKind::Offline && kind != TEventKind::Stop) {
    e.Stage = stage;
    e.Tariff = 0;
  }
  e.Level = level;
  e.Projected = projected;
  return e;
}

using K = TEventKind;
constexpr int kNo = kNoEventValue;

struct TCase {
  std::string Name;
  long To;  // the window is [kStart, kStart + To)
  // May start before the window: such an entry can supply the stage in force at kStart, though a
  // shed or warning of its own is not counted.
  std::vector<TEventEntry> Events;
  // Compared as a whole map, so a stage that got no time must be absent, not present with 0.
  std::map<int, long> Seconds;
  long Unknown;
  long Sheds;
  long LongestStart;  // offset
  long LongestSeconds;
  std::vector<TStageWarning> Warnings;
};

// A known stage holds until the next entry, but for 960 seconds at most; the rest of a longer gap
// is unknown. In the killed case stage 3 runs from 100 to 1060, which leaves 2540 unknown. Where
// every rise is a shed, the stage goes up at 100, 200, 400 and 1100, hence 4, and the longest
// spell runs from 100 to 1000.
std::vector<TCase> Cases() {
  return {
      {"an hour online, one shed, ended in order",
       3600,
       {E(0, K::Online, 0), E(900, K::Quarter, 0), E(1000, K::Stage, 2), E(1800, K::Quarter, 2),
        E(2000, K::Stage, 0), E(2700, K::Quarter, 0), E(3000, K::Stop, kNo)},
       {{0, 2000}, {2, 1000}},
       600,
       1,
       1000,
       1000,
       {}},
      {"an offline spell: nothing known from it to the next online, whose deeper stage is a shed",
       3600,
       {E(0, K::Online, 0), E(500, K::Offline, kNo), E(1500, K::Online, 2), E(2400, K::Quarter, 2),
        E(3300, K::Quarter, 2), E(3600, K::Month, 2)},
       {{0, 500}, {2, 2100}},
       1000,
       1,
       1500,
       2100,
       {}},
      {"killed: the last state counts a quarter hour and a minute, not to the end",
       3600,
       {E(0, K::Online, 0), E(100, K::Stage, 3)},
       {{0, 100}, {3, 960}},
       3600 - 1060,
       1,
       100,
       960,
       {}},
      {"a month boundary: the month before carries in, the next month's first line ends it",
       3600,
       {E(-300, K::Stage, 2), E(2, K::Month, 2), E(600, K::Stage, 0), E(3100, K::Stage, 1),
        E(3600, K::Stage, 3)},
       // 600 to 1560 at 0, then silence until 3100: unknown.
       {{2, 600}, {0, 960}, {1, 500}},
       1540,
       1,
       0,
       600,
       {}},
      {"the running month ends at now",
       2000,
       {E(0, K::Online, 0), E(900, K::Quarter, 0), E(1500, K::Stage, 1), E(1800, K::Quarter, 1)},
       {{0, 1500}, {1, 500}},
       0,
       1,
       1500,
       500,
       {}},
      {"every rise is a shed; a spell runs on across stages above 0",
       3600,
       {E(0, K::Online, 0), E(100, K::Stage, 1), E(200, K::Stage, 2), E(300, K::Stage, 1),
        E(400, K::Stage, 2), E(1000, K::Stage, 0), E(1100, K::Stage, 1), E(1200, K::Stage, 0),
        E(2000, K::Quarter, 0), E(2900, K::Quarter, 0), E(3500, K::Stop, kNo)},
       {{0, 100 + 100 + 800 + 900 + 600}, {1, 300}, {2, 700}},
       100,
       4,
       100,
       900,
       {}},
      {"warnings in the window, with their levels; one of the month before left out",
       3600,
       {E(-100, K::WarningAbove, 0, 400, 450), E(0, K::Month, 0),
        E(300, K::WarningAbove, 0, 400, 420), E(500, K::ClearedAbove, 0, 400, 390),
        E(700, K::WarningPeak, 0, 380, 390), E(800, K::Stop, kNo)},
       {{0, 800}},
       2800,
       0,
       0,
       0,
       {{kStart + 300, K::WarningAbove, 400, 420}, {kStart + 700, K::WarningPeak, 380, 390}}},
      {"no line in the window at all", 3600, {}, {}, 3600, 0, 0, 0, {}},
  };
}

TEST(StageStatistics, FiguresOfEventSequences) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TStageStatistics statistics(kStart, kStart + c.To);
    for (const TEventEntry& e : c.Events) statistics.Add(e);
    const TStageFigures f = statistics.Finish();
    EXPECT_EQ(f.Seconds, c.Seconds);
    EXPECT_EQ(f.UnknownSeconds, c.Unknown);
    EXPECT_EQ(f.Sheds, c.Sheds);
    EXPECT_EQ(f.LongestShedSeconds, c.LongestSeconds);
    if (c.LongestSeconds > 0) {
      EXPECT_EQ(f.LongestShedStart, kStart + c.LongestStart);
    }
    EXPECT_EQ(f.Warnings, c.Warnings);
    // The spans tile the window exactly, as the strip draws them.
    time_t at = kStart;
    // Unknown time needs spans too, or From would jump ahead of the previous To.
    for (const TStageSpan& span : f.Spans) {
      EXPECT_EQ(span.From, at);
      EXPECT_LT(span.From, span.To);
      at = span.To;
    }
    EXPECT_EQ(at, kStart + c.To);
  }
}

// Stage 1 begins at 600, but the next entry is stamped 300 with stage 0. The time up to 600 is
// already counted, so stage 0 goes on from there to 1200, and stage 1 gets neither seconds nor a
// map entry.
TEST(StageStatistics, AClockSteppedBackCountsNoTimeTwice) {
  TStageStatistics statistics(kStart, kStart + 3600);
  for (const TEventEntry& e : {E(0, K::Online, 0), E(600, K::Stage, 1), E(300, K::Stage, 0),
                               E(900, K::Quarter, 0), E(1200, K::Stop, kNo)})
    statistics.Add(e);
  const TStageFigures f = statistics.Finish();
  EXPECT_EQ(f.Seconds, (std::map<int, long>{{0, 600 + 600}}));
  EXPECT_EQ(f.UnknownSeconds, 2400);
}

}  // namespace
