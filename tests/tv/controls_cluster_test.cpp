// Check boxes and radio buttons: layout in columns, marks, keys and clicks.

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/check_boxes.h"
#include "tv/controls/radio_buttons.h"

namespace tv {
namespace {

class ClusterTest : public ControlsTest {
 protected:
  // Three check boxes in a view two rows high, so the third opens a second column;
  // a button inserted last holds the focus.
  void BuildBoxes() {
    NewDialog(TRect(10, 4, 50, 14));
    boxes = new TCheckBoxes(TRect(2, 2, 20, 4),
                            NewSItem("~1~", NewSItem("~2~", NewSItem("1~-~2", nullptr))));
    button = new TButton(TRect(2, 6, 12, 8), "Go", cmOK, bfNormal);
    dialog->Insert(boxes);
    dialog->Insert(button);
    Show();
  }
  TCheckBoxes* boxes = nullptr;
  TButton* button = nullptr;
};

TEST_F(ClusterTest, ItemsFillColumnsAsTallAsTheView) {
  BuildBoxes();
  EXPECT_EQ(DialogText(2, 2, 18), " [ ] 1  [ ] 1-2   ");
  EXPECT_EQ(DialogText(2, 3, 18), " [ ] 2            ");
  EXPECT_EQ(boxes->Column(2), 7);
  EXPECT_EQ(boxes->FindSel(TPoint{9, 0}), 2);
  EXPECT_EQ(boxes->FindSel(TPoint{9, 1}), -1);
  EXPECT_EQ(DialogAttr(7, 2), RoleAttr(18));  // the hot key "1"
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(16));
}

TEST_F(ClusterTest, MarkedBoxesShowTheirMarkerInTheMiddle) {
  BuildBoxes();
  boxes->Value = 0b101;
  boxes->DrawView();
  Pump();
  EXPECT_EQ(DialogText(2, 2, 18), " [X] 1  [X] 1-2   ");
  EXPECT_EQ(DialogText(2, 3, 18), " [ ] 2            ");
  boxes->Marker = static_cast<char>(254);
  boxes->DrawView();
  Pump();
  EXPECT_EQ(DialogText(2, 2, 18), " [■] 1  [■] 1-2   ");
}

TEST_F(ClusterTest, SpaceTogglesTheFocusedBoxAndArrowsMoveThroughColumns) {
  BuildBoxes();
  boxes->Focus();
  Keys({kbSpace});
  EXPECT_EQ(boxes->Value, 0b001);
  EXPECT_EQ(DialogAttr(3, 2), RoleAttr(17));  // the selected item while focused
  Keys({kbDown, kbSpace});
  EXPECT_EQ(boxes->Sel, 1);
  EXPECT_EQ(boxes->Value, 0b011);
  Keys({kbDown});
  EXPECT_EQ(boxes->Sel, 2);
  Keys({kbDown});
  EXPECT_EQ(boxes->Sel, 0);  // wraps
  Keys({kbRight});
  EXPECT_EQ(boxes->Sel, 2);
  Keys({kbRight});
  EXPECT_EQ(boxes->Sel, 1);  // past the last column: the next row of the first
  Keys({kbLeft});
  EXPECT_EQ(boxes->Sel, 2);  // before the first column: the previous row of the last
  Keys({kbLeft});
  EXPECT_EQ(boxes->Sel, 0);
  Keys({kbSpace});
  EXPECT_EQ(boxes->Value, 0b010);
}

TEST_F(ClusterTest, HotKeysFocusTheClusterAndToggleTheirItem) {
  BuildBoxes();
  ASSERT_EQ(dialog->Current, button);
  Keys({AltKeyCode('a')});  // no item has it
  EXPECT_EQ(boxes->Value, 0);
  backend.PushText("2");  // plain key in the post-process phase
  Pump();
  EXPECT_EQ(boxes->Value, 0b010);
  EXPECT_EQ(dialog->Current, boxes);
  backend.PushText("-");
  Pump();
  EXPECT_EQ(boxes->Value, 0b110);
  EXPECT_EQ(boxes->Sel, 2);
}

TEST_F(ClusterTest, ClickTogglesTheItemUnderTheMouse) {
  BuildBoxes();
  Click(boxes, 9, 0);
  EXPECT_EQ(boxes->Value, 0b100);
  EXPECT_EQ(dialog->Current, boxes);
  Click(boxes, 3, 1);
  EXPECT_EQ(boxes->Value, 0b110);
  Click(boxes, 9, 1);  // below the last item of the second column
  EXPECT_EQ(boxes->Value, 0b110);
  // Released on another item: nothing is pressed.
  TPoint down = boxes->MakeGlobal(TPoint{3, 0});
  TPoint up = boxes->MakeGlobal(TPoint{3, 1});
  backend.PushMouse(evMouseDown, down.X, down.Y);
  backend.PushMouse(evMouseMove, up.X, up.Y);
  backend.PushMouse(evMouseUp, up.X, up.Y);
  Pump();
  EXPECT_EQ(boxes->Value, 0b110);
}

TEST_F(ClusterTest, RadioButtonsHoldOneIndexThatFollowsTheArrows) {
  NewDialog(TRect(10, 4, 50, 14));
  auto* radios =
      new TRadioButtons(TRect(2, 2, 30, 6), {"~A~ktualny", "~P~osledna", "Maximum ~V~T"});
  dialog->Insert(radios);
  Show();
  EXPECT_EQ(DialogText(2, 2, 16), " (•) Aktualny   ");
  EXPECT_EQ(DialogText(2, 3, 16), " ( ) Posledna   ");
  Keys({kbDown});
  EXPECT_EQ(radios->Value, 1);
  EXPECT_EQ(DialogText(2, 3, 16), " (•) Posledna   ");
  EXPECT_EQ(DialogText(2, 2, 16), " ( ) Aktualny   ");
  Keys({AltKeyCode('v')});
  EXPECT_EQ(radios->Value, 2);
  uint16_t value = 0;
  radios->SetData(&value);
  EXPECT_EQ(radios->Sel, 0);
  radios->Value = 1;
  radios->GetData(&value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(radios->DataSize(), 2u);
}

}  // namespace
}  // namespace tv
