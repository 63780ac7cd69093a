/*
 * Shows Value within Min to Max as an indicator between two arrow cells, and turns mouse, wheel
 * and key input into new values. Each of these paths ends in SetParams, which clamps, redraws and,
 * if Value changed, broadcasts cmScrollBarChanged to the owner with the bar itself attached.
 * Drawing and hit testing both use GetSize and GetPos, so a press is judged by the cells on the
 * screen.
 */
#include "tv/controls/scroll_bar.h"

#include <algorithm>

#include "tv/core/group.h"

namespace tv {

namespace {

// Page area, arrows, indicator: the dialog's scroll-bar page and control colours.
const char kScrollBarPalette[] = "\x04\x05\x05";

// DrawPos picks by index: 0 and 1 are the end arrows, 2 the page area, 3 the indicator, and 4 the
// page area when there is nothing to scroll.
constexpr uint8_t kVerticalChars[5] = {30, 31, 177, 254, 178};
constexpr uint8_t kHorizontalChars[5] = {17, 16, 177, 254, 178};

}  // namespace

// A width of 1 at construction makes the bar vertical.
TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds), vertical_(Size.X == 1) {
  const uint8_t* chars = vertical_ ? kVerticalChars : kHorizontalChars;
  std::copy(chars, chars + 5, Chars);
  // A vertical bar keeps to the right edge of a growing window, a horizontal
  // one to its bottom edge.
  GrowMode = vertical_ ? (gfGrowLoX | gfGrowHiX | gfGrowHiY) : (gfGrowLoY | gfGrowHiX | gfGrowHiY);
  EventMask |= evMouseWheel;
}

TPalette* TScrollBar::GetPalette() const {
  static TPalette palette(kScrollBarPalette);
  return &palette;
}

int TScrollBar::GetSize() const {
  int length = vertical_ ? Size.Y : Size.X;
  // Two arrows and one cell between them are the least the position arithmetic can work with.
  return std::max(3, length);
}

int TScrollBar::GetPos() const {
  int range = Max - Min;
  // An empty range would divide by zero. In a bar of 13 cells with range 0 to 100, Value 50 gives
  // (500 + 50) / 100 + 1 = 6, and 100 gives 11, the cell before the end arrow.
  if (range == 0) return 1;
  // Rounded to the nearest cell of the page area.
  return ((Value - Min) * (GetSize() - 3) + range / 2) / range + 1;
}

void TScrollBar::Draw() {
  DrawPos(GetPos());
}

// Takes the position as an argument so that TrackIndicator can show the indicator where Value has
// not yet followed.
void TScrollBar::DrawPos(int pos) {
  int last = GetSize() - 1;
  TDrawBuffer b;
  b.MoveChar(0, static_cast<char>(Chars[0]), static_cast<uint8_t>(GetColor(2)), 1);
  if (Max == Min) {
    b.MoveChar(1, static_cast<char>(Chars[4]), static_cast<uint8_t>(GetColor(1)), last - 1);
  } else {
    b.MoveChar(1, static_cast<char>(Chars[2]), static_cast<uint8_t>(GetColor(1)), last - 1);
    b.MoveChar(pos, static_cast<char>(Chars[3]), static_cast<uint8_t>(GetColor(3)), 1);
  }
  b.MoveChar(last, static_cast<char>(Chars[1]), static_cast<uint8_t>(GetColor(2)), 1);
  if (vertical_) {
    // The buffer holds the bar as a row, so a vertical one is written cell by cell down the
    // column.
    for (int y = 0; y < Size.Y; ++y) WriteBuf(0, y, 1, 1, b.Data() + y);
  } else {
    WriteLine(0, 0, Size.X, 1, b);
  }
}

int TScrollBar::GetPartCode(TPoint local) const {
  if (local.X < 0 || local.Y < 0 || local.X >= Size.X || local.Y >= Size.Y) return -1;
  int mark = vertical_ ? local.Y : local.X;
  int pos = GetPos();
  int last = GetSize() - 1;
  int part;
  // With an empty range no indicator is drawn, though GetPos returns 1; that cell then counts as
  // page area.
  if (mark == pos && Max != Min) {
    part = sbIndicator;
  } else if (mark < 1) {
    part = sbLeftArrow;
  } else if (mark < pos) {
    part = sbPageLeft;
  } else if (mark < last) {
    part = sbPageRight;
  } else {
    part = sbRightArrow;
  }
  // Vertical codes are the horizontal ones shifted by sbUpArrow. ScrollStep reads the low two
  // bits, so the shift must leave them unchanged.
  if (vertical_ && part != sbIndicator) part += sbUpArrow;
  return part;
}

int TScrollBar::ScrollStep(int part) {
  // Bit 1 chooses page or arrow step and bit 0 the direction: part 3 gives +PgStep, part 0 gives
  // -ArStep.
  int step = (part & 2) ? PgStep : ArStep;
  return (part & 1) ? step : -step;
}

void TScrollBar::ScrollDraw() {
  message(Owner, evBroadcast, cmScrollBarChanged, this);
}

void TScrollBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      // Sent before the value moves, so a list that owns the bar can select itself first.
      message(Owner, evBroadcast, cmScrollBarClicked, this);
      int part = GetPartCode(MakeLocal(event.Mouse.Where));
      if (part == sbIndicator) {
        TrackIndicator(event);
      } else if (part >= 0) {
        RepeatPart(event, part);
      }
      ClearEvent(event);
      break;
    }
    case evMouseWheel:
      SetValue(Value + event.Mouse.Wheel * WheelLines * ArStep);
      ClearEvent(event);
      break;
    case evKeyDown:
      if (GetState(sfVisible) && HandleKey(event)) ClearEvent(event);
      break;
    default:
      break;
  }
}

// Each auto-repeat while the button stays down on the same part steps again.
void TScrollBar::RepeatPart(TEvent& event, int part) {
  do {
    // The part is found anew each time: paging pauses once the indicator has arrived under the
    // pointer.
    if (GetPartCode(MakeLocal(event.Mouse.Where)) == part) SetValue(Value + ScrollStep(part));
  } while (MouseEvent(event, evMouseAuto));
}

// The indicator follows the mouse; Value is set once, when the button is released.
void TScrollBar::TrackIndicator(TEvent& event) {
  int last = GetSize() - 1;
  int pos = GetPos();
  bool tracking = true;
  TRect near = GetExtent();
  // The pointer may stray one cell off the bar without losing the indicator.
  near.Grow(1, 1);
  do {
    TPoint local = MakeLocal(event.Mouse.Where);
    tracking = near.Contains(local);
    if (tracking) {
      int mark = vertical_ ? local.Y : local.X;
      int clamped = std::clamp(mark, 1, std::max(1, last - 1));
      if (clamped != pos) {
        pos = clamped;
        DrawPos(pos);
      }
    } else {
      // Outside that margin the indicator returns to the place of the unchanged Value, and a
      // release there sets nothing.
      DrawPos(GetPos());
    }
  } while (MouseEvent(event, evMouseMove));
  // A bar with a single inner cell has cells = 0 and could not be divided.
  if (tracking && last > 2) {
    int cells = last - 2;
    // The reverse of GetPos: with 13 cells and range 0 to 100, pos 6 gives (500 + 5) / 10 = 50.
    SetValue(((pos - 1) * (Max - Min) + cells / 2) / cells + Min);
  }
  // Needed even after SetValue, which does not redraw when Value stays the same.
  DrawView();
}

// Uses just the keys of the bar's own direction. A key at the limit still returns true, as
// SetValue clamps the target.
bool TScrollBar::HandleKey(TEvent& event) {
  int target;
  uint16_t key = event.KeyDown.KeyCode;
  if (vertical_) {
    switch (key) {
      case kbUp:
        target = Value + ScrollStep(sbUpArrow);
        break;
      case kbDown:
        target = Value + ScrollStep(sbDownArrow);
        break;
      case kbPgUp:
        target = Value + ScrollStep(sbPageUp);
        break;
      case kbPgDn:
        target = Value + ScrollStep(sbPageDown);
        break;
      case kbCtrlPgUp:
        target = Min;
        break;
      case kbCtrlPgDn:
        target = Max;
        break;
      default:
        return false;
    }
  } else {
    switch (key) {
      case kbLeft:
        target = Value + ScrollStep(sbLeftArrow);
        break;
      case kbRight:
        target = Value + ScrollStep(sbRightArrow);
        break;
      case kbCtrlLeft:
        target = Value + ScrollStep(sbPageLeft);
        break;
      case kbCtrlRight:
        target = Value + ScrollStep(sbPageRight);
        break;
      case kbHome:
        target = Min;
        break;
      case kbEnd:
        target = Max;
        break;
      default:
        return false;
    }
  }
  SetValue(target);
  return true;
}

void TScrollBar::SetParams(int value, int min, int max, int pgStep, int arStep) {
  // std::clamp requires min not to exceed max.
  if (max < min) max = min;
  value = std::clamp(value, min, max);
  int oldValue = Value;
  bool changed = value != Value || min != Min || max != Max;
  Value = value;
  Min = min;
  Max = max;
  PgStep = pgStep;
  ArStep = arStep;
  if (changed) {
    DrawView();
    // Sent after all fields are stored, so a receiver reads the new state, and one that sets the
    // same value again causes no further message. A change of range alone redraws without a
    // broadcast.
    if (oldValue != value) ScrollDraw();
  }
}

void TScrollBar::SetRange(int min, int max) {
  // Narrowing the range can move Value and so broadcast: 50 becomes 30 when the range shrinks to 0
  // to 30.
  SetParams(Value, min, max, PgStep, ArStep);
}

void TScrollBar::SetStep(int pgStep, int arStep) {
  SetParams(Value, Min, Max, pgStep, arStep);
}

void TScrollBar::SetValue(int value) {
  SetParams(value, Min, Max, PgStep, ArStep);
}

}  // namespace tv
