#pragma once
// The text at the right of the status line: the link's state character, a
// mark for an active CTS line, a blank and the system's local time of day.

#include <cstdint>
#include <string>

std::string StatusHintText(char linkStatusChar, bool ctsActive, int32_t ticks);

// Ticks from now until the clock in the hint shows the next second.
int32_t TicksUntilNextSecond(int32_t now);
