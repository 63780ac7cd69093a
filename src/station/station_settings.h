#pragma once
// What a station is told once, before it starts: the command line's choices.

#include <cstdint>

#include "link/link.h"
#include "station/warning_settings.h"
#include "store/month_data.h"

struct TStationSettings {
  // Where the month files are; the programs keep them in their current directory.
  TDataDirectory Directory{"."};
  // COM port in use, 1 to 4; 0 runs the station as an offline evaluator.
  uint8_t Port = 1;
  // Some line drivers switch direction the other way round: RTS on means receive.
  bool KavMode = false;
  // What the event log warns about before a quarter hour ends.
  TWarningSettings Warnings{};
};
