/*
 * Draws a month as one bar per day, as high as that day's highest channel 1 reading. DayPeaks
 * first reduces the month's rows to one entry per day; DailyPeaksSvg then sets both axes before
 * the bars, which take their positions from chart.X and chart.Y. Days without a reading leave an
 * empty slot.
 */
#include "report/month_charts.h"
#include "store/quarter_clock.h"
#include "report/report_language.h"
#include "store/month_data.h"

namespace {

const TPlotArea kArea{64, 40, 540, 230};

struct TDayPeak {
  std::optional<int32_t> Value;
  time_t End = 0;  // the first quarter hour that reached it
};

std::vector<TDayPeak> DayPeaks(const TChartMonth& month) {
  std::vector<TDayPeak> peaks(static_cast<std::size_t>(month.Days));
  for (const TQuarterRow& row : month.Rows) {
    // A row carries its end time, so the quarter hour is placed by its start: one that ends at
    // midnight belongs to the day before.
    const std::optional<TCalendarCell> cell = CellOf(month, row.End - kQuarterSeconds);
    if (!row.Channel1 || !cell) continue;
    TDayPeak& peak = peaks[static_cast<std::size_t>(cell->Day - 1)];
    // Strictly greater, so an equal reading in a later row does not replace the entry.
    if (!peak.Value || *row.Channel1 > *peak.Value) peak = {row.Channel1, row.End};
  }
  return peaks;
}

}  // namespace

std::string DailyPeaksSvg(const TChartMonth& month, const TChartContext& context) {
  const TChannelSummary& c = month.Summary.Channels[0];
  const std::string name = MonthFileName(month.Summary.Month);
  TSvgChart chart("daily-" + name,
                  Format(Tr("Daily peaks, %s (channel 1, %s)"),
                         MonthText(month.Summary.Month).c_str(), context.Unit.c_str()),
                  560, 280, kArea);
  chart.SetX(0, month.Days);
  std::vector<std::pair<double, std::string>> days;
  for (int day : {1, 5, 10, 15, 20, 25, 30}) {
    // Day 1 fills the slot from 0 to 1, so its label belongs at 0.5.
    if (day <= month.Days) days.emplace_back(day - 0.5, std::to_string(day));
  }
  chart.XAxis(days, Tr("day of the month"));
  chart.ValueAxis(AxisTop(c.Peak, context),
                  Format(Tr("highest quarter hour (%s)"), context.Unit.c_str()));
  const std::vector<TDayPeak> peaks = DayPeaks(month);
  std::string bars;
  for (int day = 1; day <= month.Days; ++day) {
    const TDayPeak& peak = peaks[static_cast<std::size_t>(day - 1)];
    if (!peak.Value) continue;
    // Matched by time, not by height: another day that equals the month's peak stays an ordinary
    // bar.
    const bool isPeak = c.Peak && peak.End == c.PeakEnd;
    // 1.5 stays free on either side of the bar, hence the 3 taken off its width.
    const double x = chart.X(day - 1) + 1.5;
    const double y = chart.Y(*peak.Value);
    bars += "<rect class=\"" + std::string(isPeak ? "peak" : "bar") + "\" x=\"" + Coord(x) +
            "\" y=\"" + Coord(y) + "\" width=\"" + Coord(chart.X(day) - chart.X(day - 1) - 3) +
            "\" height=\"" + Coord(chart.Area().Bottom - y) + "\"><title>" +
            XmlEscape(Format(Tr("%s: %d %s, quarter hour ending %s"),
                             DayText(month.Summary.Month, day).c_str(), *peak.Value,
                             context.Unit.c_str(), PeopleTime(peak.End, context.Utc).c_str())) +
            "</title></rect>";
  }
  chart.Add(bars);
  DrawLimits(chart, context);
  return chart.Finish();
}
