#pragma once
// The program: the screen, the desktop, the status line and the event loop.

#include <cstdint>

#include "tv/core/backend.h"
#include "tv/core/group.h"
#include "tv/core/screen_buffer.h"

namespace tv {

class TDeskTop;
class TStatusLine;

// Chooses the backend the next program object uses; nullptr means the terminal
// backend, made when the program object is built. The caller keeps ownership.
void InstallBackend(TBackend* backend);

// The terminal backend, made by the terminal module for programs that
// installed none; nullptr, after one line on stderr that says why, when the
// program runs on no usable terminal.
TBackend* NewDefaultBackend();

// The attribute bytes of the application's colour palette (entries 1..63;
// 32..63 are the dialogs' roles).
extern const TPalette AppColorPalette;

class TProgram : public TGroup {
 public:
  using StatusLineMaker = TStatusLine* (*)(TRect);
  using MenuBarMaker = TView* (*)(TRect);
  using DeskTopMaker = TDeskTop* (*)(TRect);

  // The makers build the status line, menu bar and desktop on the screen's
  // extent; a derived program passes its own (they cannot be virtual calls
  // from a constructor). A maker may return nullptr for no such view.
  explicit TProgram(StatusLineMaker statusLine = &TProgram::InitStatusLine,
                    MenuBarMaker menuBar = &TProgram::InitMenuBar,
                    DeskTopMaker deskTop = &TProgram::InitDeskTop);
  ~TProgram() override;

  static TProgram* Application;
  static TDeskTop* DeskTop;
  static TStatusLine* StatusLine;
  static TView* MenuBar;

  static TStatusLine* InitStatusLine(TRect r);
  static TView* InitMenuBar(TRect r);
  static TDeskTop* InitDeskTop(TRect r);

  // The system-error hook: called for a failed device operation; returns 0 to
  // retry, 1 to give up. The program installs its own.
  static uint16_t (*SysErrorFunc)(int16_t errorCode, uint8_t drive);
  static uint16_t SystemError(int16_t errorCode, uint8_t drive);

  static void ShowMouse();
  static void HideMouse();

  // The pending event first; else the backend's input, waited for as long as
  // idle work allows; else Idle and an empty event. Status keys come out as commands.
  void GetEvent(TEvent& event) override;
  // Makes event the pending one; a second put before delivery replaces it.
  void PutEvent(TEvent& event) override;
  void HandleEvent(TEvent& event) override;
  // Runs between events: the status line follows the focus, and a changed
  // command set is announced to the views.
  virtual void Idle();
  virtual void Run();
  TPalette* GetPalette() const override;
  // Asks for the next pass no later than ticks from now; the loop waits for the smallest request.
  void WakeWithin(int32_t ticks);
  void WatchDescriptor(int fd);
  void UnwatchDescriptor(int fd);
  // Shows the screen now; the loop also does it once per pass.
  void Flush();
  // Follows a new size of the backend's screen.
  void CheckScreenSize();

  TBackend& Backend() { return *backend_; }
  TScreenBuffer& Screen() { return screen_; }
  bool HasPendingEvent() const { return pending_.What != evNothing; }

  // Waiting time when idle work asks for no earlier pass: the clock of the status line needs one per second.
  static constexpr int DefaultWaitMs = 1000;

 protected:
  void InitScreen();

 private:
  void UpdateCursor();
  int NextWaitMs() const;

  TBackend* backend_ = nullptr;
  TBackend* ownedBackend_ = nullptr;
  TScreenBuffer screen_;
  TEvent pending_;
  int32_t wakeTicks_ = -1;      // the smallest request of this pass, -1: none
  bool idleSinceInput_ = false;
};

}  // namespace tv
