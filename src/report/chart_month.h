#pragma once
// A month as the charts see it: its summary, its quarter hours in stored
// order and where each falls in the local calendar (day and quarter hour of
// the day), so that every chart of the month draws the same placement.

#include <ctime>
#include <optional>
#include <vector>

#include "report/month_summary.h"
#include "report/quarter_rows.h"

// A quarter hour of the calendar: its day of the month and its column, the
// quarter hour of the local day it begins in (0 for 00:00 to 00:15).
struct TCalendarCell {
  int Day = 1;
  int Column = 0;
};

struct TChartMonth {
  TMonthSummary Summary;
  std::vector<TQuarterRow> Rows;
  std::vector<int32_t> Channel1;  // the readings of channel 1, in stored order
  int Days = 0;
  time_t Start = 0;  // local midnight that begins the month
  time_t End = 0;    // local midnight that ends it
};

TChartMonth ChartMonthOf(const TMonthFile& file);

// Where the quarter hour that begins at start lies in the month's local
// calendar, read by the same wall clock that turned its stamp into start;
// nothing for an instant outside the month.
std::optional<TCalendarCell> CellOf(const TChartMonth& month, time_t start);

// Local midnight beginning day (1 to the month's days + 1) of the month.
time_t DayStart(const TChartMonth& month, int day);

// The rows of channel 1 that have a reading on day, in stored order.
std::vector<const TQuarterRow*> RowsOfDay(const TChartMonth& month, int day);
