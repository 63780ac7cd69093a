#include "wire/record_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "wire/feed_message.h"
#include "wire/iso_time.h"

namespace {

int64_t Epoch(const char* iso) {
  return ParseIsoTime(iso).value().Epoch;
}

std::string RecordPayload(const std::string& end, const std::string& more = "") {
  return "{\"end\":\"" + end + "\",\"channel1_kW\":5,\"channel2_kW\":2,\"difference_kW\":3" + more +
         "}";
}

TEST(CollectRecordRule, TakesARegulatorsQuarterHoursFrom2000ToADayAheadOfItsComing) {
  const int64_t received = Epoch("2027-03-10T12:00:00Z");
  struct Case {
    const char* end;
    std::optional<int32_t> channel1;
    std::optional<TBadInputKind> refused;
  } cases[] = {
      {"2027-03-10T12:15:00Z", 5, std::nullopt},
      {"2027-03-11T12:00:00Z", 5,
       std::nullopt},  // a day ahead: a clock that far off is still taken
      {"2027-03-11T12:15:00Z", 5, TBadInputKind::OutsideWindow},
      {"2349-12-01T00:00:00Z", 5, TBadInputKind::OutsideWindow},
      {"2000-01-01T00:00:00Z", 5, std::nullopt},
      {"1999-12-31T23:45:00Z", 5, TBadInputKind::OutsideWindow},
      {"2027-03-01T00:22:00+01:00", 5, TBadInputKind::NotQuarterEnd},
      {"2027-03-01T00:15:00+01:00", std::nullopt, std::nullopt},
      {"2027-03-01T00:15:00+01:00", 65535, TBadInputKind::OutOfRange},
      {"2027-03-01T00:15:00+01:00", -1, TBadInputKind::OutOfRange},
  };
  for (const Case& c : cases) {
    TCollectedRecord record{"hall1", Epoch(c.end), "2027-03-01", c.channel1, 2, false, false};
    const std::optional<TRecordRefusal> refusal = RefuseRecord(record, received);
    ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << c.end;
    if (refusal) {
      EXPECT_EQ(refusal->Kind, *c.refused) << c.end;
      EXPECT_NE(refusal->Reason.find("hall1"), std::string::npos) << refusal->Reason;
    }
  }
}

// The feed's records go through the same rule, judged by when they came.
TEST(CollectRecordRule, TheFeedsRecordsAreJudgedByWhenTheyCame) {
  const std::string payload = RecordPayload("2027-03-12T00:00:00Z");
  const TCollectedMessage early =
      ReadFeedMessage({"site"}, "site/a/record", payload, Epoch("2027-03-10T12:00:00Z"));
  EXPECT_EQ(early.Type, TCollectedMessage::Kind::Bad);
  EXPECT_EQ(early.Bad, TBadInputKind::OutsideWindow) << early.Reason;
  const TCollectedMessage later =
      ReadFeedMessage({"site"}, "site/a/record", payload, Epoch("2027-03-11T00:00:00Z"));
  EXPECT_EQ(later.Type, TCollectedMessage::Kind::Record) << later.Reason;
}

TEST(CollectPayloadBounds, RefusesPayloadsLargerOrOfMoreMembersThanTheFeedWrites) {
  const int64_t received = Epoch("2027-03-10T12:00:00Z");
  const std::string base = RecordPayload("2027-03-01T00:15:00+01:00", ",\"pad\":\"\"");
  const std::string fits =
      RecordPayload("2027-03-01T00:15:00+01:00",
                    ",\"pad\":\"" + std::string(kLargestPayload - base.size(), 'x') + "\"");
  ASSERT_EQ(fits.size(), kLargestPayload);
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/record", fits, received).Type,
            TCollectedMessage::Kind::Record);
  const TCollectedMessage large = ReadFeedMessage({"site"}, "site/a/record", fits + " ", received);
  EXPECT_EQ(large.Type, TCollectedMessage::Kind::Bad);
  EXPECT_EQ(large.Bad, TBadInputKind::TooLarge) << large.Reason;

  std::string members;
  for (std::size_t i = 4; i < kMostMembers; ++i) members += ",\"m" + std::to_string(i) + "\":0";
  const std::string most = RecordPayload("2027-03-01T00:15:00+01:00", members);
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/record", most, received).Type,
            TCollectedMessage::Kind::Record);
  const std::string one_more = RecordPayload("2027-03-01T00:15:00+01:00", members + ",\"extra\":0");
  std::string nested;
  for (std::size_t i = 0; i <= kMostMembers; ++i) {
    nested += (i ? ",\"n" : "\"n") + std::to_string(i) + "\":0";
  }
  const std::string nested_more =
      RecordPayload("2027-03-01T00:15:00+01:00", ",\"o\":{" + nested + "}");
  for (const std::string& payload : {one_more, nested_more}) {
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/record", payload, received);
    EXPECT_EQ(m.Type, TCollectedMessage::Kind::Bad) << payload;
    EXPECT_EQ(m.Bad, TBadInputKind::TooManyMembers) << payload << ": " << m.Reason;
  }
}

}  // namespace
