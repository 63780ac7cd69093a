// List viewers: the column layout, keys, paging, the mouse and the linked scroll bars.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/list_viewer.h"
#include "tv/controls/scroll_bar.h"

namespace tv {
namespace {

// Checks how a list viewer lays out, scrolls and selects items whose text is a prefix and their
// own number, so that expected screens follow from item indexes. AddList builds the list in the
// current dialog, so NewDialog has to come first; Show then puts the dialog on the desktop. Input
// goes through the backend or straight to HandleEvent, and the tests compare Focused, TopItem, the
// drawn cells and the values of linked scroll bars. A bar and its list drive each other, so both
// sides are checked after a change to either.
class NumberList : public TListViewer {
 public:
  using TListViewer::TListViewer;
  std::string GetText(int item, int) override { return Prefix + std::to_string(item); }
  std::string Prefix = "It";
};

class ListViewerTest : public ControlsTest {
 protected:
  // The vertical bar comes first here because more tests use it, while the list's constructor
  // takes the horizontal one first; mind the swap when passing bars.
  NumberList* AddList(const TRect& bounds, int numCols, int range, TScrollBar* v = nullptr,
                      TScrollBar* h = nullptr) {
    auto* list = new NumberList(bounds, numCols, h, v);
    list->SetRange(range);
    dialog->Insert(list);
    return list;
  }
};

// The columns start at cells 0, 7 and 14 of the view and their dividers fall on cells 6, 13 and
// 20. The view is 20 wide, so cell 20 is outside and the last column keeps six cells.
TEST_F(ListViewerTest, ColumnsAreWidthDivNPlusOneWithDividersAndTheLastOneClipped) {
  NewDialog(TRect(5, 3, 45, 15));
  NumberList* list = AddList(TRect(2, 2, 22, 4), 3, 10);
  Show();
  // 20 / 3 + 1 = 7 cells a column; items run down each column, then across.
  EXPECT_EQ(DialogText(2, 2, 20), " It0  │ It2  │ It4  ");
  EXPECT_EQ(DialogText(2, 3, 20), " It1  │ It3  │ It5  ");
  EXPECT_EQ(DialogText(22, 2, 1), " ");  // the third divider falls outside the view
  // The focus colour covers the whole column width up to the divider, including the margin and the
  // blanks after the text.
  for (int x = 2; x < 8; ++x) EXPECT_EQ(DialogAttr(x, 2), RoleAttr(27)) << x;
  EXPECT_EQ(DialogAttr(8, 2), RoleAttr(29));
  EXPECT_EQ(DialogAttr(9, 2), RoleAttr(26));
  // A text longer than its column is cut before the divider.
  list->Prefix = "ABCDEFGH";
  // Prefix is a plain field, so changing it draws nothing by itself.
  list->DrawView();
  Pump();
  EXPECT_EQ(DialogText(2, 2, 20), " ABCDE│ ABCDE│ ABCDE");
}

TEST_F(ListViewerTest, FocusingScrollsWholeColumnsAndDrawsFromTopItem) {
  NewDialog(TRect(5, 3, 45, 15));
  NumberList* list = AddList(TRect(2, 2, 22, 4), 3, 10);
  Show();
  // Six items fit. Item 7 is in the fourth column, so the view moves by one column of two items
  // and starts at 2, not at the 7 - 5 = 2 that only happens to agree here.
  list->FocusItem(7);
  Pump();
  EXPECT_EQ(list->TopItem, 2);
  EXPECT_EQ(DialogText(2, 2, 20), " It2  │ It4  │ It6  ");
  EXPECT_EQ(DialogText(2, 3, 20), " It3  │ It5  │ It7  ");
  // The third column starts at dialog cell 16, so this is the first letter of "It7".
  EXPECT_EQ(DialogAttr(17, 3), RoleAttr(27));
  list->FocusItem(0);
  EXPECT_EQ(list->TopItem, 0);
}

TEST_F(ListViewerTest, FocusedItemIsShownInTheSelectedColourWhileTheListIsNotFocused) {
  NewDialog(TRect(5, 3, 45, 15));
  NumberList* list = AddList(TRect(2, 2, 22, 4), 1, 3);
  // The button is inserted last and takes the focus away from the list.
  dialog->Insert(new TButton(TRect(2, 6, 12, 8), "Go", cmOK, bfNormal));
  Show();
  ASSERT_NE(dialog->Current, list);
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(28));
  EXPECT_EQ(DialogAttr(3, 3), RoleAttr(26));
}

TEST_F(ListViewerTest, EmptyListDrawsBlankRows) {
  NewDialog(TRect(5, 3, 45, 15));
  AddList(TRect(2, 2, 12, 4), 1, 0);
  Show();
  EXPECT_EQ(DialogText(2, 2, 10), "          ");
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(26));
}

TEST_F(ListViewerTest, KeysMoveTheFocusAndPageKeysMoveTheViewWithIt) {
  struct Case {
    const char* name;
    int columns;
    int top, focused;
    uint16_t key;
    int expectFocused, expectTop;
  };
  // Single column: 5 rows, 20 items. Three columns: 2 rows, 10 items.
  const std::vector<Case> cases = {
      {"Down", 1, 0, 0, kbDown, 1, 0},
      {"Down scrolls one row at the bottom", 1, 0, 4, kbDown, 5, 1},
      {"Down stops at the last item", 1, 15, 19, kbDown, 19, 15},
      {"Up stops at the first item", 1, 0, 0, kbUp, 0, 0},
      {"Up scrolls one row at the top", 1, 3, 3, kbUp, 2, 2},
      {"End goes to the bottom row", 1, 0, 1, kbEnd, 4, 0},
      {"Home goes to the top row", 1, 5, 8, kbHome, 5, 5},
      {"PgDn", 1, 0, 2, kbPgDn, 7, 5},
      {"PgDn near the end", 1, 15, 17, kbPgDn, 19, 15},
      {"PgUp", 1, 5, 7, kbPgUp, 2, 0},
      {"PgUp near the start", 1, 2, 3, kbPgUp, 0, 0},
      {"Ctrl+PgDn goes to the last item", 1, 0, 0, kbCtrlPgDn, 19, 15},
      {"Ctrl+PgUp goes to the first item", 1, 15, 19, kbCtrlPgUp, 0, 0},
      {"Right moves one column", 3, 0, 1, kbRight, 3, 0},
      {"Right past the last column scrolls", 3, 0, 5, kbRight, 7, 2},
      {"Right at the end stays in range", 3, 4, 9, kbRight, 9, 4},
      {"Left moves one column", 3, 0, 3, kbLeft, 1, 0},
      {"Left in the first column goes to the first item", 3, 0, 1, kbLeft, 0, 0},
      {"PgDn with columns", 3, 0, 1, kbPgDn, 7, 4},
      {"End with columns", 3, 0, 0, kbEnd, 5, 0},
  };
  for (const Case& c : cases) {
    NewDialog(TRect(5, 3, 45, 15));
    NumberList* list =
        c.columns == 1 ? AddList(TRect(2, 2, 12, 7), 1, 20) : AddList(TRect(2, 2, 22, 4), 3, 10);
    Show();
    // Written straight into the fields after Show, so that the case starts from exactly this state
    // and the key alone moves it.
    list->TopItem = c.top;
    list->Focused = c.focused;
    Keys({c.key});
    EXPECT_EQ(list->Focused, c.expectFocused) << c.name;
    EXPECT_EQ(list->TopItem, c.expectTop) << c.name;
    // The next pass overwrites the dialog pointer, so this one is detached and freed now.
    TProgram::DeskTop->Delete(dialog);
    delete dialog;
  }
}

TEST_F(ListViewerTest, RightAndLeftPassOnInASingleColumnList) {
  NewDialog(TRect(5, 3, 45, 15));
  NumberList* list = AddList(TRect(2, 2, 12, 7), 1, 20);
  Show();
  TEvent e;
  e.What = evKeyDown;
  e.KeyDown.KeyCode = kbRight;
  // Called directly because the test needs the event afterwards: What must still be evKeyDown,
  // which leaves the key to other views.
  list->HandleEvent(e);
  EXPECT_EQ(e.What, evKeyDown);
  EXPECT_EQ(list->Focused, 0);
}

TEST_F(ListViewerTest, EnterIsLeftForTheDefaultButton) {
  NewDialog(TRect(5, 3, 45, 15));
  auto* ok = new TButton(TRect(20, 6, 30, 8), "OK", cmOK, bfDefault);
  // Plain assignment replaces the other option bits, so the button sees Enter after the focused
  // list has passed it on.
  ok->Options = ofPostProcess;
  dialog->Insert(ok);
  AddList(TRect(2, 2, 12, 7), 1, 20);
  // Queued before ExecView, which does not return until a command ends the dialog.
  backend.PushKeys({kbDown, kbEnter});
  EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmOK);
  delete dialog;
}

TEST_F(ListViewerTest, SpaceAndDoubleClickSelectTheFocusedItem) {
  NewDialog(TRect(5, 3, 45, 15));
  NumberList* list = AddList(TRect(2, 2, 22, 4), 3, 10);
  Show();
  Keys({kbSpace});
  EXPECT_TRUE(recorder->SawBroadcast(cmListItemSelected));
  // Forgets the broadcast caused by Space, so the next check speaks for the single click alone.
  recorder->Broadcasts.clear();
  // A single click focuses the item under the mouse: column 2, row 1.
  Click(list, 15, 1);
  EXPECT_EQ(list->Focused, 5);
  EXPECT_FALSE(recorder->SawBroadcast(cmListItemSelected));
  // Cell 8 lies in the second column, 8 / 7 = 1, and row 0 makes it item 1 * 2 + 0 = 2. The event
  // is built by hand to carry the DoubleClick flag.
  TPoint at = list->MakeGlobal(TPoint{8, 0});
  TEvent down;
  down.What = evMouseDown;
  down.Mouse.Where = at;
  down.Mouse.Buttons = mbLeftButton;
  down.Mouse.DoubleClick = true;
  backend.PushEvent(down);
  backend.PushMouse(evMouseUp, at.X, at.Y);
  Pump();
  EXPECT_EQ(list->Focused, 2);
  EXPECT_TRUE(recorder->SawBroadcast(cmListItemSelected));
}

TEST_F(ListViewerTest, ClickBelowTheLastItemFocusesTheLastItem) {
  NewDialog(TRect(5, 3, 45, 15));
  NumberList* list = AddList(TRect(2, 2, 22, 4), 3, 4);
  Show();
  // Column 2, row 0 would be item 4, but the last item is 3.
  Click(list, 16, 0);
  EXPECT_EQ(list->Focused, 3);
}

TEST_F(ListViewerTest, VerticalScrollBarFollowsTheFocusAndTheFocusFollowsTheBar) {
  NewDialog(TRect(5, 3, 45, 15));
  auto* bar = new TScrollBar(TRect(12, 2, 13, 7));
  dialog->Insert(bar);
  NumberList* list = AddList(TRect(2, 2, 12, 7), 1, 20, bar);
  Show();
  EXPECT_EQ(bar->Min, 0);
  EXPECT_EQ(bar->Max, 19);
  // One less than the five rows, so a page on the bar keeps one row in common.
  EXPECT_EQ(bar->PgStep, 4);
  Keys({kbDown, kbDown});
  EXPECT_EQ(bar->Value, 2);
  Keys({kbCtrlPgDn});
  EXPECT_EQ(bar->Value, 19);
  EXPECT_EQ(DialogText(12, 5, 1), "■");
  // A click on the bar's up arrow moves the focus; so does one on its page area.
  Click(bar, 0, 0);
  EXPECT_EQ(list->Focused, 18);
  // Row 1 is above the indicator, so the value drops by a page, 18 - 4 = 14. That is above the old
  // top item, 15, so the view moves up to it.
  Click(bar, 0, 1);
  EXPECT_EQ(list->Focused, 14);
  EXPECT_EQ(list->TopItem, 14);
  // Shrinking the range pulls the focus from 14 to the new last item, and the bar follows.
  list->SetRange(3);
  EXPECT_EQ(bar->Max, 2);
  EXPECT_EQ(list->Focused, 2);
  EXPECT_EQ(bar->Value, 2);
  EXPECT_EQ(list->TopItem, 2);
}

// The wheel over the list or over its bar scrolls both a few lines a notch,
// within the list's ends.
TEST_F(ListViewerTest, MouseWheelScrollsTheListAndItsBar) {
  NewDialog(TRect(5, 3, 45, 15));
  auto* bar = new TScrollBar(TRect(12, 2, 13, 7));
  dialog->Insert(bar);
  NumberList* list = AddList(TRect(2, 2, 12, 7), 1, 20, bar);
  Show();
  auto wheel = [&](TView* v, int notch) {
    TEvent ev;
    ev.What = evMouseWheel;
    ev.Mouse.Where = v->MakeGlobal(TPoint{0, 1});
    ev.Mouse.Wheel = static_cast<int8_t>(notch);
    backend.PushEvent(ev);
    Pump();
  };
  wheel(list, 1);
  wheel(list, 1);
  EXPECT_EQ(list->Focused, 2 * WheelLines);
  EXPECT_EQ(bar->Value, 2 * WheelLines);
  // With five rows, a focus that moved down past the view sits on the bottom row, four below the
  // top.
  EXPECT_EQ(list->TopItem, 2 * WheelLines - 4) << "the list scrolled to keep the focus in view";
  wheel(bar, -1);
  EXPECT_EQ(bar->Value, WheelLines);
  EXPECT_EQ(list->Focused, WheelLines);
  // More notches than the list has room for, to show that both ends stop the focus.
  for (int i = 0; i < 10; ++i) wheel(list, 1);
  EXPECT_EQ(list->Focused, 19);
  for (int i = 0; i < 10; ++i) wheel(bar, -1);
  EXPECT_EQ(list->Focused, 0);
  EXPECT_EQ(DialogText(2, 2, 10), " It0      ");
}

TEST_F(ListViewerTest, OneRowListTakesAHorizontalBarAsItsVerticalLink) {
  NewDialog(TRect(5, 3, 45, 15));
  auto* bar = new TScrollBar(TRect(0, 0, 0, 0));
  dialog->Insert(bar);
  bar->SetBounds(TRect(3, 3, 12, 4));
  auto* button = new TButton(TRect(2, 6, 12, 8), "Go", cmOK, bfNormal);
  // The list covers the middle of the bar and leaves the two arrow cells free, so together they
  // look like a spinner.
  NumberList* list = AddList(TRect(4, 3, 11, 4), 1, 3, bar);
  list->Prefix = " 190";
  dialog->Insert(button);
  Show();
  EXPECT_EQ(DialogText(3, 3, 9), "◄  1900 ►");
  Click(bar, 8, 0);
  EXPECT_EQ(list->Focused, 1);
  EXPECT_EQ(dialog->Current, list);  // a click on the bar selects its list
  EXPECT_EQ(DialogText(3, 3, 9), "◄  1901 ►");
  // The first Down reaches item 2, the last one; the second changes nothing.
  Keys({kbDown, kbDown});
  EXPECT_EQ(bar->Value, 2);
  EXPECT_EQ(DialogText(3, 3, 9), "◄  1902 ►");
  Click(bar, 0, 0);
  EXPECT_EQ(list->Focused, 1);
}

TEST_F(ListViewerTest, HorizontalScrollBarShiftsTheTexts) {
  NewDialog(TRect(5, 3, 45, 15));
  auto* hbar = new TScrollBar(TRect(2, 7, 12, 8));
  hbar->SetParams(0, 0, 5, 1, 1);
  dialog->Insert(hbar);
  NumberList* list = AddList(TRect(2, 2, 12, 7), 1, 20, nullptr, hbar);
  list->Prefix = "abcdef";
  Show();
  EXPECT_EQ(DialogText(2, 2, 10), " abcdef0  ");
  // Two steps of 1 on the right arrow cut two characters from the front of the text; the margin
  // stays.
  Click(hbar, 9, 0);
  Click(hbar, 9, 0);
  EXPECT_EQ(DialogText(2, 2, 10), " cdef0    ");
}

}  // namespace
}  // namespace tv
