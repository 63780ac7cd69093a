/*
 * Wraps a one-shot monotonic timerfd: Arm replaces the expiry, Clear reads expirations away, and
 * both do nothing when creation failed.
 */
#include "station/wake_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

TWakeTimer::TWakeTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

TWakeTimer::~TWakeTimer() {
  if (fd_ >= 0) close(fd_);
}

void TWakeTimer::Arm(int32_t ms) {
  if (fd_ < 0) return;
  if (ms < 1) ms = 1;  // a zero time would disarm the timer instead
  itimerspec spec{};
  spec.it_value.tv_sec = ms / 1000;
  spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  timerfd_settime(fd_, 0, &spec, nullptr);
}

void TWakeTimer::Clear() {
  if (fd_ < 0) return;
  uint64_t expirations = 0;
  // The descriptor is non-blocking, so a read with no expiration pending fails and ends the loop.
  while (read(fd_, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations)) {
  }
}
