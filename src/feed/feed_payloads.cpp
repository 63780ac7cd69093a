#include "feed/feed_payloads.h"

#include <cctype>
#include <optional>
#include <sstream>

#include "link/live_texts.h"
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

// Home Assistant compiles long-term statistics only for a sensor with a
// state class; the Energy dashboard takes only an energy sensor that is a
// total. A template that meets null renders "None", which Home Assistant
// takes as unknown.
struct TSensor {
  const char* Object;
  const char* Name;
  const char* Topic;
  const char* Template;
  const char* Unit;
  const char* DeviceClass;
  const char* StateClass;
};

const TSensor kSensors[] = {
    {"power", "Power", "live", "{{ value_json.power }}", "kW", "power", "measurement"},
    {"average_power", "Average power", "live", "{{ value_json.average_power }}", "kW", "power",
     "measurement"},
    {"percent", "Share of the limit", "live", "{{ value_json.percent }}", "%", nullptr,
     "measurement"},
    {"stage", "Regulation stage", "live", "{{ value_json.stage }}", nullptr, nullptr,
     "measurement"},
    {"tariff", "Tariff", "live", "{{ value_json.tariff }}", nullptr, "enum", nullptr},
    {"max_vt", "Maximum VT", "live", "{{ value_json.max_vt.power }}", "kW", "power", "measurement"},
    {"max_vt_time", "Maximum VT time", "live", "{{ value_json.max_vt.time }}", nullptr, "timestamp",
     nullptr},
    {"max_nt", "Maximum NT", "live", "{{ value_json.max_nt.power }}", "kW", "power", "measurement"},
    {"max_nt_time", "Maximum NT time", "live", "{{ value_json.max_nt.time }}", nullptr, "timestamp",
     nullptr},
    {"energy", "Energy this month", kMonthFiguresTopic, "{{ value_json.energy_kWh }}", "kWh",
     "energy", "total_increasing"},
    {"month_peak", "Month's peak", kMonthFiguresTopic, "{{ value_json.peak_kW }}", "kW", "power",
     "measurement"},
    {"twelve_month_mean", "Twelve-month mean peak", kMonthFiguresTopic,
     "{{ value_json.twelve_month_mean_kW }}", "kW", "power", "measurement"},
};

// An enum sensor names the states it can have.
std::string Options(const TSensor& s) {
  return std::string(s.DeviceClass) == "enum" ? ",\"options\":[\"VT\",\"NT\"]" : std::string();
}

// The regulator pads its name with blanks.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string DeviceJson(const std::string& node, const std::string& prefix,
                       const TDiscoveredDevice& device) {
  std::string json = "{\"identifiers\":[" + Quoted(node) +
                     "],\"name\":" + Quoted("mdstation " + prefix) +
                     ",\"manufacturer\":\"mdstation\"";
  const std::string model = Trimmed(device.Model);
  if (!model.empty()) json += ",\"model\":" + Quoted(model);
  if (!device.SwVersion.empty()) json += ",\"sw_version\":" + Quoted(device.SwVersion);
  return json + "}";
}

std::string OriginJson(const TDiscoveredDevice& device) {
  std::string json = "{\"name\":\"mdstation\"";
  if (!device.SwVersion.empty()) json += ",\"sw_version\":" + Quoted(device.SwVersion);
  return json + "}";
}

}  // namespace

std::string StampIso(uint32_t stamp) {
  TQuarterClock clock(static_cast<MonthIndex>(stamp >> 16));
  const std::optional<time_t> instant = clock.StartOf(static_cast<MinuteOfMonth>(stamp & 0xFFFF));
  return instant ? IsoTime(*instant, false) : std::string();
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

std::string RecordJson(const TMonthData& month, uint16_t index, TQuarterClock& clock) {
  if (index == 0 || index > month.Count) return std::string();
  const TQuarterRec& rec = month.Recs[index];
  const std::optional<time_t> start = clock.StartOf(rec.Minute);
  if (!start) return std::string();
  std::ostringstream out;
  WriteJsonRows(out, ValueColumns(month), {QuarterRowOf(rec, *start, HasDifference(month))}, false);
  std::string json = out.str();
  if (!json.empty() && json.back() == '\n') json.pop_back();
  return json;
}

std::vector<TFeedMessage> DiscoveryMessages(const std::string& prefix,
                                            const TDiscoveredDevice& device) {
  const std::string node = NodeId(prefix);
  const std::string common = ",\"availability\":[{\"topic\":" + Quoted(prefix + "/status") +
                             ",\"payload_available\":\"online\","
                             "\"payload_not_available\":\"offline\"}],\"device\":" +
                             DeviceJson(node, prefix, device) +
                             ",\"origin\":" + OriginJson(device) + "}";
  std::vector<TFeedMessage> messages;
  for (const TSensor& s : kSensors) {
    std::string config = "{\"name\":" + Quoted(s.Name) +
                         ",\"unique_id\":" + Quoted(node + "_" + s.Object) +
                         ",\"state_topic\":" + Quoted(prefix + "/" + s.Topic) +
                         ",\"value_template\":" + Quoted(s.Template);
    if (s.Unit) config += ",\"unit_of_measurement\":" + Quoted(s.Unit);
    if (s.DeviceClass) config += ",\"device_class\":" + Quoted(s.DeviceClass) + Options(s);
    if (s.StateClass) config += ",\"state_class\":" + Quoted(s.StateClass);
    messages.push_back(
        {"homeassistant/sensor/" + node + "/" + s.Object + "/config", config + common});
  }
  return messages;
}
