#include "platform/ticks.h"

#include <cstdint>

#include "platform/clock.h"

namespace {

constexpr int64_t kTimerClock = 1193180;
constexpr int64_t kSecondsPerDay = 86400;

// The decimal text of n, padded on the left with "0" to two characters.
std::string TwoDigits(int64_t n) {
  std::string text = std::to_string(n);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

// The results fit in 32 bits for every argument the station passes; the
// wider intermediate only keeps out-of-range arguments from being undefined.
int32_t Narrow(int64_t v) {
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t GetTicks() {
  return platform::CurrentClock().Ticks();
}

int32_t GetTimeOfDayTicks() {
  return platform::CurrentClock().TimeOfDayTicks();
}

int32_t SecondsToTicks(int32_t s) {
  // Split so that s * remainder stays small: 1193180 = 18 * 65535 + 13550.
  const int64_t quotient = kTimerClock / TimerDivisor;
  const int64_t remainder = kTimerClock % TimerDivisor;
  return Narrow(s * quotient + (s * remainder) / TimerDivisor);
}

int32_t ElapsedTicks(int32_t now, int32_t start) {
  const int64_t day = SecondsToTicks(kSecondsPerDay);
  int64_t from = start;
  if (from > now) {
    // As many whole days back as it takes to reach now or before it.
    const int64_t days = (from - now + day - 1) / day;
    from -= days * day;
  }
  const int64_t elapsed = now - from;
  return elapsed <= INT32_MAX ? Narrow(elapsed) : INT32_MAX;
}

int32_t TicksToSeconds(int32_t t) {
  return Narrow((int64_t{t} * 512) / SecondsToTicks(512));
}

std::string MinSecText(uint16_t v, char sep) {
  return TwoDigits(v / 60) + sep + TwoDigits(v % 60);
}

std::string HourMinSecText(int32_t s, char sep) {
  const auto minutes = static_cast<uint16_t>(static_cast<uint32_t>(s / 60) & 0xFFFF);
  return MinSecText(minutes, sep) + sep + TwoDigits(s % 60);
}
