/*
 * Builds the candidate limits and tallies for each how far the readings would have gone above it.
 * LimitsToTry settles the row order, since WhatIf keeps the order it is given and passes over all
 * readings once per limit.
 */
#include "report/what_if.h"

#include <algorithm>
#include <cmath>

namespace {

TWhatIfRow RowFor(const std::vector<std::vector<int32_t>>& months, int32_t limit) {
  TWhatIfRow row;
  row.Limit = limit;
  long excessSum = 0;
  for (const std::vector<int32_t>& values : months) {
    long above = 0;
    for (int32_t value : values) {
      // A value equal to the limit keeps it: at limit 50 the readings 50, 53 and 52 give two
      // quarter hours above, 3 as the most and 5 / 4 = 1.25 as the energy.
      if (value <= limit) continue;
      ++above;
      excessSum += value - limit;
      row.MostAbove = std::max(row.MostAbove, value - limit);
    }
    row.QuartersAbove += above;
    if (above > 0) ++row.MonthsAbove;
  }
  row.EnergyAbove = static_cast<double>(excessSum) / 4.0;
  return row;
}

}  // namespace

std::vector<int32_t> LimitsToTry(std::optional<int32_t> highestPeak,
                                 const std::vector<int32_t>& given) {
  std::vector<int32_t> limits = given;
  if (highestPeak) {
    for (int percent = 70; percent <= 100; percent += 5) {
      limits.push_back(static_cast<int32_t>(std::lround(*highestPeak * percent / 100.0)));
    }
  }
  // The sort must come before unique, which drops only adjacent equals: a peak of 3 yields 2 three
  // times and 3 four times.
  std::sort(limits.begin(), limits.end(), std::greater<int32_t>());
  limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
  return limits;
}

TWhatIf WhatIf(const std::vector<std::vector<int32_t>>& months, const std::vector<int32_t>& limits,
               const std::vector<int32_t>& given, std::optional<double> price) {
  TWhatIf result;
  for (const std::vector<int32_t>& values : months) {
    // A month without readings counts in neither total.
    if (values.empty()) continue;
    ++result.Months;
    result.Quarters += static_cast<long>(values.size());
  }
  for (int32_t limit : limits) {
    TWhatIfRow row = RowFor(months, limit);
    row.Given = std::find(given.begin(), given.end(), limit) != given.end();
    if (price) row.YearlyCost = limit * *price;
    result.Rows.push_back(row);
  }
  return result;
}
