#pragma once
// The pattern that fills the desktop behind the windows.

#include "tv/core/view.h"

namespace tv {

class TBackground : public TView {
 public:
  TBackground(const TRect& bounds, char pattern);

  char Pattern;

  void Draw() override;
  TPalette* GetPalette() const override;
};

}  // namespace tv
