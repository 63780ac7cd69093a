#include "feed/feed_payloads.h"

#include <cctype>
#include <optional>
#include <sstream>

#include "link/live_texts.h"
#include "report/iso_time_writer.h"
#include "report/quarter_rows.h"
#include "report/record_writer.h"

namespace {

// A JSON string may hold no control character as it stands (RFC 8259, 7).
std::string Quoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (byte < 0x20) {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xF];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string NumberOrNull(std::optional<uint32_t> value) {
  return value ? std::to_string(*value) : std::string("null");
}

std::string StampOrNull(uint32_t stamp) {
  const std::string iso = StampIso(stamp);
  return iso.empty() ? std::string("null") : Quoted(iso);
}

std::string MaximumJson(const TDeviceLive& live, int tariff) {
  const std::string power = live.MaxPower[tariff] == kNoValue
                                ? std::string("null")
                                : std::to_string(live.MaxPower[tariff]);
  return "{\"power\":" + power + ",\"time\":" + StampOrNull(live.MaxTime[tariff]) + "}";
}

std::string TariffName(uint8_t tariff) {
  if (tariff == VT) return "\"VT\"";
  if (tariff == NT) return "\"NT\"";
  return "null";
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

std::string StampIso(uint32_t stamp) {
  TQuarterClock clock(static_cast<MonthIndex>(stamp >> 16));
  const TStampReading reading =
      clock.Read(static_cast<MinuteOfMonth>(stamp & 0xFFFF), TClockKind::Local);
  return reading.Kind == TStampReading::Placed ? IsoTime(reading.Start, false) : std::string();
}

std::string LiveJson(const TDeviceConfig& config, const TDeviceLive& live, char linkChar) {
  std::ostringstream json;
  json << "{\"clock\":" << StampOrNull(live.DeviceClock) << ",\"period_seconds\":"
       << NumberOrNull(live.PeriodSeconds < kPeriodLimit
                           ? std::optional<uint32_t>(live.PeriodSeconds)
                           : std::nullopt)
       << ",\"power\":" << live.BigDigitsPower << ",\"average_power\":" << live.AveragePower
       << ",\"percent\":" << NumberOrNull(PercentOfLimit(config, live))
       << ",\"stage\":" << static_cast<int>(live.Stage) << ",\"tariff\":" << TariffName(live.Tariff)
       << ",\"max_vt\":" << MaximumJson(live, VT) << ",\"max_nt\":" << MaximumJson(live, NT)
       << ",\"link\":" << Quoted(std::string(1, linkChar)) << "}";
  return json.str();
}

std::string RecordJson(const TMonthData& month, uint16_t index, const TRecordInstants& instants) {
  if (index == 0 || index > month.Count || index >= instants.Records.size()) return std::string();
  const TStampReading& reading = instants.Records[index];
  if (reading.Kind != TStampReading::Placed) return std::string();
  std::ostringstream out;
  WriteJsonRows(out, ValueColumns(month),
                {QuarterRowOf(month.Recs[index], reading.Start, HasDifference(month))}, false);
  std::string json = out.str();
  if (!json.empty() && json.back() == '\n') json.pop_back();
  return json;
}

std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix) {
  const std::string node = NodeId(prefix);
  const std::string device = "{\"identifiers\":[" + Quoted(node) +
                             "],\"name\":" + Quoted("mdstation " + prefix) +
                             ",\"manufacturer\":\"mdstation\"}";
  std::vector<TFeedMessage> messages;
  for (const TSensor& s : kSensors) {
    std::string config = "{\"name\":" + Quoted(s.Name) +
                         ",\"unique_id\":" + Quoted(node + "_" + s.Object) +
                         ",\"state_topic\":" + Quoted(prefix + "/live") +
                         ",\"value_template\":" + Quoted(s.Template) +
                         ",\"availability_topic\":" + Quoted(prefix + "/status") +
                         ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"";
    if (s.Unit) config += ",\"unit_of_measurement\":" + Quoted(s.Unit);
    if (s.DeviceClass) config += ",\"device_class\":" + Quoted(s.DeviceClass);
    config += ",\"device\":" + device + "}";
    messages.push_back({"homeassistant/sensor/" + node + "/" + s.Object + "/config", config});
  }
  return messages;
}
