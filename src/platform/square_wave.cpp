#include "platform/square_wave.h"

namespace platform {

std::vector<int16_t> SquareWave(const std::vector<TNote>& notes, unsigned rate, int16_t amplitude) {
  std::vector<int16_t> samples;
  for (const TNote& note : notes) {
    const uint64_t count = static_cast<uint64_t>(rate) * note.Milliseconds / 1000;
    // Two half periods per sample or fewer cannot be told from noise.
    const bool audible = note.Hertz > 0 && 2ull * note.Hertz < rate;
    for (uint64_t i = 0; i < count; ++i) {
      if (!audible) {
        samples.push_back(0);
        continue;
      }
      // Counting half periods in whole numbers keeps a long note in tune,
      // where adding a fractional step per sample would drift.
      const uint64_t halfPeriods = i * 2 * note.Hertz / rate;
      samples.push_back(halfPeriods % 2 == 0 ? amplitude : static_cast<int16_t>(-amplitude));
    }
  }
  return samples;
}

}  // namespace platform
