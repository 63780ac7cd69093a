/*
 * Writes event log entries as an aligned table, as CSV or as JSON Lines. The three writers take an
 * entry's ten texts from FieldsOf, in the order of kColumns, and differ in how they frame them and
 * show an absent value: a dash in the table, an empty cell in CSV, null in JSON.
 */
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
  // The entry is formatted and split again at white space, so EventLine must give ten words in the
  // order of kColumns, none with a space inside. The first is then replaced, to follow the utc
  // choice.
  std::istringstream line(EventLine(event));
  std::array<std::string, kFields> fields;
  for (std::string& field : fields) line >> field;
  fields[0] = IsoTime(event.PcTime, utc);
  return fields;
}

std::string ClockForPeople(std::string clock) {
  // The dash has no index 10, so it passes through unchanged; another clock text must have at
  // least 11 characters.
  if (clock != kNone) clock[10] = ' ';
  return clock;
}

}  // namespace

// The table's columns after the event word, right-aligned, each after a space.
constexpr std::size_t kValueWidths[] = {6, 6, 7, 6, 7, 9, 6};

void WriteEventTable(std::ostream& out, const std::vector<TEventEntry>& events, bool utc) {
  // TRANSLATORS: the event table's column heads are short: 25 and 17 characters, 13, then
  // 6, 6, 7, 6, 7, 9 and 6.
  const char* const heads[] = {Tr("stage"),   Tr("tariff"),    Tr("period"), Tr("power"),
                               Tr("average"), Tr("projected"), Tr("level")};
  out << Padded(utc ? Tr("PC time (UTC)") : Tr("PC time"), 25, false) << " "
      << Padded(Tr("regulator clock"), 17, false) << " " << Padded(Tr("event"), 13, false);
  for (std::size_t i = 0; i < 7; ++i) out << " " << Padded(heads[i], kValueWidths[i]);
  out << "\n";
  for (const TEventEntry& event : events) {
    const std::array<std::string, kFields> f = FieldsOf(event, utc);
    out << Padded(f[0], 25, false) << " " << Padded(ClockForPeople(f[1]), 17, false) << " "
        << Padded(f[2], 13, false);
    // The first three fields are written above; 3 + i runs over the other seven, fields 3 to 9.
    for (std::size_t i = 0; i < 7; ++i) out << " " << Padded(f[3 + i], kValueWidths[i]);
    out << "\n";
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
        // Written without escaping, so these words must hold no quote or backslash.
        out << "\"" << f[i] << "\"";
      } else {
        // The log's text goes out as it is and must already form a JSON number.
        out << f[i];
      }
    }
    out << "}\n";
  }
}
