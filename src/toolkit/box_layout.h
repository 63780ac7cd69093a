#pragma once
// Where the parts of the message and input boxes go. Kept apart from the boxes
// so that the arithmetic, on which the boxes' look depends to the column, can
// be checked without a screen. Rectangles are relative to the box's top-left
// frame corner; the box rectangle itself starts at (0, 0) unless it is placed
// by the caller.

#include <string>

#include "tv/core/geometry.h"

struct TQuestionBoxLayout {
  tv::TRect Box;
  tv::TRect Text;
  tv::TRect Yes;
  tv::TRect No;
};

struct TInputBoxLayout {
  tv::TRect Box;
  tv::TRect Label;
  tv::TRect Entry;
  tv::TRect Ok;
  tv::TRect Cancel;  // empty when the box has no cancel button
};

struct TErrorBoxLayout {
  tv::TRect Box;  // in desktop coordinates
  tv::TRect Text;
  tv::TRect Ok;
};

TQuestionBoxLayout QuestionBoxLayout(int textLength, int buttonWidth);

// cancelLength is the caption's length without its hot-key marks (0: no button).
TInputBoxLayout InputBoxLayout(int labelLength, int inputWidth, int cancelLength);

TErrorBoxLayout ErrorBoxLayout(int left, int top, int textLength);
