#pragma once
// What a station is told once, before it starts: the command line's choices.

#include <cstdint>

#include "store/month_data.h"

struct TStationSettings {
  // Where the month files are; the programs keep them in their current directory.
  TDataDirectory Directory{"."};
};
