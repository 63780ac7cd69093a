/*
 * Runs the application as the outermost group of views, with its own screen picture and a backend
 * that supplies input and shows that picture. GetEvent drives a pass: it delivers a put-back
 * event, or else flushes the picture, asks the backend for input and calls Idle when none came.
 * The status line may then turn a key or click into a command before the event reaches
 * HandleEvent. The static pointers are set by the constructor and cleared by the destructor if
 * they still belong to that object. A backend must be installed before construction, as the
 * pointer is read only there.
 */
#include "tv/core/program.h"

#include <cstdlib>

#include "platform/clock.h"
#include "tv/core/desktop.h"
#include "tv/core/status_line.h"

namespace tv {

namespace {
TBackend* installedBackend = nullptr;

constexpr uint8_t AppColors[] = {
    0x71,                                            // 1 desktop background
    0x70, 0x78, 0x74, 0x20, 0x28, 0x24,              // 2..7 status line and menus
    0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x00,  // 8..15 blue window
    0x37, 0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x00,  // 16..23 cyan window
    0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x00,  // 24..31 gray window
    // 32..63 dialogs: frame passive, active, icon; scroll bar page, controls;
    // static text; label normal, selected, shortcut; button normal, default,
    // selected, disabled, shortcut, shadow; cluster normal, selected, shortcut;
    // input line normal, selected, arrows; history arrow, sides, scroll bar
    // page, controls; list viewer normal, focused, selected, divider; info
    // pane; cluster disabled; reserved.
    0x70, 0x7F, 0x7A, 0x31, 0x31, 0x70, 0x70, 0x7F, 0x7E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70, 0x30,
    0x3F, 0x3E, 0x30, 0x3F, 0x3A, 0x20, 0x72, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x30, 0x38, 0x00};
}  // namespace

// The length is passed explicitly because the table holds zero bytes, at which a string built from
// a bare pointer would end.
const TPalette AppColorPalette(AppColors, static_cast<int>(sizeof AppColors));

void InstallBackend(TBackend* backend) { installedBackend = backend; }

TProgram* TProgram::Application = nullptr;
TDeskTop* TProgram::DeskTop = nullptr;
TStatusLine* TProgram::StatusLine = nullptr;
TView* TProgram::MenuBar = nullptr;
uint16_t (*TProgram::SysErrorFunc)(int16_t, uint8_t) = &TProgram::SystemError;

TProgram::TProgram(StatusLineMaker statusLine, MenuBarMaker menuBar, DeskTopMaker deskTop)
    : TGroup(TRect(0, 0, 0, 0)) {
  Application = this;
  backend_ = installedBackend;
  if (!backend_) {
    ownedBackend_ = NewDefaultBackend();
    backend_ = ownedBackend_;
  }
  // The default backend has said why it could not start.
  if (!backend_) std::exit(1);
  InitScreen();
  // Being selected and modal, the program stops the climb of Focus through the owners, and TopView
  // finds it when no inner view is modal.
  State = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  Options = 0;
  // Makers get the rectangle by value, so cutting a row off it in one does not affect the next. It
  // is valid only after InitScreen has set the size.
  TRect r = GetExtent();
  DeskTop = deskTop ? deskTop(r) : nullptr;
  StatusLine = statusLine ? statusLine(r) : nullptr;
  MenuBar = menuBar ? menuBar(r) : nullptr;
  if (DeskTop) Insert(DeskTop);
  if (StatusLine) Insert(StatusLine);
  if (MenuBar) Insert(MenuBar);
}

TProgram::~TProgram() {
  // The views go first, while the picture and the backend they may still use exist; the terminal
  // is restored last. An installed backend is neither restored nor freed here.
  DeleteAll();
  Buffer = nullptr;
  if (Application == this) {
    Application = nullptr;
    DeskTop = nullptr;
    StatusLine = nullptr;
    MenuBar = nullptr;
  }
  if (ownedBackend_) {
    ownedBackend_->Restore();
    delete ownedBackend_;
  }
}

void TProgram::InitScreen() {
  TPoint size = backend_->Size();
  screen_.Resize(size.X, size.Y);
  // SetBounds stores the size without drawing; until Buffer is set, Exposed is false for the
  // program and its subviews.
  SetBounds(TRect(0, 0, size.X, size.Y));
  Buffer = &screen_;
}

TStatusLine* TProgram::InitStatusLine(TRect r) {
  r.A.Y = r.B.Y - 1;
  return new TStatusLine(r, new TStatusDef(0, 0xFFFF, new TStatusItem("~Alt-X~ Exit", AltKeyCode('X'), cmQuit)));
}

TView* TProgram::InitMenuBar(TRect) { return nullptr; }

// Leaves the top and bottom rows free: on 25 rows the desktop covers rows 1 to 23.
TDeskTop* TProgram::InitDeskTop(TRect r) {
  r.A.Y += 1;
  r.B.Y -= 1;
  return new TDeskTop(r);
}

uint16_t TProgram::SystemError(int16_t, uint8_t) { return 1; }

void TProgram::ShowMouse() {
  if (Application) Application->backend_->ShowMouse();
}

void TProgram::HideMouse() {
  if (Application) Application->backend_->HideMouse();
}

// The cast only fits the virtual's return type. The palette is a const object, so callers must not
// write through the pointer.
TPalette* TProgram::GetPalette() const { return const_cast<TPalette*>(&AppColorPalette); }

// ---------------------------------------------------------------- the event loop

int TProgram::NextWaitMs() const {
  if (wakeTicks_ < 0) return DefaultWaitMs;
  return platform::TicksToMilliseconds(wakeTicks_);
}

// The smallest request wins: 18, then 5, then 9 leaves 5. Negative ticks become 0, since -1 means
// no request. GetEvent forgets the request once it has used it, so periodic work has to ask again.
void TProgram::WakeWithin(int32_t ticks) {
  if (ticks < 0) ticks = 0;
  if (wakeTicks_ < 0 || ticks < wakeTicks_) wakeTicks_ = ticks;
}

void TProgram::GetEvent(TEvent& event) {
  if (pending_.What != evNothing) {
    event = pending_;
    pending_ = TEvent{};
  } else {
    // Shows what the last event changed before a wait that may last a second.
    Flush();
    // Right after input the idle work has not run yet: look, do not wait.
    int timeout = 0;
    if (idleSinceInput_) {
      timeout = NextWaitMs();
      // Cleared before the wait, so that the Idle call after it starts collecting requests afresh.
      wakeTicks_ = -1;
    }
    event = TEvent{};
    bool got = backend_->WaitEvent(event, timeout);
    // The size may have changed during the wait even when no event came.
    CheckScreenSize();
    if (!got) event = TEvent{};
    if (event.What == evNothing) {
      Idle();
      idleSinceInput_ = true;
    } else {
      idleSinceInput_ = false;
    }
  }
  // Put-back events pass here too. A click goes to the status line only if FirstThat finds it
  // under the mouse, so a view lying in front keeps its clicks.
  if (StatusLine && ((event.What & evKeyDown) ||
                     ((event.What & evMouseDown) && StatusLine->ContainsMouse(event) &&
                      FirstThat([&](TView* v) { return v->ContainsMouse(event); }) == StatusLine))) {
    StatusLine->HandleEvent(event);
  }
}

void TProgram::PutEvent(TEvent& event) { pending_ = event; }

void TProgram::HandleEvent(TEvent& event) {
  if (event.What == evKeyDown) {
    char c = AltKeyLetter(event.KeyDown.KeyCode);
    if (c >= '1' && c <= '9') {
      TEvent select;
      select.What = evBroadcast;
      select.Message.Command = cmSelectWindowNum;
      select.Message.InfoWord = static_cast<uint16_t>(c - '0');
      if (DeskTop) DeskTop->HandleEvent(select);
      // The key is used up only if a view took the broadcast; otherwise it goes on to the views as
      // an ordinary key.
      if (select.What == evNothing) {
        ClearEvent(event);
        return;
      }
    }
  }
  TGroup::HandleEvent(event);
  // Tested after the group has delivered the event, so a view can take cmQuit before it ends the
  // program.
  if (event.What == evCommand && event.Message.Command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(event);
  }
}

void TProgram::Idle() {
  if (StatusLine) StatusLine->Update();
  if (CommandSetChanged) {
    // Reset before the broadcast, so that a change made by a receiving view raises the flag again
    // and is announced in the next pass.
    CommandSetChanged = false;
    message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void TProgram::Run() { Execute(); }

void TProgram::WatchDescriptor(int fd) { backend_->WatchDescriptor(fd); }
void TProgram::UnwatchDescriptor(int fd) { backend_->UnwatchDescriptor(fd); }

void TProgram::Flush() {
  // The backend is handed the cursor as part of the picture, so it must be placed first.
  UpdateCursor();
  backend_->Flush(screen_);
}

void TProgram::CheckScreenSize() {
  TPoint size = backend_->Size();
  if (size == Size) return;
  // The picture is resized, and thereby blanked, before the views are laid out, because they
  // redraw into it and cells beyond its edges are dropped.
  screen_.Resize(size.X, size.Y);
  ChangeBounds(TRect(0, 0, size.X, size.Y));
}

// Follows Current down to the innermost selected view. The cursor stays off unless that view is
// focused, wants a cursor and has the cursor's cell uncovered.
void TProgram::UpdateCursor() {
  TView* v = this;
  while (auto* g = dynamic_cast<TGroup*>(v)) {
    if (!g->Current) break;
    v = g->Current;
  }
  screen_.CursorVisible = false;
  if (v == this || !(v->State & sfCursorVis) || !(v->State & sfFocused)) return;
  if (!v->IsVisibleAt(v->Cursor)) return;
  screen_.Cursor = v->MakeGlobal(v->Cursor);
  screen_.CursorVisible = true;
}

}  // namespace tv
