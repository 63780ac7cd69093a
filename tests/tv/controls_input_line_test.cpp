// Editing in an input line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/input_line.h"

namespace tv {
namespace {

// Feeds queued keys, text and mouse events to a one-line editor and compares its text, cursor
// position and screen cells with what is expected. Build shows a dialog with the line already
// focused, the tests push input into the backend, and Pump plays it before the results are read.
// Entering the line selects its whole text, so a test that wants to append or insert first sends a
// key that drops the selection.
constexpr uint16_t kbCtrlY = 0x1519;

class InputLineTest : public ControlsTest {
 protected:
  // A line 12 wide (10 visible characters) that holds the focus, with text already in it.
  void Build(std::string_view text, int maxLen = 30) {
    NewDialog(TRect(10, 5, 40, 12));
    dialog->Insert(new TButton(TRect(2, 4, 12, 6), "OK", cmOK, bfDefault));
    line = new TInputLine(TRect(2, 2, 14, 3), maxLen);
    line->SetText(text);
    // Inserted after the button, so that the line and not the button has the focus once the dialog
    // is shown.
    dialog->Insert(line);
    Show();
  }
  TInputLine* line = nullptr;
};

TEST_F(InputLineTest, EditingKeys) {
  struct Case {
    const char* name;
    const char* initial;
    std::vector<uint16_t> keys;
    const char* expected;
    int cursor;
  };
  // In "Left then Backspace" the cursor goes from 3 to 2, then Backspace removes the "b" and
  // leaves it at 1. The Insert mode of one case cannot leak into the next, since Build makes a new
  // line.
  const std::vector<Case> cases = {
      {"typing replaces the text selected on entry", "abc", {'x'}, "x", 1},
      {"End then typing appends", "abc", {kbEnd, 'd'}, "abcd", 4},
      {"Home then typing inserts in front", "abc", {kbHome, 'z'}, "zabc", 1},
      {"Left then Backspace deletes before the cursor", "abc", {kbLeft, kbBack}, "ac", 1},
      {"Home then Delete deletes under the cursor", "abc", {kbHome, kbDel}, "bc", 0},
      {"Backspace on the selection deletes it", "abc", {kbBack}, "", 0},
      {"Delete on the selection deletes it", "abc", {kbDel}, "", 0},
      {"Backspace at the start does nothing", "abc", {kbHome, kbBack}, "abc", 0},
      {"Delete at the end does nothing", "abc", {kbEnd, kbDel}, "abc", 3},
      {"Insert switches to overwriting", "abc", {kbHome, kbRight, kbIns, 'X'}, "aXc", 2},
      {"overwriting at the end appends", "ab", {kbIns, kbEnd, 'c'}, "abc", 3},
      {"Right stops at the end", "ab", {kbEnd, kbRight, kbRight, 'c'}, "abc", 3},
      {"Ctrl+Y clears the line", "abc", {kbHome, kbCtrlY}, "", 0},
      {"Space is typed", "a", {kbEnd, kbSpace, 'b'}, "a b", 3},
  };
  for (const Case& c : cases) {
    Build(c.initial);
    for (uint16_t key : c.keys) backend.PushKey(key);
    Pump();
    EXPECT_EQ(line->Data, c.expected) << c.name;
    EXPECT_EQ(line->CurPos, c.cursor) << c.name;
    // Build overwrites the dialog pointer, so the old dialog is taken off the desktop and freed
    // first.
    TProgram::DeskTop->Delete(dialog);
    delete dialog;
  }
}

TEST_F(InputLineTest, MaximumLengthStopsTyping) {
  Build("abcd", 5);
  backend.PushKey(kbEnd);
  // Four of five places are taken: "e" fits, "f" and "g" are dropped.
  backend.PushText("efg");
  Pump();
  EXPECT_EQ(line->Data, "abcde");
}

TEST_F(InputLineTest, WholeTextIsShownSelectedOnEntry) {
  Build("abc");
  EXPECT_EQ(DialogText(2, 2, 12), " abc        ");
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(20));
  EXPECT_EQ(DialogAttr(6, 2), RoleAttr(19));
  Keys({kbEnd});
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(19));
}

TEST_F(InputLineTest, LongTextScrollsWithArrowsAtTheEnds) {
  Build("");
  backend.PushText("abcdefghijklmno");
  Pump();
  // The cursor stays in view; the arrow on the left says that text lies before.
  EXPECT_EQ(DialogText(2, 2, 12), "◄fghijklmno ");
  EXPECT_EQ(DialogAttr(2, 2), RoleAttr(21));
  EXPECT_TRUE(backend.Screen().CursorVisible);
  EXPECT_EQ(backend.Screen().Cursor, line->MakeGlobal(TPoint{11, 0}));
  Keys({kbHome});
  EXPECT_EQ(DialogText(2, 2, 12), " abcdefghij►");
  EXPECT_EQ(backend.Screen().Cursor, line->MakeGlobal(TPoint{1, 0}));
  // Position 12 with ten visible characters needs a shift of 2, so the view starts at "c" and text
  // is hidden on both sides.
  for (int i = 0; i < 12; ++i) backend.PushKey(kbRight);
  Pump();
  EXPECT_EQ(DialogText(2, 2, 12), "◄cdefghijkl►");
}

TEST_F(InputLineTest, ClickPlacesTheCursor) {
  Build("abcdef");
  // Column 0 is the margin, so column 3 is text position 2, between "b" and "c".
  Click(line, 3, 0);
  backend.PushText("X");
  Pump();
  EXPECT_EQ(line->Data, "abXcdef");
}

TEST_F(InputLineTest, DoubleClickSelectsAll) {
  Build("abcdef");
  // Drops the selection made on entry; otherwise "Z" would replace the text even if the double
  // click did nothing.
  Keys({kbEnd});
  TPoint at = line->MakeGlobal(TPoint{3, 0});
  TEvent down;
  down.What = evMouseDown;
  down.Mouse.Where = at;
  down.Mouse.Buttons = mbLeftButton;
  down.Mouse.DoubleClick = true;
  backend.PushEvent(down);
  backend.PushMouse(evMouseUp, at.X, at.Y);
  backend.PushText("Z");
  Pump();
  EXPECT_EQ(line->Data, "Z");
}

TEST_F(InputLineTest, EnterAndTabAreLeftForTheDialog) {
  Build("abc");
  backend.PushKeys({kbTab, kbEnter});
  // The keys are still queued here, and the modal loop of ExecView reads them.
  TProgram::DeskTop->Delete(dialog);
  EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmOK);
  EXPECT_EQ(line->Data, "abc");
  delete dialog;
}

TEST_F(InputLineTest, DataRecordIsAZeroTerminatedTextCutToTheMaximum) {
  Build("", 4);
  ASSERT_EQ(line->DataSize(), 5u);
  const char in[] = "abcdefgh";
  line->SetData(in);
  EXPECT_EQ(line->Data, "abcd");
  // Filled with non-zero bytes so that the terminator has to come from GetData.
  char out[5] = {'?', '?', '?', '?', '?'};
  line->GetData(out);
  EXPECT_STREQ(out, "abcd");
}

}  // namespace
}  // namespace tv
