#pragma once
// The application with an idle screen saver: after SaverTimeout ticks without
// input a bouncing clock covers the screen until the next key, click or
// command, which only ends the saver.

#include <cstdint>

#include "toolkit/saver_view.h"
#include "tv/core/application.h"

class TSaverApp : public tv::TApplication {
 public:
  explicit TSaverApp(StatusLineMaker statusLine = &TProgram::InitStatusLine,
                     MenuBarMaker menuBar = &TProgram::InitMenuBar,
                     DeskTopMaker deskTop = &TProgram::InitDeskTop);
  ~TSaverApp() override;

  void GetEvent(tv::TEvent& event) override;
  void HandleEvent(tv::TEvent& event) override;
  // Also asks the event loop to come back when the saver is due or its picture moves.
  void Idle() override;

  // Called from the constructor, so an override in a derived type is not
  // reached there; the saver of this type is the one every station uses.
  virtual TSaverView* MakeSaverView();

  void SetSaverTimeout(uint16_t seconds);
  void ShowSaver();
  // The saver is shown while its view is in the application.
  bool SaverShown() const;
  // Ticks until the saver needs the next pass (its start or its next step); -1: never.
  int32_t TicksUntilSaverDue(int32_t now) const;

  int32_t SaverTimeout;
  int32_t LastActivity;
  TSaverView* SaverView;

  // Ticks between two steps of the saver's picture.
  static constexpr uint16_t SaverInterval = 9;

 private:
  void FitSaverToScreen();
};
