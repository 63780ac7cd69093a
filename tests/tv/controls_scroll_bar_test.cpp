// Scroll bars: their look, clicks, keys, dragging and the broadcasts to the owner.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/scroll_bar.h"

namespace tv {
namespace {

// Checks how a scroll bar turns clicks, keys and drags into a value, where it draws its indicator
// and which broadcasts it sends. AddBar prepares a bar in the dialog, Show displays it, and input
// then reaches it through the backend or by direct calls. The recorder inside the dialog collects
// the broadcasts, and Count tells how many of one kind arrived since that dialog was made.
class ScrollBarTest : public ControlsTest {
 protected:
  TScrollBar* AddBar(const TRect& bounds, int value, int min, int max, int pg = 3, int ar = 1) {
    // Bars added in one test share a dialog; a test that wants a new one must set the pointer to
    // null first.
    if (dialog == nullptr) NewDialog(TRect(5, 3, 45, 20));
    auto* bar = new TScrollBar(bounds);
    // Done before Insert, while the bar has no owner, so the starting value does not add to the
    // recorder's broadcasts.
    bar->SetParams(value, min, max, pg, ar);
    dialog->Insert(bar);
    return bar;
  }
  // DialogText reads along a row, so a vertical bar is gathered one cell at a time from top to
  // bottom.
  std::string Column(int x, int y, int h) {
    std::string s;
    for (int i = 0; i < h; ++i) s += DialogText(x, y + i, 1);
    return s;
  }
  int Count(uint16_t command) const {
    return static_cast<int>(
        std::count(recorder->Broadcasts.begin(), recorder->Broadcasts.end(), command));
  }
};

TEST_F(ScrollBarTest, IndicatorMarksTheValueOnShadedBackground) {
  TScrollBar* v = AddBar(TRect(2, 2, 3, 8), 0, 0, 10);
  TScrollBar* h = AddBar(TRect(4, 2, 10, 3), 10, 0, 10);
  AddBar(TRect(4, 4, 10, 5), 0, 0, 0);
  Show();
  EXPECT_TRUE(v->IsVertical());
  EXPECT_FALSE(h->IsVertical());
  EXPECT_EQ(Column(2, 2, 6), "▲■▒▒▒▼");
  EXPECT_EQ(DialogText(4, 2, 6), "◄▒▒▒■►");
  EXPECT_EQ(DialogText(4, 4, 6), "◄▓▓▓▓►");  // nothing to scroll
  EXPECT_EQ(DialogAttr(2, 3), RoleAttr(5));
  EXPECT_EQ(DialogAttr(2, 4), RoleAttr(4));
  // Four cells between the arrows give three steps: half of the range is 1.5 steps, rounded up to
  // 2, which is the third cell.
  v->SetValue(5);
  Pump();
  EXPECT_EQ(Column(2, 2, 6), "▲▒▒■▒▼");
}

TEST_F(ScrollBarTest, ClicksStepByArrowAndPageWithinTheLimits) {
  struct Case {
    const char* name;
    int start;
    int y;  // row of the click on a bar 8 high
    int expected;
  };
  const std::vector<Case> cases = {
      {"up arrow", 10, 0, 9},
      {"down arrow", 10, 7, 11},
      {"page above the indicator", 10, 1, 5},
      {"page below", 10, 6, 15},
      {"up arrow at Min", 0, 0, 0},
      {"page below near Max", 18, 6, 20},
  };
  for (const Case& c : cases) {
    // The previous pass freed its dialog, and AddBar would go on using the stale pointer if it
    // were not cleared.
    dialog = nullptr;
    TScrollBar* bar = AddBar(TRect(2, 2, 3, 10), c.start, 0, 20, 5, 1);
    Show();
    Click(bar, 0, c.y);
    EXPECT_EQ(bar->Value, c.expected) << c.name;
    EXPECT_EQ(Count(cmScrollBarClicked), 1) << c.name;
    // A click at the limit is still reported as a click, but without a change of value there is no
    // change broadcast.
    EXPECT_EQ(Count(cmScrollBarChanged), c.start == c.expected ? 0 : 1) << c.name;
    TProgram::DeskTop->Delete(dialog);
    delete dialog;
  }
}

TEST_F(ScrollBarTest, KeysMoveTheValueAlongTheBar) {
  struct Case {
    bool vertical;
    uint16_t key;
    int expected;  // from 10 in 0..20, page 5
  };
  const Case cases[] = {
      {true, kbUp, 9},        {true, kbDown, 11},       {true, kbPgUp, 5},  {true, kbPgDn, 15},
      {true, kbCtrlPgUp, 0},  {true, kbCtrlPgDn, 20},   {false, kbLeft, 9}, {false, kbRight, 11},
      {false, kbCtrlLeft, 5}, {false, kbCtrlRight, 15}, {false, kbHome, 0}, {false, kbEnd, 20},
  };
  NewDialog(TRect(5, 3, 45, 20));
  TScrollBar* v = AddBar(TRect(2, 2, 3, 10), 10, 0, 20, 5, 1);
  TScrollBar* h = AddBar(TRect(4, 2, 14, 3), 10, 0, 20, 5, 1);
  Show();
  for (const Case& c : cases) {
    TScrollBar* bar = c.vertical ? v : h;
    // Puts the bar back in the middle, so that the cases do not build on each other.
    bar->SetValue(10);
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = c.key;
    bar->HandleEvent(e);
    EXPECT_EQ(bar->Value, c.expected) << c.key;
    EXPECT_EQ(e.What, evNothing) << c.key;
  }
  // A key of the other direction is not the bar's.
  TEvent e;
  e.What = evKeyDown;
  e.KeyDown.KeyCode = kbLeft;
  // The event stays as it was, so another view can still take the key.
  v->HandleEvent(e);
  EXPECT_EQ(e.What, evKeyDown);
}

TEST_F(ScrollBarTest, DraggingTheIndicatorSetsTheValueOnRelease) {
  TScrollBar* bar = AddBar(TRect(2, 2, 3, 14), 0, 0, 100);
  Show();
  // Value 0 puts the indicator in cell 1, right below the arrow, so the press lands on it.
  TPoint from = bar->MakeGlobal(TPoint{0, 1});
  TPoint to = bar->MakeGlobal(TPoint{0, 5});
  backend.PushMouse(evMouseDown, from.X, from.Y);
  backend.PushMouse(evMouseMove, to.X, to.Y);
  backend.PushMouse(evMouseUp, to.X, to.Y);
  Pump();
  // Cell 5 of the 10 cells between the arrows.
  EXPECT_EQ(bar->Value, 44);
  EXPECT_EQ(bar->GetPos(), 5);
  EXPECT_EQ(Count(cmScrollBarChanged), 1);
}

TEST_F(ScrollBarTest, SetParamsKeepsTheValueInsideTheRange) {
  TScrollBar* bar = AddBar(TRect(2, 2, 3, 10), 0, 0, 20);
  Show();
  bar->SetParams(30, 0, 20, 5, 1);
  EXPECT_EQ(bar->Value, 20);
  bar->SetRange(0, 8);
  EXPECT_EQ(bar->Value, 8);
  bar->SetRange(5, 2);  // a maximum below the minimum collapses the range
  EXPECT_EQ(bar->Min, 5);
  EXPECT_EQ(bar->Max, 5);
  EXPECT_EQ(bar->Value, 5);
  // The value went from 0 to 20, then to 8, then to 5, with one broadcast for each change.
  EXPECT_EQ(Count(cmScrollBarChanged), 3);
}

TEST_F(ScrollBarTest, PostProcessBarTakesThePageKeysTheFocusedViewLeaves) {
  TScrollBar* bar = AddBar(TRect(2, 2, 3, 10), 10, 0, 20, 5, 1);
  bar->Options |= ofPostProcess;
  // The button gets the focus and has no use for PgDn, which then reaches the bar in the
  // post-process phase.
  dialog->Insert(new TButton(TRect(5, 2, 15, 4), "Go", cmOK, bfNormal));
  Show();
  Keys({kbPgDn});
  EXPECT_EQ(bar->Value, 15);
  EXPECT_EQ(Count(cmScrollBarChanged), 1);
}

}  // namespace
}  // namespace tv
