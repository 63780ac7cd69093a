#pragma once
// The off-screen picture that the views draw into and a backend shows.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tv/core/geometry.h"

namespace tv {

// One character cell: a character of the PC character set (code page 437)
// and an attribute byte (background in the high nibble, foreground in the low).
struct TScreenCell {
  uint8_t Ch = ' ';
  uint8_t Attr = 0x07;
  friend bool operator==(const TScreenCell&, const TScreenCell&) = default;
};

class TScreenBuffer {
 public:
  TScreenBuffer() = default;
  TScreenBuffer(int width, int height) { Resize(width, height); }

  void Resize(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    cells_.assign(static_cast<size_t>(width_) * height_, TScreenCell{});
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  TScreenCell& At(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  const TScreenCell& At(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }

  // The hardware cursor: where it stands and whether it is shown.
  TPoint Cursor;
  bool CursorVisible = false;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<TScreenCell> cells_;
};

}  // namespace tv
