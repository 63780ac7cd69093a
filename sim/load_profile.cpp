/*
 * Computes the plant's demand as a pure function of the second. The hour picks a share from a
 * piecewise-linear day curve, weekends scale it, and interpolated hash noise is added before the
 * result is clamped at zero. The second channel follows from the first one's value plus noise from
 * its own stream. Nothing is stored between calls, so seconds may be asked for in any order.
 */
#include "sim/load_profile.h"

#include <algorithm>
#include <cmath>

#include "sim/civil_time.h"

namespace sim {

namespace {

struct ShapePoint {
  double Hour;
  double Share;
};

// Shares of the peak over a working day; linear between the points.
constexpr ShapePoint kWorkday[] = {{0, 0.30},  {5.5, 0.28}, {7, 0.80},   {8, 0.98},  {10.5, 1.12},
                                   {12, 0.95}, {13, 0.82},  {14.5, 1.05}, {16, 0.90}, {18, 0.60},
                                   {20, 0.50}, {22, 0.36},  {24, 0.30}};
constexpr double kWeekendShare = 0.55;
constexpr double kNoiseKw = 30.0;

// Hour 6.25 lies halfway between 5.5 (0.28) and 7 (0.80) and gives 0.54.
double ShapeAt(double hour) {
  for (size_t i = 1; i < std::size(kWorkday); ++i) {
    if (hour <= kWorkday[i].Hour) {
      const ShapePoint& a = kWorkday[i - 1];
      const ShapePoint& b = kWorkday[i];
      return a.Share + (b.Share - a.Share) * (hour - a.Hour) / (b.Hour - a.Hour);
    }
  }
  return kWorkday[0].Share;
}

}  // namespace

uint64_t MixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double LoadProfile::Noise(int64_t seconds, uint64_t stream) const {
  // Rounds down for negative seconds too: -1 gives minute -1 and fraction 59/60, where plain
  // division would give minute 0 and a negative fraction.
  const int64_t minute = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
  const double fraction = static_cast<double>(seconds - minute * 60) / 60.0;
  auto draw = [&](int64_t m) {
    const uint64_t bits = MixBits(Seed * 0x100000001B3ull ^ stream ^ static_cast<uint64_t>(m));
    // The top 53 bits fit a double exactly, giving 0 up to but not including 1, then -1 up to 1.
    return static_cast<double>(bits >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  };
  return draw(minute) + (draw(minute + 1) - draw(minute)) * fraction;
}

double LoadProfile::DemandAt(int64_t seconds) const {
  const int64_t day_start = seconds - ((seconds % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  const double hour = static_cast<double>(seconds - day_start) / 3600.0;
  double share = ShapeAt(hour);
  if (Weekday(seconds) >= 5) share *= kWeekendShare;
  return std::max(0.0, share * PeakKw + kNoiseKw * Noise(seconds, 1));
}

double LoadProfile::SecondChannelAt(int64_t seconds, double channel1_kw) const {
  return std::max(0.0, 0.4 * channel1_kw + 8.0 * Noise(seconds, 2));
}

}  // namespace sim
