/*
 * Shared pieces of the month charts: limit lines, the height of the value axis, and date and month
 * texts. A MonthIndex counts months from year 0, with January as remainder 0, so 24300 is January
 * 2025. The names are looked up on every call instead of being kept, so they follow the
 * translation in force at that moment.
 */
#include <algorithm>
#include <cstdio>

#include "report/month_charts.h"
#include "report/report_language.h"

void DrawLimits(TSvgChart& chart, const TChartContext& context) {
  if (context.LimitVt) {
    chart.LimitLine(*context.LimitVt,
                    Format(Tr("VT limit %d %s"), *context.LimitVt, context.Unit.c_str()), "vt");
  }
  if (context.LimitNt) {
    chart.LimitLine(*context.LimitNt,
                    Format(Tr("NT limit %d %s"), *context.LimitNt, context.Unit.c_str()), "nt");
  }
}

// Room above the highest mark for its label.
double AxisTop(std::optional<int32_t> peak, const TChartContext& context) {
  // Without a peak the limits alone set the height, so their lines still fit on the chart.
  double top = peak.value_or(0);
  if (context.LimitVt) top = std::max<double>(top, *context.LimitVt);
  if (context.LimitNt) top = std::max<double>(top, *context.LimitNt);
  // A peak of 200 under a limit of 250 gives 275; the floor of 1 keeps the axis from having no
  // height when everything is zero.
  return std::max(top * 1.1, 1.0);
}

std::string DayText(MonthIndex month, int day) {
  return PeopleDate(month / 12, month % 12 + 1, day);
}

std::string MonthName(MonthIndex month) {
  const char* const names[12] = {
      TrC("month", "January"), TrC("month", "February"), TrC("month", "March"),
      TrC("month", "April"),   TrC("month", "May"),      TrC("month", "June"),
      TrC("month", "July"),    TrC("month", "August"),   TrC("month", "September"),
      TrC("month", "October"), TrC("month", "November"), TrC("month", "December")};
  return names[month % 12];
}

std::string MonthText(MonthIndex month) {
  return MonthName(month) + " " + std::to_string(month / 12);
}

// A separate translation context from the full names, because "May" is spelled the same in both
// and may need different translations.
std::string MonthAbbreviation(MonthIndex month) {
  const char* const names[12] = {
      TrC("short month", "Jan"), TrC("short month", "Feb"), TrC("short month", "Mar"),
      TrC("short month", "Apr"), TrC("short month", "May"), TrC("short month", "Jun"),
      TrC("short month", "Jul"), TrC("short month", "Aug"), TrC("short month", "Sep"),
      TrC("short month", "Oct"), TrC("short month", "Nov"), TrC("short month", "Dec")};
  return names[month % 12];
}
