/*
 * Gathers a month's summary, rows and bounds once, then places quarter hours in its calendar. Day
 * bounds are taken from local midnights, not by adding 86400 s, since a day with a clock change is
 * shorter or longer.
 */
#include "report/chart_month.h"

#include "store/quarter_clock.h"

namespace {

// The instant of local midnight that begins day of month.
time_t MidnightOf(MonthIndex month, int day) {
  return TQuarterClock::LocalMidnight(month, day);
}

}  // namespace

TChartMonth ChartMonthOf(const TMonthFile& file) {
  TChartMonth month;
  month.Summary = SummariseMonth(file);
  month.Rows = QuarterRows(file);
  for (const TQuarterRow& row : month.Rows) {
    // Rows without a reading are skipped, so indexes into Channel1 need not match those into Rows.
    if (row.Channel1) month.Channel1.push_back(*row.Channel1);
  }
  month.Days = TQuarterClock::DaysInMonth(file.Month);
  month.Start = MidnightOf(file.Month, 1);
  month.End = MidnightOf(file.Month, month.Days + 1);
  return month;
}

std::optional<TCalendarCell> CellOf(const TChartMonth& month, time_t start) {
  constexpr time_t kDaySeconds = 86400;
  // The difference is between wall clock readings, so the column follows the local time of day:
  // 90000 s is day 2, column 4.
  const time_t since =
      TQuarterClock::WallTimeAt(start) - TQuarterClock::WallMidnight(month.Summary.Month, 1);
  // Negative values must go first, as division rounds toward zero and would put them on day 1.
  if (since < 0 || since >= month.Days * kDaySeconds) return std::nullopt;
  return TCalendarCell{static_cast<int>(since / kDaySeconds) + 1,
                       static_cast<int>(since % kDaySeconds / kQuarterSeconds)};
}

time_t DayStart(const TChartMonth& month, int day) {
  return MidnightOf(month.Summary.Month, day);
}

// The pointers refer into month.Rows and hold only while month lives and its rows are unchanged.
std::vector<const TQuarterRow*> RowsOfDay(const TChartMonth& month, int day) {
  const time_t from = DayStart(month, day);
  const time_t to = DayStart(month, day + 1);
  std::vector<const TQuarterRow*> rows;
  for (const TQuarterRow& row : month.Rows) {
    // A row belongs to the day it begins in, so one ending at midnight counts for the day before.
    const time_t start = row.End - kQuarterSeconds;
    if (row.Channel1 && start >= from && start < to) rows.push_back(&row);
  }
  return rows;
}
