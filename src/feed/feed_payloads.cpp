/*
 * Builds what the feed publishes from decoded device values and month records. The live and record
 * functions only fill payload structs; a regulator stamp that cannot be placed on the clock leaves
 * its time empty, or drops the whole record. Discovery writes its JSON here instead: it walks one
 * table of sensors and makes one config message of each, closed by a tail they share, so that Home
 * Assistant groups them under one device.
 */
#include "feed/feed_payloads.h"

#include <cctype>

#include "link/live_texts.h"
#include "protocol/projection.h"
#include "report/quarter_rows.h"
#include "report/record_writer.h"
#include "wire/feed_topics.h"

namespace {

// The instant a regulator's MonthStamp names, read as its kind of clock
// (Unknown: a local one); nothing for one that names no day.
std::optional<time_t> StampInstant(uint32_t stamp, TClockKind kind) {
  // The month stands in the high 16 bits and the minute within it in the low 16: 0x01230005 is
  // minute 5 of month 0x0123. The clock is made anew for each stamp, so no reading depends on the
  // one before.
  TQuarterClock clock(static_cast<MonthIndex>(stamp >> 16));
  const TStampReading reading =
      clock.Read(static_cast<MinuteOfMonth>(stamp & 0xFFFF),
                 kind == TClockKind::Standard ? TClockKind::Standard : TClockKind::Local);
  if (reading.Kind != TStampReading::Placed) return std::nullopt;
  return reading.Start;
}

TPeakPayload PeakOf(const TDeviceLive& live, int tariff, TClockKind kind) {
  TPeakPayload peak;
  // The marker kNoValue must not go out as a power reading, so Power stays unset. The time is
  // judged apart from it, by whether its own stamp can be placed.
  if (live.MaxPower[tariff] != kNoValue) peak.Power = live.MaxPower[tariff];
  peak.Time = StampInstant(live.MaxTime[tariff], kind);
  return peak;
}

std::string TariffName(uint8_t tariff) {
  if (tariff == VT) return "VT";
  if (tariff == NT) return "NT";
  return "";
}

// The node id Home Assistant keys the device by: the prefix with its slashes made safe.
std::string NodeId(const std::string& prefix) {
  std::string id;
  // The cast is needed because isalnum is undefined for a negative char. Every other byte becomes
  // one underscore, so "plant/hall 2" gives "plant_hall_2".
  for (char c : prefix) id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  return id;
}

// Home Assistant compiles long-term statistics only for a sensor with a
// state class; the Energy dashboard takes only an energy sensor that is a
// total. A template that meets null renders "None", which Home Assistant
// takes as unknown.
struct TSensor {
  // Object goes into both the unique id and the config topic, so a changed one appears to Home
  // Assistant as a new sensor. Unit, DeviceClass and StateClass may be nullptr, which leaves their
  // field out of the config; the other four must be set.
  const char* Object;
  const char* Name;
  const char* Topic;
  const char* Template;
  const char* Unit;
  const char* DeviceClass;
  const char* StateClass;
};

// The key in each template has to match the JSON published on that row's topic, or the sensor has
// no value to show.
const TSensor kSensors[] = {
    {"power", "Power", kLiveTopic, "{{ value_json.power }}", "kW", "power", "measurement"},
    {"average_power", "Average power", kLiveTopic, "{{ value_json.average_power }}", "kW", "power",
     "measurement"},
    {"projected_power", "Projected quarter hour", kLiveTopic, "{{ value_json.projected_power }}",
     "kW", "power", "measurement"},
    {"percent", "Share of the limit", kLiveTopic, "{{ value_json.percent }}", "%", nullptr,
     "measurement"},
    {"stage", "Regulation stage", kLiveTopic, "{{ value_json.stage }}", nullptr, nullptr,
     "measurement"},
    {"tariff", "Tariff", kLiveTopic, "{{ value_json.tariff }}", nullptr, "enum", nullptr},
    {"max_vt", "Maximum VT", kLiveTopic, "{{ value_json.max_vt.power }}", "kW", "power",
     "measurement"},
    {"max_vt_time", "Maximum VT time", kLiveTopic, "{{ value_json.max_vt.time }}", nullptr,
     "timestamp", nullptr},
    {"max_nt", "Maximum NT", kLiveTopic, "{{ value_json.max_nt.power }}", "kW", "power",
     "measurement"},
    {"max_nt_time", "Maximum NT time", kLiveTopic, "{{ value_json.max_nt.time }}", nullptr,
     "timestamp", nullptr},
    {"energy", "Energy this month", kMonthTopic, "{{ value_json.energy_kWh }}", "kWh", "energy",
     "total_increasing"},
    {"month_peak", "Month's peak", kMonthTopic, "{{ value_json.peak_kW }}", "kW", "power",
     "measurement"},
    {"twelve_month_mean", "Twelve-month mean peak", kMonthTopic,
     "{{ value_json.twelve_month_mean_kW }}", "kW", "power", "measurement"},
};

// An enum sensor names the states it can have.
std::string Options(const TSensor& s) {
  // DeviceClass must not be nullptr here, since a std::string cannot be made from one;
  // DiscoveryMessages tests it before it calls.
  return std::string(s.DeviceClass) == "enum" ? ",\"options\":[\"VT\",\"NT\"]" : std::string();
}

// The regulator pads its name with blanks.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // With blank text out of the way, the search from the end is sure to find a character. For "  AB
  // " the first is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are kept.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string DeviceJson(const std::string& node, const std::string& prefix,
                       const TDiscoveredDevice& device) {
  std::string json = "{\"identifiers\":[" + JsonQuoted(node) +
                     "],\"name\":" + JsonQuoted("mdstation " + prefix) +
                     ",\"manufacturer\":\"mdstation\"";
  const std::string model = Trimmed(device.Model);
  // A model not known yet is left out rather than sent as an empty string; the version is treated
  // alike.
  if (!model.empty()) json += ",\"model\":" + JsonQuoted(model);
  if (!device.SwVersion.empty()) json += ",\"sw_version\":" + JsonQuoted(device.SwVersion);
  return json + "}";
}

std::string OriginJson(const TDiscoveredDevice& device) {
  std::string json = "{\"name\":\"mdstation\"";
  if (!device.SwVersion.empty()) json += ",\"sw_version\":" + JsonQuoted(device.SwVersion);
  return json + "}";
}

}  // namespace

TLivePayload LivePayloadOf(const TDeviceConfig& config, const TDeviceLive& live, char linkChar,
                           TClockKind kind) {
  TLivePayload payload;
  payload.Clock = StampInstant(live.DeviceClock, kind);
  // A value at or above kPeriodLimit is not passed on, and the field stays as the payload was
  // made.
  if (live.PeriodSeconds < kPeriodLimit) payload.PeriodSeconds = live.PeriodSeconds;
  payload.Power = live.BigDigitsPower;
  payload.AveragePower = live.AveragePower;
  // A projection may be missing; the field then stays as it was made, and no number is put in its
  // place.
  if (const std::optional<int> projected = ProjectedPower(live))
    payload.ProjectedPower = *projected;
  payload.Percent = PercentOfLimit(config, live);
  payload.Stage = live.Stage;
  payload.Tariff = TariffName(live.Tariff);
  payload.MaxVt = PeakOf(live, VT, kind);
  payload.MaxNt = PeakOf(live, NT, kind);
  payload.Link = linkChar;
  return payload;
}

std::optional<TRecordPayload> RecordPayloadOf(const TMonthData& month, uint16_t index,
                                              const TRecordInstants& instants) {
  // Records count from 1, so 0 is refused and Count itself is allowed. The last test keeps the
  // lookup in bounds when instants has fewer entries than the month has records.
  if (index == 0 || index > month.Count || index >= instants.Records.size()) return std::nullopt;
  const TStampReading& reading = instants.Records[index];
  if (reading.Kind != TStampReading::Placed) return std::nullopt;
  return TRecordPayload{ValueColumns(month),
                        QuarterRowOf(month.Recs[index], reading.Start, HasDifference(month)),
                        month.MonthIndex};
}

std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix,
                                            const TDiscoveredDevice& device) {
  const std::string node = NodeId(prefix);
  // This tail starts with a comma and ends with the brace that closes the object opened in the
  // loop, so it has to be appended last. Nothing in it depends on the sensor, so it is built once.
  const std::string common =
      ",\"availability\":[{\"topic\":" + JsonQuoted(StationTopic(prefix, kStatusTopic)) +
      ",\"payload_available\":" + JsonQuoted(kStatusOnline) +
      ",\"payload_not_available\":" + JsonQuoted(kStatusOffline) +
      "}],\"device\":" + DeviceJson(node, prefix, device) + ",\"origin\":" + OriginJson(device) +
      "}";
  std::vector<TFeedMessage> messages;
  for (const TSensor& s : kSensors) {
    // State topics keep the prefix as given, while ids use the node: for "plant/hall" the first
    // sensor has the id "plant_hall_power" and its config goes to
    // homeassistant/sensor/plant_hall/power/config.
    std::string config = "{\"name\":" + JsonQuoted(s.Name) +
                         ",\"unique_id\":" + JsonQuoted(node + "_" + s.Object) +
                         ",\"state_topic\":" + JsonQuoted(StationTopic(prefix, s.Topic)) +
                         ",\"value_template\":" + JsonQuoted(s.Template);
    if (s.Unit) config += ",\"unit_of_measurement\":" + JsonQuoted(s.Unit);
    if (s.DeviceClass) config += ",\"device_class\":" + JsonQuoted(s.DeviceClass) + Options(s);
    if (s.StateClass) config += ",\"state_class\":" + JsonQuoted(s.StateClass);
    messages.push_back(
        {"homeassistant/sensor/" + node + "/" + s.Object + "/config", config + common});
  }
  return messages;
}
