/*
 * Checks the texts made from live values against hand-filled device states: the average power as a
 * percentage of a limit, the stage with its tariff, and the period as a clock reading. The tests
 * call the formatting functions directly, without a link, a line or a clock.
 */
#include <gtest/gtest.h>

#include "link/live_texts.h"

namespace {

struct Case {
  uint16_t Average;
  uint16_t Limit;
  uint8_t Tariff;
  const char* Percent;
};

TDeviceConfig Limits(uint16_t vt, uint16_t nt) {
  TDeviceConfig c{};
  c.RegulatedPower[VT] = vt;
  c.RegulatedPower[NT] = nt;
  return c;
}

}  // namespace

TEST(PercentText, IsTheQuotientOfTheLimitOfTheTariffInForce) {
  const Case cases[] = {
      {700, 1000, VT, "  70"}, {1000, 800, NT, " 125"},   {0, 5, VT, "   0"},
      {65535, 1, VT, "6553500"},  // wider than a word, not cut to one
      {50, 0, VT, "????"},        // no limit
      {50, 100, 7, "????"},       // a tariff the station does not know
  };
  for (const Case& c : cases) {
    TDeviceLive live{};
    live.AveragePower = c.Average;
    live.Tariff = c.Tariff;
    // The limit of the other tariff is 9999, so that picking the wrong one shows: 700 would come
    // out as 7 instead of 70.
    TDeviceConfig config = c.Tariff == NT ? Limits(9999, c.Limit) : Limits(c.Limit, 9999);
    EXPECT_EQ(PercentText(config, live), c.Percent) << c.Average << "/" << c.Limit;
  }
}

TEST(StageText, ShowsStageElevenBlanksAndTheTariff) {
  TDeviceLive live{};
  live.Stage = 3;
  live.Tariff = NT;
  EXPECT_EQ(StageText(live), "  3           NT");
  live.Tariff = 2;
  EXPECT_EQ(StageText(live), "  3           ?T");
}

TEST(LiveTexts, PeriodFromEighteenHundredSecondsIsUnknown) {
  TDeviceLive live{};
  live.PeriodSeconds = 1800;
  EXPECT_EQ(LiveTexts(TDeviceConfig{}, live)[1].Text, "??:??");
  live.PeriodSeconds = 0;
  EXPECT_EQ(LiveTexts(TDeviceConfig{}, live)[1].Text, "00:00");
}
