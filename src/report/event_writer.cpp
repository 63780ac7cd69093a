#include "report/event_writer.h"

#include <array>
#include <sstream>
#include <string>

#include "report/iso_time_writer.h"
#include "report/record_writer.h"
#include "report/report_format.h"
#include "report/report_language.h"

namespace {

constexpr std::size_t kFields = 10;
constexpr const char* kNone = "-";
constexpr const char* kColumns[kFields] = {
    "pc_time",        "regulator_clock", "event",         "stage",     "tariff",
    "period_seconds", "power",           "average_power", "projected", "level"};

// The fields as the log writes them, so that every form shows a value alike.
std::array<std::string, kFields> FieldsOf(const TEventEntry& event, bool utc) {
  std::istringstream line(EventLine(event));
  std::array<std::string, kFields> fields;
  for (std::string& field : fields) line >> field;
  fields[0] = IsoTime(event.PcTime, utc);
  return fields;
}

std::string ClockForPeople(std::string clock) {
  if (clock != kNone) clock[10] = ' ';
  return clock;
}

}  // namespace

void WriteEventTable(std::ostream& out, const std::vector<TEventEntry>& events, bool utc) {
  // TRANSLATORS: the event table's column heads are short: 25, 16, 13, 5, 6, 6, 6, 7, 9
  // and 5 characters.
  out << Padded(utc ? Tr("PC time (UTC)") : Tr("PC time"), 25, false) << "  "
      << Padded(Tr("regulator clock"), 16, false) << "  " << Padded(Tr("event"), 13, false)
      << Padded(Tr("stage"), 6) << Padded(Tr("tariff"), 7) << Padded(Tr("period"), 7)
      << Padded(Tr("power"), 7) << Padded(Tr("average"), 8) << Padded(Tr("projected"), 10)
      << Padded(Tr("level"), 6) << "\n";
  for (const TEventEntry& event : events) {
    const std::array<std::string, kFields> f = FieldsOf(event, utc);
    out << Padded(f[0], 25, false) << "  " << Padded(ClockForPeople(f[1]), 16, false) << "  "
        << Padded(f[2], 13, false) << Padded(f[3], 6) << Padded(f[4], 7) << Padded(f[5], 7)
        << Padded(f[6], 7) << Padded(f[7], 8) << Padded(f[8], 10) << Padded(f[9], 6) << "\n";
  }
}

void WriteEventCsv(std::ostream& out, const std::vector<TEventEntry>& events, bool utc) {
  for (std::size_t i = 0; i < kFields; ++i) out << (i ? "," : "") << kColumns[i];
  out << "\r\n";
  for (const TEventEntry& event : events) {
    const std::array<std::string, kFields> f = FieldsOf(event, utc);
    for (std::size_t i = 0; i < kFields; ++i)
      out << (i ? "," : "") << (f[i] == kNone ? std::string() : CsvField(f[i]));
    out << "\r\n";
  }
}

void WriteEventJson(std::ostream& out, const std::vector<TEventEntry>& events, bool utc) {
  for (const TEventEntry& event : events) {
    const std::array<std::string, kFields> f = FieldsOf(event, utc);
    out << "{";
    for (std::size_t i = 0; i < kFields; ++i) {
      out << (i ? "," : "") << "\"" << kColumns[i] << "\":";
      // The words and times are texts; every other field is a number.
      const bool text = i < 3 || i == 4;
      if (f[i] == kNone) {
        out << "null";
      } else if (text) {
        out << "\"" << f[i] << "\"";
      } else {
        out << f[i];
      }
    }
    out << "}\n";
  }
}
