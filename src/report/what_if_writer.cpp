/*
 * Turns chart months into a what-if table and writes it as padded text, CSV or JSON.
 * WhatIfOfMonths gathers the readings and the highest peak and leaves the rows to LimitsToTry and
 * WhatIf; the writers only read the result, so a new column has to be added to each of them.
 * Without a price the text table drops the cost column, the CSV leaves its field empty and the
 * JSON writes null.
 */
#include "report/what_if_writer.h"

#include "report/record_writer.h"
#include "report/report_format.h"
#include "report/report_language.h"

namespace {

std::string Cost(const TWhatIfRow& row) {
  return row.YearlyCost ? Fixed(*row.YearlyCost, 2) : std::string();
}

}  // namespace

TWhatIf WhatIfOfMonths(const std::vector<TChartMonth>& months, const std::vector<int32_t>& given,
                       std::optional<double> price) {
  std::vector<std::vector<int32_t>> values;
  std::optional<int32_t> highest;
  for (const TChartMonth& month : months) {
    values.push_back(month.Channel1);
    const std::optional<int32_t>& peak = month.Summary.Channels[0].Peak;
    // The peak is taken from the month's summary, not worked out from the readings. Months without
    // one are passed over; if none has one, LimitsToTry gets no peak and only the given limits
    // become rows.
    if (peak && (!highest || *peak > *highest)) highest = peak;
  }
  TWhatIf table = WhatIf(values, LimitsToTry(highest, given), given, price);
  // One unit serves the whole table, that of the last month in the vector; with no months the
  // default of TWhatIf stays.
  if (!months.empty()) table.Unit = months.back().Summary.Channels[0].Unit;
  return table;
}

void WriteWhatIfTable(std::ostream& out, const TWhatIf& table) {
  const std::string& u = table.Unit;
  // The number of months picks the singular or plural text, not the number of quarter hours.
  out << Format(TrN("What other limits would have meant over %d month (%ld quarter hours of "
                    "channel 1):",
                    "What other limits would have meant over %d months (%ld quarter hours of "
                    "channel 1):",
                    static_cast<unsigned long>(table.Months)),
                table.Months, static_cast<long>(table.Quarters))
      << "\n";
  // TRANSLATORS: the what-if table's column heads: 12, 21, 14, 13, 18 and 14 characters.
  out << Padded(Tr("limit"), 12) << Padded(Tr("quarter hours above"), 21)
      << Padded(Tr("months above"), 14) << Padded(Tr("most above"), 13)
      << Padded(Tr("energy above"), 18);
  // The first row can speak for all: WhatIf sets a cost on every row or on none, so this head and
  // the cells below it appear together.
  if (!table.Rows.empty() && table.Rows.front().YearlyCost) out << Padded(Tr("yearly cost"), 14);
  out << "\n";
  bool anyGiven = false;
  for (const TWhatIfRow& row : table.Rows) {
    anyGiven = anyGiven || row.Given;
    // The star and the two blanks have the same width, so marked and unmarked limits stay in line.
    out << Padded(std::to_string(row.Limit) + " " + u + (row.Given ? " *" : "  "), 12)
        << Padded(std::to_string(row.QuartersAbove), 21)
        << Padded(std::to_string(row.MonthsAbove), 14)
        << Padded(std::to_string(row.MostAbove) + " " + u, 13)
        << Padded(Decimal(row.EnergyAbove, 2) + " " + u + "h", 18);
    if (row.YearlyCost) out << Padded(Decimal(*row.YearlyCost, 2) + " EUR", 14);
    out << "\n";
  }
  // The star is explained only where a row carries one.
  // xgettext:no-c-format
  out << (anyGiven ? Tr("* a limit asked for; the others lie between 70 % and 100 % of the "
                        "highest monthly peak.")
                   // xgettext:no-c-format
                   : Tr("The limits lie between 70 % and 100 % of the highest monthly peak."))
      << "\n";
}

void WriteWhatIfCsv(std::ostream& out, const TWhatIf& table) {
  out << "limit,unit,given,quarter_hours_above,months_above,most_above,energy_above,"
         "yearly_cost_EUR\r\n";
  for (const TWhatIfRow& row : table.Rows) {
    out << row.Limit << ',' << CsvField(table.Unit) << ',' << (row.Given ? "yes" : "no") << ','
        << row.QuartersAbove << ',' << row.MonthsAbove << ',' << row.MostAbove << ','
        << Fixed(row.EnergyAbove, 2) << ',' << Cost(row) << "\r\n";
  }
}

void WriteWhatIfJson(std::ostream& out, const TWhatIf& table) {
  out << "{\"unit\":\"" << table.Unit << "\",\"months\":" << table.Months
      << ",\"quarter_hours\":" << table.Quarters << ",\"limits\":[";
  for (std::size_t i = 0; i < table.Rows.size(); ++i) {
    const TWhatIfRow& row = table.Rows[i];
    // The comma goes before each row but the first, so none trails the last and an empty table
    // still gives a valid empty array.
    out << (i ? "," : "") << "\n{\"limit\":" << row.Limit
        << ",\"given\":" << (row.Given ? "true" : "false")
        << ",\"quarter_hours_above\":" << row.QuartersAbove
        << ",\"months_above\":" << row.MonthsAbove << ",\"most_above\":" << row.MostAbove
        << ",\"energy_above\":" << Fixed(row.EnergyAbove, 2)
        << ",\"yearly_cost\":" << (row.YearlyCost ? Fixed(*row.YearlyCost, 2) : "null") << "}";
  }
  out << "]}\n";
}
