/*
 * Works out the rectangles of three kinds of box from text lengths and widths alone, without
 * creating a view. Each function settles the box's width first and then places the text and
 * buttons within it. The right and bottom edges lie one past the last cell.
 */
#include "toolkit/box_layout.h"

#include <algorithm>

namespace {

// The column that centres something width wide in a box boxWidth wide, as the
// toolkit centres a view in its owner.
int CentredColumn(int boxWidth, int width) {
  return (boxWidth - width) / 2;
}

}  // namespace

TQuestionBoxLayout QuestionBoxLayout(int textLength, int buttonWidth) {
  const int n = buttonWidth;
  // With buttons 12 wide and a text of 20, w is 28 and the box 34 wide: the text starts at 7, No
  // at 19 and Yes at 3, four columns between the buttons.
  const int w = std::max(2 * n + 4, textLength);
  TQuestionBoxLayout layout;
  layout.Box = tv::TRect(0, 0, w + 6, 7);
  const int textX = CentredColumn(w + 6, textLength);
  layout.Text = tv::TRect(textX, 2, textX + textLength, 3);
  const int x0 = w / 2 + 5;
  layout.No = tv::TRect(x0, 4, x0 + n, 6);
  layout.Yes = layout.No;
  layout.Yes.Move(-(n + 4), 0);
  return layout;
}

TInputBoxLayout InputBoxLayout(int labelLength, int inputWidth, int cancelLength) {
  const int rowWidth = inputWidth + labelLength;
  int m = 8;
  int c = cancelLength;
  // Both buttons are drawn m wide: a caption of 6 raises m to 10, one of 3 leaves it at 8.
  if (c > 0) {
    c += 4;
    m = std::max(m, c);
  }
  const int buttonsWidth = c + m;
  const int w = std::max(buttonsWidth, rowWidth);
  const int lx = (w - rowWidth + 1) / 2 + 2;
  const int bx = (w - buttonsWidth) / 2 + 3;

  TInputBoxLayout layout;
  layout.Box = tv::TRect(0, 0, w + 8, 9);
  layout.Ok = tv::TRect(bx, 5, bx + m, 7);
  if (c > 0) {
    layout.Cancel = layout.Ok;
    layout.Cancel.Move(m + 2, 0);
  }
  layout.Entry = tv::TRect(w + 5 - inputWidth, 3, w + 5, 4);
  layout.Label = tv::TRect(lx, 3, lx + labelLength + 1, 4);
  return layout;
}

TErrorBoxLayout ErrorBoxLayout(int left, int top, int textLength) {
  TErrorBoxLayout layout;
  layout.Box = tv::TRect(left, top, left + textLength + 6, top + 7);
  const int boxWidth = textLength + 6;
  const int textX = CentredColumn(boxWidth, textLength);
  layout.Text = tv::TRect(textX, 2, textX + textLength, 3);
  const int okX = CentredColumn(boxWidth, 8);
  layout.Ok = tv::TRect(okX, 4, okX + 8, 6);
  return layout;
}
