#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/chart_month.h"
#include "report/chart_options.h"
#include "report/colour_scale.h"
#include "report/month_charts.h"
#include "report/svg_chart.h"
#include "report/what_if.h"
#include "scoped_time_zone.h"
#include "store/quarter_clock.h"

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
  TChartMonth october;
  october.Summary.Month = 2027 * 12 + 9;
  october.Days = 31;
  EXPECT_EQ(CellOf(october, firstPass)->Day, 31);
  EXPECT_EQ(CellOf(october, firstPass)->Column, 11);
  EXPECT_EQ(CellOf(october, firstPass + 3600)->Column, 11);
  EXPECT_EQ(CellOf(october, firstPass + 7200)->Column, 15);
  // 2027-11-01 00:00 local, 2027-10-31 23:00Z, is the first instant past the month.
  const time_t november = 1825023600;
  EXPECT_FALSE(CellOf(october, november));
  EXPECT_EQ(CellOf(october, november - kQuarterSeconds)->Column, 95);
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

// A month file of the given records in a directory of its own, loaded.
class ChartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chart_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  TMonthFile Load(const std::string& name, MonthIndex month, std::vector<TQuarterRec> recs) {
    recs.insert(recs.begin(), TQuarterRec{month, 0, 0});
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(recs.data()),
               static_cast<std::streamsize>(recs.size() * sizeof(TQuarterRec)));
    TMonthFile file;
    std::string reason;
    EXPECT_TRUE(LoadMonthFile(path, file, reason)) << reason;
    return file;
  }

  std::string dir_;
};

std::string PathOfColour(const std::string& svg, const std::string& attribute) {
  const std::size_t at = svg.find("<path " + attribute + " d=\"");
  if (at == std::string::npos) return "";
  const std::size_t from = svg.find("d=\"", at) + 3;
  return svg.substr(from, svg.find('"', from) - from);
}

TEST_F(ChartFile, AMissingReadingIsDrawnApartFromALowOneAndThePeakIsFramed) {
  ScopedTimeZone zone("UTC");
  // Day 1: 00:00 a low reading, 00:15 none on channel 1, 00:30 the peak;
  // day 2 at 12:00 a reading of 0.
  const TMonthFile file =
      Load("FEB2027.DAT", 2027 * 12 + 1,
           {{1440, 10, 1}, {1455, kNoValue, 1}, {1470, 320, 1}, {2 * 1440 + 720, 0, 1}});
  const TChartMonth month = ChartMonthOf(file);
  const std::string svg = HeatMapSvg(month, TColourScale(320), TChartContext{});

  // The lowest class holds 10 and 0; the missing path starts at the gap of
  // day 1 and runs on over every quarter hour without a record.
  EXPECT_EQ(PathOfColour(svg, "fill=\"#440154\""), "M0 0h1v1h-1zM48 1h1v1h-1z");
  EXPECT_EQ(PathOfColour(svg, "fill=\"#fde725\""), "M2 0h1v1h-1z");
  const std::string gaps = PathOfColour(svg, "class=\"gap\"");
  EXPECT_EQ(gaps.rfind("M1 0h1v1h-1zM3 0h93v1h-93zM0 1h48v1h-48zM49 1h47v1h-47zM0 2h96v1h-96z", 0),
            0u)
      << gaps.substr(0, 120);
  // The frame around the peak's cell: column 2 of day 1, cells 5 by 8 from (64, 40).
  EXPECT_NE(svg.find("<rect class=\"marker\" x=\"72\" y=\"38\" width=\"9\" height=\"12\">"),
            std::string::npos);
  EXPECT_NE(svg.find("2027-02-01, kW by quarter-hour end: 00:15 10, 00:30 missing, 00:45 320"),
            std::string::npos);
}

// Every quarter hour of April 2027 with a reading of 100 times its day plus
// its quarter hour of the day, so each day peaks at its last quarter hour.
std::vector<TQuarterRec> EveryQuarterOfApril() {
  std::vector<TQuarterRec> recs;
  for (uint16_t day = 1; day <= 30; ++day) {
    for (uint16_t quarter = 0; quarter < 96; ++quarter) {
      recs.push_back({static_cast<uint16_t>(day * 1440 + quarter * 15),
                      static_cast<uint16_t>(day * 100 + quarter), 1});
    }
  }
  return recs;
}

// Zones whose clock counts leap seconds read the stamps' instants some
// seconds early through localtime_r; each quarter hour must still land in the
// cell of its stamp, and none outside the month (a 30-day month, whose first
// quarter hour read as the day before fell past the end of the map).
TEST_F(ChartFile, EveryQuarterHourLandsInTheCellOfItsStampInEveryZone) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/right")) {
    GTEST_SKIP() << "the zones that count leap seconds (right/, package tzdata) are not installed";
  }
  for (const char* name : {"UTC", "Europe/Bratislava", "right/Europe/Bratislava", "right/UTC",
                           "right/America/St_Johns", "right/Asia/Kathmandu"}) {
    SCOPED_TRACE(name);
    ScopedTimeZone zone(name);
    // A file's stamps are read in the zone it is loaded in.
    const TMonthFile file = Load("APR2027.DAT", 2027 * 12 + 3, EveryQuarterOfApril());
    const TChartMonth month = ChartMonthOf(file);
    ASSERT_EQ(month.Rows.size(), 30u * 96);
    for (std::size_t i = 0; i < month.Rows.size(); ++i) {
      const std::optional<TCalendarCell> cell = CellOf(month, month.Rows[i].End - kQuarterSeconds);
      ASSERT_TRUE(cell) << i;
      ASSERT_EQ(cell->Day, static_cast<int>(i / 96) + 1) << i;
      ASSERT_EQ(cell->Column, static_cast<int>(i % 96)) << i;
    }
    EXPECT_FALSE(CellOf(month, month.Start - kQuarterSeconds));
    EXPECT_FALSE(CellOf(month, month.End));

    // Every cell holds a reading; the peak, 30 April 23:45, framed in the last cell.
    const std::string heat = HeatMapSvg(month, TColourScale(3095), TChartContext{});
    EXPECT_EQ(PathOfColour(heat, "class=\"gap\""), "");
    EXPECT_NE(heat.find("<rect class=\"marker\" x=\"537\" y=\"270\""), std::string::npos);
    EXPECT_NE(heat.find("<title>2027-04-01, kW by quarter-hour end: "), std::string::npos);
    const std::string daily = DailyPeaksSvg(month, TChartContext{});
    EXPECT_NE(daily.find("<title>2027-04-01: 195 kW"), std::string::npos);
    EXPECT_NE(daily.find("<title>2027-04-17: 1795 kW"), std::string::npos);
    const std::string peakDay = PeakDaySvg(month, TChartContext{});
    EXPECT_NE(peakDay.find("Peak day 2027-04-30 "), std::string::npos);
    EXPECT_NE(peakDay.find(">03:00</text>"), std::string::npos);
  }
}

}  // namespace
