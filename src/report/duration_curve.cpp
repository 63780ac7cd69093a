/*
 * Draws the month's channel 1 readings sorted from highest to lowest, as a stepped line over the
 * number of quarter hours. DurationCurveSvg sorts a copy once, and Curve and Summary rely on that
 * descending order. A month without readings still gets its axes and limits; only the curve and
 * its title are left out.
 */
#include <algorithm>
#include <functional>

#include "report/month_charts.h"
#include "report/report_language.h"
#include "store/month_data.h"

namespace {

const TPlotArea kArea{64, 40, 540, 230};

long QuartersAbove(const std::vector<int32_t>& sorted, int32_t limit) {
  return std::upper_bound(sorted.begin(), sorted.end(), limit, std::greater<int32_t>()) -
         sorted.begin();
}

// A step per run of equal values: a month holds few distinct values, so the
// curve stays small however many quarter hours it has.
std::string Curve(const TSvgChart& chart, const std::vector<int32_t>& sorted) {
  std::string d;
  for (std::size_t i = 0; i < sorted.size();) {
    // For 9, 9, 5 the path starts at the height of 9, runs across to x = 2, drops to the height of
    // 5 and runs on to x = 3.
    std::size_t end = i;
    while (end < sorted.size() && sorted[end] == sorted[i]) ++end;
    const std::string y = Coord(chart.Y(sorted[i]));
    d += (i == 0 ? "M" + Coord(chart.X(0)) + " " + y : "V" + y) + "H" +
         Coord(chart.X(static_cast<double>(end)));
    i = end;
  }
  return d;
}

std::string Summary(const std::vector<int32_t>& sorted, const TChartContext& context) {
  const std::string& u = context.Unit;
  // front, back and the middle element need a list that is not empty; the caller tests for that.
  // The middle one sits at size / 2, so of 9, 7, 5, 3 it is 5.
  std::string text = Format(
      Tr("%zu quarter hours from %d %s down to %d %s; half of them above %d %s"), sorted.size(),
      sorted.front(), u.c_str(), sorted.back(), u.c_str(), sorted[sorted.size() / 2], u.c_str());
  for (const auto& [name, limit] :
       {std::pair{"VT", context.LimitVt}, std::pair{"NT", context.LimitNt}}) {
    if (!limit) continue;
    text += "; " + Format(Tr("%ld above the %s limit of %d %s"), QuartersAbove(sorted, *limit),
                          name, *limit, u.c_str());
  }
  return text;
}

}  // namespace

std::string DurationCurveSvg(const TChartMonth& month, const TChartContext& context) {
  std::vector<int32_t> sorted = month.Channel1;
  std::sort(sorted.begin(), sorted.end(), std::greater<int32_t>());
  const std::string name = MonthFileName(month.Summary.Month);
  TSvgChart chart("duration-" + name,
                  Format(Tr("Load duration, %s (channel 1, %s)"),
                         MonthText(month.Summary.Month).c_str(), context.Unit.c_str()),
                  560, 280, kArea);
  // At least 1, so that the axis keeps a width when there are no readings.
  const double count = std::max<double>(1, static_cast<double>(sorted.size()));
  const std::vector<double> steps = NiceTicks(count);
  chart.SetX(0, count);
  std::vector<std::pair<double, std::string>> ticks;
  for (double v : steps) {
    // A tick beyond the last quarter hour would fall outside the axis.
    if (v <= count) ticks.emplace_back(v, ForPeople(Coord(v)));
  }
  chart.XAxis(ticks, Tr("quarter hours, highest first"));
  chart.ValueAxis(AxisTop(month.Summary.Channels[0].Peak, context),
                  Format(Tr("demand (%s)"), context.Unit.c_str()));
  DrawLimits(chart, context);
  if (!sorted.empty()) {
    chart.Add("<path class=\"curve\" d=\"" + Curve(chart, sorted) + "\"><title>" +
              XmlEscape(Summary(sorted, context)) + "</title></path>");
  }
  return chart.Finish();
}
