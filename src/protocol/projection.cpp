/*
 * Weights both powers by time in 64 bits: after 300 s, average 60 and present 90 give (18000 +
 * 54000) / 900 = 80.
 */
#include "protocol/projection.h"

#include <cstdint>

std::optional<int> ProjectedPower(const TDeviceLive& live) {
  const int64_t t = live.PeriodSeconds;
  if (t >= kQuarterSeconds) return std::nullopt;
  const int64_t sum =
      int64_t{live.AveragePower} * t + int64_t{live.BigDigitsPower} * (kQuarterSeconds - t);
  return static_cast<int>(sum / kQuarterSeconds);
}
