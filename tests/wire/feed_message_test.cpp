/*
 * Checks how the collector turns a feed message, given as topic, payload and time of receipt, into
 * a record, live values, an ignored message or a refusal with its kind. The first two tests send
 * payloads made by RecordJson and LiveJson back through ReadFeedMessage, so writer and reader are
 * held to one format. The others use handwritten JSON, because they need payloads that the writer
 * would not produce or have to vary one member alone. Tests that write local times run in a
 * fixture that sets the zone; the handwritten times carry their own offsets.
 */
#include "wire/feed_message.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "report/quarter_clock.h"
#include "report/record_writer.h"
#include "scoped_time_zone.h"
#include "wire/feed_payloads.h"

namespace {

// One prefix has a level of its own inside it, so the station's name cannot be found by counting
// levels from the left.
const std::vector<std::string> kPrefixes = {"site", "other/place"};
// When the messages came: after every record of these tests (2028-01-01T00:00:00Z).
constexpr int64_t kReceived = 1830297600;

class CollectFeed : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{"Europe/Bratislava"};
};

// What the feed publishes for a month's records comes back with the values,
// the end and the month that the month file gives: the last quarter hour of
// October's repeated hour and the one that ends at midnight of the 1st.
TEST_F(CollectFeed, RecordsReadBackAsTheFeedWritesThem) {
  char dir[] = "/tmp/collect_feed_XXXXXX";
  // mkdtemp writes the final name over the X's, so dir has to be a writable array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Months count from 0 within the year, so 9 is October.
  const MonthIndex october = 2027 * 12 + 9;
  TMonthData month(october, std::string(dir) + "/OCT2027.DAT");
  // Bit 1 marks the second channel as reactive; the first stays in kW, as the two flags checked
  // below show.
  month.SetReactive(0x02);
  // Minutes count from the start of the month with days from 1: 31 * 1440 + 2 * 60 + 45 = 44805 is
  // 02:45 on the 31st. It stands twice because that hour is passed twice when summer time ends.
  // The values include a missing one, a 0 that must stay a value, and 65534, the largest that is
  // accepted.
  const TQuarterRec recs[] = {{31 * 1440 + 2 * 60 + 45, 120, kNoValue},
                              {31 * 1440 + 2 * 60 + 45, 0, 7},
                              {31 * 1440 + 23 * 60 + 45, 65534, 3}};
  for (const TQuarterRec& r : recs) month.Append(r);
  // One clock serves the whole loop. Both records of 02:45 hand it the same minute, so just their
  // order can tell the first pass of the hour from the second; asking out of order would mix them
  // up.
  TQuarterClock clock(october);
  // Records are numbered from 1 and the array from 0, hence i - 1.
  for (uint16_t i = 1; i <= month.Count; ++i) {
    const TQuarterRow row = QuarterRowOf(recs[i - 1], *clock.StartOf(recs[i - 1].Minute), false);
    const std::string json = RecordJson({ValueColumns(month), row, october});
    const TCollectedMessage m = ReadFeedMessage(kPrefixes, "site/hall1/record", json, kReceived);
    ASSERT_EQ(m.Type, TCollectedMessage::Kind::Record) << json << ": " << m.Reason;
    EXPECT_EQ(m.Record.Station, "hall1");
    EXPECT_EQ(m.Record.End, row.End) << json;
    EXPECT_EQ(m.Record.Channel1, row.Channel1) << json;
    EXPECT_EQ(m.Record.Channel2, row.Channel2) << json;
    EXPECT_FALSE(m.Record.Reactive1);
    EXPECT_TRUE(m.Record.Reactive2);
    // Holds for the last record too: it ends at midnight of 1 November but began at 23:45 in
    // October.
    EXPECT_EQ(m.Record.Month, "2027-10-01") << json;
  }
  rmdir(dir);
}

// Percent and MaxNt are left unset on purpose of the comparison: they have to come back empty,
// while the set ones keep their values.
TEST_F(CollectFeed, LiveValuesReadBackAsTheFeedWritesThem) {
  TLivePayload live;
  live.Clock = 1814429100;  // 2027-07-01T10:05:00+02:00
  live.PeriodSeconds = 305;
  live.Power = 250;
  live.AveragePower = 300;
  live.Stage = 2;
  live.Tariff = "NT";
  live.MaxVt = {390, 1814422500};
  live.Link = '*';
  const std::string json = LiveJson(live);
  const TCollectedMessage m = ReadFeedMessage(kPrefixes, "other/place/b/live", json, kReceived);
  ASSERT_EQ(m.Type, TCollectedMessage::Kind::Live) << m.Reason;
  EXPECT_EQ(m.Live.Station, "b");
  EXPECT_EQ(m.Live.Clock, 1814429100);
  // The offset is read from the text of the clock: +02:00 gives 120 minutes.
  EXPECT_EQ(m.Live.ClockOffsetMinutes, 120);
  EXPECT_EQ(m.Live.PeriodSeconds, 305);
  EXPECT_EQ(m.Live.Power, 250);
  EXPECT_EQ(m.Live.AveragePower, 300);
  EXPECT_EQ(m.Live.Percent, std::nullopt);
  EXPECT_EQ(m.Live.Stage, 2);
  EXPECT_EQ(m.Live.Tariff, "NT");
  EXPECT_EQ(m.Live.MaxVt.Power, 390);
  EXPECT_EQ(m.Live.MaxVt.Start, 1814422500);
  // The start is 08:15 on 1 July in Bratislava, and the month is given as a date like that of a
  // record.
  EXPECT_EQ(m.Live.MaxVt.Month, "2027-07-01");
  EXPECT_EQ(m.Live.MaxNt.Power, std::nullopt);
  EXPECT_EQ(m.Live.Link, "*");
}

// The payload is the same valid record throughout, so the topic alone decides the outcome. The
// station is what lies between the prefix and the last level, and may have levels itself, as
// hall/2 has. An empty station, a missing one, a prefix matched in part (sitex) and an unknown
// last level are refused; status and month are ignored without their payload being held against
// them.
TEST(CollectTopics, NameTheStationBelowThePrefix) {
  const std::string record =
      "{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":1,\"channel2_kW\":1,"
      "\"difference_kW\":0}";
  struct Case {
    const char* topic;
    TCollectedMessage::Kind kind;
    const char* station;
  } cases[] = {
      {"site/a/record", TCollectedMessage::Kind::Record, "a"},
      {"site/hall/2/record", TCollectedMessage::Kind::Record, "hall/2"},
      {"other/place/x/record", TCollectedMessage::Kind::Record, "x"},
      {"site/a/status", TCollectedMessage::Kind::Ignored, ""},
      {"site/a/month", TCollectedMessage::Kind::Ignored, ""},
      {"site/record", TCollectedMessage::Kind::Bad, ""},
      {"site/a/other", TCollectedMessage::Kind::Bad, ""},
      {"site//record", TCollectedMessage::Kind::Bad, ""},
      {"sitex/a/record", TCollectedMessage::Kind::Bad, ""},
      {"other/a/record", TCollectedMessage::Kind::Bad, ""},
  };
  for (const Case& c : cases) {
    const TCollectedMessage m = ReadFeedMessage(kPrefixes, c.topic, record, kReceived);
    EXPECT_EQ(m.Type, c.kind) << c.topic;
    // The station is filled in for records here; the other rows leave it empty in the table and it
    // is not compared.
    if (c.kind == TCollectedMessage::Kind::Record) {
      EXPECT_EQ(m.Record.Station, c.station) << c.topic;
    }
    if (c.kind == TCollectedMessage::Kind::Bad) {
      EXPECT_EQ(m.Bad, TBadInputKind::UnknownTopic) << c.topic;
    }
  }
}

// The month file a record lies in is the month its quarter hour began in;
// a station from before the month member sends none.
TEST(CollectRecordMonth, IsTheMonthOfTheRecordsEndWhereItStands) {
  // A record that ends at midnight of 1 April began at 23:45 on 31 March, so "2027-03" is right
  // for it and "2027-04" is OutOfRange. Text that is not a year and a two-digit month from 01 to
  // 12 is WrongJson. Leaving the member out is accepted, but a null is not.
  struct Case {
    const char* end;
    const char* month;  // nullptr: no member
    // Empty where the record has to be accepted.
    std::optional<TBadInputKind> refused;
  } cases[] = {
      {"2027-03-01T00:15:00+01:00", "\"2027-03\"", std::nullopt},
      {"2027-03-01T00:15:00+01:00", nullptr, std::nullopt},
      {"2027-04-01T00:00:00+02:00", "\"2027-03\"", std::nullopt},
      {"2027-04-01T00:00:00+02:00", "\"2027-04\"", TBadInputKind::OutOfRange},
      {"2027-03-01T00:15:00+01:00", "\"2027-02\"", TBadInputKind::OutOfRange},
      {"2027-03-01T00:15:00+01:00", "\"2027-3\"", TBadInputKind::WrongJson},
      {"2027-03-01T00:15:00+01:00", "\"2027-13\"", TBadInputKind::WrongJson},
      {"2027-03-01T00:15:00+01:00", "\"2027-03-01\"", TBadInputKind::WrongJson},
      {"2027-03-01T00:15:00+01:00", "202703", TBadInputKind::WrongJson},
      {"2027-03-01T00:15:00+01:00", "null", TBadInputKind::WrongJson},
  };
  for (const Case& c : cases) {
    // The month is pasted in as it stands, so the strings in the table bring their own quotes, and
    // 202703 and null reach the reader as a number and a null.
    const std::string payload = std::string("{\"end\":\"") + c.end +
                                "\",\"channel1_kW\":1,\"channel2_kW\":1,\"difference_kW\":0" +
                                (c.month ? std::string(",\"month\":") + c.month : "") + "}";
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/record", payload, kReceived);
    if (!c.refused) {
      EXPECT_EQ(m.Type, TCollectedMessage::Kind::Record) << payload << ": " << m.Reason;
      continue;
    }
    EXPECT_EQ(m.Type, TCollectedMessage::Kind::Bad) << payload;
    EXPECT_EQ(m.Bad, *c.refused) << payload << ": " << m.Reason;
  }
}

// Goes from text that is no JSON object, through missing, mistyped, conflicting and repeated
// members, to readable records with impossible values. The difference is checked against the
// channels: 9 and 1 with 7 is refused, as 9 - 1 = 8. The rows with 65535 and -1 carry the matching
// difference, 65534 and -2, so that the channel's own range is what refuses them.
TEST(CollectBadInput, EachKindIsToldApartAndNothingIsTaken) {
  struct Case {
    const char* payload;
    TBadInputKind kind;
  } cases[] = {
      {"", TBadInputKind::WrongJson},
      {"{\"end\":", TBadInputKind::WrongJson},
      {"[1,2]", TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":1,\"channel2_kW\":1,"
       "\"difference_kW\":0} x",
       TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01 00:15\",\"channel1_kW\":1,\"channel2_kW\":1,\"difference_kW\":0}",
       TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel2_kW\":1}", TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":\"1\",\"channel2_kW\":1,"
       "\"difference_kW\":0}",
       TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":1,\"channel1_kVAr\":1,"
       "\"channel2_kW\":1,\"difference_kW\":0}",
       TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"end\":\"2027-03-01T00:30:00+01:00\","
       "\"channel1_kW\":1,\"channel2_kW\":1,\"difference_kW\":0}",
       TBadInputKind::WrongJson},
      {"{\"end\":\"2027-03-01T00:20:00+01:00\",\"channel1_kW\":1,\"channel2_kW\":1,"
       "\"difference_kW\":0}",
       TBadInputKind::NotQuarterEnd},
      {"{\"end\":\"2027-03-01T00:15:30+01:00\",\"channel1_kW\":1,\"channel2_kW\":1,"
       "\"difference_kW\":0}",
       TBadInputKind::NotQuarterEnd},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":65535,\"channel2_kW\":1,"
       "\"difference_kW\":65534}",
       TBadInputKind::OutOfRange},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":-1,\"channel2_kW\":1,"
       "\"difference_kW\":-2}",
       TBadInputKind::OutOfRange},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":1.5,\"channel2_kW\":1,"
       "\"difference_kW\":0}",
       TBadInputKind::OutOfRange},
      {"{\"end\":\"2027-03-01T00:15:00+01:00\",\"channel1_kW\":9,\"channel2_kW\":1,"
       "\"difference_kW\":7}",
       TBadInputKind::OutOfRange},
  };
  for (const Case& c : cases) {
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/record", c.payload, kReceived);
    EXPECT_EQ(m.Type, TCollectedMessage::Kind::Bad) << c.payload;
    EXPECT_EQ(m.Bad, c.kind) << c.payload << ": " << m.Reason;
    EXPECT_FALSE(m.Reason.empty());
  }
  // No members at all, a power beyond the range, and a tariff that is neither VT nor NT; the loop
  // at the end of the test runs them.
  const char* live[] = {
      "{}",
      "{\"clock\":null,\"period_seconds\":null,\"power\":70000,\"average_power\":1,"
      "\"percent\":null,\"stage\":0,\"tariff\":null,\"max_vt\":{\"power\":null,\"time\":null},"
      "\"max_nt\":{\"power\":null,\"time\":null},\"link\":\"*\"}",
      "{\"clock\":null,\"period_seconds\":null,\"power\":1,\"average_power\":1,"
      "\"percent\":null,\"stage\":0,\"tariff\":\"XT\",\"max_vt\":{\"power\":null,\"time\":null},"
      "\"max_nt\":{\"power\":null,\"time\":null},\"link\":\"*\"}",
  };
  // Stops just before the link's value, so that the cases below differ in nothing else. With "*"
  // it has to be accepted, which shows that the rest of the text is not the cause of a refusal.
  const std::string liveEnd =
      "{\"clock\":null,\"period_seconds\":null,\"power\":1,\"average_power\":1,"
      "\"percent\":null,\"stage\":0,\"tariff\":null,\"max_vt\":{\"power\":null,\"time\":null},"
      "\"max_nt\":{\"power\":null,\"time\":null},\"link\":";
  // A byte that is no text (not UTF-8) would make the database refuse the whole batch.
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/live", liveEnd + "\"*\"}", kReceived).Type,
            TCollectedMessage::Kind::Live);
  // The link has to be one printable character: a stray byte, an empty string, two characters and
  // a control character written as a JSON escape are refused.
  for (const std::string link : {"\"\xff\"", "\"\"", "\"**\"", "\"\\u0001\""}) {
    EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/live", liveEnd + link + "}", kReceived).Type,
              TCollectedMessage::Kind::Bad)
        << link;
  }
  for (const char* payload : live) {
    EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/live", payload, kReceived).Type,
              TCollectedMessage::Kind::Bad)
        << payload;
  }
}

}  // namespace
