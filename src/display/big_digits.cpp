/*
 * Draws a short text as large figures made of block characters. The text comes in through SetText,
 * from the owner or from a cmLiveText broadcast with the view's id, and each call redraws. Draw
 * looks up every character's rows with BigGlyphRow and turns each bit into one screen cell. The
 * font behind it is filled at compile time from a short table of entries.
 */
#include "display/big_digits.h"

#include <array>

#include "toolkit/broadcast.h"
#include "tv/core/draw_buffer.h"
#include "tv/core/heap_string.h"

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 127;
constexpr char kFullBlock = static_cast<char>(219);

using Glyph = std::array<uint8_t, TBigDigits::kCell>;

struct GlyphEntry {
  char Ch;
  Glyph Rows;
};

// Every other character of the font is blank.
constexpr GlyphEntry kGlyphs[] = {
    {'0', {0x1C, 0x22, 0x26, 0x2A, 0x32, 0x22, 0x1C, 0x00}},
    {'1', {0x08, 0x18, 0x28, 0x08, 0x08, 0x08, 0x1C, 0x00}},
    {'2', {0x1C, 0x22, 0x02, 0x04, 0x08, 0x10, 0x3E, 0x00}},
    {'3', {0x1C, 0x22, 0x02, 0x04, 0x02, 0x22, 0x1C, 0x00}},
    {'4', {0x04, 0x08, 0x10, 0x24, 0x3E, 0x04, 0x04, 0x00}},
    {'5', {0x3E, 0x20, 0x20, 0x3C, 0x02, 0x22, 0x1C, 0x00}},
    {'6', {0x1C, 0x22, 0x20, 0x3C, 0x22, 0x22, 0x1C, 0x00}},
    {'7', {0x3E, 0x02, 0x02, 0x04, 0x08, 0x08, 0x08, 0x00}},
    {'8', {0x1C, 0x22, 0x22, 0x1C, 0x22, 0x22, 0x1C, 0x00}},
    {'9', {0x1C, 0x22, 0x22, 0x1E, 0x02, 0x22, 0x1C, 0x00}},
    {'W', {0x22, 0x22, 0x22, 0x2A, 0x2A, 0x2A, 0x14, 0x00}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, 0x00}},
};

using Font = std::array<Glyph, kLastChar - kFirstChar + 1>;

// Font{} zeroes every glyph first, so a character without an entry stays blank. Slots count from
// kFirstChar: '0', code 48, goes to slot 16.
constexpr Font MakeFont() {
  Font font{};
  for (const GlyphEntry& e : kGlyphs) font[static_cast<std::size_t>(e.Ch - kFirstChar)] = e.Rows;
  return font;
}

constexpr Font kFont = MakeFont();

// Colour indexes 1 to 6 in the owner's (a dialog's) palette.
tv::TPalette BigDigitsPalette(std::string_view("\x06\x07\x03\x16\x1B\x1E", 6));

}  // namespace

uint8_t BigGlyphRow(char ch, int row) {
  // A plain char may be signed: taken as unsigned, a byte from 128 up is
  // outside the font like any other character it has no entry for.
  const int code = static_cast<unsigned char>(ch);
  // Checked before the lookup, as both values index arrays without a check of their own.
  if (code < kFirstChar || code > kLastChar || row < 0 || row >= TBigDigits::kCell) return 0;
  return kFont[static_cast<std::size_t>(code - kFirstChar)][static_cast<std::size_t>(row)];
}

// The size follows from the number of boxes: 5 characters make a view 40 cells wide and 8 high.
TBigDigits::TBigDigits(int x, int y, uint8_t charCount, uint8_t color, uint16_t id)
    : tv::TView(tv::TRect(x, y, x + kCell * charCount, y + kCell)),
      CharCount(charCount),
      Color(color),
      Id(id) {
  EventMask = tv::evBroadcast;
}

// The view owns Text, which is still nullptr when no text was ever set.
TBigDigits::~TBigDigits() {
  tv::FreeStr(Text);
}

void TBigDigits::Draw() {
  const std::string s = tv::StrOf(Text);
  const uint8_t attr = MapColor(Color);
  for (int r = 0; r < kCell; ++r) {
    tv::TDrawBuffer b;
    for (int i = 0; i < CharCount; ++i) {
      // Boxes past the end of the text get no bits, so blanks wipe what a longer text left there.
      // Characters beyond CharCount are not drawn.
      uint8_t bits = static_cast<std::size_t>(i) < s.size()
                         ? BigGlyphRow(s[static_cast<std::size_t>(i)], r)
                         : 0;
      // Bit 7 is tested and the rest moves up; the cast drops the bit shifted out.
      for (int k = 0; k < kCell; ++k, bits = static_cast<uint8_t>(bits << 1)) {
        b.MoveChar(kCell * i + k, (bits & 0x80) != 0 ? kFullBlock : ' ', attr, 1);
      }
    }
    WriteLine(0, r, Size.X, 1, b);
  }
}

tv::TPalette* TBigDigits::GetPalette() const {
  return &BigDigitsPalette;
}

void TBigDigits::HandleEvent(tv::TEvent& event) {
  tv::TView::HandleEvent(event);
  if (event.What != tv::evBroadcast || event.Message.Command != cmLiveText) return;
  const auto* message = static_cast<const TLiveTextMsg*>(event.Message.InfoPtr);
  // A message for another id is not cleared, so it can go on to the view it is meant for.
  if (message == nullptr || message->Id != Id) return;
  SetText(message->Text);
  ClearEvent(event);
}

void TBigDigits::SetText(const std::string& text) {
  tv::SetStr(Text, text);
  DrawView();
}
