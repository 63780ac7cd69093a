#include "report/record_writer.h"

#include <optional>

#include "report/quarter_clock.h"

namespace {

std::string CsvValue(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

std::string JsonValue(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

}  // namespace

std::vector<std::string> ValueColumns(const TMonthData& data) {
  std::vector<std::string> columns = {"channel1_" + UnitOf(data, 1), "channel2_" + UnitOf(data, 2)};
  if (HasDifference(data)) columns.push_back("difference_kW");
  return columns;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void WriteCsvHeader(std::ostream& out, const std::vector<std::string>& columns) {
  out << "end";
  for (const std::string& column : columns) out << ',' << CsvField(column);
  out << "\r\n";
}

void WriteCsvRows(std::ostream& out, const std::vector<TQuarterRow>& rows, bool withDifference,
                  bool utc) {
  for (const TQuarterRow& row : rows) {
    out << IsoTime(row.End, utc) << ',' << CsvValue(row.Channel1) << ',' << CsvValue(row.Channel2);
    if (withDifference) out << ',' << CsvValue(row.Difference);
    out << "\r\n";
  }
}

void WriteJsonRows(std::ostream& out, const std::vector<std::string>& columns,
                   const std::vector<TQuarterRow>& rows, bool utc) {
  for (const TQuarterRow& row : rows) {
    const std::optional<int32_t> values[3] = {row.Channel1, row.Channel2, row.Difference};
    out << "{\"end\":\"" << IsoTime(row.End, utc) << '"';
    for (std::size_t c = 0; c < columns.size() && c < 3; ++c) {
      out << ",\"" << columns[c] << "\":" << JsonValue(values[c]);
    }
    out << "}\n";
  }
}
