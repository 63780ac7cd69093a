#pragma once
// The status line whose hint shows the link's state, the CTS line and the clock.

#include <functional>
#include <string>

#include "tv/core/status_line.h"

class TStation;

class TLinkStatusLine : public tv::TStatusLine {
 public:
  TLinkStatusLine(const tv::TRect& bounds, tv::TStatusDef* defs);

  // The help context plays no part.
  std::string Hint(uint16_t helpCtx) override;

  // F8 or a click on it while cmQuit is off is offered here first; when it
  // returns true the quit is taken care of and the key or click ends here.
  void HandleEvent(tv::TEvent& event) override;

  // The station whose link, CTS line and feed the hint shows (before, the
  // link counts as not yet asked and CTS as inactive); a station without a
  // port has no keys. quitWhileOff is asked whether a quit chosen while it
  // is off will be carried out later. The station must outlive the line's
  // drawing.
  void Watch(const TStation& station, std::function<bool()> quitWhileOff);
  // Before the station goes: the line outlives it in the application.
  void Forget();

  // Ends the hint while a feed asked for on the command line is down.
  static constexpr const char* FeedDownMark = " !MQTT";

 private:
  bool ChoosesDisabledQuit(const tv::TEvent& event);
  bool FeedDown() const;

  const TStation* station_ = nullptr;
  std::function<bool()> quitWhileOff_;
};

// The keys Tab, F5, F6, F7 and F8 with their commands.
tv::TStatusItem* StatusKeys();
