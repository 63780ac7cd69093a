#pragma once
// The border of a window: its lines, title and icons; dragging by its top row.

#include "tv/core/view.h"

namespace tv {

class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);

  void Draw() override;
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;

 private:
  void DragOwner(TEvent& event);
};

}  // namespace tv
