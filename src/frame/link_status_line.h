#pragma once
// The status line whose hint shows the link's state, the CTS line and the clock.

#include <functional>
#include <string>

#include "tv/status_line.h"

class TLinkStatusLine : public tv::TStatusLine {
 public:
  TLinkStatusLine(const tv::TRect& bounds, tv::TStatusDef* defs);

  // The help context plays no part.
  std::string Hint(uint16_t helpCtx) override;

  // Where the CTS line is read; the application points it at its own line.
  // Without it, CTS counts as inactive.
  static std::function<bool()> CtsProbe;
};

// The keys Tab, F5, F6, F7 and F8 with their commands; none without a port.
tv::TStatusItem* StatusKeys();
