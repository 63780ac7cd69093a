/*
 * Pins down the pure functions between the toolkit's PC-style data and a curses terminal, with no
 * terminal opened. On the way out, attribute bytes become colours plus video flags, and two screen
 * buffers are compared to give the runs of cells to repaint. On the way in, escape sequences,
 * typed characters, curses keys and keypad finals all become the same set of 16-bit key codes.
 * Most tests loop over a table and trace the input, so a failure names its row.
 */
#include <gtest/gtest.h>

// Has to come before the curses header, which reads it to decide whether to declare the
// wide-character interface.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "tv/terminal/terminal_backend.h"

namespace tv {
namespace {

struct AttrCase {
  uint8_t Attr;
  TColorDepth Depth;
  TTerminalColor Expected;
};

// The low half of the byte is the foreground and the high half the background, with 8 as the
// bright bit. PC and curses number red and blue the other way round: in 0x1E, background 1 becomes
// 4 and foreground 14 = 8 + 6 becomes 8 + 3. With eight colours the foreground's bright bit turns
// into A_BOLD instead of adding 8.
TEST(TerminalColors, AttributeBytesMapToTheTerminalsColours) {
  const AttrCase cases[] = {
      // black on light gray, the dialog face
      {0x70, TColorDepth::Sixteen, {COLOR_BLACK, COLOR_WHITE, 0}},
      {0x70, TColorDepth::Eight, {COLOR_BLACK, COLOR_WHITE, 0}},
      // yellow (bright brown) on blue: PC blue is curses' 4, PC brown curses' yellow
      {0x1E, TColorDepth::Sixteen, {COLOR_YELLOW + 8, COLOR_BLUE, 0}},
      {0x1E, TColorDepth::Eight, {COLOR_YELLOW, COLOR_BLUE, A_BOLD}},
      // white on red, bright cyan on green, dark gray shadow on black
      {0x4F, TColorDepth::Sixteen, {COLOR_WHITE + 8, COLOR_RED, 0}},
      {0x2B, TColorDepth::Sixteen, {COLOR_CYAN + 8, COLOR_GREEN, 0}},
      {0x08, TColorDepth::Eight, {COLOR_BLACK, COLOR_BLACK, A_BOLD}},
      // bright background: kept with sixteen colours, dropped with eight
      {0x9F, TColorDepth::Sixteen, {COLOR_WHITE + 8, COLOR_BLUE + 8, 0}},
      {0x9F, TColorDepth::Eight, {COLOR_WHITE, COLOR_BLUE, A_BOLD}},
      // monochrome: light backgrounds reverse, bright foregrounds bold
      {0x07, TColorDepth::Monochrome, {7, 0, 0}},
      {0x70, TColorDepth::Monochrome, {7, 0, A_REVERSE}},
      {0x0F, TColorDepth::Monochrome, {7, 0, A_BOLD}},
      {0x3F, TColorDepth::Monochrome, {7, 0, A_REVERSE | A_BOLD}},
  };
  for (const AttrCase& c : cases) {
    // Without the int cast the byte would print as a character.
    SCOPED_TRACE(testing::Message() << "attr " << std::hex << int(c.Attr) << " depth " << int(c.Depth));
    TTerminalColor got = MapAttribute(c.Attr, c.Depth);
    EXPECT_EQ(got.Fg, c.Expected.Fg);
    EXPECT_EQ(got.Bg, c.Expected.Bg);
    EXPECT_EQ(got.Video, c.Expected.Video);
  }
}

// Introducer is the character after ESC, Final the one that ends the sequence, and Params the text
// between. In "1;5" the second number is 1 plus the modifier bits (Shift 1, Alt 2, Ctrl 4), so 5
// means Ctrl. The "[" row is the Linux console's F5, whose second bracket arrives as the
// parameter.
TEST(TerminalKeys, EscapeSequencesInEveryCommonEncoding) {
  struct Case {
    char Introducer;
    const char* Params;
    char32_t Final;
    uint16_t Code;
  };
  const Case cases[] = {
      {'[', "1", '~', kbHome},      {'[', "7", '~', kbHome},      {'[', "", 'H', kbHome},
      {'O', "", 'H', kbHome},       {'[', "4", '~', kbEnd},       {'[', "8", '~', kbEnd},
      {'[', "", 'F', kbEnd},        {'O', "", 'F', kbEnd},        {'[', "2", '~', kbIns},
      {'[', "3", '~', kbDel},       {'[', "5", '~', kbPgUp},      {'[', "6", '~', kbPgDn},
      {'[', "", 'A', kbUp},         {'O', "", 'D', kbLeft},       {'[', "", 'Z', kbShiftTab},
      {'[', "11", '~', kbF1},       {'[', "15", '~', kbF5},       {'[', "17", '~', kbF6},
      {'[', "21", '~', kbF10},      {'O', "", 'P', kbF1},         {'[', "[", 'E', kbF5},
      // xterm's modifiers: Ctrl gives the Ctrl keys, Shift and Alt the plain ones
      {'[', "1;5", 'H', kbCtrlHome}, {'[', "1;5", 'F', kbCtrlEnd}, {'[', "1;2", 'H', kbHome},
      {'[', "4;5", '~', kbCtrlEnd},  {'[', "1;5", '~', kbCtrlHome}, {'[', "5;5", '~', kbCtrlPgUp},
      {'[', "1;5", 'D', kbCtrlLeft}, {'[', "1;3", 'C', kbRight},    {'[', "3;2", '~', kbDel},
      {'[', "15;2", '~', kbF5},
      // not understood: dropped
      {'[', "99", '~', kbNoKey}, {'[', "200", '~', kbNoKey}, {'[', "<0;1", 'M', kbNoKey},
      {'[', "?1;2", 'c', kbNoKey}, {'[', "", 'I', kbNoKey},    {'O', "", 'Z', kbNoKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Introducer << c.Params << static_cast<char>(c.Final));
    EXPECT_EQ(KeyCodeForEscapeSequence(c.Introducer, c.Params, c.Final), c.Code);
  }
}

// The high byte is the PC scan code and the low byte the character, so a and A share 0x1E and
// differ in 0x61 and 0x41. Codes 1 to 26 are Ctrl letters, except that 8, 9, 10 and 13 give
// Backspace, Tab and Enter. A non-ASCII character has scan code 0 and its code page 437 byte, here
// 0x82; one without such a byte gives kbNoKey.
TEST(TerminalKeys, TypedCharactersGetThePcKeyCodes) {
  const std::pair<char32_t, uint16_t> cases[] = {
      {U'\t', kbTab},   {U'\r', kbEnter}, {U'\n', kbEnter}, {127, kbBack},  {8, kbBack},
      {27, kbEsc},      {U' ', kbSpace},  {U'a', 0x1E61},   {U'A', 0x1E41}, {U'x', 0x2D78},
      {U'1', 0x0231},   {U'0', 0x0B30},   {U'!', 0x0221},   {U'-', 0x0C2D}, {U'+', 0x0D2B},
      {U'/', 0x352F},   {1, 0x1E01},      {3, 0x2E03},      {26, 0x2C1A},   {U'\u00E9', 0x0082},
      {U'\u4E00', kbNoKey}, {0, kbNoKey}, {28, kbNoKey},
  };
  for (const auto& [ch, code] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(ch));
    EXPECT_EQ(KeyCodeForChar(ch), code);
  }
}

// Alt codes have a zero low byte, so case makes no difference. Letters keep their scan code, but
// digits use a separate range from 0x78 in keyboard order, which puts 0 after 9 at 0x81.
TEST(TerminalKeys, EscFollowedByALetterOrDigitIsAltLetterOrDigit) {
  EXPECT_EQ(AltKeyCodeForChar(U'x'), 0x2D00);
  EXPECT_EQ(AltKeyCodeForChar(U'X'), 0x2D00);
  EXPECT_EQ(AltKeyCodeForChar(U'a'), 0x1E00);
  EXPECT_EQ(AltKeyCodeForChar(U'm'), 0x3200);
  EXPECT_EQ(AltKeyCodeForChar(U'1'), 0x7800);
  EXPECT_EQ(AltKeyCodeForChar(U'0'), 0x8100);
  EXPECT_EQ(AltKeyCodeForChar(U'-'), kbNoKey);
  EXPECT_EQ(AltKeyCodeForChar(U'['), kbNoKey);
}

// F10 is the last function key with a code here; F11 is dropped.
TEST(TerminalKeys, CursesFunctionKeysMapToToolkitCodes) {
  const std::pair<int, uint16_t> cases[] = {
      {KEY_F(1), kbF1},       {KEY_F(5), kbF5},      {KEY_F(10), kbF10},     {KEY_F(11), kbNoKey},
      {KEY_UP, kbUp},         {KEY_DOWN, kbDown},    {KEY_LEFT, kbLeft},     {KEY_RIGHT, kbRight},
      {KEY_PPAGE, kbPgUp},    {KEY_NPAGE, kbPgDn},   {KEY_HOME, kbHome},     {KEY_END, kbEnd},
      {KEY_IC, kbIns},        {KEY_DC, kbDel},       {KEY_BACKSPACE, kbBack}, {KEY_ENTER, kbEnter},
      {KEY_BTAB, kbShiftTab},
  };
  for (const auto& [key, code] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(KeyCodeForCursesKey(key), code);
  }
}

// The operator keys give the same codes as typed characters: k yields 0x0D2B, just like '+'. The u
// row shows that a final can be recognised as a keypad key and still have no code, so the two
// functions must be asked separately.
TEST(TerminalKeys, KeypadFinalsNameTheKeypadKeys) {
  const std::pair<char32_t, uint16_t> cases[] = {
      {U'k', 0x0D2B}, {U'm', 0x0C2D}, {U'j', 0x092A}, {U'o', 0x352F}, {U'M', kbEnter},
      {U'p', kbIns},  {U'n', kbDel},  {U'q', kbEnd},  {U'w', kbHome}, {U'y', kbPgUp},
      {U'u', kbNoKey},
  };
  for (const auto& [final, code] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(final));
    EXPECT_TRUE(IsKeypadFinal(final));
    EXPECT_EQ(KeyCodeForKeypadFinal(final), code);
  }
  // A and P also follow ESC O, but as cursor up and F1, so they must not be taken for keypad keys.
  for (char32_t other : {U'A', U'P', U'i', U'z'}) EXPECT_FALSE(IsKeypadFinal(other));
}

// Sets only the characters; attributes stay as the constructor left them.
TScreenBuffer Filled(int w, int h, uint8_t ch) {
  TScreenBuffer b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.At(x, y).Ch = ch;
  return b;
}

TEST(TerminalDiff, OnlyChangedCellsFormRuns) {
  TScreenBuffer last = Filled(10, 3, 'a');
  TScreenBuffer next = last;
  next.At(2, 0).Ch = 'b';
  next.At(3, 0).Ch = 'b';
  next.At(5, 0).Attr = 0x1F;  // an attribute change alone counts
  next.At(9, 2).Ch = 'z';     // last column of the last row
  // Each run is column, row, length. Columns 2 and 3 join into one run, while the unchanged column
  // 4 keeps 5 apart.
  std::vector<TCellRun> expected = {{2, 0, 2}, {5, 0, 1}, {9, 2, 1}};
  EXPECT_EQ(ChangedRuns(last, next, 10, 3), expected);
  EXPECT_TRUE(ChangedRuns(next, next, 10, 3).empty());
}

// With buffers of different sizes, cells can't be compared one to one, so each visible row becomes
// one full run even where the characters match.
TEST(TerminalDiff, OtherSizeRepaintsAllAndClipsToTheTerminal) {
  TScreenBuffer next = Filled(10, 3, 'a');
  std::vector<TCellRun> all = {{0, 0, 10}, {0, 1, 10}, {0, 2, 10}};
  EXPECT_EQ(ChangedRuns(TScreenBuffer(), next, 10, 3), all);
  std::vector<TCellRun> clipped = {{0, 0, 4}, {0, 1, 4}};
  // Only the widths differ here, 8 against 10, and that is enough; the 4 by 2 terminal then cuts
  // the runs to four cells on two rows.
  EXPECT_EQ(ChangedRuns(TScreenBuffer(8, 3), next, 4, 2), clipped);
  // A terminal larger than the buffer only gets the buffer's cells.
  EXPECT_EQ(ChangedRuns(TScreenBuffer(), next, 200, 60), all);
}

}  // namespace
}  // namespace tv
