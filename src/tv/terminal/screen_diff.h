#pragma once
// Which cells of the screen changed between two flushes.

#include <vector>

#include "tv/core/screen_buffer.h"

namespace tv {

// A run of cells that changed between two flushed screens: row Y, columns
// X to X + Length - 1.
struct TCellRun {
  int X = 0;
  int Y = 0;
  int Length = 0;
  friend bool operator==(const TCellRun&, const TCellRun&) = default;
};

// The runs of cells of next that differ from last, row by row, left to
// right, clipped to width x height. A last buffer of another size counts as
// entirely different.
std::vector<TCellRun> ChangedRuns(const TScreenBuffer& last, const TScreenBuffer& next, int width,
                                  int height);

}  // namespace tv
