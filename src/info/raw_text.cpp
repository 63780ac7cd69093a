#include "info/raw_text.h"

TRawText::TRawText(const tv::TRect& bounds, std::string_view text)
    : tv::TStaticText(bounds, text) {}

void TRawText::Draw() {
  const uint8_t color = static_cast<uint8_t>(GetColor(1));
  tv::TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  b.MoveStr(0, GetText(), color);
  WriteLine(0, 0, Size.X, 1, b);
  // Rows below the first stay blank: the text has only one.
  b.MoveChar(0, ' ', color, Size.X);
  for (int y = 1; y < Size.Y; ++y) WriteLine(0, y, Size.X, 1, b);
}
