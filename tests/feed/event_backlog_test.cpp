// The feed's events come from the event files: what the broker acknowledged
// is never sent again, across restarts and outages, and nothing else is lost.

#include "feed/event_backlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "feed/feed_acks.h"
#include "scoped_time_zone.h"
#include "wire/feed_message.h"

namespace {

constexpr MonthIndex kJan = 2027 * 12;
constexpr MonthIndex kFeb = 2027 * 12 + 1;
constexpr time_t kJanStart = 1798758000;  // 2027-01-01T00:00:00+01:00
constexpr time_t kFebStart = 1801436400;  // 2027-02-01T00:00:00+01:00
constexpr int64_t kReceived = 1830297600;

// What a broker took: each event's time as the collector reads it, and the
// keys of those handed out and not yet acknowledged.
struct TRecordingBroker {
  std::vector<int64_t> Taken;
  std::vector<uint32_t> Pending;

  // Everything the backlog hands out now.
  void TakeAll(TEventBacklog& backlog) {
    uint32_t key = 0;
    std::string json;
    while (backlog.Next(key, json)) {
      EXPECT_TRUE(TEventBacklog::IsEventKey(key));
      const TCollectedMessage m = ReadFeedMessage({"p"}, "p/s/event", json, kReceived);
      EXPECT_EQ(m.Type, TCollectedMessage::Kind::Event) << json << ": " << m.Reason;
      Taken.push_back(m.Event.At);
      Pending.push_back(key);
    }
  }
  void Acknowledge(TEventBacklog& backlog, std::size_t i) { backlog.Acknowledged(Pending.at(i)); }
  void AcknowledgeAll(TEventBacklog& backlog) {
    for (uint32_t key : Pending) backlog.Acknowledged(key);
    Pending.clear();
  }
};

class EventBacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/event_backlog_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Events a minute apart from start, appended to the month's file as the
  // station writes them, a whole line at a time.
  void Append(MonthIndex month, time_t start, int count, const std::string& tail = "") {
    const std::string path = dir_ + "/" + EventFileName(month);
    const bool fresh = !std::filesystem::exists(path);
    std::ofstream out(path, std::ios::app);
    if (fresh) out << EventFileHeading();
    for (int i = 0; i < count; ++i) {
      TEventEntry e;
      e.PcTime = start + 60 * i;
      e.Kind = TEventKind::Stage;
      e.Stage = i % 4;
      e.Tariff = 0;
      out << EventLine(e);
    }
    out << tail;
  }
  std::unique_ptr<TEventBacklog> Backlog(
      std::chrono::milliseconds retry = std::chrono::seconds(60)) {
    return std::make_unique<TEventBacklog>(
        dir_, [this](const std::string& l) { log_.push_back(l); }, retry);
  }
  static std::vector<int64_t> Minutes(time_t start, int first, int count) {
    std::vector<int64_t> times;
    for (int i = first; i < first + count; ++i) times.push_back(start + 60 * i);
    return times;
  }

  ScopedTimeZone zone_{"Europe/Bratislava"};
  std::string dir_;
  std::vector<std::string> log_;
};

TEST_F(EventBacklogTest, AfterARestartOnlyWhatTheBrokerDidNotAcknowledgeGoesAgainInOrder) {
  Append(kJan, kJanStart, 3);
  Append(kFeb, kFebStart, 2);
  TRecordingBroker broker;
  {
    auto backlog = Backlog();
    EXPECT_EQ(backlog->Waiting(), 5u);
    broker.TakeAll(*backlog);
    std::vector<int64_t> all = Minutes(kJanStart, 0, 3);
    for (int64_t t : Minutes(kFebStart, 0, 2)) all.push_back(t);
    EXPECT_EQ(broker.Taken, all);
    // The third waits for the second: only an unbroken run counts.
    broker.Acknowledge(*backlog, 0);
    broker.Acknowledge(*backlog, 2);
    EXPECT_EQ(backlog->AcknowledgedOf(kJan), 1u);
  }  // the station ends: the acknowledgements are kept
  broker = {};
  auto backlog = Backlog();
  broker.TakeAll(*backlog);
  std::vector<int64_t> rest = Minutes(kJanStart, 1, 2);
  for (int64_t t : Minutes(kFebStart, 0, 2)) rest.push_back(t);
  EXPECT_EQ(broker.Taken, rest);
  broker.AcknowledgeAll(*backlog);
  EXPECT_EQ(backlog->Waiting(), 0u);
  backlog.reset();
  broker = {};
  backlog = Backlog();
  broker.TakeAll(*backlog);
  EXPECT_TRUE(broker.Taken.empty()) << "nothing acknowledged is sent again";
  std::ifstream acks(dir_ + "/" + kFeedEventAckFileName);
  const std::string text(std::istreambuf_iterator<char>(acks), {});
  EXPECT_NE(text.find("JAN2027 3\nFEB2027 2\n"), std::string::npos) << text;
}

TEST_F(EventBacklogTest, ABrokerThatWentAwayGetsWhatItHadNotAcknowledged) {
  Append(kJan, kJanStart, 4);
  auto backlog = Backlog();
  TRecordingBroker broker;
  broker.TakeAll(*backlog);
  broker.Acknowledge(*backlog, 0);
  broker.Acknowledge(*backlog, 1);
  backlog->Rewind();
  broker = {};
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 2, 2));
  // A late acknowledgement of the old connection's moves nothing.
  const std::vector<uint32_t> old = broker.Pending;
  backlog->Rewind();
  broker = {};
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 2, 2));
  for (uint32_t key : old) backlog->Acknowledged(key);
  EXPECT_EQ(backlog->AcknowledgedOf(kJan), 2u);
  broker.AcknowledgeAll(*backlog);
  EXPECT_EQ(backlog->AcknowledgedOf(kJan), 4u);
}

// The station appends while the feed runs; a line still being written is
// left until its newline is there.
TEST_F(EventBacklogTest, LinesAppendedLaterAreFoundWhenTheFileIsLookedAt) {
  Append(kJan, kJanStart, 1);
  auto backlog = Backlog();
  TRecordingBroker broker;
  broker.TakeAll(*backlog);
  broker.AcknowledgeAll(*backlog);
  TEventEntry half;
  half.PcTime = kJanStart + 120;
  half.Kind = TEventKind::Offline;
  const std::string line = EventLine(half);
  Append(kJan, kJanStart + 60, 1, line.substr(0, 10));
  backlog->Look(kJan);
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 0, 2));
  std::ofstream(dir_ + "/" + EventFileName(kJan), std::ios::app) << line.substr(10);
  // A new month's file, found by a look at it.
  Append(kFeb, kFebStart, 1);
  backlog->Look(kJan);
  backlog->Look(kFeb);
  EXPECT_EQ(backlog->Newest(), kFeb);
  broker.TakeAll(*backlog);
  std::vector<int64_t> all = Minutes(kJanStart, 0, 3);
  all.push_back(kFebStart);
  EXPECT_EQ(broker.Taken, all);
}

// A broker whose ACL refuses the events takes the records still: the
// refused events are never acknowledged, and go again after a while.
TEST_F(EventBacklogTest, EventsNeverAcknowledgedGoAgainAfterAWhile) {
  Append(kJan, kJanStart, 3);
  auto backlog = Backlog(std::chrono::milliseconds(200));
  TRecordingBroker broker;
  broker.TakeAll(*backlog);
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 0, 3)) << "not again at once";
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  broker = {};
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 0, 3));
  broker.AcknowledgeAll(*backlog);
  EXPECT_EQ(backlog->Waiting(), 0u);
}

TEST_F(EventBacklogTest, NoMoreThanTheWindowIsOnItsWay) {
  Append(kJan, kJanStart, static_cast<int>(TEventBacklog::kWindow) + 5);
  auto backlog = Backlog();
  TRecordingBroker broker;
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken.size(), TEventBacklog::kWindow);
  broker.Acknowledge(*backlog, 0);
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 0, static_cast<int>(TEventBacklog::kWindow) + 1));
}

// A file cut back after a crash, shorter than what was acknowledged: its
// lines count anew from its end, and the file is written again.
TEST_F(EventBacklogTest, AFileShorterThanItsAcknowledgementsCountsFromItsEnd) {
  Append(kJan, kJanStart, 2);
  std::ofstream(dir_ + "/" + kFeedEventAckFileName) << "JAN2027 7\n";
  auto backlog = Backlog();
  EXPECT_EQ(backlog->AcknowledgedOf(kJan), 2u);
  Append(kJan, kJanStart + 120, 1);
  backlog->Look(kJan);
  TRecordingBroker broker;
  broker.TakeAll(*backlog);
  EXPECT_EQ(broker.Taken, Minutes(kJanStart, 2, 1));
}

}  // namespace
