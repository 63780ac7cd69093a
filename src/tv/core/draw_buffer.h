#pragma once
// One line of cells that a view composes before writing it to the screen.

#include <array>
#include <cstdint>
#include <string_view>

#include "tv/core/screen_buffer.h"

namespace tv {

class TDrawBuffer {
 public:
  static constexpr int MaxWidth = 512;

  TDrawBuffer();

  // count copies of ch from indent; ch 0 keeps the characters, attr 0 keeps the attributes.
  void MoveChar(int indent, char ch, uint8_t attr, int count);
  // The text from indent in attr (0 keeps the attributes); returns the cells written.
  int MoveStr(int indent, std::string_view text, uint8_t attr);
  // The text with its "~" marks left out: the marked parts in the high byte of
  // attrs, the rest in the low byte. Returns the cells written.
  int MoveCStr(int indent, std::string_view text, uint16_t attrs);
  void PutChar(int indent, char ch);

  const TScreenCell* Data() const { return cells_.data(); }
  const TScreenCell& operator[](int i) const { return cells_[static_cast<std::size_t>(i)]; }

 private:
  std::array<TScreenCell, MaxWidth> cells_;
};

}  // namespace tv
