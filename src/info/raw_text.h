#pragma once
// A one-row text shown byte for byte, each byte as its glyph of the PC
// character set. The regulator's identification is whatever bytes it sent:
// a byte that happens to be a line break or a centring mark must show as
// what it is, not reshape or hide the rest of the text.

#include <string_view>

#include "tv/controls/static_text.h"

class TRawText : public tv::TStaticText {
 public:
  TRawText(const tv::TRect& bounds, std::string_view text);

  void Draw() override;
};
