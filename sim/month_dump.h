#pragma once
// Writes the records the regulator holds in the station's month-file format,
// so that a test can compare the station's files with them byte for byte:
// a header (month, kind of channel 1, kind of channel 2: 0xFFFF reactive,
// 0 active), filler records for the positions the regulator no longer holds,
// then its records, every word little-endian.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/regulator.h"

namespace sim {

std::vector<uint8_t> MonthImage(const HeldMonth& month, uint8_t channel_flags);

// Writes one file per month held (previous, then current) into dir; false
// with a reason when a file could not be written whole.
bool DumpMonths(const Regulator& regulator, const std::string& dir, std::string* error);

}  // namespace sim
