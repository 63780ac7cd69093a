/*
 * Declares a group that adds a frame, a heap-held title, a number and a set of permitted actions
 * to its subviews. The virtual methods let a derived window change its title, closing, zooming and
 * size limits.
 */
#pragma once
// A framed group on the desktop, with a title.

#include <string>

#include "tv/core/group.h"

namespace tv {

class TFrame;

inline constexpr uint8_t wfMove = 0x01;
inline constexpr uint8_t wfGrow = 0x02;
inline constexpr uint8_t wfClose = 0x04;
inline constexpr uint8_t wfZoom = 0x08;

inline constexpr int16_t wnNoNumber = 0;

// Colour schemes of TWindow::Palette.
inline constexpr int wpBlueWindow = 0;
inline constexpr int wpCyanWindow = 1;
inline constexpr int wpGrayWindow = 2;

class TWindow : public TGroup {
 public:
  TWindow(const TRect& bounds, std::string_view title, int16_t number);
  ~TWindow() override;

  uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
  // The bounds to return to when a zoomed window is zoomed again.
  TRect ZoomRect;
  int16_t Number;
  int Palette = wpBlueWindow;
  // Freed with the group's other subviews, not by the window's own destructor.
  TFrame* Frame = nullptr;
  std::string* Title = nullptr;  // nullptr: no title

  virtual TFrame* InitFrame(const TRect& bounds);
  // The pointer lasts only as long as Title does.
  virtual const char* GetTitle(int maxSize);
  virtual void Close();
  virtual void Zoom();
  TPalette* GetPalette() const override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  void SizeLimits(TPoint& min, TPoint& max) override;
};

}  // namespace tv
