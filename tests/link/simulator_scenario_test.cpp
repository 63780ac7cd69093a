// The link against the simulated regulator in process, on a shared time base:
// whatever the regulator holds ends up in the month files, position for position.

#include <gtest/gtest.h>

#include <algorithm>

#include "link_fakes.h"
#include "sim_line.h"
#include "sim/regulator.h"
#include "sim/regulator_link.h"
#include "store/month_data.h"

namespace {

class SimulatorScenarioTest : public LinkTest {
 protected:
  explicit SimulatorScenarioTest(const sim::FaultSettings& faults = {})
      : Start(sim::MonthStartSeconds(sim::MonthNumberOf(2024, 3)) + 86400 + 12 * 3600),
        Regulator(sim::RegulatorSettings{}, Start),
        Far(Regulator, sim::SimClock{Start, 0.0}, sim::LinkTiming{}, faults),
        Wire(Far, NowMicros) {
    Link = std::make_unique<TLink>(Wire, Host, TLinkSettings{});
  }

  // Runs the link for a span of line time, a step per millisecond.
  void RunFor(int seconds) {
    const int32_t base = 1000;
    for (int64_t end = NowMicros + seconds * 1'000'000LL; NowMicros < end; NowMicros += 1000) {
      Clock->Set(static_cast<int32_t>(base + NowMicros * 1193180 / 65536 / 1'000'000));
      Link->Step(Now());
    }
  }

  // Our file holds what the regulator holds, at the same positions, with
  // filler in front of what it no longer has.
  void ExpectFileMatches(const sim::HeldMonth& held) {
    SCOPED_TRACE(sim::MonthFileStem(held.Month));
    TMonthData file(held.Month, TDataDirectory{Dir.string()});
    ASSERT_EQ(file.Count, held.First + held.Count());
    for (int i = 0; i < held.First; ++i) ASSERT_EQ(file.Recs[1 + i].Minute, kFillerRec.Minute) << i;
    for (int i = 0; i < held.Count(); ++i) {
      const TQuarterRec& ours = file.Recs[1 + held.First + i];
      const sim::QuarterRecord& theirs = held.Recs[static_cast<size_t>(i)];
      ASSERT_EQ(ours.Minute, theirs.Minute) << i;
      ASSERT_EQ(ours.Value1, theirs.Value1) << i;
      ASSERT_EQ(ours.Value2, theirs.Value2) << i;
    }
  }

  int64_t Start;
  int64_t NowMicros = 0;
  sim::Regulator Regulator;
  sim::RegulatorLink Far;
  SimLine Wire;
};

TEST_F(SimulatorScenarioTest, EveryRecordTheRegulatorHoldsReachesTheMonthFiles) {
  ASSERT_GT(Regulator.Current().Count(), 0);
  RunFor(120);
  EXPECT_EQ(Link->LinkStatusChar, '*');
  EXPECT_EQ(Host.Device.Identification.DeviceIdText, Regulator.Settings().IdText);
  EXPECT_EQ(Host.Following->ActiveMonth(), Regulator.Current().Month);

  // An hour later the regulator has four more quarter hours.
  Regulator.AdvanceTo(Start + 3600);
  RunFor(30);
  EXPECT_EQ(Link->TimeoutCount, 0);
  Cache.ReleaseAll();
  ExpectFileMatches(Regulator.Current());
  if (Regulator.Previous().Month != sim::kNoMonth && Regulator.Previous().Count() > 0)
    ExpectFileMatches(Regulator.Previous());
}

sim::FaultSettings EveryKindOfFault() {
  sim::FaultSettings faults;
  faults.Seed = 7;
  faults.DropPercent = 5;
  faults.GarblePercent = 10;
  faults.RefusePercent = 5;
  faults.BadLengthPercent = 5;
  return faults;
}

class FaultyLineScenarioTest : public SimulatorScenarioTest {
 protected:
  FaultyLineScenarioTest() : SimulatorScenarioTest(EveryKindOfFault()) {}
};

// Lost, garbled, refused and misframed answers are asked again, for the same
// records, until every record is in its place.
TEST_F(FaultyLineScenarioTest, FaultyAnswersNeitherLoseNorMisplaceRecords) {
  RunFor(300);
  Regulator.AdvanceTo(Start + 3600);
  RunFor(60);
  EXPECT_GT(Far.Stats().Answers, 100);
  int faults = 0;
  for (int f : Far.Stats().Faults) faults += f;
  EXPECT_GT(faults, 10);
  Cache.ReleaseAll();
  ExpectFileMatches(Regulator.Current());
  ExpectFileMatches(Regulator.Previous());
}

}  // namespace
