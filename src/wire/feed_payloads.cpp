/*
 * Turns plain value structs into the JSON objects the feed publishes, joining the text by hand.
 * The live, month and event objects are built here whole and keep a member for a value they lack,
 * written as null by the small helpers at the top. A record's object comes from the report's row
 * writer instead and is reopened to take one more member. Strings pass through JsonQuoted, which
 * escapes what JSON does not allow as it stands.
 */
#include "wire/feed_payloads.h"

#include <cstdio>
#include <sstream>

#include "report/iso_time_writer.h"
#include "report/record_writer.h"
#include "report/report_format.h"
#include "store/quarter_clock.h"

namespace {

template <typename T>
std::string NumberOrNull(const std::optional<T>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

std::string TimeOrNull(const std::optional<time_t>& instant) {
  return instant ? JsonQuoted(IsoTime(*instant, false)) : std::string("null");
}

std::string PeakJson(const TPeakPayload& peak) {
  return "{\"power\":" + NumberOrNull(peak.Power) + ",\"time\":" + TimeOrNull(peak.Time) + "}";
}

// Event fields are plain ints that mark absence with kNoEventValue, so this test must come before
// the number is written, or the marker would go out as a reading.
std::string EventValue(int value) {
  return value == kNoEventValue ? std::string("null") : std::to_string(value);
}

std::string EventTariff(int tariff) {
  if (tariff == kNoEventValue) return "null";
  // Only 1 gives NT; every other number that is present becomes VT.
  return tariff == 1 ? "\"NT\"" : "\"VT\"";
}

// The regulator's clock as it shows it, to the minute and without an
// offset: the regulator does not say which one it keeps.
std::string RegulatorClockOrNull(const std::optional<MonthStamp>& stamp) {
  return stamp ? JsonQuoted(EventClockText(*stamp)) : std::string("null");
}

std::string FixedOrNull(const std::optional<double>& value, int decimals) {
  return value ? Fixed(*value, decimals) : std::string("null");
}

}  // namespace

std::string JsonQuoted(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test for
    // less than 0x20; as unsigned they are copied unchanged.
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

std::string PayloadMonth(MonthIndex month) {
  char text[16];
  // A month index counts months from year 0, with January as remainder 0: 24326 / 12 is 2027 and
  // the remainder 2 makes month 3, so "2027-03".
  std::snprintf(text, sizeof text, "%04d-%02d", month / 12, month % 12 + 1);
  return text;
}

std::string LiveJson(const TLivePayload& live) {
  std::ostringstream json;
  // Power, average power and stage have no absent state and go out as numbers even when 0. An
  // empty tariff becomes null, not an empty string.
  json << "{\"clock\":" << TimeOrNull(live.Clock)
       << ",\"period_seconds\":" << NumberOrNull(live.PeriodSeconds) << ",\"power\":" << live.Power
       << ",\"average_power\":" << live.AveragePower
       << ",\"projected_power\":" << NumberOrNull(live.ProjectedPower)
       << ",\"percent\":" << NumberOrNull(live.Percent) << ",\"stage\":" << live.Stage
       << ",\"tariff\":" << (live.Tariff.empty() ? std::string("null") : JsonQuoted(live.Tariff))
       << ",\"max_vt\":" << PeakJson(live.MaxVt) << ",\"max_nt\":" << PeakJson(live.MaxNt)
       << ",\"link\":" << JsonQuoted(std::string(1, live.Link)) << ",\"clock_offset_seconds\":"
       << (live.ClockOffsetSeconds ? std::to_string(*live.ClockOffsetSeconds) : std::string("null"))
       << "}";
  return json.str();
}

// The energy is quarters of a kWh, exact with two decimals; the mean as mdreport's summary gives
// it.
std::string MonthJson(const TMonthPayload& month) {
  return "{\"month\":" + JsonQuoted(PayloadMonth(month.Month)) +
         ",\"energy_kWh\":" + FixedOrNull(month.EnergyKwh, 2) +
         ",\"peak_kW\":" + NumberOrNull(month.Peak) + ",\"peak_end\":" + TimeOrNull(month.PeakEnd) +
         ",\"twelve_month_mean_kW\":" + FixedOrNull(month.TwelveMonthMean, 3) +
         ",\"twelve_month_months\":" + std::to_string(month.TwelveMonthMonths) + "}";
}

std::string RecordJson(const TRecordPayload& record) {
  std::ostringstream out;
  WriteJsonRows(out, record.Columns, {record.Row}, false);
  // The row's object and its line end; the month joins it as its last member.
  std::string json = out.str();
  // Cuts the closing brace and the newline so that the object is open again. This holds only while
  // the writer ends a row with exactly these two characters, and the comma added next needs at
  // least one member before it.
  json.resize(json.size() - std::string("}\n").size());
  return json + ",\"month\":" + JsonQuoted(PayloadMonth(record.Month)) + "}";
}

std::string EventJson(const TEventEntry& e) {
  return "{\"time\":" + JsonQuoted(IsoTime(e.PcTime, false)) +
         ",\"event\":" + JsonQuoted(EventKindName(e.Kind)) +
         ",\"regulator_clock\":" + RegulatorClockOrNull(e.DeviceClock) +
         ",\"stage\":" + EventValue(e.Stage) + ",\"tariff\":" + EventTariff(e.Tariff) +
         ",\"period_seconds\":" + EventValue(e.PeriodSeconds) +
         ",\"power\":" + EventValue(e.Power) + ",\"average_power\":" + EventValue(e.AveragePower) +
         ",\"projected_power\":" + EventValue(e.Projected) + ",\"level\":" + EventValue(e.Level) +
         "}";
}
