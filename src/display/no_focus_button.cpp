/*
 * Makes a button that cannot be selected but still sees the keys the focused view left unhandled.
 */
#include "display/no_focus_button.h"

TNoFocusButton::TNoFocusButton(const tv::TRect& bounds, std::string_view title, uint16_t command,
                               uint8_t flags)
    : tv::TButton(bounds, title, command, flags) {
  Options = tv::ofPostProcess;
}
