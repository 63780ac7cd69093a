// What the core views put on the screen: frames, shadows, the status line, colours.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "tv/core/status_line.h"

namespace tv {
namespace {

class DrawingTest : public CoreTest {};

// Returns a fixed hint whatever the context, so that the expected status rows do not depend on a
// clock.
class HintLine : public TStatusLine {
 public:
  using TStatusLine::TStatusLine;
  std::string Hint(uint16_t) override { return "*\" 14:05:33"; }
};

TEST_F(DrawingTest, ActiveDialogHasDoubleLinesCloseIconCentredTitleAndShadow) {
  auto* back = new TDialog(TRect(2, 2, 20, 8), "Za");
  auto* front = new TDialog(TRect(6, 4, 26, 9), "Okno");
  TProgram::DeskTop->Insert(back);
  TProgram::DeskTop->Insert(front);
  Show();
  // Desktop rows are screen rows + 1.
  EXPECT_EQ(backend.Text(0, 3, 30), "▒▒┌────── Za ──────┐▒▒▒▒▒▒▒▒▒▒");
  EXPECT_EQ(backend.Text(0, 4, 30), "▒▒│                │▒▒▒▒▒▒▒▒▒▒");
  // The title is centred with a blank on each side: " Okno " takes 6 of 20 columns, so it starts
  // (20 - 6) / 2 = 7 columns into the frame, after the close icon.
  EXPECT_EQ(backend.Text(0, 5, 30), "▒▒│   ╔═[■]══ Okno ══════╗▒▒▒▒");
  EXPECT_EQ(backend.Text(0, 6, 30), "▒▒│   ║                  ║▒▒▒▒");
  EXPECT_EQ(backend.Text(0, 9, 30), "▒▒▒▒▒▒╚══════════════════╝▒▒▒▒");
  EXPECT_EQ(backend.Text(0, 10, 30), "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒");
  // The shadow keeps the characters under it and darkens them.
  EXPECT_EQ(backend.Attr(26, 6), 0x08);
  // The front dialog covers screen columns 6 to 25 and rows 5 to 9. Its shadow is therefore
  // columns 26 and 27 beside it, from row 6 on, and row 10 below it, from column 8 on. Column 28
  // is plain desktop again.
  EXPECT_EQ(backend.Attr(27, 6), 0x08);
  EXPECT_EQ(backend.Attr(28, 6), 0x71);
  EXPECT_EQ(backend.Attr(26, 5), 0x71);  // not beside the top row
  EXPECT_EQ(backend.Attr(8, 10), 0x08);
  EXPECT_EQ(backend.Attr(7, 10), 0x71);  // two columns in from the left
  EXPECT_EQ(backend.Attr(10, 3), 0x70);  // passive frame
  EXPECT_EQ(backend.Attr(10, 5), 0x7F);  // active frame
  EXPECT_EQ(backend.Attr(9, 5), 0x7A);   // close icon
}

TEST_F(DrawingTest, NoCloseIconWithoutTheFlagAndNoShadowWhenRemoved) {
  auto* dialog = new TDialog(TRect(0, 0, 12, 3), "");
  dialog->Flags = 0;
  dialog->SetState(sfShadow, false);
  TProgram::DeskTop->Insert(dialog);
  Show();
  EXPECT_EQ(backend.Text(0, 1, 14), "╔══════════╗▒▒");
  // Both cells are where a shadow would fall: right of the dialog from its second row, and below
  // it from its third column.
  EXPECT_EQ(backend.Attr(12, 2), 0x71);
  EXPECT_EQ(backend.Attr(2, 4), 0x71);
}

TEST_F(DrawingTest, MovingTheActiveDialogByItsTopRow) {
  auto* dialog = new TDialog(TRect(10, 5, 30, 10), "");
  // Mouse positions are screen positions, and the desktop starts at screen row 1, so screen row 6
  // is the dialog's top row 5. The mouse moves by (5, 2), which takes the origin from (10, 5) to
  // (15, 7).
  backend.PushMouse(evMouseDown, 20, 6);
  backend.PushMouse(evMouseMove, 25, 8);
  backend.PushMouse(evMouseUp, 25, 8);
  // Esc is sent only when the queue has run dry and the dialog has arrived, so it cannot cut the
  // drag short.
  backend.WhenEmpty = [&] {
    if (dialog->Origin == TPoint{15, 7}) backend.PushKey(kbEsc);
  };
  TProgram::DeskTop->ExecView(dialog);
  EXPECT_EQ(dialog->Origin, (TPoint{15, 7}));
  delete dialog;
}

TEST_F(DrawingTest, StatusLineDrawsEachItemWithBlanksThenSeparatorAndHint) {
  // The application made its own status line. It is replaced through the static pointer as well as
  // in the group, because both refer to it.
  delete TProgram::StatusLine;
  TProgram::StatusLine = new HintLine(
      TRect(0, 24, 80, 25),
      new TStatusDef(0, 0xFFFF,
                     new TStatusItem("~Tab~ Meranie", kbTab, 100,
                                     new TStatusItem("~F5~ Info", kbF5, 101,
                                                     new TStatusItem("~F8~ Koniec", kbF8, cmQuit)))));
  app->Insert(TProgram::StatusLine);
  TView::DisableCommand(101);
  Show();
  // Each entry is its text with one blank on either side: columns 0 to 12, 13 to 21 and 22 to 32.
  // The separator stands in column 33, and the hint follows after a blank.
  EXPECT_EQ(backend.Text(0, 24, 50), " Tab Meranie  F5 Info  F8 Koniec │ *\" 14:05:33    ");
  EXPECT_EQ(backend.Attr(1, 24), 0x74);   // shortcut
  EXPECT_EQ(backend.Attr(4, 24), 0x70);   // normal
  EXPECT_EQ(backend.Attr(15, 24), 0x78);  // the disabled entry, shortcut included
  EXPECT_EQ(backend.Attr(19, 24), 0x78);
  EXPECT_EQ(backend.Attr(33, 24), 0x70);
}

TEST_F(DrawingTest, StatusLineLeavesOutWhatDoesNotFit) {
  delete TProgram::StatusLine;
  TProgram::StatusLine = new HintLine(
      TRect(0, 24, 14, 25),
      new TStatusDef(0, 0xFFFF, new TStatusItem("~F5~ Info", kbF5, 101, new TStatusItem("~F8~ Koniec", kbF8, 1))));
  app->Insert(TProgram::StatusLine);
  Show();
  // " F5 Info " fits (9), " F8 Koniec " does not; the hint gets what is left.
  EXPECT_EQ(backend.Text(0, 24, 14), " F5 Info │ *\" ");
}

TEST_F(DrawingTest, ColoursMapThroughEveryOwnersPalette) {
  auto* dialog = new TDialog(TRect(0, 0, 20, 6), "");
  auto* view = new TView(TRect(1, 1, 5, 2));
  dialog->Insert(view);
  TProgram::DeskTop->Insert(dialog);
  // Dialog role 10 (button normal) is application entry 41.
  EXPECT_EQ(view->MapColor(10), AppColorPalette[41]);
  EXPECT_EQ(view->MapColor(10), 0x20);
  // A pair of roles is mapped byte by byte: low byte 0x0A is role 10 and gives 0x20, high byte
  // 0x0E is role 14 and gives 0x2E.
  EXPECT_EQ(view->GetColor(0x0E0A), 0x2E20);
  EXPECT_EQ(view->MapColor(33), ErrorAttr);  // beyond the dialog's 32 roles
  EXPECT_EQ(view->MapColor(0), ErrorAttr);
}

TEST_F(DrawingTest, HiddenAndCoveredViewsDoNotReachTheScreen) {
  auto* dialog = new TDialog(TRect(0, 0, 20, 6), "");
  TProgram::DeskTop->Insert(dialog);
  auto* cover = new TDialog(TRect(0, 0, 20, 6), "");
  TProgram::DeskTop->Insert(cover);
  Show();
  // The view lies wholly under the second dialog, so what it writes must be dropped although its
  // own dialog is on the desktop.
  auto* inner = new TView(TRect(1, 1, 5, 2));
  dialog->Insert(inner);
  inner->WriteStr(0, 0, "XXXX", 1);
  app->Flush();
  EXPECT_EQ(backend.Text(1, 2, 4), "    ");
  EXPECT_FALSE(inner->IsVisibleAt(TPoint{0, 0}));
  TProgram::DeskTop->Delete(cover);
  delete cover;
  inner->WriteStr(0, 0, "XXXX", 1);
  app->Flush();
  EXPECT_EQ(backend.Text(1, 2, 4), "XXXX");
  // Drawing outside the view is clipped to it.
  inner->WriteStr(2, 0, "YYYYYY", 1);
  // The view is four columns wide. Writing from column 2 leaves room for two of the six letters,
  // and the dialog's cells to the right stay blank.
  app->Flush();
  EXPECT_EQ(backend.Text(1, 2, 6), "XXYY  ");
}

}  // namespace
}  // namespace tv
