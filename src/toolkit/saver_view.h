#pragma once
// The screen saver's picture: the time of day wandering diagonally over a
// black screen and bouncing off its edges. The text's position is the view's
// Cursor; the hardware cursor stays hidden.

#include <cstdint>

#include "tv/core/view.h"

// One coordinate's step: at an edge that the motion runs into, the direction
// turns first, so the step moves back off the edge.
void Bounce(int& pos, int8_t& delta, int min, int max);

class TSaverView : public tv::TView {
 public:
  TSaverView(const tv::TRect& bounds, uint16_t interval);

  void Draw() override;
  // One step of the motion once Interval ticks have passed since lastTick,
  // which then becomes now; nothing happens, nor is drawn, earlier.
  virtual void Animate(int32_t& lastTick);

  uint16_t Interval;
  int8_t DX;
  int8_t DY;
};
