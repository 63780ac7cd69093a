/*
 * Turns a feed topic and its payload into one TCollectedMessage: a filled-in record, live values,
 * event, summary or lost span, a refusal with its kind and reason, or a default message for topics
 * that are known but not read here. ReadFeedMessage splits the topic into prefix, station and
 * level and picks the reader. Each reader parses the payload through ReadObject, checks it member
 * by member and returns at the first fault, so a half-filled message never leaves it. Most helpers
 * report the fault and not the success: an empty optional or an empty reason means the member was
 * good.
 */
#include "wire/feed_message.h"

#include <cctype>

#include "report/iso_time_writer.h"
#include "store/event_log_format.h"
#include "store/quarter_clock.h"
#include "wire/iso_time.h"
#include "wire/json_value.h"
#include "wire/record_rule.h"
#include "wire/resend_request.h"

namespace {

constexpr int32_t kLargestStage = 255;
constexpr int32_t kLargestPeriod = 3600;
constexpr std::size_t kLongestStation = 200;

TCollectedMessage Bad(TBadInputKind kind, const std::string& reason) {
  // Only these three fields are set; the parts for the other kinds keep their defaults.
  TCollectedMessage message;
  message.Type = TCollectedMessage::Kind::Bad;
  message.Bad = kind;
  message.Reason = reason;
  return message;
}

// The payload as the one JSON object it must be, or why it is not, judged by
// its size before a byte of it is read.
std::optional<TCollectedMessage> ReadObject(const std::string& payload, TJsonValue& object) {
  if (payload.size() > kLargestPayload) {
    return Bad(TBadInputKind::TooLarge, std::to_string(payload.size()) + " bytes, more than " +
                                            std::to_string(kLargestPayload));
  }
  bool tooMany = false;
  std::optional<TJsonValue> json = ParseJson(payload, kMostMembers, tooMany);
  // Tested before the parse result, so that an object over the limit is reported as that and not
  // as broken JSON.
  if (tooMany) {
    return Bad(TBadInputKind::TooManyMembers,
               "an object of more than " + std::to_string(kMostMembers) + " members");
  }
  if (!json || json->Type != TJsonValue::Kind::Object) {
    return Bad(TBadInputKind::WrongJson, "not a JSON object");
  }
  // The caller's object is filled only on success.
  object = std::move(*json);
  return std::nullopt;
}

// A member that must be an integer from 0 to largest, or null where allowed.
// Returns the reason it is not, empty when it is.
std::string Integer(const TJsonValue& object, const std::string& name, int32_t largest,
                    bool nullable, std::optional<int32_t>& out, bool& wrongJson) {
  const TJsonValue* v = object.Member(name);
  // Stays true until the member is known to be a number: a missing or mistyped member is wrong
  // JSON, a number outside the limits is out of range. An accepted null leaves it true as well, so
  // callers must look at the reason first.
  wrongJson = true;
  if (!v) return "no \"" + name + "\"";
  if (v->Type == TJsonValue::Kind::Null && nullable) {
    out.reset();
    return "";
  }
  if (v->Type != TJsonValue::Kind::Number) return "\"" + name + "\" is not a number";
  wrongJson = false;
  // A fraction such as 12.5 is refused here too, as out of range. The test comes before the cast,
  // which could not hold every double.
  if (!v->Integral || v->Number < 0 || v->Number > largest) {
    return "\"" + name + "\" is out of range";
  }
  out = static_cast<int32_t>(v->Number);
  return "";
}

// The same as a payload's refusal: nothing when the member is good.
std::optional<TCollectedMessage> BadInteger(const TJsonValue& object, const char* name,
                                            int32_t largest, bool nullable,
                                            std::optional<int32_t>& out) {
  bool wrongJson = false;
  const std::string reason = Integer(object, name, largest, nullable, out, wrongJson);
  if (reason.empty()) return std::nullopt;
  return Bad(wrongJson ? TBadInputKind::WrongJson : TBadInputKind::OutOfRange, reason);
}

// The value columns of a record as the feed names them, by unit.
bool Channel(const TJsonValue& object, int channel, std::optional<int32_t>& value, bool& reactive,
             std::string& reason, TBadInputKind& kind) {
  const std::string active = "channel" + std::to_string(channel) + "_kW";
  const std::string reactiveName = "channel" + std::to_string(channel) + "_kVAr";
  const bool hasActive = object.Member(active) != nullptr;
  // The two sides are equal when both names are present or both are missing; exactly one must
  // stand, since the name is what tells the unit.
  if (hasActive == (object.Member(reactiveName) != nullptr)) {
    kind = TBadInputKind::WrongJson;
    reason = "not one of \"" + active + "\" and \"" + reactiveName + "\"";
    return false;
  }
  // Set from the name alone, so a channel whose value is null still keeps its unit.
  reactive = !hasActive;
  bool wrongJson = false;
  reason =
      Integer(object, hasActive ? active : reactiveName, kLargestReading, true, value, wrongJson);
  // Means something only when the reason is not empty; the caller reads it only after a false
  // return.
  kind = wrongJson ? TBadInputKind::WrongJson : TBadInputKind::OutOfRange;
  return reason.empty();
}

// The difference must stand when both channels are active power and must be missing when either is
// reactive. It reads the channels from the record, so both Channel calls have to come first.
bool DifferenceFits(const TJsonValue& object, const TCollectedRecord& record, std::string& reason) {
  const TJsonValue* d = object.Member("difference_kW");
  const bool expected = !record.Reactive1 && !record.Reactive2;
  if (!d) {
    if (expected) reason = "no \"difference_kW\"";
    return !expected;
  }
  if (!expected) {
    reason = "\"difference_kW\" beside a reactive channel";
    return false;
  }
  // With 120 and 50 the member must be exactly 70. Null passes only when at least one channel has
  // no value, and a number is then refused.
  const bool both = record.Channel1 && record.Channel2;
  if (d->Type == TJsonValue::Kind::Null && !both) return true;
  // Both readings lie between 0 and kLargestReading, so the subtraction cannot overflow, and a
  // double holds the result exactly.
  if (both && d->Type == TJsonValue::Kind::Number && d->Integral &&
      d->Number == double(*record.Channel1 - *record.Channel2)) {
    return true;
  }
  reason = "\"difference_kW\" is not channel 1 less channel 2";
  return false;
}

// A member holding an ISO 8601 time, or null.
bool OptionalTime(const TJsonValue& object, const std::string& name, std::optional<TIsoTime>& out) {
  const TJsonValue* v = object.Member(name);
  // A missing member is a fault, while null is accepted and leaves out empty; callers tell the two
  // apart by the return value.
  if (!v) return false;
  if (v->Type == TJsonValue::Kind::Null) return true;
  if (v->Type != TJsonValue::Kind::String) return false;
  out = ParseIsoTime(v->String);
  return out.has_value();
}

bool TariffPeak(const TJsonValue& live, const std::string& name, TTariffPeak& peak,
                std::string& reason, TBadInputKind& kind) {
  const TJsonValue* v = live.Member(name);
  // Set before the first test, so that the returns for a missing object and a bad time need not
  // set it; only a bad power can change it.
  kind = TBadInputKind::WrongJson;
  if (!v || v->Type != TJsonValue::Kind::Object) {
    reason = "no object \"" + name + "\"";
    return false;
  }
  bool wrongJson = false;
  reason = Integer(*v, "power", kLargestReading, true, peak.Power, wrongJson);
  if (!reason.empty()) {
    kind = wrongJson ? TBadInputKind::WrongJson : TBadInputKind::OutOfRange;
    // Both peaks have a "power" member, so the reason names the object it was found in.
    reason = "\"" + name + "\": " + reason;
    return false;
  }
  std::optional<TIsoTime> start;
  if (!OptionalTime(*v, "time", start)) {
    reason = "\"" + name + "\" has no time or a time that is not ISO 8601";
    return false;
  }
  // Power and time may each be null independently of the other; without a time, Start and Month
  // stay empty.
  if (start) {
    peak.Start = start->Epoch;
    // No shift back, because this time is the quarter hour's beginning and already lies in its
    // month, unlike a record's end.
    peak.Month = WallMonthBefore(*start, 0);
  }
  return true;
}

// "2027-03", as the feed names the month file a record lies in.
bool IsPayloadMonth(const std::string& text) {
  // The length is checked first, so the fixed indexes below are in range. "2027-3" fails here and
  // "2027-13" at the month's range.
  if (text.size() != 7 || text[4] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    // isdigit is undefined for negative values, which a plain char above 0x7F may have.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  return month >= 1 && month <= 12;
}

// Stations older than the month member send none; where it stands, it must
// be the month the record's end falls in.
std::optional<TCollectedMessage> CheckMonth(const TJsonValue& object, const std::string& month) {
  const TJsonValue* v = object.Member("month");
  if (!v) return std::nullopt;
  if (v->Type != TJsonValue::Kind::String || !IsPayloadMonth(v->String)) {
    return Bad(TBadInputKind::WrongJson, "\"month\" is not a month as 2027-03");
  }
  // The payload's "2027-03" is compared as "2027-03-01", the form in which the record keeps its
  // month.
  if (v->String + "-01" != month) {
    return Bad(TBadInputKind::OutOfRange,
               "\"month\" is not the month of the record's end (" + month.substr(0, 7) + ")");
  }
  return std::nullopt;
}

// More than a month file can hold is no summary of one.
constexpr int32_t kMostRecords = 3100;

// The two ends of a month file's span, as the record rule takes them.
std::optional<TCollectedMessage> Span(const TJsonValue& json, const char* first, const char* last,
                                      int64_t received, int64_t& from, int64_t& to) {
  // The resend request serves only as a holder for the two ends. from and to are written once the
  // span is accepted, so a refusal leaves them as they were.
  TResendRequest span;
  if (const auto refused = ReadEndSpan(json, first, last, received, span))
    return Bad(refused->Kind, refused->Reason);
  from = span.From;
  to = span.To;
  return std::nullopt;
}

// Null, "VT" or "NT": the tariff of the live values and of an event; the
// payload's refusal when it is none of them.
std::optional<TCollectedMessage> BadTariff(const TJsonValue& object, std::string& tariff) {
  const TJsonValue* v = object.Member("tariff");
  // Null leaves tariff as the caller had it, which is empty in a new message. A missing member is
  // refused.
  if (v && v->Type == TJsonValue::Kind::Null) return std::nullopt;
  if (!v || v->Type != TJsonValue::Kind::String || (v->String != "VT" && v->String != "NT")) {
    return Bad(TBadInputKind::WrongJson, "\"tariff\" is not \"VT\", \"NT\" or null");
  }
  tariff = v->String;
  return std::nullopt;
}

// Slashes inside are allowed, since a station's name may span several topic levels: "north/hall"
// passes, while "/hall", "hall/" and "north//hall" have an empty level and fail. The length is
// counted in bytes.
bool ValidStation(const std::string& station) {
  if (station.empty() || station.size() > kLongestStation) return false;
  // Read as unsigned, so the bytes of UTF-8 letters, 0x80 and above, are not taken for control
  // characters.
  for (unsigned char c : station) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return station.front() != '/' && station.back() != '/' && station.find("//") == std::string::npos;
}

}  // namespace

TCollectedMessage ReadRecordPayload(const std::string& station, const std::string& payload,
                                    int64_t received) {
  TJsonValue json;
  if (const auto bad = ReadObject(payload, json)) return *bad;
  const TJsonValue* end = json.Member("end");
  if (!end || end->Type != TJsonValue::Kind::String)
    return Bad(TBadInputKind::WrongJson, "no \"end\"");
  const std::optional<TIsoTime> time = ParseIsoTime(end->String);
  if (!time) return Bad(TBadInputKind::WrongJson, "\"end\" is not an ISO 8601 time");
  TCollectedMessage message;
  message.Type = TCollectedMessage::Kind::Record;
  TCollectedRecord& record = message.Record;
  record.Station = station;
  record.End = time->Epoch;
  // The end is the instant after the quarter hour, so the month is taken a quarter hour earlier: a
  // record ending at 2027-04-01T00:00 station time belongs to "2027-03-01".
  record.Month = WallMonthBefore(*time, static_cast<int>(kQuarterSeconds));
  if (const auto bad = CheckMonth(json, record.Month)) return *bad;
  std::string reason;
  TBadInputKind kind = TBadInputKind::WrongJson;
  // The second channel is read only if the first was good, so reason and kind describe the first
  // fault.
  if (!Channel(json, 1, record.Channel1, record.Reactive1, reason, kind) ||
      !Channel(json, 2, record.Channel2, record.Reactive2, reason, kind)) {
    return Bad(kind, reason);
  }
  // Any fault of the difference, even a missing or mistyped member, counts as out of range.
  if (!DifferenceFits(json, record, reason)) return Bad(TBadInputKind::OutOfRange, reason);
  // Comes last because the rule takes the finished record, together with the time it was received.
  if (const auto refused = RefuseRecord(record, received)) {
    return Bad(refused->Kind, refused->Reason);
  }
  return message;
}

// 366 days are 31,622,400 seconds, which fits an int32_t, so an offset that passes the test can be
// cast.
constexpr double kLargestClockOffset = 366.0 * 86400;

TCollectedMessage ReadLivePayload(const std::string& station, const std::string& payload,
                                  int64_t received) {
  TJsonValue json;
  if (const auto bad = ReadObject(payload, json)) return *bad;
  TCollectedMessage message;
  message.Type = TCollectedMessage::Kind::Live;
  TCollectedLive& live = message.Live;
  live.Station = station;
  live.Received = received;
  std::optional<TIsoTime> clock;
  if (!OptionalTime(json, "clock", clock)) {
    return Bad(TBadInputKind::WrongJson, "no \"clock\" or one that is not ISO 8601");
  }
  // A null clock is accepted: Clock stays empty and the offset stays 0.
  if (clock) {
    live.Clock = clock->Epoch;
    live.ClockOffsetMinutes = clock->OffsetMinutes;
  }
  struct TField {
    const char* Name;
    int32_t Largest;
    bool Nullable;
    std::optional<int32_t> Value;
  };
  // The values are read back by position below, so a new row belongs at the end or the indexes
  // must change with it. The flag says whether null is allowed; a missing member is refused in
  // each row.
  TField fields[] = {{"period_seconds", kLargestPeriod, true, {}},
                     {"power", kLargestReading, false, {}},
                     {"average_power", kLargestReading, false, {}},
                     {"percent", kLargestReading, true, {}},
                     {"stage", kLargestStage, false, {}}};
  for (TField& f : fields) {
    if (const auto bad = BadInteger(json, f.Name, f.Largest, f.Nullable, f.Value)) return *bad;
  }
  live.PeriodSeconds = fields[0].Value;
  // power, average_power and stage do not allow null, so their values are set once the loop has
  // passed and can be dereferenced.
  live.Power = *fields[1].Value;
  live.AveragePower = *fields[2].Value;
  live.Percent = fields[3].Value;
  live.Stage = *fields[4].Value;
  // Stations from before the projection send none.
  if (json.Member("projected_power") != nullptr) {
    // A station that sends null and one that sends no such member both end up with an empty
    // projection.
    if (const auto bad =
            BadInteger(json, "projected_power", kLargestReading, true, live.ProjectedPower)) {
      return *bad;
    }
  }
  if (const auto bad = BadTariff(json, live.Tariff)) return *bad;
  std::string reason;
  TBadInputKind kind = TBadInputKind::WrongJson;
  if (!TariffPeak(json, "max_vt", live.MaxVt, reason, kind) ||
      !TariffPeak(json, "max_nt", live.MaxNt, reason, kind)) {
    return Bad(kind, reason);
  }
  // A character beyond ASCII takes at least two bytes in UTF-8 and already fails the size test.
  const TJsonValue* link = json.Member("link");
  // One printable ASCII character, as the status line shows it; anything else
  // could not even be stored as text.
  if (!link || link->Type != TJsonValue::Kind::String || link->String.size() != 1 ||
      link->String[0] < 0x20 || link->String[0] > 0x7E) {
    return Bad(TBadInputKind::WrongJson, "\"link\" is not one character");
  }
  if (json.Member("clock_offset_seconds") != nullptr) {
    // A year either way is more than any clock that still keeps a month.
    const TJsonValue* offset = json.Member("clock_offset_seconds");
    const bool number = offset->Type == TJsonValue::Kind::Number;
    // Null passes and leaves the offset empty. A string or another type is wrong JSON, while a
    // fraction or a number beyond a year is out of range.
    if (!(offset->Type == TJsonValue::Kind::Null ||
          (number && offset->Integral && offset->Number >= -kLargestClockOffset &&
           offset->Number <= kLargestClockOffset))) {
      return Bad(number ? TBadInputKind::OutOfRange : TBadInputKind::WrongJson,
                 "\"clock_offset_seconds\" is not a number of seconds within a year, or null");
    }
    if (number) live.ClockOffsetSeconds = static_cast<int32_t>(offset->Number);
  }
  live.Link = link->String;
  return message;
}

TCollectedMessage ReadEventPayload(const std::string& station, const std::string& payload,
                                   int64_t received) {
  TJsonValue json;
  if (const auto bad = ReadObject(payload, json)) return *bad;
  TCollectedMessage message;
  message.Type = TCollectedMessage::Kind::Event;
  TCollectedEvent& event = message.Event;
  event.Station = station;
  event.Received = received;
  const TJsonValue* time = json.Member("time");
  // A value here implies that time is not null and holds a string, which the refusal's text below
  // relies on.
  const std::optional<TIsoTime> at =
      time && time->Type == TJsonValue::Kind::String ? ParseIsoTime(time->String) : std::nullopt;
  if (!at) return Bad(TBadInputKind::WrongJson, "no \"time\" or one that is not ISO 8601");
  event.At = at->Epoch;
  // An event is an instant and not the end of a span, so its month is taken without a shift.
  event.Month = WallMonthBefore(*at, 0);
  // Judged against the time of receipt. The reason is completed with station and time so that the
  // log line can be understood by itself.
  if (const auto refused = RefuseInstant(event.At, received)) {
    return Bad(refused->Kind,
               "the event of " + station + " at " + time->String + " " + refused->Reason);
  }
  const TJsonValue* kind = json.Member("event");
  // Needed only as the parser's output: the parse serves as a check, and the word itself is what
  // gets stored.
  TEventKind parsed = TEventKind::Online;
  if (!kind || kind->Type != TJsonValue::Kind::String || !ParseEventKind(kind->String, parsed)) {
    return Bad(TBadInputKind::WrongJson, "\"event\" is not an event the station logs");
  }
  event.Event = kind->String;
  const TJsonValue* clock = json.Member("regulator_clock");
  // Likewise only a check; the clock is kept as the text the station sent.
  MonthStamp stamp = 0;
  if (!clock ||
      !(clock->Type == TJsonValue::Kind::Null ||
        (clock->Type == TJsonValue::Kind::String && ParseEventClock(clock->String, stamp)))) {
    return Bad(TBadInputKind::WrongJson,
               "\"regulator_clock\" is not a time as 2027-01-03T19:13, or null");
  }
  // Null leaves the text empty, the value that stands for no clock.
  if (clock->Type == TJsonValue::Kind::String) event.RegulatorClock = clock->String;
  if (const auto bad = BadTariff(json, event.Tariff)) return *bad;
  struct TField {
    const char* Name;
    int32_t Largest;
    std::optional<int32_t>* Value;
  };
  // Each row points at the event's own field, so BadInteger fills it directly and the order of the
  // rows does not matter. All may be null, but a missing member is refused.
  const TField fields[] = {{"stage", kLargestStage, &event.Stage},
                           {"period_seconds", kLargestPeriod, &event.PeriodSeconds},
                           {"power", kLargestReading, &event.Power},
                           {"average_power", kLargestReading, &event.AveragePower},
                           {"projected_power", kLargestReading, &event.ProjectedPower},
                           {"level", kLargestReading, &event.Level}};
  for (const TField& f : fields) {
    if (const auto bad = BadInteger(json, f.Name, f.Largest, true, *f.Value)) return *bad;
  }
  return message;
}

TCollectedMessage ReadSummaryPayload(const std::string& station, const std::string& month,
                                     const std::string& payload, int64_t received) {
  // The month comes from the topic and not from the payload, so a bad one is a fault of the topic,
  // found before the payload is parsed.
  if (!IsPayloadMonth(month)) {
    return Bad(TBadInputKind::UnknownTopic, "the summary's topic names no month: " + month);
  }
  TJsonValue json;
  if (const auto bad = ReadObject(payload, json)) return *bad;
  TCollectedMessage message;
  message.Type = TCollectedMessage::Kind::Summary;
  TCollectedSummary& summary = message.Summary;
  summary.Station = station;
  summary.Month = month + "-01";
  const TJsonValue* records = json.Member("records");
  // A file with no records is refused, as is a missing count. A month of 31 days has 31 x 96 =
  // 2976 quarter hours, so the upper limit leaves some room above a full month.
  if (!records || records->Type != TJsonValue::Kind::Number || !records->Integral ||
      records->Number < 1 || records->Number > kMostRecords) {
    return Bad(TBadInputKind::OutOfRange, "\"records\" is not a month file's count");
  }
  summary.Records = static_cast<int32_t>(records->Number);
  // The span's ends go through the same check as those of a lost run, with the member names
  // "first" and "last".
  if (const auto bad = Span(json, "first", "last", received, summary.First, summary.Last))
    return *bad;
  return message;
}

TCollectedMessage ReadLostPayload(const std::string& station, const std::string& payload,
                                  int64_t received) {
  TJsonValue json;
  if (const auto bad = ReadObject(payload, json)) return *bad;
  TCollectedMessage message;
  message.Type = TCollectedMessage::Kind::Lost;
  message.Lost.Station = station;
  // Lost carries no month of its own; the two ends and the station are all it says.
  if (const auto bad = Span(json, "from", "to", received, message.Lost.From, message.Lost.To))
    return *bad;
  return message;
}

TCollectedMessage ReadFeedMessage(const std::vector<std::string>& prefixes,
                                  const std::string& topic, const std::string& payload,
                                  int64_t received) {
  for (const std::string& prefix : prefixes) {
    // The size test comes first, so the index at prefix.size() is in range, and something must
    // follow the slash. The slash test keeps the prefix "feed" from matching "feeder/hall".
    if (topic.size() <= prefix.size() + 1 || topic.compare(0, prefix.size(), prefix) != 0 ||
        topic[prefix.size()] != '/') {
      continue;
    }
    // The first matching prefix decides: every path from here returns or breaks, so a later prefix
    // is not tried. Where one prefix continues another, their order in the list matters.
    std::string rest = topic.substr(prefix.size() + 1);
    // A month's summary is the one topic two levels below the station.
    std::string month;
    // Searched from the right, so a station may contain the same word as one of its own levels.
    const std::size_t summary = rest.rfind(std::string("/") + kSummaryTopic + "/");
    if (summary != std::string::npos) {
      // The 9 and 8 count a kSummaryTopic of seven letters, with both slashes and with the leading
      // one alone, so they must change with that word. If it is "summary", "hall/summary/2027-03"
      // gives the month "2027-03" and leaves "hall/summary" to be split below.
      month = rest.substr(summary + 9);
      rest.resize(summary + 8);
    }
    // The last level says what the payload is, and all before it is the station. A rest without a
    // slash gives an empty station, which ValidStation refuses.
    const std::size_t slash = rest.rfind('/');
    const std::string station = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    const std::string level = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (!ValidStation(station)) break;
    // A summary topic without a month matches none of the levels below either and ends as an
    // unknown topic.
    if (level == kSummaryTopic && !month.empty())
      return ReadSummaryPayload(station, month, payload, received);
    if (level == kRecordTopic) return ReadRecordPayload(station, payload, received);
    if (level == kLostTopic) return ReadLostPayload(station, payload, received);
    // The collector's own requests.
    if (level == kResendTopic) return TCollectedMessage{};
    if (level == kLiveTopic) return ReadLivePayload(station, payload, received);
    if (level == kEventTopic) return ReadEventPayload(station, payload, received);
    // Known levels with nothing to read here: they give a default message, so they are not
    // reported as unknown topics.
    if (level == kStatusTopic || level == kMonthTopic) return TCollectedMessage{};
    break;
  }
  // Reached when no prefix matched, when the station's name is not acceptable and when the level
  // is unknown.
  return Bad(TBadInputKind::UnknownTopic,
             "the topic " + topic + " is no station's record, live values or event");
}
