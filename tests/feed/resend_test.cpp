/*
 * Checks how a TRecordBacklog sends records again for an asked span of time, how it sums up each
 * month file, and how the text of such a request is checked. With no acknowledgement file present,
 * the records on disk count as delivered, so Next hands out just what Resend queues and what
 * Stored adds later. Resent records carry a mark in their key, which keeps their acknowledgements
 * apart from the ordinary count, yet both kinds share one window.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "feed/month_summary.h"
#include "feed/record_backlog.h"
#include "store/quarter_clock.h"
#include "scoped_time_zone.h"
#include "store/month_file_format.h"
#include "wire/resend_request.h"

namespace {

constexpr MonthIndex kFeb = 2024 * 12 + 1;
constexpr MonthIndex kMar = 2024 * 12 + 2;
// 2024-03-01T00:00:00+01:00: the end of March's quarter hour q is this and q * 900 s.
constexpr time_t kMarch = 1709247600;
// 2024-02-01T00:00:00+01:00, which is 29 days of 86400 s before kMarch.
constexpr time_t kFebruary = 1706742000;

// Quarter 1 ends at 00:15 and quarter 4 at 01:00, 3600 s after monthStart.
time_t EndOf(time_t monthStart, int quarter) {
  return monthStart + quarter * kQuarterSeconds;
}

class ResendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/resend_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The quarter hours of month that end q * 15 minutes after its first
  // midnight, one record each; 0 stands for a filler.
  void WriteMonth(MonthIndex month, const std::vector<int>& quarters) {
    const std::string path = dir_ + "/" + MonthFileName(month) + ".DAT";
    // TMonthData loads a file that is already at its path, so without this a second call would
    // append to the old records.
    std::filesystem::remove(path);
    TMonthData data(month, path);
    for (int q : quarters) {
      // A record carries the start of its quarter hour while q names the end: q = 1 is minute
      // 1440, midnight of day 1, and ends at 00:15. A filler takes up an index all the same.
      data.Append(q == 0 ? kFillerRec
                         : TQuarterRec{static_cast<MinuteOfMonth>(1440 + 15 * (q - 1)), 100, 7});
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.Recs),
               static_cast<std::streamsize>(data.ImageBytes()));
  }
  std::unique_ptr<TRecordBacklog> Backlog() {
    // The first run counts what is there as delivered: only a resend sends it.
    return std::make_unique<TRecordBacklog>(dir_, nullptr, [](const std::string&) {});
  }
  // Every record handed out now, as "month index" with the key's resent mark.
  static std::vector<std::string> Drain(TRecordBacklog& b, std::vector<uint32_t>* keys = nullptr) {
    std::vector<std::string> out;
    uint32_t key = 0;
    std::string json;
    while (b.Next(key, json)) {
      // Bit 0x8000 marks a resent record and the low 15 bits hold the index, so 0x8003 in the
      // lower half reads as "3 again".
      out.push_back(MonthFileName(static_cast<MonthIndex>(key >> 16)) + " " +
                    std::to_string(key & 0x7FFF) + ((key & 0x8000) ? " again" : ""));
      if (keys != nullptr) keys->push_back(key);
    }
    return out;
  }

  ScopedTimeZone zone_{"Europe/Bratislava"};
  std::string dir_;
};

TEST_F(ResendTest, TheAskedRecordsGoAgainInOrderAndWhatNoFileHoldsIsSaid) {
  WriteMonth(kFeb, {1, 2});
  WriteMonth(kMar, {1, 2, 3, 4, 0, 6, 8});
  auto backlog = Backlog();
  EXPECT_TRUE(Drain(*backlog).empty());
  // Quarters 3 to 10 are asked for. The file has 3, 4, 6 and 8 of them, at indices 3, 4, 6 and 7
  // because the filler sits at 5. Of the rest, 5 and 7 stand alone, and 9 and 10 join into one
  // span.
  const auto answer = backlog->Resend(EndOf(kMarch, 3), EndOf(kMarch, 10));
  EXPECT_EQ(answer.Records, 4u);
  EXPECT_EQ(answer.Newest, EndOf(kMarch, 8));
  const std::vector<std::pair<time_t, time_t>> lacking = {{EndOf(kMarch, 5), EndOf(kMarch, 5)},
                                                          {EndOf(kMarch, 7), EndOf(kMarch, 7)},
                                                          {EndOf(kMarch, 9), EndOf(kMarch, 10)}};
  EXPECT_EQ(answer.Lacking, lacking);
  // The filler (index 5) publishes nothing.
  EXPECT_EQ(Drain(*backlog), (std::vector<std::string>{"MAR2024 3 again", "MAR2024 4 again",
                                                       "MAR2024 6 again", "MAR2024 7 again"}));
}

TEST_F(ResendTest, ARequestAcrossMonthsTakesEachMonthsRecordsOnce) {
  WriteMonth(kFeb, {1, 2, 3});
  WriteMonth(kMar, {1, 2});
  auto backlog = Backlog();
  const auto answer = backlog->Resend(EndOf(kFebruary, 2), EndOf(kMarch, 1));
  EXPECT_EQ(answer.Records, 3u);
  EXPECT_EQ(Drain(*backlog),
            (std::vector<std::string>{"FEB2024 2 again", "FEB2024 3 again", "MAR2024 1 again"}));
}

TEST_F(ResendTest, ResentRecordsMoveNoAcknowledgementAndGoOnAfterTheBrokerWentAway) {
  WriteMonth(kMar, {1, 2, 3, 4});
  auto backlog = Backlog();
  backlog->Resend(EndOf(kMarch, 1), EndOf(kMarch, 4));
  std::vector<uint32_t> keys;
  ASSERT_EQ(Drain(*backlog, &keys).size(), 4u);
  backlog->Acknowledged(keys[0]);
  // Stays at the 4 the first run counted; the acknowledgement lowers just the number still to be
  // resent.
  EXPECT_EQ(backlog->AcknowledgedOf(kMar), 4);
  EXPECT_EQ(backlog->Resending(), 3u);
  backlog->Rewind();
  EXPECT_EQ(Drain(*backlog),
            (std::vector<std::string>{"MAR2024 2 again", "MAR2024 3 again", "MAR2024 4 again"}));
  // Keys consist of month, mark and index, so those from before Rewind still fit. keys[0] comes a
  // second time here and must not be counted twice.
  for (uint32_t key : keys) backlog->Acknowledged(key);
  EXPECT_EQ(backlog->Resending(), 0u);
}

TEST_F(ResendTest, NewRecordsGoBeforeAResendAndBothShareTheWindow) {
  std::vector<int> quarters;
  for (int q = 1; q <= 300; ++q) quarters.push_back(q);
  WriteMonth(kMar, quarters);
  auto backlog = Backlog();
  backlog->Resend(EndOf(kMarch, 1), EndOf(kMarch, 300));
  std::vector<uint32_t> keys;
  EXPECT_EQ(Drain(*backlog, &keys).size(), TRecordBacklog::kWindow);
  // Two records more come from the regulator while the window is full.
  quarters.push_back(301);
  quarters.push_back(302);
  WriteMonth(kMar, quarters);
  // The file has to be written before this call: the backlog was given no held months, so the new
  // records can only come from disk.
  backlog->Stored(kMar, 302);
  backlog->Acknowledged(keys[0]);
  backlog->Acknowledged(keys[1]);
  // The two freed places go to the new records although 200 resent ones still wait.
  EXPECT_EQ(Drain(*backlog), (std::vector<std::string>{"MAR2024 301", "MAR2024 302"}));
}

TEST_F(ResendTest, SummariesSayEachMonthsRecordsAndEndsAndComeAgainOnlyWhenTheyChange) {
  WriteMonth(kFeb, {1, 2, 0, 4});
  WriteMonth(kMar, {2, 3});
  auto backlog = Backlog();
  const std::vector<TMonthFileSummary> first = backlog->Summaries(false);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].Month, kFeb);
  EXPECT_EQ(first[0].Records, 3);
  EXPECT_EQ(first[0].First, EndOf(kFebruary, 1));
  EXPECT_EQ(first[0].Last, EndOf(kFebruary, 4));
  EXPECT_EQ(SummaryTopic(kFeb), "summary/2024-02");
  EXPECT_EQ(SummaryJson(first[1]),
            "{\"records\":2,\"first\":\"2024-03-01T00:30:00+01:00\",\"last\":\"2024-03-01T00:45:00+"
            "01:00\"}");
  // A summary handed out once is left out until its month changes; passing true, as at the end,
  // asks for both months regardless.
  EXPECT_TRUE(backlog->Summaries(false).empty());
  WriteMonth(kMar, {2, 3, 4});
  backlog->Stored(kMar, 3);
  const std::vector<TMonthFileSummary> changed = backlog->Summaries(false);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].Records, 3);
  EXPECT_EQ(backlog->Summaries(true).size(), 2u);
}

TEST(ResendRequestTest, OnlyABoundedWellFormedRequestIsTaken) {
  ScopedTimeZone zone("Europe/Bratislava");
  // Forty days after the start of March is 10 April, so the request for May lies in the future
  // while those for March are past.
  const time_t now = kMarch + 40 * 24 * 3600;
  struct TCase {
    const char* Payload;
    bool Taken;
    const char* Why;
  };
  // The two members may come in either order and with spaces between, but an extra member or text
  // after the closing brace is refused.
  const TCase cases[] = {
      {R"({"from":"2024-03-01T00:15:00+01:00","to":"2024-03-01T01:00:00+01:00"})", true, ""},
      {R"({ "from": "2024-02-29T23:15:00Z", "to": "2024-03-01T00:00:00Z" })", true, ""},
      {R"({"to":"2024-03-01T01:00:00+01:00","from":"2024-03-01T00:15:00+01:00"})", true, ""},
      {R"({"from":"2024-03-01T00:15:00+01:00","to":"2024-03-01T01:00:00+01:00","x":1})", false,
       "not {"},
      {R"({"from":"2024-03-01T00:15:00+01:00"})", false, "not {"},
      {R"({"from":"2024-03-01T01:00:00+01:00","to":"2024-03-01T00:15:00+01:00"})", false, "after"},
      {R"({"from":"2024-03-01T00:10:00+01:00","to":"2024-03-01T01:00:00+01:00"})", false,
       "quarter"},
      {R"({"from":"1999-03-01T00:15:00+01:00","to":"1999-03-01T01:00:00+01:00"})", false, "2000"},
      {R"({"from":"2024-05-01T00:15:00+01:00","to":"2024-05-01T01:00:00+01:00"})", false,
       "a day after"},
      {R"({"from":"2024-01-01T00:15:00+01:00","to":"2024-03-01T00:00:00+01:00"})", false, "days"},
      {R"({"from":"2024-03-01T00:15:00+01:00","to":"2024-03-01T01:00:00+01:00"}x)", false, "not {"},
      {R"({"from":"yesterday","to":"2024-03-01T01:00:00+01:00"})", false, "ISO"},
      {"", false, "not {"},
  };
  for (const TCase& c : cases) {
    std::string why;
    const auto request = ReadResendRequest(c.Payload, now, why);
    EXPECT_EQ(request.has_value(), c.Taken) << c.Payload;
    EXPECT_NE(why.find(c.Why), std::string::npos) << c.Payload << ": " << why;
  }
  std::string why;
  const auto request = ReadResendRequest(cases[0].Payload, now, why);
  ASSERT_TRUE(request);
  // 00:15 and 01:00 local time are the ends of quarters 1 and 4, and writing them back gives the
  // payload's own text.
  EXPECT_EQ(request->From, EndOf(kMarch, 1));
  EXPECT_EQ(request->To, EndOf(kMarch, 4));
  EXPECT_EQ(ResendRangeJson(request->From, request->To, false),
            R"({"from":"2024-03-01T00:15:00+01:00","to":"2024-03-01T01:00:00+01:00"})");
}

}  // namespace
