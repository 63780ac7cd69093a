#include "tv/controls/static_text.h"

#include <algorithm>

#include "tv/core/heap_string.h"

namespace tv {

namespace {

const char kStaticTextPalette[] = "\x06";
constexpr char kCentre = '\x03';

// The part of s from p that fits in width columns, ending at a line break or,
// for a longer line, at its last blank (a word longer than the row is cut).
// Moves p past the row and the break or blank that ended it.
std::string_view TakeRow(std::string_view s, std::size_t& p, int width) {
  std::size_t start = p;
  std::size_t limit = static_cast<std::size_t>(std::max(0, width));
  std::size_t end = start;
  while (end < s.size() && s[end] != '\n' && end - start < limit) ++end;
  bool full = end < s.size() && s[end] != '\n';
  if (full && s[end] != ' ') {
    std::size_t blank = s.rfind(' ', end);
    if (blank != std::string_view::npos && blank > start) end = blank;
  }
  p = end;
  if (p < s.size() && (s[p] == '\n' || s[p] == ' ')) ++p;
  return s.substr(start, end - start);
}

}  // namespace

TStaticText::TStaticText(const TRect& bounds, std::string_view text)
    : TView(bounds), Text(NewStr(text)) {}

TStaticText::~TStaticText() {
  DisposeStr(Text);
}

TPalette* TStaticText::GetPalette() const {
  static TPalette palette(kStaticTextPalette);
  return &palette;
}

std::string TStaticText::GetText() const {
  return Text ? *Text : std::string();
}

void TStaticText::SetText(std::string_view text) {
  DisposeStr(Text);
  Text = NewStr(text);
  DrawView();
}

void TStaticText::Draw() {
  uint8_t color = static_cast<uint8_t>(GetColor(1));
  std::string s = GetText();
  std::size_t p = 0;
  TDrawBuffer b;
  for (int y = 0; y < Size.Y; ++y) {
    b.MoveChar(0, ' ', color, Size.X);
    if (p < s.size()) {
      bool centre = s[p] == kCentre;
      if (centre) ++p;
      std::string_view row = TakeRow(s, p, Size.X);
      int x = centre ? std::max(0, (Size.X - static_cast<int>(row.size())) / 2) : 0;
      b.MoveStr(x, row, color);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
}

}  // namespace tv
