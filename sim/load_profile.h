#pragma once
// What the plant behind the regulator would draw if nothing were shed: a
// working-day shape with a morning and an afternoon peak, lighter weekends,
// and a wandering noise that the seed makes repeatable. The value at a second
// depends on nothing but the second and the seed, so history and live values
// agree however the regulator's clock is stepped.

#include <cstdint>

namespace sim {

class LoadProfile {
 public:
  LoadProfile(uint64_t seed, double peak_kw) : Seed(seed), PeakKw(peak_kw) {}

  // Demand on channel 1 before any stage is shed, kW.
  double DemandAt(int64_t seconds) const;
  // Channel 2 as a share of what channel 1 actually draws (a sub-feeder).
  double SecondChannelAt(int64_t seconds, double channel1_kw) const;

 private:
  // Smoothly varying noise in -1..1, interpolated between per-minute draws.
  double Noise(int64_t seconds, uint64_t stream) const;

  uint64_t Seed;
  double PeakKw;
};

// A stateless 64-bit mix of the seed and a position; also the fault dice.
uint64_t MixBits(uint64_t x);

}  // namespace sim
