#include <algorithm>
#include <cstdio>

#include "report/month_charts.h"

void DrawLimits(TSvgChart& chart, const TChartContext& context) {
  if (context.LimitVt) {
    chart.LimitLine(*context.LimitVt,
                    "VT limit " + std::to_string(*context.LimitVt) + " " + context.Unit, "vt");
  }
  if (context.LimitNt) {
    chart.LimitLine(*context.LimitNt,
                    "NT limit " + std::to_string(*context.LimitNt) + " " + context.Unit, "nt");
  }
}

// Room above the highest mark for its label.
double AxisTop(std::optional<int32_t> peak, const TChartContext& context) {
  double top = peak.value_or(0);
  if (context.LimitVt) top = std::max<double>(top, *context.LimitVt);
  if (context.LimitNt) top = std::max<double>(top, *context.LimitNt);
  return std::max(top * 1.1, 1.0);
}

std::string DayText(MonthIndex month, int day) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", month / 12, month % 12 + 1, day);
  return text;
}

std::string MonthText(MonthIndex month) {
  static const char* const kNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
  return std::string(kNames[month % 12]) + " " + std::to_string(month / 12);
}
