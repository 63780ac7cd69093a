#pragma once
// What the PC attribute bytes become on a terminal.

#include <cstdint>

namespace tv {

// How a terminal can show the sixteen PC colours.
enum class TColorDepth { Monochrome, Eight, Sixteen };

// What a PC attribute byte becomes on a terminal of the given depth: the
// curses colour numbers and the extra video attributes (A_BOLD, A_REVERSE).
struct TTerminalColor {
  short Fg = 7;
  short Bg = 0;
  unsigned Video = 0;
  friend bool operator==(const TTerminalColor&, const TTerminalColor&) = default;
};
TTerminalColor MapAttribute(uint8_t attr, TColorDepth depth);

}  // namespace tv
