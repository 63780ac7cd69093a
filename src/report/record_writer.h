#pragma once
// Quarter-hour records for spreadsheets and programs: RFC 4180 CSV (CR LF line
// ends, a header row) and JSON Lines, one object per record.

#include <ostream>
#include <string>
#include <vector>

#include "report/quarter_rows.h"

// The names of the value columns of a month: channel1_kW, channel2_kVAr, ...
std::vector<std::string> ValueColumns(const TMonthData& data);

// A field as RFC 4180 wants it: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

void WriteCsvHeader(std::ostream& out, const std::vector<std::string>& columns);
void WriteCsvRows(std::ostream& out, const std::vector<TQuarterRow>& rows, bool withDifference,
                  bool utc);
void WriteJsonRows(std::ostream& out, const std::vector<std::string>& columns,
                   const std::vector<TQuarterRow>& rows, bool utc);
