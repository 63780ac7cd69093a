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
