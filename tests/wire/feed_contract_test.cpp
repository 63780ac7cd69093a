// docs/feed.md shows one payload of each topic; the reader takes each, and
// the writer, given what the reader took, writes the same members with the
// same JSON types and values.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "scoped_time_zone.h"
#include "wire/feed_message.h"
#include "wire/feed_payloads.h"
#include "wire/iso_time.h"
#include "wire/json_value.h"

namespace {

constexpr int64_t kReceived = 1830297600;  // 2028-01-01T00:00:00Z, after the examples

// The fenced blocks of docs/feed.md by their info string ("json live" gives "live").
std::map<std::string, std::string> DocumentedPayloads() {
  // Starts from this source file's own path and not from the working directory, provided the
  // compiler was given an absolute path.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../docs/feed.md";
  // A file that cannot be opened yields no lines and so an empty map; ReadDocumented then reports
  // the missing block.
  std::ifstream in(path);
  std::map<std::string, std::string> blocks;
  std::string line;
  // Points into the map while a block is open. Later insertions do not move a std::map's values,
  // so the pointer stays good.
  std::string* block = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      const std::size_t space = line.find(' ');
      // A fence opens a block if none is open and its info string has a second word; otherwise it
      // closes the block or is passed over. Lines are joined by a newline with none at the end,
      // which the comparison of the status text relies on.
      block = block == nullptr && space != std::string::npos ? &blocks[line.substr(space + 1)]
                                                             : nullptr;
    } else if (block != nullptr) {
      *block += (block->empty() ? "" : "\n") + line;
    }
  }
  return blocks;
}

// Records a failure and goes on with a default value when the text does not parse, as a function
// that returns a value cannot use ASSERT_TRUE.
TJsonValue Parsed(const std::string& text) {
  bool tooMany = false;
  const std::optional<TJsonValue> json = ParseJson(text, kMostMembers, tooMany);
  EXPECT_TRUE(json) << text;
  return json.value_or(TJsonValue{});
}

// Each member's name and JSON type, and its value, in one line that shows a difference.
std::string Members(const TJsonValue& v) {
  switch (v.Type) {
    case TJsonValue::Kind::Null:
      return "null";
    case TJsonValue::Kind::Bool:
      return v.Bool ? "bool true" : "bool false";
    case TJsonValue::Kind::Number:
      return "number " + std::to_string(v.Number);
    case TJsonValue::Kind::String:
      return "string " + v.String;
    case TJsonValue::Kind::Object: {
      std::string text = "{";
      // Nested objects are written by the same function, so {"power":null} becomes "{power: null;
      // }" at whatever depth it stands.
      for (const auto& [name, member] : v.Members) text += name + ": " + Members(member) + "; ";
      return text + "}";
    }
    case TJsonValue::Kind::Other:
      break;
  }
  return "other";
}

// Holds the steps that the tests share: the blocks are read anew for each test, and ReadDocumented
// passes one through the reader. The tests then rebuild the writer's input from what was read and
// compare both payloads through Members, so spacing does not count.
class FeedContract : public ::testing::Test {
 protected:
  // The examples' offsets are Bratislava's.
  ScopedTimeZone zone_{"Europe/Bratislava"};
  // The documented payload of level and what the reader makes of it.
  TCollectedMessage ReadDocumented(const std::string& level, TCollectedMessage::Kind kind,
                                   std::string& documented) {
    const auto block = blocks_.find(level);
    // The caller gets a default message and an empty text, and the failure recorded here names the
    // block that is absent.
    if (block == blocks_.end()) {
      ADD_FAILURE() << "docs/feed.md has no ``` block of " << level;
      return {};
    }
    documented = block->second;
    const TCollectedMessage m = ReadFeedMessage({"site"}, "site/a/" + level, documented, kReceived);
    EXPECT_EQ(m.Type, kind) << documented << ": " << m.Reason;
    return m;
  }

  std::map<std::string, std::string> blocks_ = DocumentedPayloads();
};

TEST_F(FeedContract, TheDocumentedRecordIsReadAndWrittenAlike) {
  std::string documented;
  const TCollectedRecord r =
      ReadDocumented(kRecordTopic, TCollectedMessage::Kind::Record, documented).Record;
  TRecordPayload payload;
  // The column names carry the unit, so they have to be derived from the reader's flags. The
  // difference column is added when both channels are in kW.
  payload.Columns = {r.Reactive1 ? "channel1_kVAr" : "channel1_kW",
                     r.Reactive2 ? "channel2_kVAr" : "channel2_kW"};
  if (!r.Reactive1 && !r.Reactive2) payload.Columns.push_back("difference_kW");
  payload.Row.End = static_cast<time_t>(r.End);
  payload.Row.Channel1 = r.Channel1;
  payload.Row.Channel2 = r.Channel2;
  // The reader's record is not asked for a difference, so it is worked out again, and left empty
  // if either channel is.
  if (r.Channel1 && r.Channel2) payload.Row.Difference = *r.Channel1 - *r.Channel2;
  // Turns the reader's date into a month index: "2027-03-01" gives 2027 * 12 + 3 - 1 = 24326.
  payload.Month = static_cast<MonthIndex>(std::stoi(r.Month.substr(0, 4)) * 12 +
                                          std::stoi(r.Month.substr(5, 2)) - 1);
  EXPECT_EQ(Members(Parsed(RecordJson(payload))), Members(Parsed(documented)));
}

TEST_F(FeedContract, TheDocumentedLiveValuesAreReadAndWrittenAlike) {
  std::string documented;
  const TCollectedLive l =
      ReadDocumented(kLiveTopic, TCollectedMessage::Kind::Live, documented).Live;
  TLivePayload payload;
  // A null clock, period or percentage leaves the payload's member as it was constructed, so that
  // it is written as null again.
  if (l.Clock) payload.Clock = static_cast<time_t>(*l.Clock);
  if (l.PeriodSeconds) payload.PeriodSeconds = static_cast<uint32_t>(*l.PeriodSeconds);
  payload.Power = l.Power;
  payload.AveragePower = l.AveragePower;
  payload.ProjectedPower = l.ProjectedPower;
  if (l.Percent) payload.Percent = static_cast<uint32_t>(*l.Percent);
  payload.Stage = l.Stage;
  payload.Tariff = l.Tariff;
  payload.MaxVt = {l.MaxVt.Power, l.MaxVt.Start};
  payload.MaxNt = {l.MaxNt.Power, l.MaxNt.Start};
  // The reader gives the link as a string and the writer takes one character; an empty string
  // becomes a blank, which also keeps [0] off an empty string.
  payload.Link = l.Link.empty() ? ' ' : l.Link[0];
  payload.ClockOffsetSeconds = l.ClockOffsetSeconds;
  EXPECT_EQ(Members(Parsed(LiveJson(payload))), Members(Parsed(documented)));
}

TEST_F(FeedContract, TheDocumentedEventIsReadAndWrittenAlike) {
  std::string documented;
  const TCollectedEvent e =
      ReadDocumented(kEventTopic, TCollectedMessage::Kind::Event, documented).Event;
  // The way back from the reader's empty optional to the mark that the entry uses for a missing
  // number.
  const auto value = [](const std::optional<int32_t>& v) { return v.value_or(kNoEventValue); };
  TEventEntry entry;
  entry.PcTime = static_cast<time_t>(e.At);
  if (!e.RegulatorClock.empty()) {
    MonthStamp stamp = 0;
    // Must succeed before the stamp is stored, or the entry would carry the 0 it was initialised
    // with.
    ASSERT_TRUE(ParseEventClock(e.RegulatorClock, stamp)) << documented;
    entry.DeviceClock = stamp;
  }
  ASSERT_TRUE(ParseEventKind(e.Event, entry.Kind)) << documented;
  entry.Stage = value(e.Stage);
  // The entry holds the tariff as a number: none if the text is empty, 1 for NT and 0 for VT. The
  // reader refuses other names, so the last branch means VT.
  entry.Tariff = e.Tariff.empty() ? kNoEventValue : e.Tariff == "NT" ? 1 : 0;
  entry.PeriodSeconds = value(e.PeriodSeconds);
  entry.Power = value(e.Power);
  entry.AveragePower = value(e.AveragePower);
  entry.Projected = value(e.ProjectedPower);
  entry.Level = value(e.Level);
  EXPECT_EQ(Members(Parsed(EventJson(entry))), Members(Parsed(documented)));
}

// The reader ignores this topic and returns no figures, so the payload is filled from the parsed
// JSON directly.
TEST_F(FeedContract, TheDocumentedMonthFiguresAreLeftAloneAndWrittenAlike) {
  std::string documented;
  ReadDocumented(kMonthTopic, TCollectedMessage::Kind::Ignored, documented);
  const TJsonValue json = Parsed(documented);
  // Returns a copy of the member. A name missing from the documentation makes at() throw, which
  // GoogleTest reports as a failure of this test.
  const auto member = [&json](const char* name) { return json.Members.at(name); };
  TMonthPayload payload;
  const std::string month = member("month").String;
  payload.Month = static_cast<MonthIndex>(std::stoi(month.substr(0, 4)) * 12 +
                                          std::stoi(month.substr(5, 2)) - 1);
  payload.EnergyKwh = member("energy_kWh").Number;
  payload.Peak = static_cast<int32_t>(member("peak_kW").Number);
  const std::optional<TIsoTime> end = ParseIsoTime(member("peak_end").String);
  // The time is dereferenced on the next line, so a text that does not parse has to end the test
  // here.
  ASSERT_TRUE(end) << documented;
  payload.PeakEnd = static_cast<time_t>(end->Epoch);
  payload.TwelveMonthMean = member("twelve_month_mean_kW").Number;
  payload.TwelveMonthMonths = static_cast<int>(member("twelve_month_months").Number);
  EXPECT_EQ(Members(Parsed(MonthJson(payload))), Members(Parsed(documented)));
}

// The status is compared as plain text, byte for byte, and not member by member.
TEST_F(FeedContract, TheDocumentedStatusIsOneTheFeedSends) {
  std::string documented;
  ReadDocumented(kStatusTopic, TCollectedMessage::Kind::Ignored, documented);
  EXPECT_TRUE(documented == kStatusOnline || documented == kStatusOffline) << documented;
}

}  // namespace
