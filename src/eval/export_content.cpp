#include "eval/export_content.h"

#include <algorithm>

#include "text/format.h"

namespace {

void AddLine(std::string& text, const std::string& line) {
  text += line;
  text += "\r\n";
}

}  // namespace

std::string ExportContent(const TMonthData& data, const std::string& header,
                          const std::function<std::string(uint16_t)>& rowText) {
  std::string text;
  // A row is as wide as the headings; one allocation holds the whole month.
  text.reserve((header.size() + 2) * (kMaxQuarterRecs + 40));
  AddLine(text, MonthTitle(data.MonthIndex));
  AddLine(text, "");
  AddLine(text, header);
  // Count is a public field; beyond the array there is nothing to export.
  const uint16_t count = std::min(data.Count, kMaxQuarterRecs);
  uint8_t last = 0;
  for (uint16_t i = 1; i <= count; ++i) {
    const uint8_t day = data.DayOf(i);
    if (day == 0) continue;
    if (day != last) {
      AddLine(text, "");
      last = day;
    }
    AddLine(text, rowText(i));
  }
  return text;
}
