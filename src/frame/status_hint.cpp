/*
 * Builds the hint from a tick count read as a time of day, and tells when that text will next
 * change.
 */
#include "frame/status_hint.h"

#include "platform/clock.h"
#include "platform/ticks.h"

std::string StatusHintText(char linkStatusChar, bool ctsActive, int32_t ticks) {
  std::string hint;
  hint += linkStatusChar;
  hint += ctsActive ? '"' : ' ';
  hint += ' ';
  hint += HourMinSecText(platform::SecondOfDay(ticks), ':');
  return hint;
}

int32_t TicksUntilNextSecond(int32_t now) {
  return platform::FirstTickOfSecond(platform::SecondOfDay(now) + 1) - now;
}
