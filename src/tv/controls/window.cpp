/*
 * Builds a titled, numbered window as a group and turns commands into actions on it. The
 * constructor sets state and options, then inserts the frame, which from then on belongs to the
 * group's subview list. Events go to the subviews first, and the window acts only on what they
 * leave: close, zoom, Tab keys and selection by number. Close deletes the object, so code that
 * calls it must not touch the window afterwards.
 */
#include "tv/controls/window.h"

#include "tv/controls/frame.h"
#include "tv/core/heap_string.h"

namespace tv {

namespace {
// Blue, cyan and gray windows take their eight roles from these parts of the application's palette.
TPalette BlueWindowPalette(std::string_view("\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 8));
TPalette CyanWindowPalette(std::string_view("\x10\x11\x12\x13\x14\x15\x16\x17", 8));
TPalette GrayWindowPalette(std::string_view("\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 8));
}  // namespace

TWindow::TWindow(const TRect& bounds, std::string_view title, int16_t number)
    : TGroup(bounds), Number(number), Title(NewStr(title)) {
  State |= sfShadow;
  Options |= ofSelectable | ofTopSelect;
  GrowMode = gfGrowAll | gfGrowRel;
  ZoomRect = GetBounds();
  // Within the constructor this call reaches TWindow::InitFrame, even when a derived class
  // overrides it.
  Frame = InitFrame(GetExtent());
  if (Frame) Insert(Frame);
}

TWindow::~TWindow() { DisposeStr(Title); }

TFrame* TWindow::InitFrame(const TRect& bounds) { return new TFrame(bounds); }

const char* TWindow::GetTitle(int) { return Title ? Title->c_str() : nullptr; }

void TWindow::Close() {
  // TGroup::Valid asks the subviews, and a single refusal keeps the window open.
  if (Valid(cmClose)) delete this;
}

void TWindow::Zoom() {
  if (!Owner) return;
  TPoint min, max;
  SizeLimits(min, max);
  // ZoomRect is saved only when growing, so a second call can return to it.
  if (Size != max) {
    ZoomRect = GetBounds();
    TRect r(0, 0, max.X, max.Y);
    Locate(r);
  } else {
    TRect r = ZoomRect;
    Locate(r);
  }
}

TPalette* TWindow::GetPalette() const {
  switch (Palette) {
    case wpCyanWindow: return &CyanWindowPalette;
    case wpGrayWindow: return &GrayWindowPalette;
    default: return &BlueWindowPalette;
  }
}

void TWindow::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.What == evCommand) {
    // A command without a pointer is meant for whichever window receives it.
    bool forMe = event.Message.InfoPtr == nullptr || event.Message.InfoPtr == this;
    if (event.Message.Command == cmClose && (Flags & wfClose) && forMe) {
      // Cleared before Close, which may free this object.
      ClearEvent(event);
      // ExecView still uses a modal view after Execute returns, so the window must not delete
      // itself here.
      if (State & sfModal) {
        // A modal window ends its loop the way Esc does.
        TEvent cancel;
        cancel.What = evCommand;
        cancel.Message.Command = cmCancel;
        PutEvent(cancel);
      } else {
        Close();
      }
    } else if (event.Message.Command == cmZoom && (Flags & wfZoom) && forMe) {
      Zoom();
      ClearEvent(event);
    }
  } else if (event.What == evKeyDown) {
    if (event.KeyDown.KeyCode == kbTab) {
      FocusNext(false);
      ClearEvent(event);
    } else if (event.KeyDown.KeyCode == kbShiftTab) {
      FocusNext(true);
      ClearEvent(event);
    }
  } else if (event.What == evBroadcast && event.Message.Command == cmSelectWindowNum &&
             Number != wnNoNumber && event.Message.InfoWord == static_cast<uint16_t>(Number) &&
             (Options & ofSelectable)) {
    Select();
    ClearEvent(event);
  }
}

void TWindow::SetState(uint16_t state, bool enable) {
  TGroup::SetState(state, enable);
  // Selection also drives sfActive, which TGroup::SetState then passes on to the subviews.
  if (state == sfSelected) SetState(sfActive, enable);
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
  TView::SizeLimits(min, max);
  min = TPoint{16, 6};
}

}  // namespace tv
