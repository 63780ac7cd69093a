/*
 * Compares two screen buffers cell by cell and gathers neighbouring changed cells into runs that
 * never cross a row.
 */
#include "tv/terminal/screen_diff.h"

#include <algorithm>

namespace tv {

std::vector<TCellRun> ChangedRuns(const TScreenBuffer& last, const TScreenBuffer& next, int width,
                                  int height) {
  width = std::min(width, next.Width());
  height = std::min(height, next.Height());
  // When the sizes differ, last is never read and each row becomes one run of the full width.
  bool comparable = last.Width() == next.Width() && last.Height() == next.Height();
  std::vector<TCellRun> runs;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      if (comparable && last.At(x, y) == next.At(x, y)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < width && !(comparable && last.At(x, y) == next.At(x, y))) ++x;
      runs.push_back({start, y, x - start});
    }
  }
  return runs;
}

}  // namespace tv
