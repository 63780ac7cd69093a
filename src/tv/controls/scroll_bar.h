#pragma once
// A scroll bar: two arrows, a shaded page area and an indicator that marks
// Value between Min and Max. It tells its owner about every change by
// broadcast, so the views it serves never need to poll it.

#include <cstdint>

#include "tv/core/view.h"

namespace tv {

// Parts of a scroll bar, as GetPartCode reports them; bit 0 set means
// "towards Max", bit 1 set means "a page".
inline constexpr int sbLeftArrow = 0;
inline constexpr int sbRightArrow = 1;
inline constexpr int sbPageLeft = 2;
inline constexpr int sbPageRight = 3;
inline constexpr int sbUpArrow = 4;
inline constexpr int sbDownArrow = 5;
inline constexpr int sbPageUp = 6;
inline constexpr int sbPageDown = 7;
inline constexpr int sbIndicator = 8;

// Kinds and options for building a window's standard scroll bars.
inline constexpr uint16_t sbHorizontal = 0x000;
inline constexpr uint16_t sbVertical = 0x001;
inline constexpr uint16_t sbHandleKeyboard = 0x002;

class TScrollBar : public TView {
 public:
  // A bar one column wide is vertical; any other shape (also an empty one) is horizontal.
  explicit TScrollBar(const TRect& bounds);

  void Draw() override;
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;

  // Announces a new Value to the owner (cmScrollBarChanged).
  virtual void ScrollDraw();
  // How far a click on part moves Value (negative towards Min).
  virtual int ScrollStep(int part);

  void SetParams(int value, int min, int max, int pgStep, int arStep);
  void SetRange(int min, int max);
  void SetStep(int pgStep, int arStep);
  void SetValue(int value);

  bool IsVertical() const { return vertical_; }
  // Position of the indicator along the bar, 1 .. length - 2.
  int GetPos() const;
  // Length along the bar, at least 3 so that both arrows and one cell fit.
  int GetSize() const;
  // The part under a point in local coordinates, or -1 outside the bar.
  int GetPartCode(TPoint local) const;

  int Value = 0;
  int Min = 0;
  int Max = 0;
  int PgStep = 1;
  int ArStep = 1;

  // Characters of code page 437: back arrow, forward arrow, page area,
  // indicator, and the filling used when the range is empty.
  uint8_t Chars[5];

 private:
  void DrawPos(int pos);
  void TrackIndicator(TEvent& event);
  void RepeatPart(TEvent& event, int part);
  bool HandleKey(TEvent& event);

  bool vertical_;
};

}  // namespace tv
