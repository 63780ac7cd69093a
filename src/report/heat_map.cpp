/*
 * Draws a month as a grid with a row per day and a column per quarter hour, coloured by demand.
 * CellValues puts the readings into a flat array of days times 96, CellPaths turns that into a few
 * paths in cell units, and HeatMapSvg scales them onto the plot area. Row titles and the peak
 * marker are laid over it with the same cell sizes; the legend and the stage strip go below.
 */
#include <algorithm>
#include <array>

#include "report/month_charts.h"
#include "report/iso_time_writer.h"
#include "store/quarter_clock.h"
#include "report/report_language.h"
#include "store/month_data.h"

namespace {

constexpr int kColumns = 96;
constexpr double kCellWidth = 5;
constexpr double kCellHeight = 8;
// Both marks are negative, so the sign tells them from a level in CellPaths, and max lets a
// reading of 0 or more replace them.
constexpr int kNotInCalendar = -2;
constexpr int kMissing = -1;

// Per cell of the month: kNotInCalendar for a time the clock change skips,
// kMissing for a quarter hour without a reading, else the highest reading
// placed there (the repeated autumn hour puts two in one cell).
std::vector<int32_t> CellValues(const TChartMonth& month) {
  std::vector<int32_t> cells(static_cast<std::size_t>(month.Days) * kColumns, kNotInCalendar);
  // CellOf places every quarter hour of the month; what it cannot place is
  // dropped rather than written outside the map.
  const auto cellAt = [&](time_t start) -> int32_t* {
    const std::optional<TCalendarCell> c = CellOf(month, start);
    if (!c) return nullptr;
    // Days count from 1, columns from 0: day 2, column 5 is index 101.
    return &cells[static_cast<std::size_t>(c->Day - 1) * kColumns +
                  static_cast<std::size_t>(c->Column)];
  };
  // Walks real time, not the calendar, so an hour the clock change skips is not reached and its
  // cells stay kNotInCalendar. Quarter hours without a row become kMissing, even those still to
  // come.
  for (time_t t = month.Start; t < month.End; t += kQuarterSeconds) {
    if (int32_t* cell = cellAt(t)) *cell = kMissing;
  }
  for (const TQuarterRow& row : month.Rows) {
    int32_t* cell = row.Channel1 ? cellAt(row.End - kQuarterSeconds) : nullptr;
    if (cell) *cell = std::max(*cell, *row.Channel1);
  }
  return cells;
}

// One path per colour: runs of equal cells in a row become one rectangle,
// in cell units (the group scales them).
void AddRun(std::string& path, int column, int row, int length) {
  // Column 8, row 2 and length 3 give M8 2h3v1h-3z: right, down one row, back, close.
  path += "M" + std::to_string(column) + " " + std::to_string(row) + "h" + std::to_string(length) +
          "v1h-" + std::to_string(length) + "z";
}

std::string CellPaths(const TChartMonth& month, const std::vector<int32_t>& cells,
                      const TColourScale& scale) {
  std::array<std::string, TColourScale::kLevels> levels;
  std::string missing;
  // Cells are compared by level, not by value: with a top of 320 a level is 20 wide, so 101 and
  // 119 join one run.
  const auto stateOf = [&](int32_t v) { return v < 0 ? v : scale.Level(v); };
  for (int day = 0; day < month.Days; ++day) {
    int column = 0;
    while (column < kColumns) {
      // Levels 3, 3, missing, 3 at the start of a day become a run of two, a gap of one and a new
      // run from column 3. A run ends with its day at the latest.
      const int state = stateOf(cells[static_cast<std::size_t>(day) * kColumns + column]);
      int end = column + 1;
      while (end < kColumns &&
             stateOf(cells[static_cast<std::size_t>(day) * kColumns + end]) == state)
        ++end;
      // kNotInCalendar matches neither test, so a skipped hour stays blank.
      if (state == kMissing) AddRun(missing, column, day, end - column);
      if (state >= 0) AddRun(levels[static_cast<std::size_t>(state)], column, day, end - column);
      column = end;
    }
  }
  std::string svg;
  for (int level = 0; level < TColourScale::kLevels; ++level) {
    if (levels[level].empty()) continue;
    svg += "<path fill=\"" + TColourScale::LevelColour(level) + "\" d=\"" + levels[level] + "\"/>";
  }
  if (!missing.empty()) svg += "<path class=\"gap\" d=\"" + missing + "\"/>";
  return svg;
}

// The day's readings in a title over its row, for a reader and a search.
std::string RowTitles(const TChartMonth& month, const TChartContext& context,
                      const TPlotArea& area) {
  std::vector<std::string> texts(static_cast<std::size_t>(month.Days));
  for (const TQuarterRow& row : month.Rows) {
    const std::optional<TCalendarCell> cell = CellOf(month, row.End - kQuarterSeconds);
    if (!cell) continue;
    std::string& text = texts[static_cast<std::size_t>(cell->Day - 1)];
    // In an ISO time the five characters from index 11 are hours and minutes, after a
    // ten-character date and the T. Both readings of a repeated hour are listed here, though the
    // cell shows the higher one.
    text += (text.empty() ? "" : ", ") + IsoTime(row.End, context.Utc).substr(11, 5) + " " +
            (row.Channel1 ? std::to_string(*row.Channel1) : std::string(Tr("missing")));
  }
  // transparent rather than none: by default a shape with no fill gets no pointer events inside
  // it, and its title would not show.
  std::string svg = "<g fill=\"transparent\">";
  for (int day = 1; day <= month.Days; ++day) {
    const std::string& values = texts[static_cast<std::size_t>(day - 1)];
    svg += "<rect x=\"" + Coord(area.Left) + "\" y=\"" + Coord(area.Top + (day - 1) * kCellHeight) +
           "\" width=\"" + Coord(kColumns * kCellWidth) + "\" height=\"" + Coord(kCellHeight) +
           "\"><title>" +
           XmlEscape(Format(Tr("%s, %s by quarter-hour end: %s"),
                            DayText(month.Summary.Month, day).c_str(), context.Unit.c_str(),
                            values.empty() ? Tr("no readings") : values.c_str())) +
           "</title></rect>";
  }
  return svg + "</g>";
}

std::string PeakMarker(const TChartMonth& month, const TChartContext& context,
                       const TPlotArea& area) {
  const TChannelSummary& c = month.Summary.Channels[0];
  if (!c.Peak) return "";
  const std::optional<TCalendarCell> cell = CellOf(month, c.PeakEnd - kQuarterSeconds);
  if (!cell) return "";
  // 2 units larger than the cell on each side, so 9 by 12 around a cell of 5 by 8.
  return "<rect class=\"marker\" x=\"" + Coord(area.Left + cell->Column * kCellWidth - 2) +
         "\" y=\"" + Coord(area.Top + (cell->Day - 1) * kCellHeight - 2) + "\" width=\"" +
         Coord(kCellWidth + 4) + "\" height=\"" + Coord(kCellHeight + 4) + "\"><title>" +
         XmlEscape(Format(Tr("peak %d %s, the quarter hour ending %s"), *c.Peak,
                          context.Unit.c_str(), PeopleTime(c.PeakEnd, context.Utc).c_str())) +
         "</title></rect>";
}

std::string Legend(const TColourScale& scale, const TChartContext& context, double top) {
  constexpr double kSwatch = 18;
  std::string svg = "<g class=\"legend\">";
  for (int level = 0; level < TColourScale::kLevels; ++level) {
    svg += "<rect x=\"" + Coord(64 + level * kSwatch) + "\" y=\"" + Coord(top) + "\" width=\"" +
           Coord(kSwatch) + "\" height=\"10\" fill=\"" + TColourScale::LevelColour(level) +
           "\"><title>" +
           XmlEscape(Format(Tr("from %s %s"), ForPeople(Coord(scale.LevelFrom(level))).c_str(),
                            context.Unit.c_str())) +
           "</title></rect>";
  }
  // 16 swatches of 18 from x = 64 end at 352; the gap sample stands at 376 and its text at 400.
  const double right = 64 + TColourScale::kLevels * kSwatch;
  svg += "<text x=\"64\" y=\"" + Coord(top + 24) + "\">0</text><text x=\"" + Coord(right) +
         "\" y=\"" + Coord(top + 24) + "\" text-anchor=\"end\">" + ForPeople(Coord(scale.Top())) +
         " " + context.Unit + "</text>";
  svg += "<rect class=\"gap\" x=\"" + Coord(right + 24) + "\" y=\"" + Coord(top) + "\" width=\"" +
         Coord(kSwatch) + "\" height=\"10\"/><text x=\"" + Coord(right + 48) + "\" y=\"" +
         Coord(top + 10) + "\">" + XmlEscape(Tr("no reading")) + "</text>";
  return svg + "</g>";
}

}  // namespace

std::string HeatMapSvg(const TChartMonth& month, const TColourScale& scale,
                       const TChartContext& context) {
  const std::string name = MonthFileName(month.Summary.Month);
  // 31 days give a bottom of 40 + 248 = 288, 28 days one of 264, so the picture's height follows
  // the month.
  const TPlotArea area{64, 40, 64 + kColumns * kCellWidth, 40 + month.Days * kCellHeight};
  // The 88 must equal the offset given to StageStripSvg below; the legend, at 52, fits in between.
  const int height = static_cast<int>(area.Bottom + 88 + StageStripHeight(month));
  TSvgChart chart("heat-" + name,
                  Format(Tr("Quarter hours of %s (channel 1, %s)"),
                         MonthText(month.Summary.Month).c_str(), context.Unit.c_str()),
                  572, height, area);
  chart.SetX(0, kColumns);
  std::vector<std::pair<double, std::string>> hours;
  for (int hour = 0; hour <= 24; hour += 3) {
    hours.emplace_back(hour * 4, (hour < 10 ? "0" : "") + std::to_string(hour) + ":00");
  }
  chart.XAxis(hours, Tr("local time of day (each cell a quarter hour)"));
  chart.SetY(0, month.Days);
  std::vector<std::pair<double, std::string>> days;
  for (int day : {1, 5, 10, 15, 20, 25, 30}) {
    // Y values rise upwards while the days run down: of 31 days, day 1 sits at 30.5, the middle of
    // the top row.
    if (day <= month.Days) days.emplace_back(month.Days - day + 0.5, std::to_string(day));
  }
  chart.YAxis(days, Tr("day of the month"), false);
  const std::vector<int32_t> cells = CellValues(month);
  // Column c and row r in cell units land at Left + 5c and Top + 8r.
  chart.Add("<g class=\"cells\" transform=\"translate(" + Coord(area.Left) + " " + Coord(area.Top) +
            ") scale(" + Coord(kCellWidth) + " " + Coord(kCellHeight) + ")\">" +
            CellPaths(month, cells, scale) + "</g>");
  // SVG puts later elements on top, so the titles come after the cells, and the marker, with a
  // title of its own, after both.
  chart.Add(RowTitles(month, context, area));
  chart.Add(PeakMarker(month, context, area));
  chart.Add(Legend(scale, context, area.Bottom + 52));
  chart.Add(StageStripSvg(month, area, area.Bottom + 88, context));
  return chart.Finish();
}
