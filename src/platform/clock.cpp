#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <climits>

namespace platform {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kMicrosPerSecond = 1000000;

// Reads the wall clock and shifts it to local time. Converting to local time
// costs a time-zone lookup, so the UTC offset is kept and recomputed only when
// a new UTC hour begins: daylight-saving changes fall on such a boundary, and
// the local midnight needs no lookup at all, only the offset.
class SystemClock : public Clock {
 public:
  int32_t Ticks() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t local = now.tv_sec + OffsetFor(now.tv_sec);
    int64_t second_of_day = local % kSecondsPerDay;
    if (second_of_day < 0) second_of_day += kSecondsPerDay;
    const int64_t micros = second_of_day * kMicrosPerSecond + now.tv_nsec / 1000;
    const int64_t ticks = micros * kTickRateNumerator / (kTickRateDenominator * kMicrosPerSecond);
    // The day is not a whole number of ticks; its last fraction of a tick
    // belongs to the last tick, so that the count never reaches a full day.
    return static_cast<int32_t>(ticks < kTicksPerDay ? ticks : kTicksPerDay - 1);
  }

 private:
  // The hour and its offset are packed into one word so that a reader never
  // sees the offset of one hour with the number of another.
  static int64_t Pack(int64_t hour, int64_t offset) {
    return (hour << 32) | static_cast<uint32_t>(static_cast<int32_t>(offset));
  }

  int64_t OffsetFor(int64_t utc_seconds) {
    const int64_t hour = utc_seconds / kSecondsPerHour;
    const int64_t cached = cache_.load(std::memory_order_relaxed);
    if (cached != kEmpty && (cached >> 32) == hour) {
      return static_cast<int32_t>(static_cast<uint32_t>(cached & 0xFFFFFFFF));
    }
    const int64_t offset = LocalOffset(static_cast<time_t>(utc_seconds));
    cache_.store(Pack(hour, offset), std::memory_order_relaxed);
    return offset;
  }

  static int64_t LocalOffset(time_t utc) {
    tm local{};
    if (localtime_r(&utc, &local) == nullptr) return 0;
    return local.tm_gmtoff;
  }

  static constexpr int64_t kEmpty = INT64_MIN;
  std::atomic<int64_t> cache_{kEmpty};
};

Clock* installed = nullptr;

Clock& SystemClockInstance() {
  static SystemClock clock;
  return clock;
}

}  // namespace

int TicksToMilliseconds(int32_t ticks) {
  if (ticks <= 0) return 0;
  const int64_t numerator = int64_t{ticks} * kTickRateDenominator * 1000;
  const int64_t millis = (numerator + kTickRateNumerator - 1) / kTickRateNumerator;
  return millis < INT_MAX ? static_cast<int>(millis) : INT_MAX;
}

Clock& CurrentClock() {
  return installed != nullptr ? *installed : SystemClockInstance();
}

void InstallClock(Clock* clock) {
  installed = clock;
}

void FakeClock::Advance(int32_t delta) {
  int64_t ticks = (int64_t{ticks_} + delta) % kTicksPerDay;
  if (ticks < 0) ticks += kTicksPerDay;
  ticks_ = static_cast<int32_t>(ticks);
}

}  // namespace platform
