#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <climits>

namespace platform {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMicrosPerSecond = 1000000;

constexpr int64_t kSecondsPerQuarterHour = 900;

int64_t Pack(int64_t quarter, int64_t offset) {
  return (quarter << 32) | static_cast<uint32_t>(static_cast<int32_t>(offset));
}

int64_t LocalOffset(time_t utc) {
  tm local{};
  if (localtime_r(&utc, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// The ticks of a second of some day and its fraction.
int32_t TicksOfDay(int64_t seconds, int64_t nanos) {
  int64_t second_of_day = seconds % kSecondsPerDay;
  if (second_of_day < 0) second_of_day += kSecondsPerDay;
  const int64_t micros = second_of_day * kMicrosPerSecond + nanos / 1000;
  const int64_t ticks = micros * kTickRateNumerator / (kTickRateDenominator * kMicrosPerSecond);
  // The day is not a whole number of ticks; its last fraction of a tick
  // belongs to the last tick, so that the count never reaches a full day.
  return static_cast<int32_t>(ticks < kTicksPerDay ? ticks : kTicksPerDay - 1);
}

// Intervals on CLOCK_MONOTONIC, counted in days as the BIOS counter is, so
// that ElapsedTicks measures them across its restart as the Part does. The
// time of day reads the wall clock and shifts it to local time; the local
// midnight needs no lookup at all, only the offset.
class SystemClock : public Clock {
 public:
  int32_t Ticks() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return TicksOfDay(now.tv_sec, now.tv_nsec);
  }
  int32_t TimeOfDayTicks() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return TicksOfDay(now.tv_sec + offsets_.OffsetFor(now.tv_sec), now.tv_nsec);
  }

 private:
  LocalOffsetCache offsets_;
};

Clock* installed = nullptr;

Clock& SystemClockInstance() {
  static SystemClock clock;
  return clock;
}

}  // namespace

int64_t LocalOffsetCache::OffsetFor(int64_t utc_seconds) {
  const int64_t quarter = utc_seconds / kSecondsPerQuarterHour;
  const int64_t cached = cache_.load(std::memory_order_relaxed);
  if (cached != kEmpty && (cached >> 32) == quarter) {
    return static_cast<int32_t>(static_cast<uint32_t>(cached & 0xFFFFFFFF));
  }
  const int64_t offset = LocalOffset(static_cast<time_t>(utc_seconds));
  cache_.store(Pack(quarter, offset), std::memory_order_relaxed);
  return offset;
}

int32_t SecondOfDay(int32_t ticks) {
  return static_cast<int32_t>(int64_t{ticks} * kTickRateDenominator / kTickRateNumerator);
}

int32_t FirstTickOfSecond(int32_t second) {
  return static_cast<int32_t>((int64_t{second} * kTickRateNumerator + kTickRateDenominator - 1) /
                              kTickRateDenominator);
}

int TicksToMilliseconds(int32_t ticks) {
  if (ticks <= 0) return 0;
  const int64_t numerator = int64_t{ticks} * kTickRateDenominator * 1000;
  const int64_t millis = (numerator + kTickRateNumerator - 1) / kTickRateNumerator;
  return millis < INT_MAX ? static_cast<int>(millis) : INT_MAX;
}

int32_t MillisecondsToTicks(int32_t millis) {
  if (millis <= 0) return 0;
  return static_cast<int32_t>(int64_t{millis} * kTickRateNumerator / (kTickRateDenominator * 1000));
}

Clock& CurrentClock() {
  return installed != nullptr ? *installed : SystemClockInstance();
}

void InstallClock(Clock* clock) {
  installed = clock;
}

int32_t FakeClock::TimeOfDayTicks() {
  int64_t ticks = (ticks_ + wallStep_) % kTicksPerDay;
  if (ticks < 0) ticks += kTicksPerDay;
  return static_cast<int32_t>(ticks);
}

void FakeClock::Advance(int32_t delta) {
  int64_t ticks = (int64_t{ticks_} + delta) % kTicksPerDay;
  if (ticks < 0) ticks += kTicksPerDay;
  ticks_ = static_cast<int32_t>(ticks);
}

}  // namespace platform
