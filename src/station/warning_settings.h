#pragma once
// The levels the station warns about before a quarter hour ends above them.

#include <vector>

#include "store/event_log_format.h"

struct TWarnLevel {
  int Kw = 0;
  // The tariff the level holds for (VT, NT); kNoEventValue: both.
  int Tariff = kNoEventValue;

  bool operator==(const TWarnLevel&) const = default;
};

struct TWarningSettings {
  std::vector<TWarnLevel> Above{};
  // Warn before the month's peak so far (of the tariff in force) is passed.
  bool NewPeak = false;
  // A warning is worth giving only while this much of the quarter hour is
  // left to switch something off.
  int TimeLeftSeconds = 180;
};
