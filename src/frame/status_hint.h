#pragma once
// The text at the right of the status line: the link's state character, a
// mark for an active CTS line, a blank and the PC's time of day.

#include <cstdint>
#include <string>

std::string StatusHintText(char linkStatusChar, bool ctsActive, int32_t ticks);
