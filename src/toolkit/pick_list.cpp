#include "toolkit/pick_list.h"

TPickList::TPickList(int16_t x, int16_t y, int16_t width, tv::TScrollBar* scrollBar)
    : TSpinList(x, y, width, scrollBar) {}

int16_t TPickList::Value() {
  auto product =
      static_cast<uint16_t>(static_cast<uint32_t>(Focused) * static_cast<uint16_t>(Step));
  return static_cast<int16_t>(static_cast<uint16_t>(product + static_cast<uint16_t>(Base)));
}

// Taken in full width: in 16 bits a value far below Base would wrap round and
// focus the far end of the list.
void TPickList::SetValue(int16_t v) {
  FocusClamped((v - Base) / Step);
}

// SetValue divides by Step: a step of 0 would end the program and a negative
// one would turn the range round, so such a step is taken as 1.
void TPickList::SetLimits(int16_t min, int16_t max, int16_t stepSize) {
  Step = stepSize >= 1 ? stepSize : 1;
  Base = min;
  SetRange(max >= min ? (max - min) / Step + 1 : 0);
}
