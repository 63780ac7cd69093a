#pragma once
// Where the month view puts its list: as many list columns side by side as
// the dialog's width holds, each as wide as a row of the chosen channels;
// and the row of its buttons, which a screen of fewer than 25 rows lifts.

#include <vector>

#include "tv/core/geometry.h"

struct TMonthViewLayout {
  int ColWidth = 0;  // one list column: the row text, a blank on each side and the divider
  int Cols = 0;      // list columns, never fewer than one
  int ListWidth = 0;
  int Left = 0;  // first column of the list inside the dialog
  tv::TRect ScrollBar;
  tv::TRect List;
  std::vector<tv::TRect> Headings;  // one per list column, over its row texts
  int ButtonRow = 0;                // the buttons' faces and the month's name; their shadows below
};

// dialogWidth and dialogHeight include the frame; channels is the number of
// chosen channels (1 to 3).
TMonthViewLayout MonthViewLayout(int dialogWidth, int dialogHeight, int channels);
