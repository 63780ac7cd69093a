#include "frame/saver_app.h"

#include <algorithm>

#include "platform/ticks.h"
#include "toolkit/commands.h"

TSaverApp::TSaverApp(StatusLineMaker statusLine, MenuBarMaker menuBar, DeskTopMaker deskTop)
    : tv::TApplication(statusLine, menuBar, deskTop),
      SaverTimeout(0),
      LastActivity(GetTicks()),
      SaverView(MakeSaverView()) {}

TSaverApp::~TSaverApp() {
  if (SaverView != nullptr && SaverView->Owner == this) Delete(SaverView);
  delete SaverView;
  SaverView = nullptr;
}

TSaverView* TSaverApp::MakeSaverView() {
  return new TSaverView(GetExtent(), SaverInterval);
}

void TSaverApp::SetSaverTimeout(uint16_t seconds) {
  SaverTimeout = SecondsToTicks(seconds);
}

bool TSaverApp::SaverShown() const {
  return SaverView != nullptr && SaverView->Owner == this;
}

void TSaverApp::ShowSaver() {
  FitSaverToScreen();
  Insert(SaverView);
  HideMouse();
}

// A terminal can change its size after the saver was made; the saver must
// still cover all of it, with the clock where it can be seen.
void TSaverApp::FitSaverToScreen() {
  tv::TRect extent = GetExtent();
  if (SaverView->Size == extent.B) return;
  tv::TPoint& at = SaverView->Cursor;
  at.X = std::clamp(at.X, 0, std::max(0, extent.B.X - 8));
  at.Y = std::clamp(at.Y, 0, std::max(0, extent.B.Y - 1));
  SaverView->Locate(extent);
}

void TSaverApp::GetEvent(tv::TEvent& event) {
  tv::TApplication::GetEvent(event);
  const int32_t now = GetTicks();
  if (SaverView == nullptr) return;

  if (event.What == tv::evNothing) {
    if (SaverShown()) {
      // A resize ends the wait with an empty event; the saver follows it at once.
      FitSaverToScreen();
      SaverView->Animate(LastActivity);
      return;
    }
    if (SaverTimeout > 0 && ElapsedTicks(now, LastActivity) < SaverTimeout) return;
    if (SaverTimeout > 0) ShowSaver();
    LastActivity = now;
    return;
  }

  LastActivity = now;
  if (SaverShown()) {
    // Whatever ends the saver does nothing else: a key pressed to wake the
    // screen must not quit or open a dialog.
    ShowMouse();
    Delete(SaverView);
    ClearEvent(event);
  } else if (event.What == tv::evCommand && event.Message.Command == cmShowSaver) {
    ShowSaver();
    ClearEvent(event);
  }
}

void TSaverApp::HandleEvent(tv::TEvent& event) {
  tv::TApplication::HandleEvent(event);
  if (event.What == tv::evBroadcast && event.Message.Command == cmSetSaverTimeout) {
    SetSaverTimeout(event.Message.InfoWord);
    ClearEvent(event);
  }
}

int32_t TSaverApp::TicksUntilSaverDue(int32_t now) const {
  if (SaverView == nullptr) return -1;
  int32_t wait;
  if (SaverShown())
    wait = SaverView->Interval;
  else if (SaverTimeout > 0)
    wait = SaverTimeout;
  else
    return -1;
  const int32_t rest = wait - ElapsedTicks(now, LastActivity);
  return rest > 0 ? rest : 0;
}

void TSaverApp::Idle() {
  tv::TApplication::Idle();
  const int32_t wait = TicksUntilSaverDue(GetTicks());
  if (wait >= 0) WakeWithin(wait);
}
