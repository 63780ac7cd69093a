#include "feed/feed_payloads.h"

#include <cctype>

#include "link/live_texts.h"
#include "report/quarter_rows.h"
#include "report/record_writer.h"

namespace {

// The instant a regulator's MonthStamp names; nothing for one that names no day.
std::optional<time_t> StampInstant(uint32_t stamp) {
  TQuarterClock clock(static_cast<MonthIndex>(stamp >> 16));
  return clock.StartOf(static_cast<MinuteOfMonth>(stamp & 0xFFFF));
}

TPeakPayload PeakOf(const TDeviceLive& live, int tariff) {
  TPeakPayload peak;
  if (live.MaxPower[tariff] != kNoValue) peak.Power = live.MaxPower[tariff];
  peak.Time = StampInstant(live.MaxTime[tariff]);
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
  for (char c : prefix) id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  return id;
}

struct TSensor {
  const char* Object;
  const char* Name;
  const char* Template;
  const char* Unit;
  const char* DeviceClass;
};

const TSensor kSensors[] = {
    {"power", "Power", "{{ value_json.power }}", "kW", "power"},
    {"average_power", "Average power", "{{ value_json.average_power }}", "kW", "power"},
    {"percent", "Share of the limit", "{{ value_json.percent }}", "%", nullptr},
    {"stage", "Regulation stage", "{{ value_json.stage }}", nullptr, nullptr},
    {"tariff", "Tariff", "{{ value_json.tariff }}", nullptr, nullptr},
    {"max_vt", "Maximum VT", "{{ value_json.max_vt.power }}", "kW", "power"},
    {"max_vt_time", "Maximum VT time", "{{ value_json.max_vt.time }}", nullptr, "timestamp"},
    {"max_nt", "Maximum NT", "{{ value_json.max_nt.power }}", "kW", "power"},
    {"max_nt_time", "Maximum NT time", "{{ value_json.max_nt.time }}", nullptr, "timestamp"},
};

}  // namespace

TLivePayload LivePayloadOf(const TDeviceConfig& config, const TDeviceLive& live, char linkChar) {
  TLivePayload payload;
  payload.Clock = StampInstant(live.DeviceClock);
  if (live.PeriodSeconds < kPeriodLimit) payload.PeriodSeconds = live.PeriodSeconds;
  payload.Power = live.BigDigitsPower;
  payload.AveragePower = live.AveragePower;
  payload.Percent = PercentOfLimit(config, live);
  payload.Stage = live.Stage;
  payload.Tariff = TariffName(live.Tariff);
  payload.MaxVt = PeakOf(live, VT);
  payload.MaxNt = PeakOf(live, NT);
  payload.Link = linkChar;
  return payload;
}

std::optional<TRecordPayload> RecordPayloadOf(const TMonthData& month, uint16_t index,
                                              TQuarterClock& clock) {
  if (index == 0 || index > month.Count) return std::nullopt;
  const TQuarterRec& rec = month.Recs[index];
  const std::optional<time_t> start = clock.StartOf(rec.Minute);
  if (!start) return std::nullopt;
  return TRecordPayload{ValueColumns(month), QuarterRowOf(rec, *start, HasDifference(month)),
                        month.MonthIndex};
}

std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix) {
  const std::string node = NodeId(prefix);
  const std::string device = "{\"identifiers\":[" + JsonQuoted(node) +
                             "],\"name\":" + JsonQuoted("mdstation " + prefix) +
                             ",\"manufacturer\":\"mdstation\"}";
  std::vector<TFeedMessage> messages;
  for (const TSensor& s : kSensors) {
    std::string config = "{\"name\":" + JsonQuoted(s.Name) +
                         ",\"unique_id\":" + JsonQuoted(node + "_" + s.Object) +
                         ",\"state_topic\":" + JsonQuoted(prefix + "/live") +
                         ",\"value_template\":" + JsonQuoted(s.Template) +
                         ",\"availability_topic\":" + JsonQuoted(prefix + "/status") +
                         ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"";
    if (s.Unit) config += ",\"unit_of_measurement\":" + JsonQuoted(s.Unit);
    if (s.DeviceClass) config += ",\"device_class\":" + JsonQuoted(s.DeviceClass);
    config += ",\"device\":" + device + "}";
    messages.push_back({"homeassistant/sensor/" + node + "/" + s.Object + "/config", config});
  }
  return messages;
}
