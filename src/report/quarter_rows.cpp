/*
 * Turns a month's raw records into rows of optional readings with end times, the starts coming
 * from one clock kept for the whole month.
 */
#include "report/quarter_rows.h"

#include "report/quarter_clock.h"

namespace {

std::optional<int32_t> Reading(uint16_t value) {
  if (value == kNoValue) return std::nullopt;
  return value;
}

}  // namespace

std::string UnitOf(const TMonthData& data, uint8_t channel) {
  return data.IsReactive(channel) ? "kVAr" : "kW";
}

bool HasDifference(const TMonthData& data) {
  return !data.IsReactive(1) && !data.IsReactive(2);
}

TQuarterRow QuarterRowOf(const TQuarterRec& rec, time_t start, bool withDifference) {
  TQuarterRow row;
  row.End = start + kQuarterSeconds;
  row.Channel1 = Reading(rec.Value1);
  row.Channel2 = Reading(rec.Value2);
  // Both readings are at most 65535, so the signed difference can go negative without wrapping:
  // 100 less 250 gives -150.
  if (withDifference && row.Channel1 && row.Channel2)
    row.Difference = *row.Channel1 - *row.Channel2;
  return row;
}

std::vector<TQuarterRow> QuarterRows(const TMonthData& data) {
  const bool difference = HasDifference(data);
  TQuarterClock clock(data.MonthIndex);
  std::vector<TQuarterRow> rows;
  rows.reserve(data.Count);
  // Records run from 1 to Count. Walking them out of stored order would swap the two passes of the
  // repeated autumn hour in the clock.
  for (uint16_t i = 1; i <= data.Count; ++i) {
    const TQuarterRec& rec = data.Recs[i];
    const std::optional<time_t> start = clock.StartOf(rec.Minute);
    if (!start) continue;
    rows.push_back(QuarterRowOf(rec, *start, difference));
  }
  return rows;
}

std::vector<TQuarterRow> QuarterRows(const TMonthFile& file) {
  return QuarterRows(*file.Data);
}
