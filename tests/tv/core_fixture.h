#pragma once
// An application on the in-memory screen with a fake clock, and small views
// that record what reaches them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tv/controls/dialog.h"
#include "tv/core/application.h"
#include "tv/core/desktop.h"
#include "tv/testing/test_backend.h"

namespace tv {

// Writes the name of every view that an event reaches into a shared log;
// clears the events whose command or key it is told to take.
class LoggingView : public TView {
 public:
  LoggingView(const TRect& bounds, std::string name, std::vector<std::string>& log, uint16_t options = 0)
      : TView(bounds), Name(std::move(name)), log_(log) {
    Options |= options;
    EventMask = 0xFFFF;
  }
  void HandleEvent(TEvent& event) override {
    TView::HandleEvent(event);
    if (event.What == evNothing) return;
    // Focus changes are announced to the whole group; they are not what the tests follow.
    if (event.What == evBroadcast &&
        (event.Message.Command == cmReceivedFocus || event.Message.Command == cmReleasedFocus)) return;
    log_.push_back(Name);
    bool take = false;
    if (event.What & (evCommand | evBroadcast)) take = event.Message.Command == Takes;
    if (event.What == evKeyDown) take = event.KeyDown.KeyCode == TakesKey;
    if (event.What & evMouse) take = TakesMouse;
    if (take) ClearEvent(event);
  }
  std::string Name;
  uint16_t Takes = 0xFFFF;
  uint16_t TakesKey = 0xFFFF;
  bool TakesMouse = false;

 private:
  std::vector<std::string>& log_;
};

// An application that counts its idle calls and can ask for early wake-ups.
class CountingApp : public TApplication {
 public:
  using TApplication::TApplication;
  void Idle() override {
    TApplication::Idle();
    ++IdleCalls;
    if (WakeTicks >= 0) WakeWithin(WakeTicks);
    if (OnIdle) OnIdle();
  }
  int IdleCalls = 0;
  int32_t WakeTicks = -1;
  std::function<void()> OnIdle;
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() : backend(80, 25) {
    TView::EnableCommands(AllCommands());
    TView::CommandSetChanged = false;
    InstallBackend(&backend);
    app = std::make_unique<CountingApp>();
  }
  ~CoreTest() override {
    app.reset();
    InstallBackend(nullptr);
    TView::EnableCommands(AllCommands());
    TView::CommandSetChanged = false;
  }
  static TCommandSet AllCommands() {
    TCommandSet all;
    for (int c = 0; c < 256; ++c) all.EnableCmd(static_cast<uint16_t>(c));
    return all;
  }
  // Draws everything and shows it on the test screen.
  void Show() {
    app->Redraw();
    app->Flush();
  }

  platform::ScopedFakeClock clock{1000};
  TTestBackend backend;
  std::unique_ptr<CountingApp> app;
};

}  // namespace tv
