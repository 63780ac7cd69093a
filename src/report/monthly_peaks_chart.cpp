/*
 * Draws the monthly peaks as bars and, over them, the running mean of the last twelve as a line
 * with dots. MonthlyPeaksSvg first finds the highest peak and sets both axes, since the positions
 * of bars and dots are asked from the chart's scales. It then gathers the shapes in one pass over
 * the months and adds them in painting order.
 */
#include "report/month_charts.h"
#include "report/report_format.h"
#include "report/report_language.h"
#include "store/month_data.h"
#include "store/quarter_clock.h"

namespace {

const TPlotArea kArea{64, 60, 540, 230};

// Room for a legend's label: the label is laid out by the browser, so this
// takes a wide letter of the chart's font for each character, so that a
// longer translation pushes the next item along instead of running into it.
double LabelWidth(const std::string& text) {
  constexpr double kWideLetter = 10;  // px at the chart's 15px
  return static_cast<double>(Letters(text)) * kWideLetter;
}

// What the bars and the line stand for, under the title.
std::string Legend() {
  const std::string bars = Tr("monthly peak");
  // Where the line sample starts: a label of 12 letters takes 120 px, so the sample starts at 160,
  // its dot sits at 174 and the second label begins at 194.
  const double line = 28 + LabelWidth(bars) + 12;
  return "<g class=\"legend\"><rect class=\"bar\" x=\"8\" y=\"31\" width=\"14\" height=\"10\"/>"
         "<text x=\"28\" y=\"41\">" +
         XmlEscape(bars) + "</text><g class=\"mean\"><path d=\"M" + Coord(line) +
         " 36h28\"/><circle cx=\"" + Coord(line + 14) + "\" cy=\"36\" r=\"3\"/></g><text x=\"" +
         Coord(line + 34) + "\" y=\"41\">" + XmlEscape(Tr("mean of the last 12 monthly peaks")) +
         "</text></g>";
}

}  // namespace

std::string MonthlyPeaksSvg(const std::vector<TMonthSummary>& months,
                            const TChartContext& context) {
  TSvgChart chart(
      "monthly-peaks",
      Format(Tr("Monthly peaks, mean of the last 12 (channel 1, %s)"), context.Unit.c_str()), 560,
      280, kArea);
  std::optional<int32_t> highest;
  for (const TMonthSummary& m : months) {
    const std::optional<int32_t>& peak = m.Channels[0].Peak;
    if (peak && (!highest || *peak > *highest)) highest = peak;
  }
  // At least one slot, so that the axis has a width even without months.
  const double count = std::max<double>(1, static_cast<double>(months.size()));
  chart.SetX(0, count);
  std::vector<std::pair<double, std::string>> ticks;
  // Rounds up to keep the axis to twelve labels at most: 30 months give every third, which makes
  // 10 labels.
  const std::size_t every = months.size() > 12 ? (months.size() + 11) / 12 : 1;
  for (std::size_t i = 0; i < months.size(); i += every) {
    // Month i owns the slot from i to i + 1; the half puts its label in the middle, under the bar.
    ticks.emplace_back(i + 0.5, MonthAbbreviation(months[i].Month));
  }
  chart.XAxis(ticks, Tr("month"));
  chart.ValueAxis(AxisTop(highest, context), Format(Tr("monthly peak (%s)"), context.Unit.c_str()));
  std::string bars;
  std::string line;
  std::string dots;
  // The width of one month's slot; a bar takes the middle 70 percent, with 15 percent left free on
  // either side.
  const double width = chart.X(1) - chart.X(0);
  for (std::size_t i = 0; i < months.size(); ++i) {
    const TChannelSummary& c = months[i].Channels[0];
    const double x = chart.X(static_cast<double>(i));
    if (c.Peak) {
      const double y = chart.Y(*c.Peak);
      bars += "<rect class=\"bar\" x=\"" + Coord(x + width * 0.15) + "\" y=\"" + Coord(y) +
              "\" width=\"" + Coord(width * 0.7) + "\" height=\"" + Coord(chart.Area().Bottom - y) +
              "\"><title>" +
              XmlEscape(Format(Tr("%s: %d %s, quarter hour ending %s"),
                               MonthText(months[i].Month).c_str(), *c.Peak, context.Unit.c_str(),
                               PeopleTime(c.PeakEnd, context.Utc).c_str())) +
              "</title></rect>";
    }
    // The mean as it stood at this month, so later months must be left out. MeanOfLastPeaks reads
    // from the back and needs the months oldest first.
    const std::vector<TMonthSummary> upTo(months.begin(), months.begin() + i + 1);
    const TPeakMean mean = MeanOfLastPeaks(upTo);
    // Skips just the months before the first peak. A later month without a peak has no bar but
    // still gets a dot, from the peaks before it.
    if (mean.Months == 0) continue;
    const std::string point = Coord(x + width / 2) + " " + Coord(chart.Y(mean.Mean));
    line += (line.empty() ? "M" : "L") + point;
    dots += "<circle cx=\"" + Coord(x + width / 2) + "\" cy=\"" + Coord(chart.Y(mean.Mean)) +
            "\" r=\"3\"><title>" +
            XmlEscape(Format(
                TrN("mean of %d monthly peak to %s: %s %s", "mean of %d monthly peaks to %s: %s %s",
                    static_cast<unsigned long>(mean.Months)),
                mean.Months, MonthText(months[i].Month).c_str(), Decimal(mean.Mean, 1).c_str(),
                context.Unit.c_str())) +
            "</title></circle>";
  }
  // SVG paints in document order: the limits go over the bars, and the mean over both.
  chart.Add(Legend() + bars);
  DrawLimits(chart, context);
  if (!line.empty()) chart.Add("<g class=\"mean\"><path d=\"" + line + "\"/>" + dots + "</g>");
  return chart.Finish();
}
