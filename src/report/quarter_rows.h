#pragma once
// The records of a month file as rows for programs: each with the instant its
// quarter hour ends and its readings, fillers left out.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "report/month_file.h"

struct TQuarterRow {
  time_t End = 0;
  std::optional<int32_t> Channel1;
  std::optional<int32_t> Channel2;
  // Channel 1 less channel 2; only where both are active power.
  std::optional<int32_t> Difference;
};

// "kW" or "kVAr" for channel 1 or 2 of the month.
std::string UnitOf(const TMonthData& data, uint8_t channel);
// Whether channel 1 less channel 2 means anything: both are active power.
bool HasDifference(const TMonthData& data);

// The row of one record whose quarter hour begins at start.
TQuarterRow QuarterRowOf(const TQuarterRec& rec, time_t start, bool withDifference);

std::vector<TQuarterRow> QuarterRows(const TMonthData& data);
std::vector<TQuarterRow> QuarterRows(const TMonthFile& file);
