/*
 * Draws a text wrapped to the view's width, from the top row down, dropping what does not fit.
 * Draw lays the rows out afresh from GetText each time, so SetText only has to swap the string and
 * redraw.
 */
#include "tv/static_text.h"

#include "tv/util.h"

namespace tv {

namespace {

const char kStaticTextPalette[] = "\x06";
constexpr char kCentre = '\x03';

}  // namespace

TStaticText::TStaticText(const TRect& bounds, std::string_view text)
    : TView(bounds), Text(NewStr(text)) {}

TStaticText::~TStaticText() { DisposeStr(Text); }

TPalette* TStaticText::GetPalette() const {
  static TPalette palette(kStaticTextPalette);
  return &palette;
}

std::string TStaticText::GetText() const { return Text ? *Text : std::string(); }

void TStaticText::SetText(std::string_view text) {
  DisposeStr(Text);
  Text = NewStr(text);
  DrawView();
}

void TStaticText::Draw() {
  uint8_t color = static_cast<uint8_t>(GetColor(1));
  std::string s = GetText();
  std::size_t length = s.size();
  std::size_t p = 0;
  TDrawBuffer b;
  for (int y = 0; y < Size.Y; ++y) {
    b.MoveChar(0, ' ', color, Size.X);
    if (p < length) {
      // The mark centres only the row it starts; a wrapped remainder goes back to the left edge.
      bool centre = s[p] == kCentre;
      if (centre) ++p;
      // Take what fits on this row; break a long row at its last blank.
      std::size_t start = p;
      std::size_t end = start;
      std::size_t lastBlank = std::string::npos;
      while (end < length && s[end] != '\n' && end - start < static_cast<std::size_t>(Size.X)) {
        if (s[end] == ' ') lastBlank = end;
        ++end;
      }
      std::size_t next = end;
      bool tooLong = end < length && s[end] != '\n' && end - start == static_cast<std::size_t>(Size.X);
      // With width 5 and "ab cdef" the scan stops at 5 with lastBlank 2: this row is "ab", the
      // next starts at 3.
      if (tooLong && lastBlank != std::string::npos && lastBlank > start) {
        end = lastBlank;
        next = lastBlank + 1;
      } else if (next < length && s[next] == '\n') {
        // A newline after an exactly full row is consumed too, so it adds no empty row.
        ++next;
      }
      std::string_view row(s.data() + start, end - start);
      int x = centre ? (Size.X - static_cast<int>(row.size())) / 2 : 0;
      if (x < 0) x = 0;
      b.MoveStr(x, row, color);
      p = next;
    }
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
