#pragma once
// The power in figures large enough to read across the room: every character
// is a block of 8 x 8 cells from a small built-in font of digits and "kW".
// Like a live label it takes its text from the cmLiveText broadcasts with its
// own id; with id 0 only its owner sets the text.

#include <cstdint>
#include <string>

#include "tv/core/view.h"

class TBigDigits : public tv::TView {
 public:
  // Each character box is this many cells wide and high.
  static constexpr int kCell = 8;

  TBigDigits(int x, int y, uint8_t charCount, uint8_t color, uint16_t id);
  ~TBigDigits() override;

  void Draw() override;
  tv::TPalette* GetPalette() const override;
  void HandleEvent(tv::TEvent& event) override;

  void SetText(const std::string& text);

  // nullptr for the empty text.
  std::string* Text = nullptr;
  uint8_t CharCount;
  uint8_t Color;
  uint16_t Id;
};

// The rows of ch's glyph, top row first, bit 7 the leftmost cell. A character
// the font has no entry for reads as all blank rows.
uint8_t BigGlyphRow(char ch, int row);
