// Feeds arbitrary messages to the collector's reader, as a broker could hand
// them over: the topic up to the first NUL byte, the payload after it. What
// the reader takes must hold to the bounds that the database relies on.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wire/feed_message.h"
#include "wire/record_rule.h"

namespace {

// 2028-01-01T00:00:00Z: when every message of the run came.
constexpr int64_t kReceived = 1830297600;

// Aborting is what makes the fuzzer keep the input as a failure; unlike assert, this also works in
// builds with NDEBUG.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

// An absent value passes, so optional fields can be handed over untested; 0 and kLargestReading
// are both in range.
bool Reading(const std::optional<int32_t>& value) {
  return !value || (*value >= 0 && *value <= kLargestReading);
}

// Checks the shape of a text such as 2028-01-01, not its digits. The length comes first because
// compare throws when position 7 lies past the end.
bool FirstOfMonth(const std::string& month) {
  return month.size() == 10 && month[4] == '-' && month.compare(7, 3, "-01") == 0;
}

void CheckRecord(const TCollectedRecord& r, const std::string& topic) {
  // The slashes make the station match a whole topic level: a station ab is not found in x/abc/y.
  Require(!r.Station.empty() && topic.find("/" + r.Station + "/") != std::string::npos,
          "the station is the topic's");
  // The rule is asked again with the receive time the reader got, so both judge the record against
  // the same moment.
  Require(!RefuseRecord(r, kReceived), "a record taken is one the rule takes");
  Require(Reading(r.Channel1) && Reading(r.Channel2), "readings in range");
  Require(FirstOfMonth(r.Month), "the month is a first day");
}

void CheckLive(const TCollectedLive& l) {
  Require(l.Received == kReceived, "live values keep when they came");
  Require(l.Link.size() == 1 && l.Link[0] >= 0x20 && l.Link[0] <= 0x7E, "one printable link");
  Require(l.Tariff.empty() || l.Tariff == "VT" || l.Tariff == "NT", "a tariff the feed names");
  Require(!l.PeriodSeconds || (*l.PeriodSeconds >= 0 && *l.PeriodSeconds <= 3600),
          "a period within an hour");
  Require(l.Power >= 0 && l.AveragePower >= 0 && l.Stage >= 0, "no negative value");
  Require(Reading(l.ProjectedPower), "a projection in range");
  for (const TTariffPeak* peak : {&l.MaxVt, &l.MaxNt}) {
    Require(Reading(peak->Power), "a peak in range");
    // A peak without a start makes no promise about its month.
    Require(!peak->Start || FirstOfMonth(peak->Month), "a peak's month is a first day");
  }
}

void CheckEvent(const TCollectedEvent& e, const std::string& topic) {
  Require(!e.Station.empty() && topic.find("/" + e.Station + "/") != std::string::npos,
          "the station is the topic's");
  Require(e.Received == kReceived, "an event keeps when it came");
  Require(!RefuseInstant(e.At, kReceived), "an event's time is within the window");
  Require(FirstOfMonth(e.Month), "the month is a first day");
  Require(!e.Event.empty(), "an event names what happened");
  Require(e.Tariff.empty() || e.Tariff == "VT" || e.Tariff == "NT", "a tariff the feed names");
  // Sixteen characters is the length of 2028-01-01 00:00; only the length is tested.
  Require(e.RegulatorClock.empty() || e.RegulatorClock.size() == 16, "a clock to the minute");
  Require(!e.Stage || (*e.Stage >= 0 && *e.Stage <= 255), "a stage of a regulator");
  Require(!e.PeriodSeconds || (*e.PeriodSeconds >= 0 && *e.PeriodSeconds <= 3600),
          "a period within an hour");
  for (const std::optional<int32_t>* v : {&e.Power, &e.AveragePower, &e.ProjectedPower, &e.Level})
    Require(Reading(*v), "values in range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once for all runs; the second prefix has a slash of its own, so prefixes of one and of
  // two topic levels are tried.
  static const std::vector<std::string> prefixes = {"site", "other/place"};
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string topic = input.substr(0, nul);
  // Without a NUL the whole input is the topic and the payload is empty. The test is needed
  // because npos + 1 wraps to 0, which would return the whole input again. Later NULs stay in the
  // payload.
  const std::string payload = nul == std::string::npos ? std::string() : input.substr(nul + 1);

  const TCollectedMessage m = ReadFeedMessage(prefixes, topic, payload, kReceived);
  // Each kind that carries data must come from a payload of at most kLargestPayload; Bad and
  // Ignored are not held to that, so a larger payload may end there.
  switch (m.Type) {
    case TCollectedMessage::Kind::Record:
      Require(payload.size() <= kLargestPayload, "no record from a payload too large");
      CheckRecord(m.Record, topic);
      break;
    case TCollectedMessage::Kind::Live:
      Require(payload.size() <= kLargestPayload, "no live values from a payload too large");
      CheckLive(m.Live);
      break;
    case TCollectedMessage::Kind::Event:
      Require(payload.size() <= kLargestPayload, "no event from a payload too large");
      CheckEvent(m.Event, topic);
      break;
    case TCollectedMessage::Kind::Summary:
      Require(payload.size() <= kLargestPayload, "no summary from a payload too large");
      // Equal ends pass, here and for a lost run below.
      Require(m.Summary.Records >= 0 && m.Summary.First <= m.Summary.Last,
              "a summary's records and ends are in order");
      break;
    case TCollectedMessage::Kind::Lost:
      Require(payload.size() <= kLargestPayload, "no lost run from a payload too large");
      Require(m.Lost.From <= m.Lost.To, "a lost run ends no earlier than it begins");
      break;
    case TCollectedMessage::Kind::Bad:
      Require(!m.Reason.empty(), "bad input says why");
      break;
    case TCollectedMessage::Kind::Ignored:
      break;
  }
  return 0;
}
