#include <cstdio>

#include "report/month_charts.h"
#include "store/quarter_clock.h"
#include "report/report_language.h"
#include "store/month_data.h"

namespace {

const TPlotArea kArea{64, 52, 540, 230};

// Hours of the local day on the axis, every three hours; a day of a clock
// change is an hour shorter or longer, and its labels show that.
std::vector<std::pair<double, std::string>> HourTicks(time_t from, time_t to) {
  std::vector<std::pair<double, std::string>> ticks;
  for (time_t t = from; t <= to; t += 3 * 3600) {
    const time_t second = TQuarterClock::WallTimeAt(t) % 86400;
    const int hour = t == to ? 24 : static_cast<int>(second / 3600);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d", hour, static_cast<int>(second / 60 % 60));
    ticks.emplace_back(static_cast<double>(t - from) / 3600, text);
  }
  return ticks;
}

// Each quarter hour as a flat step over its own fifteen minutes.
std::string Curve(const TSvgChart& chart, const std::vector<const TQuarterRow*>& rows,
                  time_t from) {
  std::string d;
  time_t last = -1;
  for (const TQuarterRow* row : rows) {
    const time_t start = row->End - kQuarterSeconds;
    const std::string y = Coord(chart.Y(*row->Channel1));
    d += (start == last ? "V" + y : "M" + Coord(chart.X((start - from) / 3600.0)) + " " + y) + "H" +
         Coord(chart.X((row->End - from) / 3600.0));
    last = row->End;
  }
  return "<path class=\"curve\" d=\"" + d + "\"/>";
}

// The marker alone in the plot; its label under the title, where no limit
// line or curve can run through it.
std::string Marker(const TSvgChart& chart, const TChannelSummary& c, time_t from,
                   const TChartContext& context) {
  const double x = chart.X((c.PeakEnd - kQuarterSeconds / 2 - from) / 3600.0);
  const std::string label =
      Format(Tr("peak %d %s, the quarter hour ending %s"), *c.Peak, context.Unit.c_str(),
             PeopleTime(c.PeakEnd, context.Utc).c_str());
  return "<g><title>" + XmlEscape(label) + "</title><circle class=\"peak\" cx=\"" + Coord(x) +
         "\" cy=\"" + Coord(chart.Y(*c.Peak)) +
         "\" r=\"5\"/></g><text class=\"peak-label\" x=\"8\" y=\"40\">" + XmlEscape(label) +
         "</text>";
}

}  // namespace

std::string PeakDaySvg(const TChartMonth& month, const TChartContext& context) {
  const TChannelSummary& c = month.Summary.Channels[0];
  const std::string name = MonthFileName(month.Summary.Month);
  const std::optional<TCalendarCell> cell =
      c.Peak ? CellOf(month, c.PeakEnd - kQuarterSeconds) : std::nullopt;
  const int day = cell ? cell->Day : 1;
  const time_t from = DayStart(month, day);
  const time_t to = DayStart(month, day + 1);
  TSvgChart chart("peakday-" + name,
                  Format(Tr("Peak day %s (channel 1, %s)"),
                         DayText(month.Summary.Month, day).c_str(), context.Unit.c_str()),
                  560, 280, kArea);
  chart.SetX(0, (to - from) / 3600.0);
  chart.XAxis(HourTicks(from, to), Tr("local time of day (quarter hours)"));
  chart.ValueAxis(AxisTop(c.Peak, context), Format(Tr("demand (%s)"), context.Unit.c_str()));
  DrawLimits(chart, context);
  if (cell) {
    chart.Add(Curve(chart, RowsOfDay(month, day), from));
    chart.Add(Marker(chart, c, from, context));
  }
  return chart.Finish();
}
