#pragma once
// Shared setup of the control tests: an application on the in-memory backend
// with a fake clock, a gray dialog on its desktop, and a view that records the
// commands and broadcasts that reach the dialog.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tv/controls/dialog.h"
#include "tv/core/application.h"
#include "tv/core/desktop.h"
#include "tv/testing/test_backend.h"

namespace tv {

// Sees every command and broadcast that the dialog passes to its views in the
// post-process phase, and clears none of them.
class CommandRecorder : public TView {
 public:
  CommandRecorder() : TView(TRect(0, 0, 0, 0)) {
    Options |= ofPostProcess;
    EventMask = evCommand | evBroadcast;
  }
  void HandleEvent(TEvent& event) override {
    if (event.What == evCommand) Commands.push_back(event.Message.Command);
    if (event.What == evBroadcast) Broadcasts.push_back(event.Message.Command);
  }
  bool SawBroadcast(uint16_t command) const {
    for (uint16_t c : Broadcasts) {
      if (c == command) return true;
    }
    return false;
  }
  std::vector<uint16_t> Commands;
  std::vector<uint16_t> Broadcasts;
};

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    InstallBackend(&backend);
    app = std::make_unique<TApplication>();
  }
  ~ControlsTest() override {
    app.reset();
    InstallBackend(nullptr);
  }

  // A dialog that is not yet on the desktop; Show() puts it there (not modal).
  TDialog* NewDialog(const TRect& bounds) {
    dialog = new TDialog(bounds, "");
    recorder = new CommandRecorder;
    dialog->Insert(recorder);
    return dialog;
  }
  void Show() {
    TProgram::DeskTop->Insert(dialog);
    Pump();
  }
  // Plays the script; the last idle pass may have drawn after the loop's own
  // flush, so the screen is flushed once more.
  void Pump() {
    PumpUntilIdle(*app);
    app->Flush();
  }
  void Keys(std::initializer_list<uint16_t> keys) {
    backend.PushKeys(keys);
    Pump();
  }
  // A click on the cell (x, y) of view v.
  void Click(TView* v, int x, int y) {
    TPoint at = v->MakeGlobal(TPoint{x, y});
    backend.PushClick(at.X, at.Y);
    Pump();
  }
  // Screen text and attributes at coordinates inside the dialog.
  std::string DialogText(int x, int y, int w) {
    TPoint at = dialog->MakeGlobal(TPoint{x, y});
    return backend.Text(at.X, at.Y, w);
  }
  uint8_t DialogAttr(int x, int y) {
    TPoint at = dialog->MakeGlobal(TPoint{x, y});
    return backend.Attr(at.X, at.Y);
  }
  uint8_t DialogChar(int x, int y) {
    TPoint at = dialog->MakeGlobal(TPoint{x, y});
    return backend.Char(at.X, at.Y);
  }
  // The attribute a gray dialog gives to one of its palette roles.
  static uint8_t RoleAttr(int role) { return AppColorPalette[31 + role]; }

  platform::ScopedFakeClock clock;
  TTestBackend backend{80, 25};
  std::unique_ptr<TApplication> app;
  TDialog* dialog = nullptr;
  CommandRecorder* recorder = nullptr;
};

}  // namespace tv
