#pragma once
// The samples of a melody played as a square wave, the sound of a PC speaker.

#include <cstdint>
#include <vector>

#include "platform/tone.h"

namespace platform {

// Mono samples at rate per second: each note its length, high and low by
// turns at its frequency, starting high. A rest, and a note too high for the
// rate to carry, is silence of the same length.
std::vector<int16_t> SquareWave(const std::vector<TNote>& notes, unsigned rate, int16_t amplitude);

}  // namespace platform
