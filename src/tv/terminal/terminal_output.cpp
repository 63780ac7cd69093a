/*
 * Turns changed cells of a screen buffer into control strings and characters, against a model of
 * what the terminal was last told: position, colours, cursor visibility and line-drawing set.
 * Encode takes the runs in turn and passes each cell to PutCell, which moves if it must, sets the
 * colour and appends the glyph. Each step updates the model as it appends, so the returned bytes
 * have to reach the terminal whole and in order; otherwise Forget must be called before the next
 * Encode. CapsOfCurrentTerminal supplies the control strings and needs curses to be set up first.
 */
#include "tv/terminal/terminal_output.h"

// Must come before the curses headers, which test it when they declare their wide-character
// interface.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

#include "tv/core/cp437.h"
#include "tv/terminal/narrow_glyphs.h"

namespace tv {

namespace {

// A gap of unchanged cells between two runs on one row is written over
// rather than jumped when that is shorter; wider gaps never are.
constexpr int kWidestGap = 8;

// terminfo writes delays as $<ms>; a terminal would show them as text.
std::string WithoutPadding(const char* cap) {
  std::string out;
  for (const char* p = cap; *p != '\0'; ++p) {
    // With a closing >, p lands on it and the loop's increment steps past, so "ab$<5>c" gives
    // "abc". An opening $< that is never closed stays as ordinary text.
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// tigetstr answers null for a capability the terminal lacks and (char*)-1 for a name that is no
// string capability; neither may be read as text.
bool Present(const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1); }

std::string Cap(const char* name) {
  const char* cap = tigetstr(const_cast<char*>(name));
  return Present(cap) ? WithoutPadding(cap) : std::string();
}

std::string Utf8Of(uint8_t ch) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(ch));
  return out;
}

}  // namespace

TTerminalOutput::TTerminalOutput(TTerminalCaps caps, TColorDepth depth)
    : caps_(std::move(caps)), depth_(depth) {}

// The old x_, y_ and color_ stay behind but are not consulted while their flags are false. -1
// differs from both 0 and 1, so the next cursor and character-set switches are sent.
void TTerminalOutput::Forget() {
  colorKnown_ = false;
  positionKnown_ = false;
  cursorShown_ = -1;
  lineDrawing_ = -1;
}

std::string TTerminalOutput::Normal() {
  colorKnown_ = false;
  std::string out = caps_.Sgr0;
  // sgr0 does not end the line-drawing set on every terminal, so its own off string follows. In
  // UTF-8 mode that set is never switched on.
  if (!caps_.Utf8 && lineDrawing_ != 0) out += caps_.LineDrawingOff;
  lineDrawing_ = 0;
  return out;
}

std::string TTerminalOutput::Encode(const TScreenBuffer& screen, const std::vector<TCellRun>& runs,
                                    int cols, int rows) {
  std::string out;
  for (const TCellRun& run : runs) {
    // x_ is where the previous cell left the cursor. The cells of a short gap are written again
    // from the buffer, which brings the cursor to run.X without a move.
    const bool sameRow = positionKnown_ && run.Y == y_ && run.X > x_;
    if (sameRow && GapIsCheaper(screen, run.Y, x_, run.X, MoveString(run.X, run.Y).size())) {
      for (int x = x_; x < run.X; ++x) PutCell(out, screen, x, run.Y, cols, rows);
    } else {
      MoveCursor(out, run.X, run.Y);
    }
    for (int i = 0; i < run.Length; ++i) PutCell(out, screen, run.X + i, run.Y, cols, rows);
  }
  // Comes last, because writing the cells drags the terminal's cursor along with them.
  PlaceCursor(out, screen, cols, rows);
  return out;
}

std::string TTerminalOutput::MoveString(int x, int y) const {
  // Tries the moves that depend on the current position first and the absolute one last. Being
  // const, it can also be called just to measure a move, as Encode does.
  if (positionKnown_ && y == y_) {
    if (x == x_) return {};
    if (x == 0 && !caps_.CarriageReturn.empty()) return caps_.CarriageReturn;
    if (x == x_ - 1 && !caps_.Backspace.empty()) return caps_.Backspace;
    if (caps_.Column) return caps_.Column(x);
  }
  return caps_.MoveTo(y, x);
}

void TTerminalOutput::MoveCursor(std::string& out, int x, int y) {
  out += MoveString(x, y);
  positionKnown_ = true;
  x_ = x;
  y_ = y;
}

void TTerminalOutput::SetColor(std::string& out, const TTerminalColor& color) {
  const bool colors = depth_ != TColorDepth::Monochrome;
  // Video attributes can only be switched off all together, colours with them.
  if (!colorKnown_ || color.Video != color_.Video) {
    out += caps_.Sgr0;
    // Some terminals leave the line-drawing set with the attributes, some do not.
    lineDrawing_ = -1;
    if (color.Video & A_BOLD) out += caps_.Bold;
    if (color.Video & A_REVERSE) out += caps_.Reverse;
    if (colors) {
      // The mask keeps the index inside the 16 entries of SetFg and SetBg.
      out += caps_.SetFg[color.Fg & 15];
      out += caps_.SetBg[color.Bg & 15];
    }
  } else if (colors) {
    if (color.Fg != color_.Fg) out += caps_.SetFg[color.Fg & 15];
    if (color.Bg != color_.Bg) out += caps_.SetBg[color.Bg & 15];
  }
  color_ = color;
  colorKnown_ = true;
}

void TTerminalOutput::PutCell(std::string& out, const TScreenBuffer& screen, int x, int y,
                              int cols, int rows) {
  if (caps_.LastCellScrolls && x == cols - 1 && y == rows - 1) {
    // Nothing is written for this cell, and the next move is made an absolute one.
    positionKnown_ = false;
    return;
  }
  if (!positionKnown_ || x != x_ || y != y_) MoveCursor(out, x, y);
  const TScreenCell& cell = screen.At(x, y);
  SetColor(out, MapAttribute(cell.Attr, depth_));
  if (caps_.Utf8)
    AppendUtf8(out, Cp437ToUnicode(cell.Ch));
  else
    PutNarrow(out, cell.Ch);
  x_ = x + 1;
  // At the right margin the terminal waits to wrap; where the cursor then
  // stands differs between terminals.
  if (x_ >= cols) positionKnown_ = false;
}

// One cell in one byte (or the locale's few): a frame from the terminal's
// line-drawing set, a character the locale can encode as itself, anything
// else as its ASCII stand-in.
void TTerminalOutput::PutNarrow(std::string& out, uint8_t ch) {
  const char letter = LineDrawingLetter(ch);
  const char drawn = letter != 0 ? caps_.LineDrawing[static_cast<size_t>(letter)] : 0;
  if (drawn != 0 && !caps_.LineDrawingOn.empty()) {
    SetLineDrawing(out, 1);
    out += drawn;
    return;
  }
  SetLineDrawing(out, 0);
  const char standIn = AsciiStandIn(ch);
  if (standIn != 0) {
    out += standIn;
    return;
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(Cp437ToUnicode(ch)), &state);
  if (length == static_cast<size_t>(-1) || length == 0)
    out += '?';
  else
    out.append(bytes, length);
}

void TTerminalOutput::SetLineDrawing(std::string& out, int on) {
  if (lineDrawing_ == on) return;
  // From the unknown state the off string goes out once, before the first plain character; after
  // that lineDrawing_ is 0 and repeats cost nothing. SetColor brings the unknown state back with
  // each sgr0.
  if (on == 1 || lineDrawing_ == 1 || !caps_.LineDrawingOff.empty()) {
    out += on == 1 ? caps_.LineDrawingOn : caps_.LineDrawingOff;
  }
  lineDrawing_ = on;
}

bool TTerminalOutput::GapIsCheaper(const TScreenBuffer& screen, int y, int from, int to,
                                   size_t moveBytes) const {
  // A gap cell in another colour would need colour strings as well, so only cells in the current
  // colour qualify. Three ASCII cells cost 3 bytes and beat a 5-byte move such as ESC [ 1 2 G; two
  // box-drawing cells cost 6 and lose. A tie goes to the move.
  if (!colorKnown_ || to - from > kWidestGap) return false;
  size_t bytes = 0;
  for (int x = from; x < to; ++x) {
    const TScreenCell& cell = screen.At(x, y);
    if (!(MapAttribute(cell.Attr, depth_) == color_)) return false;
    bytes += Utf8Of(cell.Ch).size();
  }
  return bytes < moveBytes;
}

void TTerminalOutput::PlaceCursor(std::string& out, const TScreenBuffer& screen, int cols,
                                  int rows) {
  // A cursor outside the given area or the buffer is hidden instead of clamped. A hidden cursor is
  // not moved either, which saves the bytes.
  const bool inside = screen.Cursor.X >= 0 && screen.Cursor.Y >= 0 && screen.Cursor.X < cols &&
                      screen.Cursor.Y < rows && screen.Cursor.X < screen.Width() &&
                      screen.Cursor.Y < screen.Height();
  const int shown = screen.CursorVisible && inside ? 1 : 0;
  if (shown == 1) MoveCursor(out, screen.Cursor.X, screen.Cursor.Y);
  if (shown != cursorShown_) {
    out += shown == 1 ? caps_.ShowCursor : caps_.HideCursor;
    cursorShown_ = shown;
  }
}

// setlocale must have run as well, since nl_langinfo describes the C locale until then.
TTerminalCaps CapsOfCurrentTerminal() {
  TTerminalCaps caps;
  caps.Sgr0 = Cap("sgr0");
  caps.Bold = Cap("bold");
  caps.Reverse = Cap("rev");
  caps.ShowCursor = Cap("cnorm");
  caps.HideCursor = Cap("civis");
  caps.CarriageReturn = Cap("cr");
  caps.Backspace = Cap("cub1");
  const char* setaf = tigetstr(const_cast<char*>("setaf"));
  const char* setab = tigetstr(const_cast<char*>("setab"));
  const int colorCount = tigetnum(const_cast<char*>("colors"));
  // A terminal with 8 colours leaves entries 8 to 15 empty. tigetnum gives a negative number where
  // there is no colour count, and the loop then does not run.
  for (int n = 0; n < 16 && n < colorCount; ++n) {
    if (Present(setaf)) caps.SetFg[n] = WithoutPadding(tiparm(setaf, n));
    if (Present(setab)) caps.SetBg[n] = WithoutPadding(tiparm(setab, n));
  }
  const std::string cup = Cap("cup");
  // The string is captured by value because the function object outlives this call.
  caps.MoveTo = [cup](int row, int col) {
    return WithoutPadding(tiparm(cup.c_str(), row, col));
  };
  const std::string hpa = Cap("hpa");
  if (!hpa.empty()) {
    caps.Column = [hpa](int col) { return WithoutPadding(tiparm(hpa.c_str(), col)); };
  }
  // tigetflag can also return -1, hence the comparisons with 0. xterm has both am and xenl, so its
  // last cell is written.
  caps.LastCellScrolls = tigetflag(const_cast<char*>("am")) > 0 &&
                         tigetflag(const_cast<char*>("xenl")) <= 0;
  caps.Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  caps.LineDrawingOn = Cap("smacs");
  caps.LineDrawingOff = Cap("rmacs");
  // acsc pairs each VT100 letter with what this terminal sends for it.
  const std::string pairs = Cap("acsc");
  // "l+q-" maps 'l' to '+' and 'q' to '-'. An odd last character has no partner and is left out,
  // as are letters beyond the table's 128 entries.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(pairs[i]);
    if (letter < caps.LineDrawing.size()) caps.LineDrawing[letter] = pairs[i + 1];
  }
  return caps;
}

}  // namespace tv
