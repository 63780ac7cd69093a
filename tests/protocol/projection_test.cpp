#include "protocol/projection.h"

#include <gtest/gtest.h>

namespace {

TDeviceLive Live(int period, int power, int average) {
  TDeviceLive live{};
  live.PeriodSeconds = static_cast<uint16_t>(period);
  live.BigDigitsPower = static_cast<uint16_t>(power);
  live.AveragePower = static_cast<uint16_t>(average);
  return live;
}

TEST(ProjectionTest, TheAverageWeighsTheTimeGoneAndThePowerNowTheTimeLeft) {
  struct Case {
    int Period, Power, Average;
    std::optional<int> Projected;
  } cases[] = {
      {0, 500, 0, 500},            // nothing gone: the power now
      {450, 600, 400, 500},        // half way
      {899, 1000, 100, 101},       // a second left: (100*899 + 1000) / 900, rounded down
      {600, 0, 900, 600},          // the load switched off
      {300, 65535, 65535, 65535},  // no overflow at the top of the range
      {900, 500, 400, std::nullopt},
      {1800, 500, 400, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProjectedPower(Live(c.Period, c.Power, c.Average)), c.Projected)
        << c.Period << " s, " << c.Power << " kW now, " << c.Average << " kW so far";
}

}  // namespace
