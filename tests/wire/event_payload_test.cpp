// An event of the station's log as the feed publishes it, and as the
// collector reads it back: every value, its nulls, and what it refuses.

#include <gtest/gtest.h>

#include <string>

#include "scoped_time_zone.h"
#include "wire/feed_message.h"
#include "wire/feed_payloads.h"

namespace {

// When the messages came: after every event of these tests (2028-01-01T00:00:00Z).
constexpr int64_t kReceived = 1830297600;
constexpr time_t kWinter = 1799001600;  // 2027-01-03T18:40:00Z, 19:40 in Bratislava

// Packs a wall time as an event entry holds it: the month, counted from year 0, above the lower 16
// bits, and the minutes of the month in them. Days count from 1, so 3 January 2027 19:41 gives
// month 2027 * 12 + 0 = 24324 and minute 3 * 1440 + 1181 = 5501. The last minute of a 31-day month
// is 46079, which still fits below the month.
MonthStamp Clock(int year, int month, int day, int hour, int minute) {
  const auto index = static_cast<MonthStamp>(year * 12 + month - 1);
  return index << 16 | static_cast<MonthStamp>(day * kMinutesPerDay + hour * 60 + minute);
}

// The texts and months expected below are Bratislava's, +01:00 in winter and +02:00 in summer;
// under another zone the writer would give other offsets.
class EventPayload : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{"Europe/Bratislava"};
};

// Sends four entries through EventJson and back through ReadFeedMessage and compares the result
// with the entry itself, so writer and reader have to agree on names, units and nulls.
TEST_F(EventPayload, ReadsBackAsTheFeedWritesIt) {
  struct Case {
    TEventEntry Entry;
    const char* Event;
    // An entry without a clock or a tariff reads back as an empty string in these two, while the
    // numbers use an empty optional.
    const char* RegulatorClock;
    const char* Tariff;
  };
  TEventEntry stage{
      kWinter,      Clock(2027, 1, 3, 19, 41), TEventKind::Stage, 3, 0, 412, 530, 480, 502,
      kNoEventValue};
  TEventEntry offline{kWinter + 1, std::nullopt, TEventKind::Offline};
  // Stage 0 and average power 0 are values and must not come back as null. Power 65534 has to
  // pass, while the next test has a projection of 65535 refused.
  TEventEntry warning{
      kWinter + 2, Clock(2027, 1, 3, 19, 41), TEventKind::WarningAbove, 0, 1, 60, 65534, 0, 58000,
      400};
  // 08:05 UTC, which is 10:05 in summer time. Stage 255 is the highest that passes; 256 is refused
  // in the next test.
  TEventEntry summer{
      1814429100,   Clock(2027, 7, 1, 10, 5), TEventKind::Tariff, 255, 1, 899, 0, 0, 0,
      kNoEventValue};
  const Case cases[] = {
      {stage, "stage", "2027-01-03T19:41", "VT"},
      {offline, "offline", "", ""},
      {warning, "warning-above", "2027-01-03T19:41", "NT"},
      {summer, "tariff", "2027-07-01T10:05", "NT"},
  };
  // The entry marks a missing number with kNoEventValue and the reader with an empty optional;
  // this turns the first into the second for comparison.
  const auto value = [](int v) { return v == kNoEventValue ? std::nullopt : std::optional(v); };
  for (const Case& c : cases) {
    const std::string json = EventJson(c.Entry);
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/event", json, kReceived);
    // Stops the test here on a refused payload, since m.Event holds nothing worth comparing then.
    ASSERT_EQ(m.Type, TCollectedMessage::Kind::Event) << json << ": " << m.Reason;
    const TCollectedEvent& e = m.Event;
    EXPECT_EQ(e.Station, "a");
    EXPECT_EQ(e.At, c.Entry.PcTime) << json;
    EXPECT_EQ(e.Event, c.Event);
    EXPECT_EQ(e.RegulatorClock, c.RegulatorClock);
    EXPECT_EQ(e.Stage, value(c.Entry.Stage)) << json;
    EXPECT_EQ(e.Tariff, c.Tariff);
    EXPECT_EQ(e.PeriodSeconds, value(c.Entry.PeriodSeconds)) << json;
    EXPECT_EQ(e.Power, value(c.Entry.Power)) << json;
    EXPECT_EQ(e.AveragePower, value(c.Entry.AveragePower)) << json;
    EXPECT_EQ(e.ProjectedPower, value(c.Entry.Projected)) << json;
    EXPECT_EQ(e.Level, value(c.Entry.Level)) << json;
    EXPECT_EQ(e.Received, kReceived);
  }
  // The station's offset, as the feed's other times have it, and the month of its wall time.
  EXPECT_NE(EventJson(stage).find("\"time\":\"2027-01-03T19:40:00+01:00\""), std::string::npos)
      << EventJson(stage);
  // The reader gives the month as the date of its first day.
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/event", EventJson(summer), kReceived).Event.Month,
            "2027-07-01");
  // 23:01 UTC on New Year's Eve is already the new year's month in Bratislava.
  TEventEntry newYear{1798758060, std::nullopt, TEventKind::Stop};
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/event", EventJson(newYear), kReceived).Event.Month,
            "2027-01-01")
      << EventJson(newYear);
}

// Changes one thing at a time in a payload that is otherwise accepted and checks which kind of
// refusal results. Text or structure that cannot be read is WrongJson, a number of the right type
// beyond its limits is OutOfRange, and a time too early or too far past the receipt is
// OutsideWindow.
TEST_F(EventPayload, RefusesWhatNoStationWrites) {
  // Eight of an event's ten members, with the closing brace. A case puts its own time and event in
  // front, or takes both from the prefix below and spells out the rest.
  const std::string good =
      "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"VT\",\"period_seconds\":10,"
      "\"power\":1,\"average_power\":1,\"projected_power\":1,\"level\":null}";
  const std::string at = "{\"time\":\"2027-01-03T19:40:00+01:00\",\"event\":\"stage\",";
  // The unchanged payload must pass first; otherwise the refusals below could come from a mistake
  // in the shared text.
  ASSERT_EQ(ReadFeedMessage({"site"}, "site/a/event", at + good, kReceived).Type,
            TCollectedMessage::Kind::Event);
  // The last case adds three members to the ten of an event, and thirteen are refused for their
  // count before the unknown names matter.
  struct Case {
    std::string Payload;
    TBadInputKind Kind;
  } cases[] = {
      {"{\"event\":\"stage\"," + good, TBadInputKind::WrongJson},
      {"{\"time\":\"2027-01-03 19:40\",\"event\":\"stage\"," + good, TBadInputKind::WrongJson},
      {"{\"time\":\"2027-01-03T19:40:00+01:00\",\"event\":\"shed\"," + good,
       TBadInputKind::WrongJson},
      {"{\"time\":\"2027-01-03T19:40:00+01:00\",\"event\":null," + good, TBadInputKind::WrongJson},
      {"{\"time\":\"1999-12-31T23:59:59Z\",\"event\":\"stage\"," + good,
       TBadInputKind::OutsideWindow},
      // A day and a second after it came.
      {"{\"time\":\"2028-01-02T00:00:01Z\",\"event\":\"stage\"," + good,
       TBadInputKind::OutsideWindow},
      {at + "\"regulator_clock\":\"2027-01-03T25:00\",\"stage\":1,\"tariff\":\"VT\","
            "\"period_seconds\":10,\"power\":1,\"average_power\":1,\"projected_power\":1,"
            "\"level\":null}",
       TBadInputKind::WrongJson},
      {at + "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"XT\",\"period_seconds\":10,"
            "\"power\":1,\"average_power\":1,\"projected_power\":1,\"level\":null}",
       TBadInputKind::WrongJson},
      {at + "\"regulator_clock\":null,\"stage\":256,\"tariff\":\"VT\",\"period_seconds\":10,"
            "\"power\":1,\"average_power\":1,\"projected_power\":1,\"level\":null}",
       TBadInputKind::OutOfRange},
      {at + "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"VT\",\"period_seconds\":3601,"
            "\"power\":1,\"average_power\":1,\"projected_power\":1,\"level\":null}",
       TBadInputKind::OutOfRange},
      {at + "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"VT\",\"period_seconds\":10,"
            "\"power\":-1,\"average_power\":1,\"projected_power\":1,\"level\":null}",
       TBadInputKind::OutOfRange},
      {at + "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"VT\",\"period_seconds\":10,"
            "\"power\":1,\"average_power\":1,\"projected_power\":65535,\"level\":null}",
       TBadInputKind::OutOfRange},
      {at + "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"VT\",\"period_seconds\":10,"
            "\"power\":1,\"average_power\":1,\"projected_power\":1,\"level\":\"400\"}",
       TBadInputKind::WrongJson},
      // Every member is written, null or not: one left out is no payload of the feed.
      {at + "\"regulator_clock\":null,\"stage\":1,\"tariff\":\"VT\",\"period_seconds\":10,"
            "\"power\":1,\"average_power\":1,\"projected_power\":1}",
       TBadInputKind::WrongJson},
      {at + "\"a\":1,\"b\":2,\"c\":3," + good, TBadInputKind::TooManyMembers},
  };
  for (const Case& c : cases) {
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/event", c.Payload, kReceived);
    EXPECT_EQ(m.Type, TCollectedMessage::Kind::Bad) << c.Payload;
    // The kind is compared as well as the refusal, so a payload turned down for some other reason
    // still fails the test.
    EXPECT_EQ(m.Bad, c.Kind) << c.Payload << ": " << m.Reason;
    EXPECT_FALSE(m.Reason.empty());
  }
}

// The projection rides in the live values; stations from before it send
// none, and the collector takes their live values still.
TEST_F(EventPayload, TheLiveValuesCarryTheProjection) {
  TLivePayload live;
  live.PeriodSeconds = 300;
  live.Power = 250;
  live.AveragePower = 300;
  live.Link = '*';
  // Runs once with a projection and once without; a missing one has to come back missing and not
  // as 0.
  for (const std::optional<int32_t> projected :
       {std::optional<int32_t>(266), std::optional<int32_t>()}) {
    live.ProjectedPower = projected;
    const std::string json = LiveJson(live);
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/live", json, kReceived);
    ASSERT_EQ(m.Type, TCollectedMessage::Kind::Live) << json << ": " << m.Reason;
    EXPECT_EQ(m.Live.ProjectedPower, projected) << json;
  }
  // Fills the one optional figure not tried so far, so that the payload is at its longest and
  // still has to stay within the reader's limit on members.
  live.ClockOffsetSeconds = -120;
  live.ProjectedPower = 266;
  std::string json = LiveJson(live);
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/live", json, kReceived).Type,
            TCollectedMessage::Kind::Live)
      << "every member the feed writes: " << json;
  // The text starts with the comma before the member, so cutting its 22 characters leaves valid
  // JSON. The position has to be found before it is used, as replace throws on npos.
  const std::size_t member = json.find(",\"projected_power\":266");
  ASSERT_NE(member, std::string::npos) << json;
  // Builds the payload of an older station from copies; json itself stays whole, so the position
  // is still right for the replacement below.
  EXPECT_EQ(ReadFeedMessage({"site"}, "site/a/live",
                            json.substr(0, member) + json.substr(member + 22), kReceived)
                .Live.ProjectedPower,
            std::nullopt);
  // A negative projection is refused outright and not read as a missing one.
  json.replace(member, 22, ",\"projected_power\":-5");
  const TCollectedMessage bad = ReadFeedMessage({"site"}, "site/a/live", json, kReceived);
  EXPECT_EQ(bad.Type, TCollectedMessage::Kind::Bad) << json;
  EXPECT_EQ(bad.Bad, TBadInputKind::OutOfRange) << bad.Reason;
}

}  // namespace
