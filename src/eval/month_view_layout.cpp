#include "eval/month_view_layout.h"

#include <algorithm>

namespace {

constexpr int kTopRow = 3;
constexpr int kHeadingRow = 2;
constexpr int kButtonRow = 19;

}  // namespace

TMonthViewLayout MonthViewLayout(int dialogWidth, int dialogHeight, int channels) {
  TMonthViewLayout l;
  // The rows are those of a 25-row screen, where the buttons' shadows fill
  // the row above the bottom frame. A shorter screen would put them on the
  // frame: there the buttons move up and the list gives up its last rows.
  l.ButtonRow = std::min(kButtonRow, dialogHeight - 3);
  const int bottomRow = std::max(kTopRow + 1, l.ButtonRow - 1);
  const int interior = dialogWidth - 2;
  l.ColWidth = 12 * channels + 12;
  // On a screen too narrow for one whole column the list is cut at the
  // frame rather than left out: the month must still be readable in part.
  l.Cols = std::max(1, interior / l.ColWidth);
  l.ListWidth = l.ColWidth * l.Cols - 1;
  l.Left = std::max(1, (interior - l.ListWidth + 1) / 2);
  const int right = l.Left + l.ListWidth;
  l.ScrollBar = tv::TRect(right + 1, kTopRow, right + 2, bottomRow);
  l.List = tv::TRect(l.Left, kTopRow, right, bottomRow);
  for (int c = 0; c < l.Cols; ++c) {
    const int x = l.Left + 1 + c * l.ColWidth;
    l.Headings.push_back(tv::TRect(x, kHeadingRow, x + l.ColWidth - 1, kHeadingRow + 1));
  }
  return l;
}
