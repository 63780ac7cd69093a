#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "report/chart_month.h"
#include "report/month_charts.h"
#include "scoped_time_zone.h"
#include "store/quarter_clock.h"

namespace {

// 2025-03-30, the spring change in Bratislava: 02:00 CET is 03:00 CEST.
constexpr time_t kSpringDay = 1743289200;  // 00:00 CET
constexpr double kTop = 0;

TChartMonth March2025() {
  TChartMonth month;
  month.Summary.Month = 2025 * 12 + 2;
  month.Days = TQuarterClock::DaysInMonth(month.Summary.Month);
  month.Start = TQuarterClock::LocalMidnight(month.Summary.Month, 1);
  month.End = TQuarterClock::LocalMidnight(month.Summary.Month, month.Days + 1);
  return month;
}

struct TDrawn {
  double Left, Right, Top;
};

// The rectangles the strip drew in a stage's colour.
std::vector<TDrawn> Drawn(const std::string& svg, int stage) {
  const std::regex path("fill=\"" + StageColour(stage) + "\" d=\"([^\"]*)\"");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, path)) << svg;
  std::vector<TDrawn> drawn;
  const std::string d = m[1];
  const std::regex rect("M([\\d.]+) ([\\d.]+)H([\\d.]+)");
  for (auto it = std::sregex_iterator(d.begin(), d.end(), rect); it != std::sregex_iterator();
       ++it) {
    drawn.push_back({std::stod((*it)[1]), std::stod((*it)[3]), std::stod((*it)[2])});
  }
  return drawn;
}

TEST(StageStrip, ASpellLiesAtTheHeatMapsColumnsOfItsQuarterHours) {
  ScopedTimeZone zone("Europe/Bratislava");
  TChartMonth month = March2025();
  const TPlotArea area{64, 40, 64 + 96 * 5, 40 + 31 * 8};
  struct TCase {
    const char* Name;
    time_t From, To;
  } cases[] = {
      {"an ordinary day, 09:30 to 10:15", kSpringDay - 86400 + 9 * 3600 + 1800,
       kSpringDay - 86400 + 10 * 3600 + 900},
      // 01:00 CET to 04:00 CEST: two hours, drawn over the wall clock's three
      // as the heat map places the quarter hours.
      {"across the spring change", kSpringDay + 3600, kSpringDay + 3 * 3600},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStageFigures stages;
    stages.Spans = {
        {month.Start, c.From, kNoEventValue}, {c.From, c.To, 2}, {c.To, month.End, kNoEventValue}};
    stages.Seconds = {{2, static_cast<long>(c.To - c.From)}};
    month.Summary.Stages = stages;
    const std::vector<TDrawn> drawn = Drawn(StageStripSvg(month, area, kTop, {}), 2);
    ASSERT_EQ(drawn.size(), 1u);
    const std::optional<TCalendarCell> first = CellOf(month, c.From);
    const std::optional<TCalendarCell> last = CellOf(month, c.To - 900);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->Day, last->Day);
    const double cell = 5;
    // The heat map's cells of the first and the last quarter hour, at the
    // strip's ends; the row is the heat map's day, further down.
    EXPECT_DOUBLE_EQ(drawn[0].Left, area.Left + first->Column * cell);
    EXPECT_DOUBLE_EQ(drawn[0].Right, area.Left + (last->Column + 1) * cell);
    EXPECT_DOUBLE_EQ(drawn[0].Top, kTop + 26 + (first->Day - 1) * 8);
  }
}

}  // namespace
