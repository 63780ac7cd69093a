/*
 * Checks where the parts of question, input and error boxes lie, computed from text lengths alone,
 * or with a corner for the error box. Rectangles list left, top, right and bottom with the last
 * two exclusive, so a width is a plain difference. The parts are placed relative to their box.
 */
#include "toolkit/box_layout.h"

#include <gtest/gtest.h>

namespace {

using tv::TRect;

TEST(QuestionBoxLayout, ShortTextGivesTwoButtonsAroundTheCentre) {
  // Margins of 3, two buttons of 12 and a gap of 4 make 3 + 12 + 4 + 12 + 3 = 34, and the text
  // starts at (34 - 10) / 2 = 12.
  TQuestionBoxLayout layout = QuestionBoxLayout(10, 12);
  EXPECT_EQ(layout.Box, TRect(0, 0, 34, 7));
  EXPECT_EQ(layout.Yes, TRect(3, 4, 15, 6));
  EXPECT_EQ(layout.No, TRect(19, 4, 31, 6));
  EXPECT_EQ(layout.Text, TRect(12, 2, 22, 3));
}

TEST(QuestionBoxLayout, WriteFailureQuestion) {
  TQuestionBoxLayout layout = QuestionBoxLayout(14, 20);  // "Chyba zapisu !"
  EXPECT_EQ(layout.Box, TRect(0, 0, 50, 7));
  EXPECT_EQ(layout.Yes, TRect(3, 4, 23, 6));
  EXPECT_EQ(layout.No, TRect(27, 4, 47, 6));
  EXPECT_EQ(layout.Text.A.X, 18);
}

TEST(QuestionBoxLayout, LongTextWidensTheBoxAndKeepsButtonsCentred) {
  // The text needs 38 + 2 * 3 = 44 columns, more than the 34 of the buttons, so it sets the width.
  TQuestionBoxLayout layout = QuestionBoxLayout(38, 12);
  EXPECT_EQ(layout.Box.Width(), 44);
  EXPECT_EQ(layout.Text, TRect(3, 2, 41, 3));
  // The gap between the buttons is centred in the box.
  EXPECT_EQ(layout.Yes.B.X + layout.No.A.X, 44);
  EXPECT_EQ(layout.No.A.X - layout.Yes.B.X, 4);
}

TEST(InputBoxLayout, FileNamePromptWithCancel) {
  // The 6 leaves out the tildes around the hot key. Both buttons get 6 + 4 = 10 columns, with 2
  // between them.
  TInputBoxLayout layout = InputBoxLayout(7, 14, 6);  // "Subor :", "~Z~rusit"
  EXPECT_EQ(layout.Box, TRect(0, 0, 29, 9));
  EXPECT_EQ(layout.Label, TRect(2, 3, 10, 4));
  EXPECT_EQ(layout.Entry, TRect(12, 3, 26, 4));
  EXPECT_EQ(layout.Ok, TRect(3, 5, 13, 7));
  EXPECT_EQ(layout.Cancel, TRect(15, 5, 25, 7));
}

TEST(InputBoxLayout, WithoutCancelTheOkButtonIsEightWideAndAlone) {
  TInputBoxLayout layout = InputBoxLayout(7, 14, 0);
  EXPECT_EQ(layout.Ok.Width(), 8);
  EXPECT_TRUE(layout.Cancel.Empty());
  EXPECT_EQ(layout.Box.Width(), 29);
  // 21 is label plus entry, 7 + 14; the division rounds down to 6, so the button starts at 9.
  EXPECT_EQ(layout.Ok.A.X, (21 - 8) / 2 + 3);
}

TEST(InputBoxLayout, WideButtonsWidenTheBox) {
  // A long cancel caption makes the buttons wider than label and entry.
  TInputBoxLayout layout = InputBoxLayout(2, 4, 12);
  // 12 + 4 = 16 per button, and two of them outweigh label plus entry, 2 + 4.
  EXPECT_EQ(layout.Ok.Width(), 16);
  EXPECT_EQ(layout.Box.Width(), 32 + 8);
  EXPECT_EQ(layout.Ok.A.X, 3);
  EXPECT_EQ(layout.Cancel, TRect(21, 5, 37, 7));
  EXPECT_EQ(layout.Entry, TRect(33, 3, 37, 4));
}

TEST(ErrorBoxLayout, PlacedAtTheCallersCorner) {
  // The box is 28 + 6 = 34 wide and so ends at 64; only the box moves with the corner, the button
  // stays at (34 - 8) / 2 = 13.
  TErrorBoxLayout layout = ErrorBoxLayout(30, 10, 28);  // "Prekroceny rozsah suboru ..."
  EXPECT_EQ(layout.Box, TRect(30, 10, 64, 17));
  EXPECT_EQ(layout.Ok, TRect(13, 4, 21, 6));
  EXPECT_EQ(layout.Text, TRect(3, 2, 31, 3));
}

}  // namespace
