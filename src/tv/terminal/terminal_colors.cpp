#include "tv/terminal/terminal_colors.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace tv {

namespace {

// PC colour number (blue = 1, red = 4) to curses' (red = 1, blue = 4).
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

TTerminalColor MapAttribute(uint8_t attr, TColorDepth depth) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;
  TTerminalColor out;
  switch (depth) {
    case TColorDepth::Sixteen:
      out.Fg = static_cast<short>(kCursesColor[fg & 7] + (fg & 8));
      out.Bg = static_cast<short>(kCursesColor[bg & 7] + (bg & 8));
      break;
    case TColorDepth::Eight:
      out.Fg = kCursesColor[fg & 7];
      out.Bg = kCursesColor[bg & 7];
      if (fg & 8) out.Video |= A_BOLD;
      break;
    case TColorDepth::Monochrome:
      // Light backgrounds (dialogs, selections) become reverse video, so the
      // structure of the screen survives without colour.
      if ((bg & 7) != 0) out.Video |= A_REVERSE;
      if (fg & 8) out.Video |= A_BOLD;
      break;
  }
  return out;
}

}  // namespace tv
