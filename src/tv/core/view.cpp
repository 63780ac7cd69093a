/*
 * Gives views their common behaviour: drawing through owners and overlaps, colours, events,
 * geometry, focus and commands. A view knows its owner and the view behind it, and most questions
 * are settled by climbing the owners: global position, visibility, colours, the source of events
 * and the modal view. Cells are written straight into the root group's buffer after a test of who
 * covers them, so there is no separate clipping state to keep valid. The set of enabled commands
 * is shared by all views, and a change to it only raises a flag that the program's idle pass
 * announces.
 */
#include "tv/core/view.h"

#include "tv/core/group.h"
#include "tv/core/screen_buffer.h"

namespace tv {

// Starts with commands 0 to 255 enabled; CommandEnabled treats higher numbers as enabled without
// asking the set.
TCommandSet TView::curCommandSet_ = [] {
  TCommandSet all;
  for (int c = 0; c < 256; ++c) all.EnableCmd(static_cast<uint16_t>(c));
  return all;
}();
bool TView::CommandSetChanged = false;

TView::TView(const TRect& bounds) { SetBounds(bounds); }

TView::~TView() {
  // The owner would otherwise keep a pointer to a freed view. The derived parts are already
  // destroyed here, so virtual calls on this view reach TView's own versions.
  if (Owner) Owner->Delete(this);
}

// ---------------------------------------------------------------- drawing

namespace {

enum class Visibility { Hidden, Shown, Shadowed };

// Whether the screen cell g, written by view v, is seen: not outside any
// owner and not under a view in front. A cell under the shadow of a view in
// front is seen darkened.
Visibility CellVisibility(const TView* v, TPoint g, TScreenBuffer*& screen) {
  bool shadowed = false;
  const TView* cur = v;
  while (cur->Owner) {
    const TGroup* owner = cur->Owner;
    // The same cell in the owner's coordinates, in which its subviews' bounds are given.
    TPoint p = g - owner->GetGlobalBounds().A;
    if (!owner->GetExtent().Contains(p)) return Visibility::Hidden;
    // The list runs front to back, so the views met before cur are those in front of it.
    for (const TView* s = owner->First(); s && s != cur; s = s->Next) {
      if (!(s->State & sfVisible)) continue;
      TRect b = s->GetBounds();
      if (b.Contains(p)) return Visibility::Hidden;
      if (s->State & sfShadow) {
        TRect shadow = b;
        // The shadow is the view's rectangle moved two columns right and one row down: 10,5 to
        // 20,10 casts 12,6 to 22,11. The walk goes on after a hit, since another view may still
        // hide the cell.
        shadow.Move(2, 1);
        if (shadow.Contains(p)) shadowed = true;
      }
    }
    cur = owner;
  }
  const TGroup* root = dynamic_cast<const TGroup*>(cur);
  screen = root ? root->Buffer : nullptr;
  if (!screen) return Visibility::Hidden;
  // Global coordinates include the root's own origin, while the buffer starts at 0,0.
  TPoint s = g - cur->Origin;
  if (s.X < 0 || s.Y < 0 || s.X >= screen->Width() || s.Y >= screen->Height()) return Visibility::Hidden;
  return shadowed ? Visibility::Shadowed : Visibility::Shown;
}

constexpr uint8_t ShadowAttr = 0x08;

}  // namespace

void TView::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', GetColor(1) & 0xFF, Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

void TView::DrawView() {
  // Draw alone makes no such test, so redraws should come through here.
  if (Exposed()) Draw();
}

// Needs the view and its owners visible and a root group with a buffer. Being covered by other
// views does not matter here; CellVisibility settles that cell by cell.
bool TView::Exposed() const {
  const TView* v = this;
  while (v->Owner) {
    if (!(v->State & sfVisible)) return false;
    v = v->Owner;
  }
  if (!(v->State & sfVisible)) return false;
  const TGroup* root = dynamic_cast<const TGroup*>(v);
  return root && root->Buffer;
}

bool TView::IsVisibleAt(TPoint local) const {
  if (!Exposed() || !GetExtent().Contains(local)) return false;
  TScreenBuffer* screen = nullptr;
  return CellVisibility(this, local + GetGlobalBounds().A, screen) != Visibility::Hidden;
}

TPalette* TView::GetPalette() const { return nullptr; }

// Maps two indexes at once: 0x0301 puts the colour of index 1 in the low byte and that of 3 in the
// high byte. A zero high byte stays zero instead of becoming the error colour.
uint16_t TView::GetColor(uint16_t color) {
  uint16_t result = MapColor(static_cast<uint8_t>(color & 0xFF));
  if (color >> 8) result |= static_cast<uint16_t>(MapColor(static_cast<uint8_t>(color >> 8)) << 8);
  return result;
}

// Each palette on the way up translates the index for the next owner. The status line's index 1
// becomes 2, and the program's entry 2 gives 0x70. A view without a palette passes the index on
// unchanged; index 0, an index past the end or a zero entry gives ErrorAttr.
uint8_t TView::MapColor(uint8_t color) {
  if (color == 0) return ErrorAttr;
  for (const TView* v = this; v; v = v->Owner) {
    TPalette* p = v->GetPalette();
    if (!p || p->Size() == 0) continue;
    if (color > p->Size()) return ErrorAttr;
    color = (*p)[color];
    if (color == 0) return ErrorAttr;
  }
  return color;
}

void TView::WriteBuf(int x, int y, int w, int h, const TScreenCell* cells) {
  if (!Exposed()) return;
  TPoint origin = GetGlobalBounds().A;
  for (int row = 0; row < h; ++row) {
    int ly = y + row;
    if (ly < 0 || ly >= Size.Y) continue;
    for (int col = 0; col < w; ++col) {
      int lx = x + col;
      if (lx < 0 || lx >= Size.X) continue;
      TPoint g{origin.X + lx, origin.Y + ly};
      TScreenBuffer* screen = nullptr;
      Visibility seen = CellVisibility(this, g, screen);
      if (seen == Visibility::Hidden) continue;
      // The source position counts clipped cells too: with x = -2, column 0 of the view shows cell
      // 2 of the row.
      TScreenCell cell = cells[static_cast<std::size_t>(row) * w + col];
      // Only the attribute is replaced, so the character under a shadow stays readable.
      if (seen == Visibility::Shadowed) cell.Attr = ShadowAttr;
      const TView* root = this;
      while (root->Owner) root = root->Owner;
      // CellVisibility has already checked this position against the buffer's size.
      screen->At(g.X - root->Origin.X, g.Y - root->Origin.Y) = cell;
    }
  }
}

void TView::WriteBuf(int x, int y, int w, int h, const TDrawBuffer& b) {
  // A draw buffer is one line; each further row continues in it.
  if (w <= 0 || h <= 0 || static_cast<long>(w) * h > TDrawBuffer::MaxWidth) {
    WriteLine(x, y, w, h, b);
    return;
  }
  WriteBuf(x, y, w, h, b.Data());
}

// Repeats the same cells on h rows, which fills an area from one prepared line. The width is cut
// to what a draw buffer holds.
void TView::WriteLine(int x, int y, int w, int h, const TDrawBuffer& b) {
  if (w > TDrawBuffer::MaxWidth) w = TDrawBuffer::MaxWidth;
  for (int row = 0; row < h; ++row) WriteBuf(x, y + row, w, 1, b.Data());
}

void TView::WriteStr(int x, int y, std::string_view text, uint8_t color) {
  if (text.empty()) return;
  TDrawBuffer b;
  int n = b.MoveStr(0, text, MapColor(color));
  WriteLine(x, y, n, 1, b);
}

// ---------------------------------------------------------------- events

void TView::HandleEvent(TEvent& event) {
  if (event.What != evMouseDown) return;
  // Clicks on a view that is already selected, disabled or not selectable are left as they are for
  // the derived class.
  if ((State & (sfSelected | sfDisabled)) || !(Options & ofSelectable)) return;
  // The first click on a view that was not selected only selects it, unless
  // the view wants that click too.
  if (!Focus() || !(Options & ofFirstClick)) ClearEvent(event);
}

// Leaves the view's address behind, which message returns to tell its caller who took the event.
void TView::ClearEvent(TEvent& event) {
  event.What = evNothing;
  event.Message.InfoPtr = this;
}

// The request climbs to the program, which overrides this and reads the backend. A view outside it
// gets an empty event.
void TView::GetEvent(TEvent& event) {
  if (Owner) {
    Owner->GetEvent(event);
  } else {
    event.What = evNothing;
  }
}

void TView::PutEvent(TEvent& event) {
  if (Owner) Owner->PutEvent(event);
}

// Used while a mouse button is held: events outside mask are dropped until one matches or the
// button is released. A release gives false even if mask includes it. The view must be inserted,
// as events come through its owner.
bool TView::MouseEvent(TEvent& event, uint16_t mask) {
  do {
    GetEvent(event);
  } while (!(event.What & (mask | evMouseUp)));
  return event.What != evMouseUp;
}

bool TView::MouseInView(TPoint mouse) { return GetExtent().Contains(MakeLocal(mouse)); }

bool TView::ContainsMouse(const TEvent& event) {
  return (State & sfVisible) && MouseInView(event.Mouse.Where);
}

TPoint TView::MakeLocal(TPoint global) { return global - GetGlobalBounds().A; }

TPoint TView::MakeGlobal(TPoint local) { return local + GetGlobalBounds().A; }

// ---------------------------------------------------------------- geometry

TRect TView::GetBounds() const { return TRect(Origin, Origin + Size); }

TRect TView::GetExtent() const { return TRect(TPoint{0, 0}, Size); }

TRect TView::GetGlobalBounds() const {
  TPoint a = Origin;
  for (const TView* v = Owner; v; v = v->Owner) a += v->Origin;
  return TRect(a, a + Size);
}

void TView::SetBounds(const TRect& bounds) {
  Origin = bounds.A;
  Size = bounds.B - bounds.A;
}

void TView::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  DrawView();
}

namespace {
// ownerSize is the new size and delta its change. A relative edge keeps its proportion, rounded by
// adding half the old size: with the owner going from 80 to 100, edge 41 becomes (4100 + 40) / 80
// = 51. An old size of 0 has no proportion, so the edge stays.
int GrowEdge(int value, int delta, int ownerSize, bool relative) {
  if (!relative) return value + delta;
  int oldSize = ownerSize - delta;
  if (oldSize == 0) return value;
  return (value * ownerSize + oldSize / 2) / oldSize;
}
}  // namespace

void TView::CalcBounds(TRect& bounds, TPoint delta) {
  bounds = GetBounds();
  // A view that follows no edge keeps its place and size, so that it comes
  // back whole when a shrunken screen grows again.
  if ((GrowMode & gfGrowAll) == 0) return;
  // The owner must already have its new size when this runs.
  TPoint ownerSize = Owner ? Owner->Size : Size;
  bool rel = GrowMode & gfGrowRel;
  if (GrowMode & gfGrowLoX) bounds.A.X = GrowEdge(bounds.A.X, delta.X, ownerSize.X, rel);
  if (GrowMode & gfGrowHiX) bounds.B.X = GrowEdge(bounds.B.X, delta.X, ownerSize.X, rel);
  if (GrowMode & gfGrowLoY) bounds.A.Y = GrowEdge(bounds.A.Y, delta.Y, ownerSize.Y, rel);
  if (GrowMode & gfGrowHiY) bounds.B.Y = GrowEdge(bounds.B.Y, delta.Y, ownerSize.Y, rel);
  TPoint min, max;
  // The limits move only the far edges; the top left corner stays where growing put it. A status
  // line on row 24 goes to row 29 when the screen grows from 25 to 30 rows.
  SizeLimits(min, max);
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
  bounds.B.X = bounds.A.X + clamp(bounds.B.X - bounds.A.X, min.X, max.X);
  bounds.B.Y = bounds.A.Y + clamp(bounds.B.Y - bounds.A.Y, min.Y, max.Y);
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
  min = TPoint{0, 0};
  max = Owner ? Owner->Size : TPoint{0x7FFF, 0x7FFF};
}

// Keeps the top left corner and fits the size to the limits; the caller's rectangle is changed to
// the result.
void TView::Locate(TRect& bounds) {
  TPoint min, max;
  SizeLimits(min, max);
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
  bounds.B.X = bounds.A.X + clamp(bounds.Width(), min.X, max.X);
  bounds.B.Y = bounds.A.Y + clamp(bounds.Height(), min.Y, max.Y);
  if (bounds == GetBounds()) return;
  ChangeBounds(bounds);
  // The owner redraws as well, because the view may have uncovered what lay under its old place.
  if (Owner && (State & sfVisible)) Owner->DrawView();
}

void TView::MoveTo(int x, int y) {
  TRect r(x, y, x + Size.X, y + Size.Y);
  Locate(r);
}

// ---------------------------------------------------------------- state

void TView::SetState(uint16_t state, bool enable) {
  if (enable) {
    State |= state;
  } else {
    State &= static_cast<uint16_t>(~state);
  }
  if (!Owner) return;
  // The whole argument is compared, so a call with several bits sets them but triggers none of
  // these reactions.
  switch (state) {
    case sfVisible:
      Owner->DrawView();
      // A selectable view that appears or disappears can change which one is topmost, so the owner
      // chooses again.
      if (Options & ofSelectable) Owner->ResetCurrent();
      break;
    case sfShadow:
      Owner->DrawView();
      break;
    case sfFocused:
      message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
      break;
    default:
      break;
  }
}

void TView::Select() {
  if (!(Options & ofSelectable) || !Owner) return;
  // Moving to the front may make the owner choose a current view, so SetCurrent comes after it and
  // decides.
  if (Options & ofTopSelect) MakeFirst();
  Owner->SetCurrent(this);
}

// The owners get the focus first, from the outside in. The view that would lose the selection can
// refuse through Valid; then the result is false and this view is not selected.
bool TView::Focus() {
  if (State & (sfSelected | sfModal)) return true;
  if (!Owner) return true;
  if (!Owner->Focus()) return false;
  if (Owner->Current && Owner->Current != this && !Owner->Current->Valid(cmReleasedFocus)) return false;
  Select();
  return true;
}

void TView::Show() {
  if (!(State & sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
  if (State & sfVisible) SetState(sfVisible, false);
}

void TView::MakeFirst() {
  if (Owner) PutInFrontOf(Owner->First());
}

// Does nothing for a target under another owner or when the view already stands there: directly
// before target, or last for nullptr.
void TView::PutInFrontOf(TView* target) {
  if (!Owner || target == this || (target && target->Owner != Owner)) return;
  if (target && target == Next) return;
  if (!target && !Next) return;
  // Kept in a local because unlinking may clear the member.
  TGroup* owner = Owner;
  owner->RemoveView(this);
  owner->InsertView(this, target);
  if (!(State & sfVisible)) return;
  owner->DrawView();
  if (Options & ofSelectable) owner->ResetCurrent();
}

// Only stores the position; the program moves the screen's cursor at its next Flush.
void TView::SetCursor(int x, int y) { Cursor = TPoint{x, y}; }
void TView::ShowCursor() { SetState(sfCursorVis, true); }
void TView::HideCursor() { SetState(sfCursorVis, false); }

// ---------------------------------------------------------------- commands

bool TView::CommandEnabled(uint16_t command) { return command > 255 || curCommandSet_.Has(command); }

void TView::EnableCommands(const TCommandSet& commands) {
  TCommandSet before = curCommandSet_;
  curCommandSet_.EnableCmd(commands);
  // Enabling what is already enabled raises no flag, which spares the views a needless broadcast.
  if (!(before == curCommandSet_)) CommandSetChanged = true;
}

void TView::DisableCommands(const TCommandSet& commands) {
  TCommandSet before = curCommandSet_;
  curCommandSet_.DisableCmd(commands);
  if (!(before == curCommandSet_)) CommandSetChanged = true;
}

void TView::EnableCommand(uint16_t command) { EnableCommands(TCommandSet{command}); }
void TView::DisableCommand(uint16_t command) { DisableCommands(TCommandSet{command}); }
void TView::GetCommands(TCommandSet& commands) { commands = curCommandSet_; }

void TView::SetCommands(const TCommandSet& commands) {
  // Compared before the assignment, after which the two sets would be equal.
  if (!(commands == curCommandSet_)) CommandSetChanged = true;
  curCommandSet_ = commands;
}

// ---------------------------------------------------------------- modal execution and data

bool TView::Valid(uint16_t) { return true; }

// A plain view has no event loop and so ends at once as cancelled.
uint16_t TView::Execute() { return cmCancel; }

void TView::EndModal(uint16_t command) {
  TView* top = TopView();
  // Hands the command to the nearest modal view. If that is this view itself, there is no loop to
  // end at this level, and calling on would recurse without end.
  if (top && top != this) top->EndModal(command);
}

TView* TView::TopView() {
  for (TView* v = this; v; v = v->Owner) {
    if (v->State & sfModal) return v;
  }
  return nullptr;
}

std::size_t TView::DataSize() { return 0; }
void TView::GetData(void*) {}
void TView::SetData(const void*) {}
// While the view is dragged, context 1 replaces its own, so the status line can show other keys.
uint16_t TView::GetHelpCtx() { return (State & sfDragging) ? 1 : HelpCtx; }

// Goes round: behind the last view comes the first.
TView* TView::NextView() const {
  if (!Owner) return nullptr;
  return Next ? Next : Owner->First();
}

// Views link only to the one behind, so the one in front is found by walking from the first. The
// first view's predecessor is the last, and a sole subview is its own.
TView* TView::PrevView() const {
  if (!Owner) return nullptr;
  TView* last = Owner->First();
  if (last == this) return Owner->Last();
  TView* v = last;
  while (v && v->Next != this) v = v->Next;
  return v;
}

void* message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr) {
  if (!receiver) return nullptr;
  TEvent event;
  event.What = what;
  event.Message.Command = command;
  event.Message.InfoPtr = infoPtr;
  receiver->HandleEvent(event);
  // The result is nullptr if nobody took the event, otherwise the pointer left in it, which
  // ClearEvent sets to the view that took it.
  return event.What == evNothing ? event.Message.InfoPtr : nullptr;
}

}  // namespace tv
