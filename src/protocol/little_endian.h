#pragma once
// The regulator sends its words and longs low byte first.

#include <cstdint>

inline uint16_t WordAt(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t LongAt(const uint8_t* p) {
  return WordAt(p) | static_cast<uint32_t>(WordAt(p + 2)) << 16;
}
