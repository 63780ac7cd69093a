#pragma once
// A gray window that runs modally: Esc cancels, Enter presses the default button.

#include "tv/controls/window.h"

namespace tv {

class TDialog : public TWindow {
 public:
  TDialog(const TRect& bounds, std::string_view title);

  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  bool Valid(uint16_t command) override;
};

}  // namespace tv
