#pragma once
// The status line whose hint shows the link's state, the CTS line and the clock.

#include <functional>
#include <string>

#include "tv/core/status_line.h"

class TLinkStatusLine : public tv::TStatusLine {
 public:
  TLinkStatusLine(const tv::TRect& bounds, tv::TStatusDef* defs);

  // The help context plays no part.
  std::string Hint(uint16_t helpCtx) override;

  // F8 or a click on it while cmQuit is off is offered here first; when it
  // returns true the quit is taken care of and the key or click ends here.
  void HandleEvent(tv::TEvent& event) override;

  // Where the CTS line is read; the application points it at its own line.
  // Without it, CTS counts as inactive.
  static std::function<bool()> CtsProbe;
  // Asked whether a quit chosen while it is off will be carried out later.
  static std::function<bool()> QuitWhileOff;
  // True while a feed asked for on the command line is down; the hint then
  // ends in FeedDownMark. Without a feed it stays unset.
  static std::function<bool()> FeedDownProbe;
  static constexpr const char* FeedDownMark = " !MQTT";

 private:
  bool ChoosesDisabledQuit(const tv::TEvent& event);
};

// The keys Tab, F5, F6, F7 and F8 with their commands; none without a port.
tv::TStatusItem* StatusKeys();
