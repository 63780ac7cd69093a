#pragma once
// Melodies as the terminal's bell, where no sound device can be opened.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/tone.h"

namespace platform {

// Milliseconds of a monotonic clock.
int64_t MonotonicMilliseconds();

// One ring per melody. The bell cannot play a tune, and a terminal rings
// every bell it is sent: a melody that comes while the previous one would
// still be sounding is dropped, so that a catch-up of a month's records
// does not rattle. ring is called on the caller's thread (the screen's
// library is not made for threads).
class TBellTones : public TToneBackend {
 public:
  explicit TBellTones(std::function<void()> ring,
                      std::function<int64_t()> nowMs = MonotonicMilliseconds);
  void Play(const std::vector<TNote>& notes) override;

 private:
  std::function<void()> ring_;
  std::function<int64_t()> nowMs_;
  bool rang_ = false;
  int64_t quietUntil_ = 0;
};

}  // namespace platform
