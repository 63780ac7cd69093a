#pragma once
// The bytes that put changed cells on a terminal.
//
// The station redraws a character or two of its status line several times
// per second for months. ncurses ends every update by resetting the
// terminal's attributes and begins the next one by setting them again, which
// costs more than the characters themselves. This writer remembers what the
// terminal was last told (cursor position, colours, video attributes) from
// one flush to the next and sends only what differs.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tv/core/screen_buffer.h"
#include "tv/terminal/screen_diff.h"
#include "tv/terminal/terminal_colors.h"

namespace tv {

// The terminal's own control strings, as its terminfo entry gives them; an
// empty string where it has none.
struct TTerminalCaps {
  std::string Sgr0;     // all attributes and colours back to normal
  std::string Bold;
  std::string Reverse;
  std::string ShowCursor;
  std::string HideCursor;
  std::string CarriageReturn;
  std::string Backspace;           // one column left
  std::string SetFg[16], SetBg[16];  // by curses colour number
  std::function<std::string(int row, int col)> MoveTo;  // required
  std::function<std::string(int col)> Column;           // within the row; may be empty
  // Writing the bottom-right cell scrolls the screen (auto margins without
  // the newline glitch): that cell is then left alone.
  bool LastCellScrolls = false;
  // The locale is UTF-8: cells go out as UTF-8. Otherwise box drawing goes
  // through the line-drawing set and the rest as ASCII or in the locale's
  // own encoding.
  bool Utf8 = true;
  std::string LineDrawingOn, LineDrawingOff;
  // What the terminal shows in its line-drawing set for each VT100 letter
  // ('q', 'l', ...); 0 where it has none.
  std::array<char, 128> LineDrawing{};
};

class TTerminalOutput {
 public:
  TTerminalOutput(TTerminalCaps caps, TColorDepth depth);

  // From now on nothing is assumed about the terminal: someone else wrote to
  // it (a clear, a resize).
  void Forget();

  // What brings the terminal from its last state to screen's cells in runs,
  // then to its cursor. runs must lie inside cols x rows.
  std::string Encode(const TScreenBuffer& screen, const std::vector<TCellRun>& runs, int cols,
                     int rows);

  // The bytes that leave the terminal in its normal attributes (before it is
  // given back).
  std::string Normal();

 private:
  std::string MoveString(int x, int y) const;
  void MoveCursor(std::string& out, int x, int y);
  void SetColor(std::string& out, const TTerminalColor& color);
  void PutCell(std::string& out, const TScreenBuffer& screen, int x, int y, int cols, int rows);
  bool GapIsCheaper(const TScreenBuffer& screen, int y, int from, int to, size_t moveBytes) const;
  void PlaceCursor(std::string& out, const TScreenBuffer& screen, int cols, int rows);
  void PutNarrow(std::string& out, uint8_t ch);
  void SetLineDrawing(std::string& out, int on);

  TTerminalCaps caps_;
  TColorDepth depth_;
  bool colorKnown_ = false;
  TTerminalColor color_;
  bool positionKnown_ = false;
  int x_ = 0;
  int y_ = 0;
  int cursorShown_ = -1;  // -1: unknown
  int lineDrawing_ = -1;  // the line-drawing set is on; -1: unknown
};

// The capabilities of the terminal that ncurses has set up (its cur_term).
TTerminalCaps CapsOfCurrentTerminal();

}  // namespace tv
