/*
 * Paints a blank screen with the time on it and moves that text one cell diagonally per step.
 * Animate is meant to be called again and again with the same lastTick; it changes Cursor first
 * and redraws after, since Draw takes the position from there.
 */
#include "toolkit/saver_view.h"

#include "platform/clock.h"
#include "platform/ticks.h"
#include "tv/core/draw_buffer.h"

namespace {

// Width of "hh:mm:ss".
constexpr int kClockWidth = 8;
// Light grey on black, whatever the palettes say: the saver's screen is black.
constexpr uint8_t kBlankAttr = 0x07;

}  // namespace

void Bounce(int& pos, int8_t& delta, int min, int max) {
  // With max 72, pos 72 and delta 1 become delta -1 and pos 71.
  if ((delta > 0 && pos >= max) || (delta < 0 && pos <= min)) delta = static_cast<int8_t>(-delta);
  pos += delta;
}

TSaverView::TSaverView(const tv::TRect& bounds, uint16_t interval)
    : tv::TView(bounds), Interval(interval), DX(1), DY(1) {
  State = tv::sfVisible | tv::sfFocused;
  Options = tv::ofCentered;
  Cursor = tv::TPoint{0, Size.Y / 2};
}

void TSaverView::Draw() {
  tv::TDrawBuffer blank;
  blank.MoveChar(0, ' ', kBlankAttr, Size.X);
  for (int y = 0; y < Size.Y; ++y) WriteLine(0, y, Size.X, 1, blank);
  WriteStr(Cursor.X, Cursor.Y, HourMinSecText(platform::SecondOfDay(GetTimeOfDayTicks()), ':'), 2);
}

void TSaverView::Animate(int32_t& lastTick) {
  const int32_t now = GetTicks();
  if (ElapsedTicks(now, lastTick) < Interval) return;
  Bounce(Cursor.X, DX, 0, Size.X - kClockWidth);
  Bounce(Cursor.Y, DY, 0, Size.Y - 1);
  // Set to now, not advanced by Interval, so a late call makes one step and does not catch up.
  lastTick = now;
  DrawView();
}
