/*
 * Turns each byte of a melody into a frequency with a shared duration and hands over the whole
 * list in one call.
 */
#include "platform/melody.h"

#include <cmath>
#include <vector>

#include "platform/tone.h"

namespace {

// What a speaker or a sound card can sensibly be asked to play.
constexpr double kLowestHertz = 20.0;
constexpr double kHighestHertz = 20000.0;

}  // namespace

uint32_t NoteHertz(int16_t base, uint8_t note) {
  const int semitones = static_cast<int>(note) + static_cast<int>(base);
  const double x = semitones / 12.0;
  // Twelve semitones double the frequency: base 0 and note 12 give 880.
  const double hertz = std::round(440.0 * std::exp(x * std::log(2.0)));
  // Tested before the cast, because a large base makes hertz infinite, which uint32_t cannot hold.
  if (!(hertz >= kLowestHertz && hertz <= kHighestHertz)) return 0;
  return static_cast<uint32_t>(hertz);
}

void PlayMelody(int16_t base, const std::string& notes, uint16_t durationMs) {
  platform::TToneBackend* backend = platform::ToneBackend();
  if (backend == nullptr) return;
  std::vector<platform::TNote> melody;
  melody.reserve(notes.size());
  for (char c : notes) {
    melody.push_back({NoteHertz(base, static_cast<uint8_t>(c)), durationMs});
  }
  backend->Play(melody);
}
