/*
 * Adds up a melody's note lengths to decide how long later melodies stay silent, and rings once if
 * it has an audible note.
 */
#include "platform/bell_tones.h"

#include <chrono>

namespace platform {

int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TBellTones::TBellTones(std::function<void()> ring, std::function<int64_t()> nowMs)
    : ring_(std::move(ring)), nowMs_(std::move(nowMs)) {}

void TBellTones::Play(const std::vector<TNote>& notes) {
  int64_t length = 0;
  bool sounds = false;
  for (const TNote& note : notes) {
    length += note.Milliseconds;
    sounds = sounds || (note.Hertz > 0 && note.Milliseconds > 0);
  }
  if (!sounds) return;
  const int64_t now = nowMs_();
  // A dropped melody leaves quietUntil_ alone: after 400 ms rung at 1000, one at 1399 is dropped,
  // one at 1400 rings.
  if (rang_ && now < quietUntil_) return;
  ring_();
  rang_ = true;
  quietUntil_ = now + length;
}

}  // namespace platform
