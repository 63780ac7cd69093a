// The station core alone: a fake line, a front end that writes down what it
// hears, a fake feed, real month files in a scratch directory.

#include "station/station.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "station/station_fixture.h"
#include "store/scripted_file_ops.h"

namespace {

const uint16_t kJune = MonthOf(2026, 6);

TEST_F(StationTest, StoredRecordsReachTheFrontEndTheFeedAndTheMonthFile) {
  Introduce();
  // The device reports three records for a month of which the station has none, so its next
  // request is for those records.
  Exchange(GoodAnswer(Live({.Current = kJune, .CurrentRecords = 3}, 700)));
  EXPECT_TRUE(FrontEnd.Has("live 700"));
  EXPECT_EQ(Feed.Live, 1);
  Exchange(GoodAnswer(RecordsPayload(0, 3)));
  // The answer counts its records from 0, the month from 1: three records starting at 0 are
  // reported as first 1, count 3, and the last of them is Recs[3].
  EXPECT_TRUE(FrontEnd.Has("stored " + std::to_string(kJune) + " 1 3"));
  EXPECT_EQ(FrontEnd.Events.back(), "month " + std::to_string(kJune));
  EXPECT_EQ(Feed.Stored, (std::vector<std::vector<int>>{{kJune, 1, 3}}));
  EXPECT_GT(Feed.Serviced, 0);

  // What another reader finds in the file, not what the core keeps in memory.
  TMonthCache reader(TDataDirectory{Dir.string()}, [] { return uint16_t{13}; });
  reader.AcquireMonth(kJune);
  ASSERT_NE(reader.FindMonth(kJune), nullptr);
  EXPECT_EQ(reader.FindMonth(kJune)->Count, 3);
  EXPECT_EQ(reader.FindMonth(kJune)->Recs[3].Value1, 2);
  reader.ReleaseAll();
}

TEST_F(StationTest, TheLinkComingOnlineReachesTheFrontEndOnce) {
  Introduce();
  Exchange(GoodAnswer(Live({})));
  // Counted over everything since the station started, the two introducing exchanges included.
  EXPECT_EQ(std::count(FrontEnd.Events.begin(), FrontEnd.Events.end(), "online"), 1);
  EXPECT_FALSE(FrontEnd.Has("offline"));
}

TEST_F(StationTest, TheLineIsBusyFromTheRequestUntilTheTurnAndOnlyThenWatched) {
  Introduce();
  // The introduction has left its own busy and free entries; without them, index 0 below belongs
  // to this exchange.
  FrontEnd.Events.clear();
  Exchange(GoodAnswer(Live({})));
  ASSERT_GE(FrontEnd.Events.size(), 2u);
  EXPECT_EQ(FrontEnd.Events[0], "busy");
  EXPECT_EQ(FrontEnd.Events[1], "free");
  EXPECT_EQ(Station->LineDescriptor(), -1);  // idle: bytes now would only be stale
  // Exchange would answer the request at once, so the loop is written out here to stop while the
  // station is still listening.
  Line.Sent.clear();
  for (int i = 0; i < 1000 && Station->Link.LinkState != lsReceiving; ++i) {
    Clock->Advance(1);
    Pass();
  }
  EXPECT_EQ(Station->LineDescriptor(), 7);
  EXPECT_EQ(Station->FeedDescriptor(), 42);
  // Once the length byte has come, the timer waits for the rest.
  Line.Incoming.push_back(36);
  Pass();
  ASSERT_EQ(Station->Link.LinkState, lsReceiving);
  EXPECT_EQ(Station->LineDescriptor(), -1);
}

TEST_F(StationTest, AFullMonthAndADeviceRecordArriveAsEventsWithTheirData) {
  Introduce();
  // Holds the month until the release at the end, so the pointer taken next stays good across the
  // exchanges.
  Station->Cache.AcquireMonth(kJune);
  TMonthData* june = Station->Cache.FindMonth(kJune);
  while (june->Count < 3070) june->Append(kFillerRec);
  // The month already has 3070 records, so one answer with five more is enough to reach the limit.
  Exchange(GoodAnswer(Live({.Current = kJune, .CurrentRecords = 3075})));
  Exchange(GoodAnswer(RecordsPayload(3070, 5)));
  EXPECT_TRUE(FrontEnd.Has("full " + std::to_string(kJune)));
  EXPECT_EQ(june->Count, kMaxQuarterRecs);

  // The request waits its turn: a live exchange comes first, and the answer after it is taken as
  // the device record.
  Station->Link.RecordRequest = 3;
  Exchange(GoodAnswer(Live({.Current = kJune, .CurrentRecords = 3071})));
  Exchange(GoodAnswer(std::vector<uint8_t>(140, 0x5A)));
  ASSERT_EQ(FrontEnd.Records.size(), 1u);
  EXPECT_EQ(FrontEnd.Records[0].Selector, 3);
  EXPECT_EQ(FrontEnd.Records[0].EntryCount, 60);
  // Every byte of the answer is 0x5A, so finding it in entry 59 shows that the last of the 60
  // entries was filled.
  EXPECT_EQ(FrontEnd.Records[0].Entries[59][1], 0x5A);
  Station->Cache.ReleaseMonth(kJune);
}

TEST_F(StationTest, AFaultyMonthFileIsNamedOncePerRun) {
  {
    // The name is relative and lands in the scratch directory, which is the current one. The inner
    // scope closes the file, so its bytes are written out before the station reads it.
    std::ofstream file(MonthFileName(kJune) + ".DAT", std::ios::binary);
    // Two whole records and three bytes over, which is what makes the last record a partial one.
    file << std::string(2 * kRecordBytes + 3, '\0');
  }
  Introduce();
  Exchange(GoodAnswer(Live({.Current = kJune})));
  // Another current month in between makes June come up a second time, when its fault must not be
  // named again.
  Exchange(GoodAnswer(Live({.Current = 0xFFFF})));
  Exchange(GoodAnswer(Live({.Current = kJune})));
  Pass();
  EXPECT_EQ(FrontEnd.Named, std::vector<MonthIndex>{kJune});
  EXPECT_TRUE(
      std::any_of(FrontEnd.NamedProblems.begin(), FrontEnd.NamedProblems.end(),
                  [](const TFileProblem& p) { return p.Kind == TFileProblemKind::PartialRecord; }));
}

// A month whose writes fail for over a minute is asked about only where
// someone can answer and nobody is ending the station; else it stays in memory.
struct PolicyCase {
  bool CanAnswer;
  bool Stopping;
  int Asked;
};

// GoogleTest finds this by argument lookup and uses it to show the case in a failure message, so
// it has to stay in the namespace of PolicyCase.
void PrintTo(const PolicyCase& c, std::ostream* os) {
  *os << (c.CanAnswer ? "answered" : "unanswered") << (c.Stopping ? ", stopping" : "");
}

// StationTest already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WritePolicyTest : public StationTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(WritePolicyTest, AFailedWriteIsAskedAboutOnlyWhereSomeoneCanAnswer) {
  Restart({.Directory = {Dir.string()}, .Port = 0});  // the policy alone: no line to drive
  FrontEnd.CanAnswer = GetParam().CanAnswer;
  FrontEnd.Stopping = GetParam().Stopping;
  // Declared before the scope that installs it, so it is still alive when that scope ends.
  ScriptedFileOps ops;
  platform::ScopedFileOps scoped(ops);
  ops.Fail(ScriptedFileOps::kFsync, EIO);
  Station->Cache.AcquireMonth(kJune);
  Station->Cache.FindMonth(kJune)->Append({1440 + 15, 1, 2});
  // 75 seconds outlast the minute after which the question may come, and leave time in which a
  // second question would show up in Asked.
  const int32_t end = Now() + SecondsToTicks(75);
  while (Now() < end) {
    Clock->Advance(5);
    Pass();
  }
  EXPECT_EQ(FrontEnd.Asked, GetParam().Asked);
  ASSERT_NE(Station->Cache.FindMonth(kJune), nullptr);
  EXPECT_TRUE(Station->Cache.FindMonth(kJune)->SaveFailing);
  EXPECT_EQ(Station->Cache.FindMonth(kJune)->Count, 1);
  Station->Cache.ReleaseMonth(kJune);
  ops.Fail(ScriptedFileOps::kNone, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, WritePolicyTest,
                         ::testing::Values(PolicyCase{true, false, 1}, PolicyCase{false, false, 0},
                                           PolicyCase{true, true, 0}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here and wants
                           // each name to be unique: the three cases become AnsweredRunning,
                           // UnansweredRunning and AnsweredStopping.
                           return std::string(info.param.CanAnswer ? "Answered" : "Unanswered") +
                                  (info.param.Stopping ? "Stopping" : "Running");
                         });

// -1 passes through as no wake-up, and so does a station without a feed. A wish for service at
// once becomes 1 tick, since a wait of 0 would let a loop spin without rest.
TEST_F(StationTest, TheFeedsWakeUpsAreKeptToATickAtTheFinest) {
  Feed.WantsMs = -1;
  EXPECT_EQ(Station->TicksUntilFeedService(), -1);
  Feed.WantsMs = 0;
  EXPECT_EQ(Station->TicksUntilFeedService(), 1);
  Feed.WantsMs = 1000;
  EXPECT_EQ(Station->TicksUntilFeedService(), 19);  // a second is 18.2 ticks: rounded up
  Station->Feed = nullptr;
  EXPECT_EQ(Station->TicksUntilFeedService(), -1);
}

}  // namespace
