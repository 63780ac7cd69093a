/*
 * Paints the view with a single character, composing one row in a buffer and writing it over the
 * full height.
 */
#include "tv/core/background.h"

namespace tv {

namespace {
TPalette BackgroundPalette(std::string_view("\x01", 1));
}  // namespace

TBackground::TBackground(const TRect& bounds, char pattern) : TView(bounds), Pattern(pattern) {
  GrowMode = gfGrowHiX | gfGrowHiY;
}

void TBackground::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, Pattern, static_cast<uint8_t>(GetColor(1)), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

TPalette* TBackground::GetPalette() const { return &BackgroundPalette; }

}  // namespace tv
