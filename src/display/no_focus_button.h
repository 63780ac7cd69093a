#pragma once
// A button that never takes the focus: a click or its hot key presses it while
// the focused control keeps the focus, so its command reaches that control.

#include <cstdint>
#include <string_view>

#include "tv/controls/button.h"

class TNoFocusButton : public tv::TButton {
 public:
  TNoFocusButton(const tv::TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);
};
