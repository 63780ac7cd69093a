/*
 * Checks which gaps in a station's records are asked for again and when, how messages about
 * completeness are read, and how a request is worded. The scheduling tests call one
 * TResendRequests repeatedly with made-up times in milliseconds; it remembers earlier requests, so
 * the order of calls matters. The message test runs topics and payloads through ReadFeedMessage
 * against a fixed now. The last test words the same request under several time zones.
 */
#include "collect/resend_requests.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "collect/journal_line.h"
#include "scoped_time_zone.h"
#include "wire/feed_message.h"
#include "wire/resend_request.h"

namespace {

constexpr int64_t kDay = 24 * 3600;
// Midnight at +01:00 on the first of the month the summaries name, in seconds: kT + 900 is 00:15
// and kT + 3600 is 01:00.
constexpr int64_t kT = 1709247600;

TEST(ResendRequestsTest, OneRequestPerStationForItsOldestGapAndAgainOnlyAfterAGrowingPause) {
  TResendRequests requests;
  // Both ends of a gap count as missing records: 900 seconds make 2 of them, 40 days make 40 * 96
  // + 1 = 3841.
  const std::vector<TGap> gaps = {
      {"a", kT, kT + 900, 2}, {"a", kT + 9000, kT + 9000, 1}, {"b", kT, kT + 40 * kDay, 3841}};
  // The second gap of a waits behind its first, and b's 40 days are cut to the longest span of one
  // request.
  EXPECT_EQ(requests.Due(gaps, 0),
            (std::vector<TResendAsk>{{"a", kT, kT + 900}, {"b", kT, kT + kLongestResendSpan}}));
  // Outstanding: nothing more while the gaps stay.
  EXPECT_TRUE(requests.Due(gaps, 1000).empty());
  // a's first gap is filled: its next one is asked for at once.
  const std::vector<TGap> later = {{"a", kT + 9000, kT + 9000, 1}, gaps[2]};
  EXPECT_EQ(requests.Due(later, 2000), (std::vector<TResendAsk>{{"a", kT + 9000, kT + 9000}}));
}

TEST(ResendRequestsTest, AGapThatStaysIsAskedForAgainAfterAPauseThatDoubles) {
  // The table below counts in first pauses and holds for this ratio alone.
  static_assert(TResendRequests::kAnswerMs == 2 * TResendRequests::kFirstPauseMs);
  TResendRequests requests;
  const std::vector<TGap> gaps = {{"a", kT, kT + 900, 2}};
  const int64_t pause = TResendRequests::kFirstPauseMs;
  // Requests go out at 0, 2, 4 and 8 pauses. One pause after the first request nothing is sent
  // yet, as the answer time of two pauses is still running; after that the doubled pauses of 2 and
  // 4 set the pace.
  const std::vector<std::pair<int64_t, bool>> tries = {
      {0, true},         {pause, false},     {2 * pause, true}, {3 * pause, false},
      {4 * pause, true}, {6 * pause, false}, {8 * pause, true}};
  for (const auto& [now, asked] : tries)
    EXPECT_EQ(requests.Due(gaps, now).size(), asked ? 1u : 0u) << now;
}

TEST(CompletenessMessageTest, SummariesAndLostRunsAreReadAsStrictlyAsRecords) {
  const int64_t now = kT + 40 * kDay;
  struct TCase {
    const char* Topic;
    const char* Payload;
    TCollectedMessage::Kind Kind;
  };
  // Each bad summary breaks one rule of the good first case: month 13, no records, first after
  // last, a first off the quarter hour. The bad lost run lies after now. A resend topic is
  // ignored, not bad, although its time is unreadable.
  const TCase cases[] = {
      {"site/a/summary/2024-03",
       R"({"records":4,"first":"2024-03-01T00:15:00+01:00","last":"2024-03-01T01:00:00+01:00"})",
       TCollectedMessage::Kind::Summary},
      {"site/a/summary/2024-13",
       R"({"records":4,"first":"2024-03-01T00:15:00+01:00","last":"2024-03-01T01:00:00+01:00"})",
       TCollectedMessage::Kind::Bad},
      {"site/a/summary/2024-03",
       R"({"records":0,"first":"2024-03-01T00:15:00+01:00","last":"2024-03-01T01:00:00+01:00"})",
       TCollectedMessage::Kind::Bad},
      {"site/a/summary/2024-03",
       R"({"records":4,"first":"2024-03-01T01:15:00+01:00","last":"2024-03-01T01:00:00+01:00"})",
       TCollectedMessage::Kind::Bad},
      {"site/a/summary/2024-03",
       R"({"records":4,"first":"2024-03-01T00:10:00+01:00","last":"2024-03-01T01:00:00+01:00"})",
       TCollectedMessage::Kind::Bad},
      {"site/a/lost", R"({"from":"2024-03-01T00:15:00+01:00","to":"2024-03-01T00:15:00+01:00"})",
       TCollectedMessage::Kind::Lost},
      {"site/a/lost", R"({"from":"2034-03-01T00:15:00+01:00","to":"2034-03-01T00:15:00+01:00"})",
       TCollectedMessage::Kind::Bad},
      {"site/a/resend", R"({"from":"x"})", TCollectedMessage::Kind::Ignored},
  };
  for (const TCase& c : cases) {
    const TCollectedMessage m = ReadFeedMessage({"site"}, c.Topic, c.Payload, now);
    EXPECT_EQ(m.Type, c.Kind) << c.Topic << " " << c.Payload << ": " << m.Reason;
  }
  const TCollectedMessage m = ReadFeedMessage({"site"}, cases[0].Topic, cases[0].Payload, now);
  EXPECT_EQ(m.Summary.Station, "a");
  EXPECT_EQ(m.Summary.Month, "2024-03-01");
  EXPECT_EQ(m.Summary.Records, 4);
  EXPECT_EQ(m.Summary.First, kT + 900);
  EXPECT_EQ(m.Summary.Last, kT + 3600);
}

// A station reads the request's ends as the instants a record's end names:
// in a zone that counts leap seconds the texts must not move by them.
TEST(ResendAskJsonTest, NamesWholeQuarterHoursInEveryZone) {
  const TResendAsk ask{"hall1", 1740783600 + 900, 1740783600 + 1800};  // 2025-03-01 00:15, 00:30 CET
  for (const char* zone : {"UTC", "Europe/Bratislava", "right/Europe/Bratislava", "right/UTC"}) {
    // Without the leap-second zone files the C library may fall back to UTC, and the local text
    // expected for Bratislava would then fail.
    if (std::string(zone).rfind("right/", 0) == 0 &&
        !std::filesystem::exists("/usr/share/zoneinfo/right")) {
      continue;
    }
    ScopedTimeZone scoped(zone);
    EXPECT_EQ(ResendAskJson(ask), R"({"from":"2025-02-28T23:15:00Z","to":"2025-02-28T23:30:00Z"})")
        << zone;
    // The first 19 characters are date and time without the offset. They differ between the zones,
    // which proves that the switch took effect while the JSON stayed the same.
    EXPECT_EQ(CollectTimeText(ask.From).substr(0, 19),
              std::string(zone).find("Bratislava") != std::string::npos ? "2025-03-01T00:15:00"
                                                                        : "2025-02-28T23:15:00")
        << zone;
  }
}

}  // namespace
