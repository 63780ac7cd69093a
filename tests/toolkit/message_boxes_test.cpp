/*
 * Runs the question, input and error boxes on a scripted screen and checks what they draw, where
 * they stand and what they return. Each call blocks until its box closes, so the input is queued
 * beforehand or handed to WhenShown, which reads the screen once the box waits and then pushes the
 * closing keys. What was read lands in locals of the test and is checked after the call returns.
 * The later layout tests measure a whole box from its frame, shadow and colours instead of looking
 * for captions.
 */
#include "toolkit/message_boxes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "toolkit/commands.h"
#include "toolkit_app.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"

namespace {

using MessageBoxesTest = ToolkitAppTest;

// Where the toolkit puts a centred box w wide and h high on the desktop.
tv::TPoint CentredCorner(int w, int h) {
  // The division drops the odd column: on a desktop 80 wide, a box of 29 starts at column 25. A
  // box wider than the desktop gets a negative offset.
  tv::TRect desk = tv::TProgram::DeskTop->GetBounds();
  return tv::TPoint{desk.A.X + (desk.Width() - w) / 2, desk.A.Y + (desk.Height() - h) / 2};
}

TEST_F(MessageBoxesTest, QuestionBoxDrawsTextAndButtonsWhereTheLayoutSays) {
  tv::TPoint at;
  std::string textRow, buttonRow;
  uint8_t corner = 0, rightCorner = 0;
  // The callback fills these locals by reference while QuestionBox is still running, so they must
  // be declared before it and outlive the call.
  WhenShown(
      [&] {
        at = CentredCorner(34, 7);
        textRow = Cells(at.X, at.Y + 2, 34);
        buttonRow = Cells(at.X, at.Y + 4, 34);
        corner = backend.Char(at.X, at.Y);
        rightCorner = backend.Char(at.X + 33, at.Y + 6);
      },
      {tv::kbEsc});
  // The width follows from the buttons: 3 + 12 + 4 + 12 + 3 = 34. The five letters are centred in
  // it, from column (34 - 5) / 2 = 14.
  QuestionBox("Pokus", "~A~no", "~N~ie", 12);
  EXPECT_EQ(textRow.substr(14, 5), "Pokus");
  // Yes spans columns 3 to 15 (its face 3 to 14), No 19 to 31.
  EXPECT_GE(buttonRow.find("Ano"), 3u);
  // A missing caption gives npos, which passes the lower bound but fails this upper one.
  EXPECT_LT(buttonRow.find("Ano"), 15u);
  EXPECT_GE(buttonRow.find("Nie"), 19u);
  EXPECT_LT(buttonRow.find("Nie"), 31u);
  EXPECT_EQ(corner, 0xC9);  // double frame: the box is the active window
  EXPECT_EQ(rightCorner, 0xBC);
}

// Name is also the suffix of the generated test name, so it must be unique and hold only
// characters that are valid in an identifier.
struct AnswerCase {
  const char* Name;
  std::vector<uint16_t> Keys;
  uint16_t Result;
};

// Found by googletest through the type's namespace; without it a failing case is printed as raw
// bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.Name;
}

class QuestionBoxAnswerTest : public ToolkitAppTest,
                              public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionBoxAnswerTest, EndsWithTheCommandOfTheChoice) {
  const AnswerCase& c = GetParam();
  // All keys are queued before the call, because the box reads them in its own loop and returns
  // only when it is closed.
  for (uint16_t key : c.Keys) backend.PushKey(key);
  EXPECT_EQ(QuestionBox("Chyba zapisu !", "~O~pakovat", "~Z~rusit", 20), c.Result);
}

// Enter takes the first button and Tab moves on to the second. Esc gives cmCancel, not cmNo, so a
// caller that tests for one of them does not catch the other.
INSTANTIATE_TEST_SUITE_P(Keys, QuestionBoxAnswerTest,
                         ::testing::Values(AnswerCase{"Enter", {tv::kbEnter}, tv::cmYes},
                                           AnswerCase{"Esc", {tv::kbEsc}, tv::cmCancel},
                                           AnswerCase{"AltZ", {tv::AltKeyCode('z')}, tv::cmNo},
                                           AnswerCase{"AltO", {tv::AltKeyCode('o')}, tv::cmYes},
                                           AnswerCase{
                                               "TabEnter", {tv::kbTab, tv::kbEnter}, tv::cmNo}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessageBoxesTest, QuestionBoxClickOnNo) {
  tv::TPoint at = CentredCorner(50, 7);
  // With buttons 20 wide the box is 3 + 20 + 4 + 20 + 3 = 50, and No starts at column 27, so
  // column 30 lies on its face.
  backend.PushClick(at.X + 30, at.Y + 4);
  EXPECT_EQ(QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20), tv::cmNo);
}

TEST_F(MessageBoxesTest, QuestionBoxWideTextWidensTheBox) {
  const std::string text = "Chyba struktury pre pristup na disk C:";  // 38 characters
  tv::TPoint at;
  std::string row;
  WhenShown(
      [&] {
        // The text decides here: 38 characters and a margin of 3 on both sides make 44, more than
        // the 34 the two buttons need.
        at = CentredCorner(44, 7);
        row = Cells(at.X, at.Y + 2, 44);
      },
      {tv::kbEsc});
  QuestionBox(text, "~O~pakovat", "~Z~rusit", 12);
  EXPECT_EQ(row.substr(3, 38), text);
  EXPECT_EQ(backend.Char(at.X + 43, at.Y), 0xBB);
}

TEST_F(MessageBoxesTest, InputBoxReturnsTheEnteredTextOnOk) {
  std::string value = "JAN2027.TXT";
  // The typed name replaces the old one instead of being added to it.
  backend.PushText("VYSTUP.TXT");
  backend.PushKey(tv::kbEnter);
  EXPECT_TRUE(InputBox("Subor :", value, 14, "~Z~rusit"));
  EXPECT_EQ(value, "VYSTUP.TXT");
}

TEST_F(MessageBoxesTest, InputBoxShowsLabelEntryAndButtons) {
  std::string value = "JAN2027.TXT";
  std::string entry, label, buttons;
  WhenShown(
      [&] {
        tv::TPoint at = CentredCorner(29, 9);
        entry = Cells(at.X + 12, at.Y + 3, 14);
        label = Cells(at.X + 2, at.Y + 3, 8);
        buttons = Cells(at.X, at.Y + 5, 29);
      },
      {tv::kbEsc});
  EXPECT_FALSE(InputBox("Subor :", value, 14, "~Z~rusit"));
  EXPECT_NE(entry.find("JAN2027.TXT"), std::string::npos) << entry;
  EXPECT_NE(label.find("Subor :"), std::string::npos) << label;
  const size_t ok = buttons.find("OK");
  const size_t cancel = buttons.find("Zrusit");
  ASSERT_NE(ok, std::string::npos) << buttons;
  ASSERT_NE(cancel, std::string::npos) << buttons;
  EXPECT_GE(ok, 3u);
  EXPECT_LT(ok, 13u);
  EXPECT_GE(cancel, 15u);
  EXPECT_LT(cancel, 25u);
}

TEST_F(MessageBoxesTest, InputBoxLeavesValueOnEscAfterEditing) {
  std::string value = "JAN2027.TXT";
  // Typing changes the entry line only; the caller's string is written when the box is confirmed.
  backend.PushText("X");
  backend.PushKey(tv::kbEsc);
  EXPECT_FALSE(InputBox("Subor :", value, 14, "~Z~rusit"));
  EXPECT_EQ(value, "JAN2027.TXT");
}

TEST_F(MessageBoxesTest, InputBoxWithoutCancelHasOnlyOk) {
  std::string value = "A";
  std::string buttons;
  WhenShown(
      [&] {
        tv::TPoint at = CentredCorner(29, 9);
        buttons = Cells(at.X, at.Y + 5, 29);
      },
      {tv::kbEsc});
  // An empty cancel caption leaves that button out, but Esc still closes the box and counts as a
  // refusal.
  EXPECT_FALSE(InputBox("Subor :", value, 14, ""));
  EXPECT_NE(buttons.find("OK"), std::string::npos);
  EXPECT_EQ(buttons.find("Zrusit"), std::string::npos);
  EXPECT_EQ(value, "A");
}

TEST_F(MessageBoxesTest, ErrorBoxStandsAtTheGivenCornerAndClosesWithEnter) {
  std::string text, ok;
  uint8_t corner = 0, farCorner = 0;
  WhenShown(
      [&] {
        tv::TPoint desk = tv::TProgram::DeskTop->Origin;
        // ErrorBox takes desktop coordinates while the backend counts screen cells, so the
        // desktop's origin is added.
        int x = desk.X + 30, y = desk.Y + 10;
        corner = backend.Char(x, y);
        farCorner = backend.Char(x + 33, y + 6);
        text = Cells(x + 3, y + 2, 28);
        ok = Cells(x + 13, y + 4, 8);
      },
      {tv::kbEnter});
  ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
  EXPECT_EQ(corner, 0xC9);
  EXPECT_EQ(farCorner, 0xBC);
  EXPECT_EQ(text, "Prekroceny rozsah suboru ...");
  EXPECT_NE(ok.find("OK"), std::string::npos) << ok;
  // An empty script shows that the box itself took the Enter.
  EXPECT_TRUE(backend.ScriptEmpty());
}

TEST_F(MessageBoxesTest, ErrorBoxClosesWithEscToo) {
  backend.PushKey(tv::kbEsc);
  ErrorBox(20, 10, "Chyba pri zapise :    28");
  EXPECT_TRUE(backend.ScriptEmpty());
}

// A box as the screen shows it, every part pinned to its columns and rows.
struct TBoxPicture {
  int Width = 0;
  int Height = 0;
  // Stays -1 when the text is not found on that row.
  int TextColumn = -1;                       // where the text line starts on row 2
  std::vector<std::pair<int, int>> Buttons;  // [from, to) of each button, left to right
  // Stays at -1 unless exactly one coloured run is found.
  std::pair<int, int> Entry{-1, -1};         // entry line cells on row 3
};

class BoxScreenTest : public ToolkitAppTest {
 protected:
  // Reads the box whose top-left frame corner stands at at. A button is
  // pinned by its shadow: the half blocks under its face run from one column
  // after its left edge to its last column, and the last column of its face
  // row holds the shadow's top.
  TBoxPicture Read(tv::TPoint at, int buttonRow, const std::string& text) {
    TBoxPicture p;
    // Walks along the top edge to the right corner, or to the screen's edge if there is none. The
    // result is the corner's offset, so one more is added to make it a width.
    while (at.X + p.Width < backend.Size().X && backend.Char(at.X + p.Width, at.Y) != 0xBB)
      ++p.Width;
    ++p.Width;
    while (at.Y + p.Height < backend.Size().Y && backend.Char(at.X, at.Y + p.Height) != 0xC8)
      ++p.Height;
    ++p.Height;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_EQ(backend.Char(at.X, at.Y), 0xC9);
    EXPECT_EQ(backend.Char(at.X + p.Width - 1, at.Y + p.Height - 1), 0xBC);

    const std::string row2 = Cells(at.X, at.Y + 2, p.Width);
    // An empty text is found at position 0, so TextColumn says nothing for callers that pass "".
    const size_t found = row2.find(text);
    if (found != std::string::npos) p.TextColumn = static_cast<int>(found);

    // Sampled just inside the frame, on a row with no text or control, as the dialog's plain
    // colour.
    const uint8_t background = backend.Attr(at.X + 1, at.Y + 1);
    for (int x = 1; x < p.Width - 1; ++x) {
      if (backend.Char(at.X + x, at.Y + buttonRow + 1) != 0xDF) continue;
      // For a button from 3 to 15 the shadow run covers columns 4 to 14: x is 4, end becomes 15
      // and from is 3.
      int end = x;
      while (backend.Char(at.X + end, at.Y + buttonRow + 1) == 0xDF) ++end;
      const int from = x - 1;
      EXPECT_EQ(backend.Char(at.X + end - 1, at.Y + buttonRow), 0xDC) << "button at " << from;
      // The cell before the face must have the dialog's colour, which proves that the face does
      // not begin further left.
      EXPECT_EQ(backend.Attr(at.X + from - 1, at.Y + buttonRow), background);
      for (int f = from; f < end - 1; ++f)
        EXPECT_NE(backend.Attr(at.X + f, at.Y + buttonRow), background) << "face cell " << f;
      p.Buttons.emplace_back(from, end);
      // end is already known to hold no half block, so the loop's own increment may step over it.
      x = end;
    }

    // The entry line is the one run of its own colour on row 3; the label's
    // blanks share the dialog's background, so only its caption shows where it is.
    std::vector<std::pair<int, int>> runs;
    for (int x = 1; x < p.Width - 1; ++x) {
      if (backend.Attr(at.X + x, at.Y + 3) == background) continue;
      int end = x;
      while (end < p.Width - 1 && backend.Attr(at.X + end, at.Y + 3) != background) ++end;
      runs.emplace_back(x, end);
      x = end;
    }
    // No run or several would make the position ambiguous, so Entry then keeps its -1 and the
    // caller's comparison fails.
    if (runs.size() == 1) p.Entry = runs[0];
    return p;
  }
};

using Spans = std::vector<std::pair<int, int>>;

TEST_F(BoxScreenTest, QuestionBoxWithShortTextMatchesTheWorkedExample) {
  TBoxPicture p;
  // Read has to run inside the callback: after QuestionBox returns, the box is gone from the
  // screen.
  WhenShown([&] { p = Read(CentredCorner(34, 7), 4, "Pokus"); }, {tv::kbEsc});
  QuestionBox("Pokus", "~A~no", "~N~ie", 12);
  EXPECT_EQ(p.Width, 34);
  EXPECT_EQ(p.Height, 7);
  EXPECT_EQ(p.TextColumn, (34 - 5) / 2);
  // The first button takes 3 to 15, and the gap of 4 puts the second at 19 to 31.
  EXPECT_EQ(p.Buttons, (Spans{{3, 15}, {19, 31}}));
}

TEST_F(BoxScreenTest, WriteFailureQuestionMatchesTheWorkedExample) {
  TBoxPicture p;
  WhenShown([&] { p = Read(CentredCorner(50, 7), 4, "Chyba zapisu !"); }, {tv::kbEsc});
  QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20);
  EXPECT_EQ(p.Width, 50);
  EXPECT_EQ(p.Height, 7);
  // 14 characters in a box of 50 start at (50 - 14) / 2.
  EXPECT_EQ(p.TextColumn, 18);
  EXPECT_EQ(p.Buttons, (Spans{{3, 23}, {27, 47}}));
}

TEST_F(BoxScreenTest, LongestCriticalErrorQuestionIsFortyFourWide) {
  const std::string text = "Chyba struktury pre pristup na disk C:";
  TBoxPicture p;
  WhenShown([&] { p = Read(CentredCorner(44, 7), 4, text); }, {tv::kbEsc});
  QuestionBox(text, "~O~pakovat", "~Z~rusit", 12);
  EXPECT_EQ(p.Width, 44);
  EXPECT_EQ(p.TextColumn, 3);
  // x0 = 38 div 2 + 5: the gap of four columns sits in the box's middle.
  EXPECT_EQ(p.Buttons, (Spans{{8, 20}, {24, 36}}));
}

TEST_F(BoxScreenTest, FileNamePromptMatchesTheWorkedExample) {
  std::string value = "JAN2027.TXT";
  TBoxPicture p;
  std::string row3;
  WhenShown(
      [&] {
        const tv::TPoint at = CentredCorner(29, 9);
        // The input box is two rows higher than the question box, and its buttons stand on row 5
        // instead of 4.
        p = Read(at, 5, "");
        row3 = Cells(at.X, at.Y + 3, 12);
      },
      {tv::kbEsc});
  InputBox("Subor :", value, 14, "~Z~rusit");
  EXPECT_EQ(p.Width, 29);
  EXPECT_EQ(p.Height, 9);
  // The label spans columns 2 to 10 and draws its caption one column in.
  EXPECT_EQ(row3.substr(1), "  Subor :  ");
  EXPECT_EQ(p.Entry, std::make_pair(12, 26));
  // Each button is 10 wide with a gap of 2 between them, tighter than in the question box.
  EXPECT_EQ(p.Buttons, (Spans{{3, 13}, {15, 25}}));
}

TEST_F(BoxScreenTest, PromptWithoutCancelCentresItsOnlyButton) {
  std::string value;
  TBoxPicture p;
  WhenShown([&] { p = Read(CentredCorner(29, 9), 5, ""); }, {tv::kbEsc});
  InputBox("Subor :", value, 14, "");
  EXPECT_EQ(p.Width, 29);
  EXPECT_EQ(p.Entry, std::make_pair(12, 26));
  EXPECT_EQ(p.Buttons, (Spans{{9, 17}}));
}

TEST_F(BoxScreenTest, ErrorBoxMatchesTheWorkedExample) {
  TBoxPicture p;
  tv::TPoint desk;
  WhenShown(
      [&] {
        desk = tv::TProgram::DeskTop->Origin;
        // The corner is given by the caller and not centred, so it is counted from the desktop's
        // origin.
        p = Read({desk.X + 30, desk.Y + 10}, 4, "Prekroceny rozsah suboru ...");
      },
      {tv::kbEsc});
  ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
  EXPECT_EQ(p.Width, 34);  // desktop columns 30 to 64
  EXPECT_EQ(p.Height, 7);  // rows 10 to 17
  EXPECT_EQ(p.TextColumn, 3);
  // A single button of 8 columns in a box of 34 starts at (34 - 8) / 2 = 13.
  EXPECT_EQ(p.Buttons, (Spans{{13, 21}}));
}

TEST_F(MessageBoxesTest, TextWiderThanTheScreenGivesABoxCentredBeyondItsEdges) {
  // The export's question holds a name the user typed, so it can be long.
  const std::string name(200, 'N');
  std::string row;
  // Only the row of the corner is used, so the width passed does not matter. Column 0 of the
  // screen falls deep inside the name, because the box starts left of the screen.
  WhenShown([&] { row = Cells(0, CentredCorner(0, 7).Y + 2, 80); }, {tv::kbEsc});
  EXPECT_EQ(QuestionBox("Subor " + name + " existuje !", "~P~repisat", "~Z~rusit", 12),
            tv::cmCancel);
  // 217 characters in a box 223 wide: the screen shows the middle of the name.
  EXPECT_EQ(row, std::string(80, 'N'));
}

TEST_F(MessageBoxesTest, ErrorBoxClosesWithAClickOnOk) {
  const tv::TPoint desk = tv::TProgram::DeskTop->Origin;
  // Column 15 of the box lies on the OK button, which spans 13 to 21.
  backend.PushClick(desk.X + 30 + 15, desk.Y + 10 + 4);
  ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
  EXPECT_TRUE(backend.ScriptEmpty());
  // The closed box must also have left the desktop, or it would still be the current view there.
  EXPECT_EQ(tv::TProgram::DeskTop->Current, nullptr);
}

// Uses plain TEST without the fixture, so no application is built and no desktop exists. The
// assertion also depends on earlier tests having cleared the pointer when their application was
// destroyed.
TEST(MessageBoxesWithoutDesktop, ShowNothingAndConfirmNothing) {
  ASSERT_EQ(tv::TProgram::DeskTop, nullptr);
  EXPECT_EQ(QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20), 0);
  std::string value = "A.TXT";
  EXPECT_FALSE(InputBox("Subor :", value, 14, "~Z~rusit"));
  EXPECT_EQ(value, "A.TXT");
  // Returns nothing to compare: it only has to come back although there is nowhere to show the
  // box.
  ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
}

}  // namespace
