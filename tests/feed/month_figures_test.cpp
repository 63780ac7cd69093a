#include "feed/month_figures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scoped_time_zone.h"
#include "wire/feed_files.h"

namespace {

constexpr MonthIndex kMar = 2027 * 12 + 2;

// The month files in a directory of the test's own.
class MonthFiguresTest : public FeedFiles {
 protected:
  std::string PathOf(MonthIndex month) const { return dir_ + "/" + MonthFileName(month) + ".DAT"; }
  // A month whose quarter hours from the first of the month read values on channel 1.
  std::unique_ptr<TMonthData> Month(MonthIndex month, const std::vector<uint16_t>& values) {
    auto data = std::make_unique<TMonthData>(month, PathOf(month));
    for (std::size_t i = 0; i < values.size(); ++i)
      data->Append({static_cast<MinuteOfMonth>(1440 + 15 * i), values[i], 7});
    return data;
  }
  void Write(const TMonthData& data) {
    std::ofstream(data.Path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.Recs),
               static_cast<std::streamsize>(data.ImageBytes()));
  }
  std::unique_ptr<TMonthFigures> Figures(const TMonthData* held = nullptr) {
    return std::make_unique<TMonthFigures>(
        TDataDirectory{dir_},
        [held](MonthIndex month) { return held && held->MonthIndex == month ? held : nullptr; },
        [this](const std::string& line) { log_.push_back(line); });
  }

  ScopedTimeZone zone_{"Europe/Bratislava"};
  std::vector<std::string> log_;
};

// A quarter hour's kW over a quarter of an hour: kW / 4 kWh, added up.
TEST_F(MonthFiguresTest, TheEnergyRisesWithEveryRecordAndTheRestartGoesOnFromTheFile) {
  auto march = Month(kMar, {100, 301, 7});
  Write(*march);
  march->Append({static_cast<MinuteOfMonth>(1440 + 45), 13, 7});  // held, not yet written
  auto figures = Figures(march.get());
  EXPECT_EQ(figures->Json(), "");
  ASSERT_TRUE(figures->Follow(kMar));
  EXPECT_FALSE(figures->Follow(kMar)) << "the same month is not read again";
  EXPECT_EQ(figures->Json(),
            "{\"month\":\"2027-03\",\"energy_kWh\":105.25,\"peak_kW\":301,"
            "\"peak_end\":\"2027-03-01T00:30:00+01:00\",\"twelve_month_mean_kW\":301.000,"
            "\"twelve_month_months\":1}");
  march->Append({static_cast<MinuteOfMonth>(1440 + 60), 2, 7});
  ASSERT_TRUE(figures->Stored(*march));
  EXPECT_NE(figures->Json().find("\"energy_kWh\":105.75,"), std::string::npos) << figures->Json();

  Write(*march);
  auto restarted = Figures();
  restarted->Follow(kMar);
  EXPECT_EQ(restarted->Json(), figures->Json());
}

// The mean takes the running month and the eleven before it that have
// records; a month that starts has no energy and no peak yet.
TEST_F(MonthFiguresTest, TheMeanIsOfTheLastTwelveMonthlyPeaksAndANewMonthStartsFromNothing) {
  // Fourteen months back to the running one; one of them has no file.
  for (int back = 13; back >= 1; --back) {
    if (back == 4) continue;
    Write(*Month(static_cast<MonthIndex>(kMar - back), {static_cast<uint16_t>(100 * back)}));
  }
  auto march = Month(kMar, {50});
  auto figures = Figures(march.get());
  figures->Follow(kMar);
  // 1..11 months back but the fourth, and March itself: (66 - 4) * 100 + 50 over 11.
  EXPECT_NE(figures->Json().find("\"twelve_month_mean_kW\":568.182,\"twelve_month_months\":11}"),
            std::string::npos)
      << figures->Json();

  // April's window no longer holds the eleventh month back: (55 - 4) * 100 + 50 over 10.
  ASSERT_TRUE(figures->Follow(kMar + 1));
  EXPECT_EQ(figures->Json(),
            "{\"month\":\"2027-04\",\"energy_kWh\":0.00,\"peak_kW\":null,\"peak_end\":null,"
            "\"twelve_month_mean_kW\":515.000,\"twelve_month_months\":10}");
  auto april = Month(kMar + 1, {40});
  ASSERT_TRUE(figures->Stored(*april));
  EXPECT_NE(figures->Json().find("\"energy_kWh\":10.00,\"peak_kW\":40,"), std::string::npos);
  EXPECT_TRUE(log_.empty());
}

TEST_F(MonthFiguresTest, AReactiveChannelHasNoEnergyAndABrokenFileIsToldAndLeftOut) {
  auto march = Month(kMar, {80});
  march->SetReactive(0x01);
  std::ofstream(PathOf(kMar - 1)) << "not a month";
  auto figures = Figures(march.get());
  figures->Follow(kMar);
  EXPECT_EQ(figures->Json(),
            "{\"month\":\"2027-03\",\"energy_kWh\":null,\"peak_kW\":null,\"peak_end\":null,"
            "\"twelve_month_mean_kW\":null,\"twelve_month_months\":0}");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("FEB2027.DAT is left out of the month figures"), std::string::npos)
      << log_[0];
}

}  // namespace
