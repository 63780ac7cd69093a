#include "report/what_if_writer.h"

#include "report/record_writer.h"
#include "report/report_format.h"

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
    if (peak && (!highest || *peak > *highest)) highest = peak;
  }
  TWhatIf table = WhatIf(values, LimitsToTry(highest, given), given, price);
  if (!months.empty()) table.Unit = months.back().Summary.Channels[0].Unit;
  return table;
}

void WriteWhatIfTable(std::ostream& out, const TWhatIf& table) {
  const std::string& u = table.Unit;
  out << "What other limits would have meant over " << table.Months
      << (table.Months == 1 ? " month" : " months") << " (" << table.Quarters
      << " quarter hours of channel 1):\n";
  out << Padded("limit", 12) << Padded("quarter hours above", 21) << Padded("months above", 14)
      << Padded("most above", 13) << Padded("energy above", 18);
  if (!table.Rows.empty() && table.Rows.front().YearlyCost) out << Padded("yearly cost", 14);
  out << "\n";
  for (const TWhatIfRow& row : table.Rows) {
    out << Padded(std::to_string(row.Limit) + " " + u + (row.Given ? " *" : "  "), 12)
        << Padded(std::to_string(row.QuartersAbove), 21)
        << Padded(std::to_string(row.MonthsAbove), 14)
        << Padded(std::to_string(row.MostAbove) + " " + u, 13)
        << Padded(Fixed(row.EnergyAbove, 2) + " " + u + "h", 18);
    if (row.YearlyCost) out << Padded(Cost(row) + " EUR", 14);
    out << "\n";
  }
  out << "* a limit asked for; the others lie between 70 % and 100 % of the highest monthly "
         "peak.\n";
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
    out << (i ? "," : "") << "\n{\"limit\":" << row.Limit
        << ",\"given\":" << (row.Given ? "true" : "false")
        << ",\"quarter_hours_above\":" << row.QuartersAbove
        << ",\"months_above\":" << row.MonthsAbove << ",\"most_above\":" << row.MostAbove
        << ",\"energy_above\":" << Fixed(row.EnergyAbove, 2)
        << ",\"yearly_cost\":" << (row.YearlyCost ? Fixed(*row.YearlyCost, 2) : "null") << "}";
  }
  out << "]}\n";
}
