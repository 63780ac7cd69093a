#pragma once
// The station's time base: ticks of the PC's BIOS clock, 1193180/65536 per
// second, restarting once a day. Intervals are measured on a monotonic clock,
// which no step of the system clock and no clock change moves; a time of day
// that people read comes from the wall clock. Everything that waits or
// measures time in the station goes through the installed clock, so that
// tests can replace it with a FakeClock and step time by hand.

#include <atomic>
#include <cstdint>

namespace platform {

// The tick rate as a fraction: 1193180 ticks per 65536 seconds.
inline constexpr int64_t kTickRateNumerator = 1193180;
inline constexpr int64_t kTickRateDenominator = 65536;

// Ticks the clock counts from one midnight to the next (86400 s at the tick rate, rounded down).
inline constexpr int32_t kTicksPerDay = 1573040;

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks of the monotonic clock, 0 to kTicksPerDay - 1, restarting at an
  // arbitrary moment of the day: for intervals (ElapsedTicks) only.
  virtual int32_t Ticks() = 0;
  // Ticks since local midnight by the wall clock, 0 to kTicksPerDay - 1: for
  // the clocks on the screen.
  virtual int32_t TimeOfDayTicks() = 0;
};

// The local time's offset from UTC, looked up once per quarter hour of UTC
// time: every time zone's offset is a multiple of 15 minutes, so its changes
// (daylight saving at 02:00 local time, in Adelaide too) fall on such a
// boundary, and the clock needs no time-zone lookup in between.
class LocalOffsetCache {
 public:
  int64_t OffsetFor(int64_t utc_seconds);

 private:
  // The quarter hour and its offset are packed into one word so that a
  // reader never sees the offset of one quarter hour with the number of another.
  static constexpr int64_t kEmpty = INT64_MIN;
  std::atomic<int64_t> cache_{kEmpty};
};

// The second of the local day that a tick count since midnight stands for,
// at the true tick rate: what a clock on the screen shows. (The station's
// own conversion of ticks to seconds runs a little fast, up to six seconds
// by the end of the day; a shown clock must agree with the system's.)
int32_t SecondOfDay(int32_t ticks);
// The first tick count at which SecondOfDay gives second.
int32_t FirstTickOfSecond(int32_t second);

// The poll() time-out in milliseconds that covers ticks (rounded up, so a
// wait never ends before the tick it waits for); 0 for ticks <= 0.
int TicksToMilliseconds(int32_t ticks);
// The whole ticks that pass in millis milliseconds (rounded down).
int32_t MillisecondsToTicks(int32_t millis);

// The clock in use: the system clock unless a test installed another.
Clock& CurrentClock();

// Installs clock as the clock in use; nullptr restores the system clock.
// The caller keeps ownership and must uninstall it before destroying it.
void InstallClock(Clock* clock);

// A clock that moves only when told to; for tests.
// Both of its readings move together, unless StepWall moves the wall clock
// alone, as setting the system clock or a clock change does.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int32_t ticks = 0) : ticks_(ticks) {}
  int32_t Ticks() override { return ticks_; }
  int32_t TimeOfDayTicks() override;
  void Set(int32_t ticks) { ticks_ = ticks; }
  // Advances by delta ticks, wrapping at midnight as the real clock does.
  void Advance(int32_t delta);
  // Moves the wall clock by delta ticks and leaves the monotonic one.
  void StepWall(int32_t delta) { wallStep_ += delta; }

 private:
  int32_t ticks_;
  int64_t wallStep_ = 0;
};

// Installs a FakeClock for the lifetime of the guard.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(int32_t ticks = 0) : clock_(ticks) { InstallClock(&clock_); }
  ~ScopedFakeClock() { InstallClock(nullptr); }
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
  FakeClock& operator*() { return clock_; }
  FakeClock* operator->() { return &clock_; }

 private:
  FakeClock clock_;
};

}  // namespace platform
