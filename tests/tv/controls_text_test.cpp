// Static texts and labels.

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/input_line.h"
#include "tv/controls/label.h"
#include "tv/controls/static_text.h"

namespace tv {
namespace {

class TextTest : public ControlsTest {};

// The text view is ten columns wide and three rows high, so each expected row is ten cells, padded
// with the blanks the view must draw itself.
TEST_F(TextTest, StaticTextBreaksLinesAndCentresMarkedOnes) {
  struct Case {
    const char* text;
    const char* rows[3];
  };
  // A blank where a line breaks is dropped: "alpha beta" fills ten columns and "gamma" starts the
  // next row. A word longer than the row is cut, here 10 letters and then 4. The leading \x03
  // centres only its own line: "mid" gets (10 - 3) / 2 = 3 blanks, and "left" after the newline is
  // back at the left edge.
  const Case cases[] = {
      {"Cas =", {"Cas =     ", "          ", "          "}},
      {"one\ntwo", {"one       ", "two       ", "          "}},
      {"alpha beta gamma", {"alpha beta", "gamma     ", "          "}},
      {"abcdefghijklmn", {"abcdefghij", "klmn      ", "          "}},
      {"\x03mid\nleft", {"   mid    ", "left      ", "          "}},
  };
  for (const Case& c : cases) {
    NewDialog(TRect(0, 0, 20, 6));
    dialog->Insert(new TStaticText(TRect(2, 1, 12, 4), c.text));
    Show();
    for (int y = 0; y < 3; ++y) EXPECT_EQ(DialogText(2, 1 + y, 10), c.rows[y]) << c.text;
    // Each case takes its dialog off the desktop before the next one is made, so rows from an
    // earlier case cannot show through.
    TProgram::DeskTop->Delete(dialog);
    delete dialog;
  }
}

TEST_F(TextTest, StaticTextTakesANewTextAndRedraws) {
  NewDialog(TRect(0, 0, 30, 6));
  auto* text = new TStaticText(TRect(2, 1, 12, 2), "12345");
  dialog->Insert(text);
  Show();
  EXPECT_EQ(DialogText(2, 1, 10), "12345     ");
  EXPECT_EQ(DialogAttr(2, 1), RoleAttr(6));
  // The new text is shorter than the old one, so the blanks expected after "678" show that "45"
  // was wiped.
  text->SetText("678");
  Pump();
  EXPECT_EQ(DialogText(2, 1, 10), "678       ");
  text->SetText("");
  Pump();
  EXPECT_EQ(text->GetText(), "");
  EXPECT_EQ(DialogText(2, 1, 10), "          ");
}

// The second input line goes in last and so starts as the current view. The tests can then see the
// focus arrive at the label's link, which is not focused at first.
class LabelTest : public ControlsTest {
 protected:
  void SetUp() override {
    NewDialog(TRect(5, 3, 45, 15));
    target = new TInputLine(TRect(12, 2, 30, 3), 20);
    other = new TInputLine(TRect(12, 4, 30, 5), 20);
    dialog->Insert(target);
    label = new TLabel(TRect(2, 2, 11, 3), "~S~ubor :", target);
    dialog->Insert(label);
    dialog->Insert(other);
    Show();
    ASSERT_EQ(dialog->Current, other);
  }
  TInputLine* target = nullptr;
  TInputLine* other = nullptr;
  TLabel* label = nullptr;
};

TEST_F(LabelTest, CaptionStartsOneColumnInAndLightsUpWithItsLink) {
  EXPECT_EQ(DialogText(2, 2, 9), " Subor : ");
  // Column 3 holds the "S" marked as hot key and column 4 the plain "u", so the two checks read
  // two different roles. Column 4 is the one used to tell lit from unlit.
  EXPECT_EQ(DialogAttr(4, 2), RoleAttr(7));
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(9));
  target->Focus();
  Pump();
  EXPECT_EQ(DialogAttr(4, 2), RoleAttr(8));
  other->Focus();
  Pump();
  EXPECT_EQ(DialogAttr(4, 2), RoleAttr(7));
}

TEST_F(LabelTest, ClickOnTheLabelFocusesItsLink) {
  Click(label, 4, 0);
  EXPECT_EQ(dialog->Current, target);
}

TEST_F(LabelTest, AltHotKeyFocusesTheLinkEvenFromAnInputLine) {
  Keys({AltKeyCode('s')});
  EXPECT_EQ(dialog->Current, target);
  // The focused input line must not have typed the letter before the label acted on it.
  EXPECT_EQ(other->Data, "");
}

TEST_F(LabelTest, PlainHotKeyGoesToTheFocusedViewWhenItTakesTheKey) {
  backend.PushText("s");
  Pump();
  EXPECT_EQ(dialog->Current, other);
  EXPECT_EQ(other->Data, "s");
}

TEST_F(LabelTest, PlainHotKeyFocusesTheLinkWhenTheFocusedViewLeavesIt) {
  // Inserting the button makes it current. It has no use for a plain "s", so the key is still
  // there for the label to take.
  auto* button = new TButton(TRect(2, 7, 12, 9), "Go", cmOK, bfNormal);
  dialog->Insert(button);
  Pump();
  ASSERT_EQ(dialog->Current, button);
  backend.PushText("s");
  Pump();
  EXPECT_EQ(dialog->Current, target);
}

// Here the link already has the focus when the label arrives, and no focus change follows that
// could light it. The label has to look at the state of its link on insertion.
TEST_F(ControlsTest, LabelInsertedAfterItsFocusedLinkIsLitAtOnce) {
  NewDialog(TRect(5, 3, 45, 15));
  auto* line = new TInputLine(TRect(12, 2, 30, 3), 20);
  dialog->Insert(line);
  Show();
  ASSERT_TRUE(line->GetState(sfFocused));
  dialog->Insert(new TLabel(TRect(2, 2, 11, 3), "~S~ubor :", line));
  Pump();
  EXPECT_EQ(DialogAttr(4, 2), RoleAttr(8));
}

}  // namespace
}  // namespace tv
