#pragma once
// The charts of the HTML report, each one self-contained SVG. They draw
// channel 1, the channel the demand bill is made of; the limits are drawn
// where the user gave them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/chart_month.h"
#include "report/colour_scale.h"
#include "report/svg_chart.h"

struct TChartContext {
  std::optional<int32_t> LimitVt;
  std::optional<int32_t> LimitNt;
  bool Utc = false;  // the times written; the pictures keep the local calendar
  std::string Unit = "kW";
};

// The month as a picture: days by the 96 quarter hours of the day.
std::string HeatMapSvg(const TChartMonth& month, const TColourScale& scale,
                       const TChartContext& context);
// Where the month has an event log: each day's regulation stage as a strip
// at top and below, on the heat map's x scale (area is the heat map's).
std::string StageStripSvg(const TChartMonth& month, const TPlotArea& area, double top,
                          const TChartContext& context);
double StageStripHeight(const TChartMonth& month);
// The colour of a stage in the strip and its key; the grey of time not known
// is the charts' grey of a missing reading.
std::string StageColour(int stage);
inline constexpr const char* kUnknownStageColour = "#d4d4d4";
// The load curve of the day that holds the month's peak.
std::string PeakDaySvg(const TChartMonth& month, const TChartContext& context);
// The month's quarter hours from the highest to the lowest.
std::string DurationCurveSvg(const TChartMonth& month, const TChartContext& context);
// The highest quarter hour of each day.
std::string DailyPeaksSvg(const TChartMonth& month, const TChartContext& context);
// Each month's peak with the running mean of the last twelve; months oldest first.
std::string MonthlyPeaksSvg(const std::vector<TMonthSummary>& months, const TChartContext& context);

// Shared by the charts: the limit lines and the top a value axis must reach.
void DrawLimits(TSvgChart& chart, const TChartContext& context);
double AxisTop(std::optional<int32_t> peak, const TChartContext& context);
// A day of the month ("2027-03-05", "5. 3. 2027"); a month ("March 2027",
// "marec 2027"); a month's name short, for an axis ("Mar").
std::string DayText(MonthIndex month, int day);
std::string MonthText(MonthIndex month);
std::string MonthAbbreviation(MonthIndex month);
