#pragma once
// A timer the event loop's wait can watch like any descriptor. The toolkit
// counts its wake-up requests in ticks (about 55 ms); the line has to be
// turned round within a few milliseconds of the last bit leaving it, so the
// link's finer requests go through this timer instead.

#include <cstdint>

class TWakeTimer {
 public:
  TWakeTimer();
  ~TWakeTimer();
  TWakeTimer(const TWakeTimer&) = delete;
  TWakeTimer& operator=(const TWakeTimer&) = delete;

  // -1 when the system gave no timer; callers then fall back to ticks.
  int Descriptor() const { return fd_; }
  // Makes the descriptor readable ms milliseconds from now (replacing an earlier request).
  void Arm(int32_t ms);
  // Takes away the readiness of a timer that fired, so the wait sleeps again.
  void Clear();

 private:
  int fd_;
};
