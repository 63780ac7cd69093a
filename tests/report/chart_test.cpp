#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/chart_month.h"
#include "report/chart_options.h"
#include "report/colour_scale.h"
#include "report/svg_chart.h"
#include "report/what_if.h"
#include "scoped_time_zone.h"

namespace {

TEST(WhatIf, CountsOnlyWhatLiesAboveTheLimit) {
  // Two months; 250 itself keeps the limit of 250.
  const std::vector<std::vector<int32_t>> months = {{100, 300, 250}, {260, 90}, {}};
  const TWhatIf table = WhatIf(months, {300, 250, 95}, {250}, 40.0);
  EXPECT_EQ(table.Months, 2);
  EXPECT_EQ(table.Quarters, 5);
  ASSERT_EQ(table.Rows.size(), 3u);

  const TWhatIfRow& kept = table.Rows[0];
  EXPECT_EQ(kept.Limit, 300);
  EXPECT_FALSE(kept.Given);
  EXPECT_EQ(kept.QuartersAbove, 0);
  EXPECT_EQ(kept.MonthsAbove, 0);
  EXPECT_EQ(kept.MostAbove, 0);
  EXPECT_DOUBLE_EQ(kept.EnergyAbove, 0);
  EXPECT_DOUBLE_EQ(*kept.YearlyCost, 12000);

  const TWhatIfRow& given = table.Rows[1];
  EXPECT_TRUE(given.Given);
  EXPECT_EQ(given.QuartersAbove, 2);  // 300 and 260
  EXPECT_EQ(given.MonthsAbove, 2);
  EXPECT_EQ(given.MostAbove, 50);
  EXPECT_DOUBLE_EQ(given.EnergyAbove, 15.0);  // (50 + 10) kW for a quarter of an hour each
  EXPECT_DOUBLE_EQ(*given.YearlyCost, 10000);

  const TWhatIfRow& low = table.Rows[2];
  EXPECT_EQ(low.QuartersAbove, 4);
  EXPECT_EQ(low.MostAbove, 205);
  EXPECT_DOUBLE_EQ(low.EnergyAbove, (5 + 205 + 155 + 165) / 4.0);
  EXPECT_FALSE(WhatIf(months, {300}, {}, std::nullopt).Rows[0].YearlyCost.has_value());
}

TEST(WhatIf, TriesTheLimitsAroundTheHighestPeakAndTheGivenOnes) {
  struct Case {
    std::optional<int32_t> peak;
    std::vector<int32_t> given;
    std::vector<int32_t> limits;
  } cases[] = {
      {400, {380}, {400, 380, 360, 340, 320, 300, 280}},
      // 373 times 0.70, 0.75, ...: 261.1, 279.75, 298.4, 317.05, 335.7, 354.35
      {373, {}, {373, 354, 336, 317, 298, 280, 261}},
      {373, {500, 250}, {500, 373, 354, 336, 317, 298, 280, 261, 250}},
      {std::nullopt, {250, 400}, {400, 250}},
  };
  for (const Case& c : cases) EXPECT_EQ(LimitsToTry(c.peak, c.given), c.limits);
}

TEST(ColourScale, RunsFromDarkVioletToYellow) {
  struct Case {
    double t;
    const char* colour;
  } cases[] = {
      {0.0, "#440154"},
      {1.0, "#fde725"},
      {0.5, "#21918c"},
      {-3.0, "#440154"},
      {7.0, "#fde725"},
      // Half way between the first two stops: (0x44 + 0x47) / 2 = 69.5 rounds to 0x46, ...
      {1.0 / 16, "#461768"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleColour(c.t), c.colour) << c.t;

  const TColourScale scale(320);  // classes of 20 each
  EXPECT_EQ(scale.Level(0), 0);
  EXPECT_EQ(scale.Level(19.9), 0);
  EXPECT_EQ(scale.Level(20), 1);
  EXPECT_EQ(scale.Level(319), 15);
  EXPECT_EQ(scale.Level(320), 15);
  EXPECT_EQ(scale.Level(5000), 15);
  EXPECT_DOUBLE_EQ(scale.LevelFrom(15), 300);
  EXPECT_EQ(TColourScale::LevelColour(0), "#440154");
  EXPECT_EQ(TColourScale::LevelColour(TColourScale::kLevels - 1), "#fde725");
}

TEST(SvgChart, AxesRoundUpAndTextIsEscaped) {
  EXPECT_EQ(NiceTicks(410.3), (std::vector<double>{0, 100, 200, 300, 400, 500}));
  EXPECT_EQ(NiceTicks(33), (std::vector<double>{0, 10, 20, 30, 40}));
  EXPECT_EQ(NiceTicks(0), (std::vector<double>{0}));
  EXPECT_EQ(XmlEscape("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
  EXPECT_EQ(Coord(12.0), "12");
  EXPECT_EQ(Coord(12.25), "12.2");
  EXPECT_EQ(Coord(-0.01), "0");
}

TEST(ChartMonth, TheQuarterHoursOfAClockChangeLandInTheirLocalCells) {
  ScopedTimeZone zone("Europe/Bratislava");
  // 2027-10-31 00:45Z is 02:45 summer time, 01:45Z is 02:45 winter time.
  const time_t firstPass = 1824943500;
  EXPECT_EQ(CellOf(firstPass).Day, 31);
  EXPECT_EQ(CellOf(firstPass).Column, 11);
  EXPECT_EQ(CellOf(firstPass + 3600).Column, 11);
  EXPECT_EQ(CellOf(firstPass + 7200).Column, 15);
}

TEST(ChartOptions, LimitsAndPricesFromTheCommandLine) {
  const std::vector<std::string> args = {"--limit-vt", "400",     "--limit-nt=250",
                                         "--limit",    "300,350", "--limit=320",
                                         "--price",    "42.5",    "file"};
  TChartOptions options;
  std::string error;
  std::size_t i = 0;
  int taken = 0;
  for (; i < args.size(); ++i) taken += TakeChartOption(args, i, options, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(taken, 5);
  EXPECT_EQ(*options.LimitVt, 400);
  EXPECT_EQ(*options.LimitNt, 250);
  EXPECT_EQ(options.Limits, (std::vector<int32_t>{300, 350, 320}));
  EXPECT_DOUBLE_EQ(*options.Price, 42.5);

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--limit-vt"},
                                              {"--limit-vt", "0"},
                                              {"--limit", "300,"},
                                              {"--limit", "65535"},
                                              {"--price", "-2"},
                                              {"--price=x"},
                                              {"--limit-nt", "2.5"}}) {
    TChartOptions o;
    std::string e;
    std::size_t at = 0;
    EXPECT_TRUE(TakeChartOption(bad, at, o, e));
    EXPECT_NE(e, "") << bad[0];
  }
}

}  // namespace
