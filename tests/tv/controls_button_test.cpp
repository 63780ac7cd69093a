// Buttons: their face and shadow, the default button, hot keys, Enter, the
// disabled look and the kind that never takes the focus.

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/input_line.h"

namespace tv {
namespace {

constexpr uint16_t cmFirst = 120;
constexpr uint16_t cmSecond = 121;

class ButtonTest : public ControlsTest {
 protected:
  // Two buttons and, inserted last so that it holds the focus, an input line.
  void Build(uint8_t firstFlags = bfDefault) {
    // The input line keeps the focus, so tests that use this dialog start with no button focused
    // and "First" as the default.
    NewDialog(TRect(10, 4, 50, 14));
    first = new TButton(TRect(2, 2, 12, 4), "~F~irst", cmFirst, firstFlags);
    second = new TButton(TRect(14, 2, 24, 4), "~-~Minus", cmSecond, bfNormal);
    line = new TInputLine(TRect(2, 6, 20, 7), 20);
    dialog->Insert(first);
    dialog->Insert(second);
    dialog->Insert(line);
    Show();
  }
  TButton* first = nullptr;
  TButton* second = nullptr;
  TInputLine* line = nullptr;
};

TEST_F(ButtonTest, FaceIsOneColumnNarrowerAndOneRowShorterWithShadowCharacters) {
  Build();
  // Face of 9 columns with the title centred, shadow in the last column and the bottom row.
  EXPECT_EQ(DialogText(2, 2, 10), "  First  ▄");
  EXPECT_EQ(DialogText(2, 3, 10), " ▀▀▀▀▀▀▀▀▀");
  // The raw codes are checked besides the text, as these are the cells the backend really holds.
  EXPECT_EQ(DialogChar(11, 2), 220);
  EXPECT_EQ(DialogChar(3, 3), 223);
  EXPECT_EQ(DialogAttr(11, 2), RoleAttr(15));
  // The bottom left cell is blank but already has the shadow's colour, because the shadow starts
  // one column in.
  EXPECT_EQ(DialogAttr(2, 3), RoleAttr(15));
}

TEST_F(ButtonTest, TallerButtonUsesFullBlocksBelowTheFirstShadowRow) {
  NewDialog(TRect(10, 4, 50, 14));
  // Four rows leave a face of three, with the title on its middle row, and seven columns put "OK"
  // at (7 - 2) / 2 = 2.
  dialog->Insert(new TButton(TRect(2, 2, 10, 6), "OK", cmOK, bfNormal));
  Show();
  EXPECT_EQ(DialogText(2, 2, 8), "       ▄");
  EXPECT_EQ(DialogText(2, 3, 8), "  OK   █");
  EXPECT_EQ(DialogText(2, 4, 8), "       █");
  EXPECT_EQ(DialogText(2, 5, 8), " ▀▀▀▀▀▀▀");
}

TEST_F(ButtonTest, DefaultButtonIsMarkedByItsColourAndShortcutsByTheirs) {
  Build();
  EXPECT_EQ(DialogAttr(2, 2), RoleAttr(11));   // default face
  EXPECT_EQ(DialogAttr(14, 2), RoleAttr(10));  // ordinary face
  EXPECT_EQ(DialogAttr(4, 2), RoleAttr(14));   // the "F" of "~F~irst"
}

TEST_F(ButtonTest, FocusedButtonTakesTheDefaultRoleAndGivesItBack) {
  Build();
  // Focusing an ordinary button takes the default role from the first one, so Enter has a single
  // target. The role goes back once a view that is not a button gets the focus.
  second->Focus();
  Pump();
  EXPECT_TRUE(second->AmDefault);
  EXPECT_FALSE(first->AmDefault);
  EXPECT_EQ(DialogAttr(14, 2), RoleAttr(12));  // focused face
  line->Focus();
  Pump();
  EXPECT_FALSE(second->AmDefault);
  EXPECT_TRUE(first->AmDefault);
}

TEST_F(ButtonTest, EnterPressesTheDefaultButtonOfAModalDialog) {
  NewDialog(TRect(10, 4, 50, 14));
  dialog->Insert(new TButton(TRect(2, 2, 12, 4), "~Y~es", cmYes, bfDefault));
  dialog->Insert(new TButton(TRect(14, 2, 24, 4), "~N~o", cmNo, bfNormal));
  dialog->Insert(new TInputLine(TRect(2, 6, 20, 7), 20));
  // Queued before ExecView, which blocks until the dialog ends. The input line has the focus and
  // lets Enter through to the default button.
  backend.PushKey(kbEnter);
  EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmYes);
  // ExecView does not free the dialog, so the test does.
  delete dialog;
}

TEST_F(ButtonTest, EnterPressesTheFocusedOrdinaryButton) {
  NewDialog(TRect(10, 4, 50, 14));
  dialog->Insert(new TButton(TRect(2, 2, 12, 4), "~Y~es", cmYes, bfDefault));
  dialog->Insert(new TButton(TRect(14, 2, 24, 4), "~N~o", cmNo, bfNormal));
  // There is no input line here, so No, inserted last, has the focus and wins over the button
  // marked as default.
  backend.PushKey(kbEnter);
  EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmNo);
  delete dialog;
}

TEST_F(ButtonTest, AltHotKeyPressesFromAnywhereInTheDialog) {
  Build();
  // The input line has the focus, but the Alt key still reaches the button and nothing is typed.
  Keys({AltKeyCode('f')});
  EXPECT_EQ(recorder->Commands, std::vector<uint16_t>{cmFirst});
  EXPECT_EQ(line->Data, "");
}

TEST_F(ButtonTest, PlainHotKeyWorksOnlyWhenTheFocusedViewDoesNotTakeIt) {
  Build();
  // The input line takes printable keys, so "-" and "f" are typed into it.
  backend.PushText("-f");
  Pump();
  EXPECT_TRUE(recorder->Commands.empty());
  EXPECT_EQ(line->Data, "-f");
  // With a button focused the keys go on to the post-process phase.
  first->Focus();
  backend.PushText("-");
  Pump();
  EXPECT_EQ(recorder->Commands, std::vector<uint16_t>{cmSecond});
}

TEST_F(ButtonTest, SpacePressesOnlyTheFocusedButton) {
  Build();
  // This space goes to the input line; being the default button is not enough to react to it.
  Keys({kbSpace});
  EXPECT_TRUE(recorder->Commands.empty());
  second->Focus();
  Keys({kbSpace});
  EXPECT_EQ(recorder->Commands, std::vector<uint16_t>{cmSecond});
}

TEST_F(ButtonTest, ClickPressesWithoutReleaseOutsideTheFace) {
  Build();
  Click(second, 3, 0);
  EXPECT_EQ(recorder->Commands, std::vector<uint16_t>{cmSecond});
  // A press on the face that is released on the shadow row does nothing.
  TPoint down = second->MakeGlobal(TPoint{3, 0});
  // The button is two rows high, so row 0 is its face and row 1 only shadow. The move carries the
  // pointer there before the release.
  TPoint up = second->MakeGlobal(TPoint{3, 1});
  backend.PushMouse(evMouseDown, down.X, down.Y);
  backend.PushMouse(evMouseMove, up.X, up.Y);
  backend.PushMouse(evMouseUp, up.X, up.Y);
  Pump();
  // Still the one command from the click above.
  EXPECT_EQ(recorder->Commands.size(), 1u);
}

TEST_F(ButtonTest, PressedButtonMovesOntoItsShadowWhileTheMouseHoldsIt) {
  Build();
  TPoint at = first->MakeGlobal(TPoint{3, 0});
  std::vector<std::string> seen;
  backend.PushMouse(evMouseDown, at.X, at.Y);
  backend.WhenEmpty = [&] {
    // The callback runs whenever the input runs dry, so the filled list also serves as the mark
    // that the release was already sent.
    if (!seen.empty()) return;
    seen.push_back(DialogText(2, 2, 10));
    seen.push_back(DialogText(2, 3, 10));
    backend.PushMouse(evMouseUp, at.X, at.Y);
  };
  Pump();
  ASSERT_EQ(seen.size(), 2u);
  // The face has moved one column to the right and covers the shadow, whose characters are gone
  // from both rows until the release.
  EXPECT_EQ(seen[0], "   First  ");
  EXPECT_EQ(seen[1], "          ");
  EXPECT_EQ(DialogText(2, 2, 10), "  First  ▄");
}

TEST_F(ButtonTest, DisabledCommandDrawsDisabledAndIgnoresEveryWayOfPressing) {
  Build();
  // The set of enabled commands is shared by all views, not kept by the button, so it has to be
  // restored before the test ends.
  TView::DisableCommand(cmSecond);
  Pump();  // the idle pass announces the change
  EXPECT_TRUE(second->GetState(sfDisabled));
  EXPECT_EQ(DialogAttr(14, 2), RoleAttr(13));
  Click(second, 3, 0);
  Keys({AltKeyCode('m')});
  // With a button focused, "-" would get through to the second one, so its silence comes from the
  // disabled state.
  first->Focus();
  backend.PushText("-");
  Pump();
  EXPECT_TRUE(recorder->Commands.empty());
  TView::EnableCommand(cmSecond);
  Pump();
  EXPECT_FALSE(second->GetState(sfDisabled));
  Click(second, 3, 0);
  EXPECT_EQ(recorder->Commands, std::vector<uint16_t>{cmSecond});
}

TEST_F(ButtonTest, ButtonBuiltForADisabledCommandStartsDisabled) {
  // Done before Build, because the button takes its first state from the command set when it is
  // built.
  TView::DisableCommand(cmFirst);
  Build();
  EXPECT_TRUE(first->GetState(sfDisabled));
  Keys({kbEnter});
  EXPECT_TRUE(recorder->Commands.empty());
  TView::EnableCommand(cmFirst);
}

TEST_F(ButtonTest, NonSelectableButtonWorksByClickAndHotKeyWithoutTakingTheFocus) {
  NewDialog(TRect(10, 4, 50, 14));
  auto* day = new TButton(TRect(2, 2, 12, 4), "~-~Den", cmSecond, bfNormal);
  // Overwriting all options drops the selectable one. Post-processing stays, as the plain hot key
  // arrives only after the focused view has passed it on.
  day->Options = ofPostProcess;
  auto* other = new TButton(TRect(14, 2, 24, 4), "Other", cmFirst, bfNormal);
  dialog->Insert(other);
  dialog->Insert(day);
  Show();
  // The day button was inserted last, yet the focus stays with the other one.
  ASSERT_EQ(dialog->Current, other);
  Click(day, 3, 0);
  backend.PushText("-");
  Pump();
  // One command from the click and one from the key.
  EXPECT_EQ(recorder->Commands, (std::vector<uint16_t>{cmSecond, cmSecond}));
  EXPECT_EQ(dialog->Current, other);
}

TEST_F(ButtonTest, BroadcastButtonSendsItsCommandToTheOwner) {
  NewDialog(TRect(10, 4, 50, 14));
  auto* b = new TButton(TRect(2, 2, 12, 4), "~B~cast", cmFirst, bfBroadcast);
  dialog->Insert(b);
  Show();
  Keys({AltKeyCode('b')});
  // The press arrives as a broadcast and must not appear as a command too.
  EXPECT_TRUE(recorder->Commands.empty());
  EXPECT_TRUE(recorder->SawBroadcast(cmFirst));
}

}  // namespace
}  // namespace tv
