#pragma once
// What another contracted limit would have meant over the months of a report:
// how often channel 1 would have gone above it, by how much, the energy above
// it and, with a price per kW and year, what the capacity would have cost.
// The tariff times are not in the month files, so a limit is held against
// every quarter hour.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TWhatIfRow {
  int32_t Limit = 0;
  bool Given = false;                // asked for on the command line
  long QuartersAbove = 0;            // quarter hours with a value above the limit
  int MonthsAbove = 0;               // months with at least one of them
  int32_t MostAbove = 0;             // the highest value less the limit; 0 when it was kept
  double EnergyAbove = 0;            // each quarter hour's excess times 1/4 h (kWh)
  std::optional<double> YearlyCost;  // the limit times the price
};

struct TWhatIf {
  std::string Unit = "kW";  // channel 1's
  int Months = 0;
  long Quarters = 0;             // quarter hours with a value on channel 1
  std::vector<TWhatIfRow> Rows;  // highest limit first
};

// The limits worth a look: 70 % to 100 % of the highest monthly peak in steps
// of 5 %, rounded to whole units, and the given ones; each once, highest first.
std::vector<int32_t> LimitsToTry(std::optional<int32_t> highestPeak,
                                 const std::vector<int32_t>& given);

// months: channel 1's readings of each month.
TWhatIf WhatIf(const std::vector<std::vector<int32_t>>& months, const std::vector<int32_t>& limits,
               const std::vector<int32_t>& given, std::optional<double> price);
