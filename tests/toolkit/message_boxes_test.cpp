#include "toolkit/message_boxes.h"

#include <gtest/gtest.h>

#include "toolkit/commands.h"
#include "toolkit_app.h"
#include "tv/desktop.h"
#include "tv/program.h"

namespace {

using MessageBoxesTest = ToolkitAppTest;

// Where the toolkit puts a centred box w wide and h high on the desktop.
tv::TPoint CentredCorner(int w, int h) {
  tv::TRect desk = tv::TProgram::DeskTop->GetBounds();
  return tv::TPoint{desk.A.X + (desk.Width() - w) / 2, desk.A.Y + (desk.Height() - h) / 2};
}

TEST_F(MessageBoxesTest, QuestionBoxDrawsTextAndButtonsWhereTheLayoutSays) {
  tv::TPoint at;
  std::string textRow, buttonRow;
  uint8_t corner = 0, rightCorner = 0;
  WhenShown(
      [&] {
        at = CentredCorner(34, 7);
        textRow = Cells(at.X, at.Y + 2, 34);
        buttonRow = Cells(at.X, at.Y + 4, 34);
        corner = backend.Char(at.X, at.Y);
        rightCorner = backend.Char(at.X + 33, at.Y + 6);
      },
      {tv::kbEsc});
  QuestionBox("Pokus", "~A~no", "~N~ie", 12);
  EXPECT_EQ(textRow.substr(14, 5), "Pokus");
  // Yes spans columns 3 to 15 (its face 3 to 14), No 19 to 31.
  EXPECT_GE(buttonRow.find("Ano"), 3u);
  EXPECT_LT(buttonRow.find("Ano"), 15u);
  EXPECT_GE(buttonRow.find("Nie"), 19u);
  EXPECT_LT(buttonRow.find("Nie"), 31u);
  EXPECT_EQ(corner, 0xC9);  // double frame: the box is the active window
  EXPECT_EQ(rightCorner, 0xBC);
}

struct AnswerCase {
  const char* Name;
  std::vector<uint16_t> Keys;
  uint16_t Result;
};

class QuestionBoxAnswerTest : public ToolkitAppTest,
                              public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionBoxAnswerTest, EndsWithTheCommandOfTheChoice) {
  const AnswerCase& c = GetParam();
  for (uint16_t key : c.Keys) backend.PushKey(key);
  EXPECT_EQ(QuestionBox("Chyba zapisu !", "~O~pakovat", "~Z~rusit", 20), c.Result);
}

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
  backend.PushClick(at.X + 30, at.Y + 4);
  EXPECT_EQ(QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20), tv::cmNo);
}

TEST_F(MessageBoxesTest, QuestionBoxWideTextWidensTheBox) {
  const std::string text = "Chyba struktury pre pristup na disk C:";  // 38 characters
  tv::TPoint at;
  std::string row;
  WhenShown(
      [&] {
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
  EXPECT_TRUE(backend.ScriptEmpty());
}

TEST_F(MessageBoxesTest, ErrorBoxClosesWithEscToo) {
  backend.PushKey(tv::kbEsc);
  ErrorBox(20, 10, "Chyba pri zapise :    28");
  EXPECT_TRUE(backend.ScriptEmpty());
}

TEST(MessageBoxesWithoutDesktop, ShowNothingAndConfirmNothing) {
  ASSERT_EQ(tv::TProgram::DeskTop, nullptr);
  EXPECT_EQ(QuestionBox("Chyba zapisu !", "Opakovat", "Zrusit", 20), 0);
  std::string value = "A.TXT";
  EXPECT_FALSE(InputBox("Subor :", value, 14, "~Z~rusit"));
  EXPECT_EQ(value, "A.TXT");
  ErrorBox(30, 10, "Prekroceny rozsah suboru ...");
}

}  // namespace
