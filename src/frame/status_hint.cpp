#include "frame/status_hint.h"

#include "link/ticks.h"

std::string StatusHintText(char linkStatusChar, bool ctsActive, int32_t ticks) {
  std::string hint;
  hint += linkStatusChar;
  hint += ctsActive ? '"' : ' ';
  hint += ' ';
  hint += HourMinSecText(TicksToSeconds(ticks), ':');
  return hint;
}

int32_t TicksUntilNextSecond(int32_t now) {
  const int32_t second = TicksToSeconds(now);
  int32_t ticks = 1;
  while (TicksToSeconds(now + ticks) == second) ++ticks;
  return ticks;
}
