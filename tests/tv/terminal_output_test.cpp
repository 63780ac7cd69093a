// The writer's bytes against an xterm-like terminal with short, readable
// control strings, so that every byte of an update can be checked.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tv/terminal/terminal_output.h"

namespace tv {
namespace {

TTerminalCaps Caps() {
  TTerminalCaps caps;
  caps.Sgr0 = "<0>";
  caps.Bold = "<b>";
  caps.Reverse = "<r>";
  caps.ShowCursor = "<show>";
  caps.HideCursor = "<hide>";
  caps.CarriageReturn = "<cr>";
  caps.Backspace = "<bs>";
  for (int n = 0; n < 16; ++n) {
    caps.SetFg[n] = "<f" + std::to_string(n) + ">";
    caps.SetBg[n] = "<g" + std::to_string(n) + ">";
  }
  caps.MoveTo = [](int row, int col) {
    return "<" + std::to_string(row) + "," + std::to_string(col) + ">";
  };
  caps.Column = [](int col) { return "<c" + std::to_string(col) + ">"; };
  return caps;
}

void Put(TScreenBuffer& screen, int x, int y, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    screen.At(x + static_cast<int>(i), y) = {static_cast<uint8_t>(text[i]), attr};
  }
}

// A locale that is not UTF-8: frames through the line-drawing set, blocks
// and arrows as ASCII, nothing that such a terminal would show as mojibake.
TEST(TerminalOutput, WithoutUtf8FramesUseTheLineDrawingSetAndTheRestAscii) {
  // The C locale encodes nothing beyond ASCII: the accented letter becomes '?'.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  TTerminalCaps caps = Caps();
  caps.Utf8 = false;
  caps.LineDrawingOn = "<as>";
  caps.LineDrawingOff = "<ae>";
  for (char letter : std::string("lqkxmjtuvwn")) caps.LineDrawing[static_cast<size_t>(letter)] = letter;
  TScreenBuffer screen(20, 2);
  const uint8_t row[] = {201, 205, 187, ' ', 177, 16, 30, 31, 254, 219, 220, 7, 130, 179};
  for (size_t i = 0; i < sizeof row; ++i) screen.At(static_cast<int>(i), 0) = {row[i], 0x70};
  TTerminalOutput output(caps, TColorDepth::Sixteen);
  EXPECT_EQ(output.Encode(screen, {{0, 0, 14}}, 20, 2), "<0,0><0><f0><g7><as>lqk<ae> :>^v## *?<as>x<hide>");
  EXPECT_EQ(output.Normal(), "<0><ae>") << "the line-drawing set is left before the terminal is given back";

  // A terminal type without a line-drawing set: ASCII lines and corners.
  TTerminalCaps plain = Caps();
  plain.Utf8 = false;
  TTerminalOutput ascii(plain, TColorDepth::Sixteen);
  EXPECT_EQ(ascii.Encode(screen, {{0, 0, 3}, {13, 0, 1}}, 20, 2), "<0,0><0><f0><g7>+-+<c13>|<hide>");
  std::setlocale(LC_CTYPE, saved.c_str());
}

// 0x70 is black on light gray (curses 0 on 7), 0x74 red on light gray.
TEST(TerminalOutput, ColoursAreSetOnceAndKeptAcrossFlushes) {
  TTerminalOutput output(Caps(), TColorDepth::Sixteen);
  TScreenBuffer screen(20, 3);
  Put(screen, 2, 1, "ab", 0x70);
  Put(screen, 10, 1, "cd", 0x70);
  EXPECT_EQ(output.Encode(screen, {{2, 1, 2}, {10, 1, 2}}, 20, 3), "<1,2><0><f0><g7>ab<c10>cd<hide>");

  // The same colours in the next flush: a move and the characters, nothing else.
  Put(screen, 11, 1, "x", 0x70);
  EXPECT_EQ(output.Encode(screen, {{11, 1, 1}}, 20, 3), "<bs>x");

  // Only the foreground differs: only the foreground is sent.
  Put(screen, 2, 2, "F", 0x74);
  EXPECT_EQ(output.Encode(screen, {{2, 2, 1}}, 20, 3), "<2,2><f1>F");

  // Bold cannot be switched off alone: everything is set again.
  TTerminalOutput eight(Caps(), TColorDepth::Eight);
  Put(screen, 0, 0, "B", 0x7E);
  Put(screen, 1, 0, "n", 0x70);
  EXPECT_EQ(eight.Encode(screen, {{0, 0, 2}}, 20, 3), "<0,0><0><b><f3><g7>B<0><f0><g7>n<hide>");
}

TEST(TerminalOutput, ForgetSendsEverythingAgain) {
  TTerminalOutput output(Caps(), TColorDepth::Sixteen);
  TScreenBuffer screen(20, 3);
  Put(screen, 5, 0, "a", 0x70);
  output.Encode(screen, {{5, 0, 1}}, 20, 3);
  output.Forget();
  EXPECT_EQ(output.Encode(screen, {{5, 0, 1}}, 20, 3), "<0,5><0><f0><g7>a<hide>");
}

TEST(TerminalOutput, NarrowGapsInOneColourAreWrittenOverInsteadOfJumped) {
  TTerminalOutput output(Caps(), TColorDepth::Sixteen);
  TScreenBuffer screen(40, 2);
  Put(screen, 0, 0, std::string(40, '.'), 0x70);
  output.Encode(screen, {{0, 0, 1}}, 40, 2);
  // Two unchanged cells are cheaper than "<c3>"; eight are not; another colour never is.
  EXPECT_EQ(output.Encode(screen, {{3, 0, 1}}, 40, 2), "...");
  EXPECT_EQ(output.Encode(screen, {{12, 0, 1}}, 40, 2), "<c12>.");
  Put(screen, 14, 0, ".", 0x1F);
  EXPECT_EQ(output.Encode(screen, {{15, 0, 1}}, 40, 2), "<c15>.");
}

TEST(TerminalOutput, CursorAndRightMargin) {
  TTerminalOutput output(Caps(), TColorDepth::Sixteen);
  TScreenBuffer screen(10, 2);
  screen.CursorVisible = true;
  screen.Cursor = {3, 1};
  Put(screen, 8, 0, "ab", 0x07);
  // After the last column the position is not trusted: the cursor is placed absolutely.
  EXPECT_EQ(output.Encode(screen, {{8, 0, 2}}, 10, 2), "<0,8><0><f7><g0>ab<1,3><show>");
  screen.CursorVisible = false;
  EXPECT_EQ(output.Encode(screen, {}, 10, 2), "<hide>");

  // Where writing the bottom-right cell would scroll, that cell is left out.
  TTerminalCaps caps = Caps();
  caps.LastCellScrolls = true;
  TTerminalOutput scrolling(caps, TColorDepth::Sixteen);
  Put(screen, 8, 1, "yz", 0x07);
  EXPECT_EQ(scrolling.Encode(screen, {{8, 1, 2}}, 10, 2), "<1,8><0><f7><g0>y<hide>");
}

TEST(TerminalOutput, MonochromeUsesVideoAttributesOnly) {
  TTerminalOutput output(Caps(), TColorDepth::Monochrome);
  TScreenBuffer screen(10, 1);
  Put(screen, 0, 0, "ab", 0x70);
  Put(screen, 2, 0, "c", 0x07);
  EXPECT_EQ(output.Encode(screen, {{0, 0, 3}}, 10, 1), "<0,0><0><r>ab<0>c<hide>");
}

}  // namespace
}  // namespace tv
