/*
 * Draws a window's border in three parts (top row, sides, bottom row) and turns presses on the top
 * row into close, zoom or move actions. HandleEvent posts close and zoom as commands through
 * PutEvent, while a move runs its own mouse loop in DragOwner. Title, flags and size limits are
 * read from the owning window at each use, so a change there shows at the next redraw.
 */
#include "tv/controls/frame.h"

#include <string>

#include "tv/controls/window.h"
#include "tv/core/group.h"

namespace tv {

namespace {
// Roles: passive frame, passive title, active frame, active title, icons.
TPalette FramePalette(std::string_view("\x01\x01\x02\x02\x03", 5));

// The six border glyphs in the order in which the two tables below fill them.
struct FrameChars {
  char TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};
constexpr FrameChars DoubleLines{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
constexpr FrameChars SingleLines{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr char CloseMark = '\xFE';
constexpr char ZoomMark = '\x18';
constexpr char UnzoomMark = '\x12';
// The close icon takes columns 2..4 of the top row, the zoom icon the three before the last two.
constexpr int CloseIconX = 2;
constexpr int IconWidth = 3;

// Null when the frame has no owner or the owner is no TWindow; Draw then paints a bare border and
// HandleEvent ignores the press.
TWindow* WindowOf(TView* frame) { return dynamic_cast<TWindow*>(frame->Owner); }
}  // namespace

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  EventMask |= evBroadcast;
}

TPalette* TFrame::GetPalette() const { return &FramePalette; }

void TFrame::Draw() {
  // While being dragged a window takes the passive look: single lines, passive colours and no
  // icons.
  bool active = (State & sfActive) && !(State & sfDragging);
  const FrameChars& c = active ? DoubleLines : SingleLines;
  uint8_t frameAttr = static_cast<uint8_t>(GetColor(active ? 3 : 1));
  uint8_t titleAttr = static_cast<uint8_t>(GetColor(active ? 4 : 2));
  uint8_t iconAttr = static_cast<uint8_t>(GetColor(5));
  int w = Size.X;

  TDrawBuffer b;
  b.MoveChar(0, c.Horizontal, frameAttr, w);
  b.PutChar(0, c.TopLeft);
  b.PutChar(w - 1, c.TopRight);
  TWindow* window = WindowOf(this);
  if (window) {
    // Ten columns are held back, five at each end, so a centred title cannot reach the icons. With
    // w = 30 the longest text fills columns 5 to 24 and the zoom icon starts at 25.
    const char* title = window->GetTitle(w - 10);
    if (title && *title) {
      std::string text = std::string(" ") + title + " ";
      int room = w - 10;
      if (room > 0) {
        if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
        b.MoveStr((w - static_cast<int>(text.size())) / 2, text, titleAttr);
      }
    }
    if (active && (window->Flags & wfClose) && w >= CloseIconX + IconWidth + 1) {
      b.MoveStr(CloseIconX, "[ ]", frameAttr);
      b.MoveChar(CloseIconX + 1, CloseMark, iconAttr, 1);
    }
    // At the least width, 11, the close icon ends at column 4 and the zoom icon starts at 6, so
    // they do not touch.
    if (active && (window->Flags & wfZoom) && w >= 2 * (CloseIconX + IconWidth) + 1) {
      TPoint min, max;
      window->SizeLimits(min, max);
      b.MoveStr(w - CloseIconX - IconWidth, "[ ]", frameAttr);
      b.MoveChar(w - CloseIconX - IconWidth + 1, window->Size == max ? UnzoomMark : ZoomMark, iconAttr, 1);
    }
  }
  WriteLine(0, 0, w, 1, b);

  TDrawBuffer middle;
  middle.MoveChar(0, ' ', frameAttr, w);
  middle.PutChar(0, c.Vertical);
  middle.PutChar(w - 1, c.Vertical);
  // One prepared row serves for all rows between the top and bottom lines.
  WriteLine(0, 1, w, Size.Y - 2, middle);

  TDrawBuffer bottom;
  bottom.MoveChar(0, c.Horizontal, frameAttr, w);
  bottom.PutChar(0, c.BottomLeft);
  bottom.PutChar(w - 1, c.BottomRight);
  // In a view one row high the bottom line would land on row 0 and overwrite the title.
  if (Size.Y > 1) WriteLine(0, Size.Y - 1, w, 1, bottom);
}

void TFrame::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfActive | sfDragging)) DrawView();
}

void TFrame::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What != evMouseDown) return;
  TWindow* window = WindowOf(this);
  if (!window) return;
  TPoint local = MakeLocal(event.Mouse.Where);
  if (local.Y != 0) return;
  // Icons are drawn for an active window, so elsewhere a press on their columns counts as a press
  // on the plain top row.
  bool active = State & sfActive;
  auto onIcon = [&](int x) { return local.X >= x && local.X < x + IconWidth; };
  uint16_t command = 0;
  if (active && (window->Flags & wfClose) && onIcon(CloseIconX)) {
    command = cmClose;
  } else if (active && (window->Flags & wfZoom) && onIcon(Size.X - CloseIconX - IconWidth)) {
    command = cmZoom;
  }
  if (command != 0) {
    TEvent put;
    put.What = evCommand;
    put.Message.Command = command;
    put.Message.InfoPtr = window;
    PutEvent(put);
    ClearEvent(event);
  } else if (window->Flags & wfMove) {
    DragOwner(event);
  }
}

// Moves the owning window until MouseEvent reports the end. The caller has checked that Owner is a
// window, so it is not null here.
void TFrame::DragOwner(TEvent& event) {
  TView* window = Owner;
  TGroup* place = window->Owner;
  if (!place) return;
  // The grabbed cell, relative to the window. With a grip of (5, 0) and the pointer at (20, 3) in
  // the owner, the window's origin becomes (15, 3).
  TPoint grip = window->MakeLocal(event.Mouse.Where);
  ClearEvent(event);
  window->SetState(sfDragging, true);
  TEvent move;
  bool moving = true;
  while (moving) {
    // The result ends the loop after this pass, so the position in the last event is still
    // applied.
    moving = MouseEvent(move, evMouseMove);
    TPoint p = place->MakeLocal(move.Mouse.Where) - grip;
    // The top row stays inside the owner, so the window can always be caught again.
    if (p.Y < 0) p.Y = 0;
    if (p.Y > place->Size.Y - 1) p.Y = place->Size.Y - 1;
    // One column stays inside the owner at either side: a window 40 wide may go left as far as X =
    // -39.
    if (p.X < 1 - window->Size.X) p.X = 1 - window->Size.X;
    if (p.X > place->Size.X - 1) p.X = place->Size.X - 1;
    if (p != window->Origin) window->MoveTo(p.X, p.Y);
  }
  window->SetState(sfDragging, false);
}

}  // namespace tv
