/*
 * Drives a TRecordBacklog over month files and an acknowledgement file in a temporary directory,
 * and checks which records it hands out and in what order. A test writes both kinds of file first,
 * since the backlog takes its starting point from them when it is constructed. Next then yields a
 * key and a JSON text per record, Acknowledged takes the key back, and Rewind makes what is not
 * yet acknowledged come again. The last test stands apart and checks the wording of connection
 * errors.
 */
#include "feed/record_backlog.h"

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feed/feed_acks.h"
#include "feed/feed_payloads.h"
#include "feed/mqtt_error_text.h"
#include "scoped_time_zone.h"
#include "store/scripted_file_ops.h"

namespace {

constexpr MonthIndex kFeb = 2024 * 12 + 1;
constexpr MonthIndex kMar = 2024 * 12 + 2;

class RecordBacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/record_backlog_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A month file of count quarter hours from the first of the month.
  void WriteMonth(MonthIndex month, uint16_t count) {
    TMonthData data(month, dir_ + "/" + MonthFileName(month) + ".DAT");
    for (uint16_t i = 0; i < count; ++i) {
      // Day 1 begins at minute 1440, so record 1 lies at minute 1455 with value 100 and record 3
      // at 1485 with 102. The distinct values let a test tell records apart.
      data.Append(
          {static_cast<MinuteOfMonth>(1440 + 15 * (i + 1)), static_cast<uint16_t>(100 + i), 7});
    }
    std::ofstream(dir_ + "/" + MonthFileName(month) + ".DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.Recs),
               static_cast<std::streamsize>(data.ImageBytes()));
  }
  void WriteAcks(const std::string& text) { std::ofstream(dir_ + "/" + kFeedAckFileName) << text; }
  std::string Acks() const {
    std::ifstream in(dir_ + "/" + kFeedAckFileName);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<TRecordBacklog> Backlog(TRecordBacklog::HeldMonth held = nullptr) {
    return std::make_unique<TRecordBacklog>(dir_, held,
                                            [this](const std::string& l) { log_.push_back(l); });
  }
  // Every record Next hands out now, as "MMMYYYY index".
  static std::vector<std::string> Drain(TRecordBacklog& b, std::vector<uint32_t>* keys = nullptr) {
    std::vector<std::string> out;
    uint32_t key = 0;
    std::string json;
    // Nothing is acknowledged in here, so the loop ends when the window is full even if more
    // records wait.
    while (b.Next(key, json)) {
      // The key holds the month in its upper 16 bits and the record's index, counted from 1, in
      // the lower 16: 24290 << 16 | 3 reads MAR2024 3.
      out.push_back(MonthFileName(static_cast<MonthIndex>(key >> 16)) + " " +
                    std::to_string(key & 0xFFFF));
      if (keys != nullptr) keys->push_back(key);
    }
    return out;
  }

  ScopedTimeZone zone_{"Europe/Bratislava"};
  std::string dir_;
  std::vector<std::string> log_;
};

TEST_F(RecordBacklogTest, TheFirstRunCountsWhatTheFilesHoldAsDeliveredAndSaysSoInItsFile) {
  WriteMonth(kMar, 5);
  auto backlog = Backlog();
  EXPECT_EQ(backlog->Waiting(), 0u);
  EXPECT_TRUE(Drain(*backlog).empty());
  EXPECT_NE(Acks().find("\nMAR2024 5\n"), std::string::npos) << Acks();
}

TEST_F(RecordBacklogTest,
       AfterARestartEveryRecordNotAcknowledgedGoesInOrderAndOnlyOnceAcknowledgedCounts) {
  WriteMonth(kFeb, 4);
  WriteMonth(kMar, 3);
  // Once the file exists, a month it does not list starts at 0 acknowledged, unlike on the first
  // run; a line that cannot be read as a month is passed over.
  WriteAcks("FEB2024 2\nnonsense line\n");
  {
    auto backlog = Backlog();
    EXPECT_EQ(backlog->Waiting(), 5u);  // FEB 3..4, and all of MAR: it was not in the file
    std::vector<uint32_t> keys;
    EXPECT_EQ(Drain(*backlog, &keys),
              (std::vector<std::string>{"FEB2024 3", "FEB2024 4", "MAR2024 1", "MAR2024 2",
                                        "MAR2024 3"}));
    // MAR 1 acknowledged before FEB 4: FEB 4 still waits, and so MAR 1 too.
    backlog->Acknowledged(keys[0]);
    backlog->Acknowledged(keys[2]);
    EXPECT_EQ(backlog->AcknowledgedOf(kFeb), 3);
    EXPECT_EQ(backlog->AcknowledgedOf(kMar), 0);
    // The broker goes: what it has not acknowledged comes again from there.
    backlog->Rewind();
    keys.clear();
    EXPECT_EQ(Drain(*backlog, &keys),
              (std::vector<std::string>{"FEB2024 4", "MAR2024 1", "MAR2024 2", "MAR2024 3"}));
    // These are new keys, for FEB 4 and MAR 1. With FEB 4 acknowledged March can advance too,
    // which leaves MAR 2 and 3.
    backlog->Acknowledged(keys[0]);
    backlog->Acknowledged(keys[1]);
    EXPECT_EQ(backlog->Waiting(), 2u);
  }
  // The last word went to the file: the next start sends only MAR 2..3.
  EXPECT_NE(Acks().find("FEB2024 4\nMAR2024 1\n"), std::string::npos) << Acks();
  auto again = Backlog();
  EXPECT_EQ(Drain(*again), (std::vector<std::string>{"MAR2024 2", "MAR2024 3"}));
}

TEST_F(RecordBacklogTest, ARecordIsTheJsonOfItsMonthWithTheRecordsBeforeItSeen) {
  WriteMonth(kMar, 3);
  WriteAcks("MAR2024 1\n");
  auto backlog = Backlog();
  TMonthData mar(kMar, dir_ + "/MAR2024.DAT");
  TQuarterClock clock(kMar);
  std::vector<std::string> expected;
  // One clock runs through the records in order, so record 1 has to pass through it although the
  // backlog will not send it; expected[1] is record 2.
  for (uint16_t i = 1; i <= 3; ++i) expected.push_back(RecordJson(*RecordPayloadOf(mar, i, clock)));
  uint32_t key = 0;
  std::string json;
  ASSERT_TRUE(backlog->Next(key, json));
  EXPECT_EQ(json, expected[1]);
  ASSERT_TRUE(backlog->Next(key, json));
  EXPECT_EQ(json, expected[2]);
}

TEST_F(RecordBacklogTest, OnlyAWindowIsOnItsWayAndTheRestIsReadWhenThereIsRoom) {
  WriteMonth(kMar, 300);
  // An entry of 0 makes this not a first run, which would count all 300 records as delivered.
  WriteAcks("MAR2024 0\n");
  auto backlog = Backlog();
  std::vector<uint32_t> keys;
  EXPECT_EQ(Drain(*backlog, &keys).size(), TRecordBacklog::kWindow);
  for (uint32_t key : keys) backlog->Acknowledged(key);
  keys.clear();
  const std::vector<std::string> next = Drain(*backlog, &keys);
  ASSERT_EQ(next.size(), TRecordBacklog::kWindow);
  EXPECT_EQ(next.front(), "MAR2024 101");
}

TEST_F(RecordBacklogTest, RecordsAheadOfTheFileComeFromTheStationsMemoryAndAShortFileCountsAnew) {
  WriteMonth(kMar, 2);
  // A crash after the broker had 6 but before the file had them.
  WriteAcks("MAR2024 6\n");
  // Constructed from the file's two records, then given a third that is in memory alone. It is
  // declared before the backlog, whose callback refers to it.
  TMonthData held(kMar, dir_ + "/MAR2024.DAT");
  held.Append({1440 + 15 * 3, 300, 7});
  auto backlog = Backlog([&](MonthIndex m) { return m == kMar ? &held : nullptr; });
  // The month file holds 2 records, so the 6 is cut to 2; otherwise record 3 would pass for
  // delivered and be skipped.
  EXPECT_EQ(backlog->AcknowledgedOf(kMar), 2);
  backlog->Stored(kMar, 3);
  uint32_t key = 0;
  std::string json;
  ASSERT_TRUE(backlog->Next(key, json));
  EXPECT_EQ(key & 0xFFFF, 3u);
  EXPECT_NE(json.find("300"), std::string::npos) << json;
}

TEST_F(RecordBacklogTest, AFileThatCannotBeWrittenIsToldOnceAndTriedAgain) {
  WriteMonth(kMar, 3);
  WriteAcks("MAR2024 0\n");
  auto backlog = Backlog();
  std::vector<uint32_t> keys;
  Drain(*backlog, &keys);
  ScriptedFileOps ops;
  // Installed after the records were drained, so loading runs on the real file operations and just
  // the saves meet the failing rename.
  platform::ScopedFileOps scoped(ops);
  ops.Fail(ScriptedFileOps::kRename, EIO);
  for (uint32_t key : keys) {
    backlog->Acknowledged(key);
    EXPECT_FALSE(backlog->Save());
  }
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("cannot write mdstation-feed.ack: Input/output error"), std::string::npos)
      << log_[0];
  ops.Fail(ScriptedFileOps::kNone, 0);
  EXPECT_TRUE(backlog->Save());
  EXPECT_NE(Acks().find("MAR2024 3"), std::string::npos) << Acks();
}

TEST_F(RecordBacklogTest, AnUnreadableFileSendsEverythingAgainAndSaysSo) {
  WriteMonth(kMar, 2);
  // A directory under the file's name is there but cannot be read as a file, which counts as
  // nothing acknowledged rather than as a first run.
  std::filesystem::create_directory(dir_ + "/" + kFeedAckFileName);
  auto backlog = Backlog();
  EXPECT_EQ(backlog->Waiting(), 2u);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("goes to the broker again"), std::string::npos) << log_[0];
}

TEST(MqttErrorText, NamesTheCausesTheLibraryCallsUnknown) {
  struct Case {
    int rc;
    int error;
    const char* text;
  } cases[] = {
      {MOSQ_ERR_KEEPALIVE, 0, "no answer from the broker within the keep-alive time"},
      {MOSQ_ERR_ERRNO, 0, "the broker closed the connection"},
      {MOSQ_ERR_ERRNO, ECONNREFUSED, "Connection refused"},
      {MOSQ_ERR_CONN_LOST, 0, "the connection was lost"},
      {MOSQ_ERR_NOMEM, 0, "Out of memory."},
  };
  for (const Case& c : cases) EXPECT_EQ(MqttErrorText(c.rc, c.error), c.text) << c.rc;
  // EPIPE is passed throughout so that MOSQ_ERR_ERRNO has a cause to name; codes below
  // MOSQ_ERR_SUCCESS are outside the loop.
  for (int rc = MOSQ_ERR_SUCCESS + 1; rc <= MOSQ_ERR_ADMINISTRATIVE_ACTION; ++rc) {
    EXPECT_NE(MqttErrorText(rc, EPIPE), "Unknown error.") << rc;
  }
}

}  // namespace
