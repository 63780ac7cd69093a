// Golden screens: a dialog with one control of each kind, drawn as a whole,
// and the same dialog worked by keyboard and mouse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "tv/controls/button.h"
#include "tv/controls/check_boxes.h"
#include "tv/controls/input_line.h"
#include "tv/controls/label.h"
#include "tv/controls/list_viewer.h"
#include "tv/controls/radio_buttons.h"
#include "tv/controls/scroll_bar.h"
#include "tv/controls/static_text.h"

namespace tv {
namespace {

class MonthList : public TListViewer {
 public:
  using TListViewer::TListViewer;
  std::string GetText(int item, int) override { return kNames[item % 12]; }
  static constexpr const char* kNames[12] = {"Januar",    "Februar", "Marec",    "April",
                                             "Maj",       "Jun",     "Jul",      "August",
                                             "September", "Oktober", "November", "December"};
};

class DialogGoldenTest : public ControlsTest {
 protected:
  void Build() {
    NewDialog(TRect(2, 1, 42, 15));
    dialog->Insert(new TStaticText(TRect(2, 2, 20, 3), "Static text"));
    bar = new TScrollBar(TRect(36, 2, 37, 5));
    dialog->Insert(bar);
    list = new MonthList(TRect(24, 2, 36, 5), 1, nullptr, bar);
    list->SetRange(12);
    dialog->Insert(list);
    line = new TInputLine(TRect(10, 4, 22, 5), 20);
    line->SetText("abc");
    dialog->Insert(line);
    dialog->Insert(new TLabel(TRect(2, 4, 9, 5), "~N~ame", line));
    boxes = new TCheckBoxes(TRect(2, 6, 14, 8), NewSItem("~O~ne", NewSItem("~T~wo", nullptr)));
    boxes->Value = 1;
    dialog->Insert(boxes);
    radios =
        new TRadioButtons(TRect(20, 6, 34, 8), NewSItem("~L~eft", NewSItem("~R~ight", nullptr)));
    radios->Value = 1;
    dialog->Insert(radios);
    dialog->Insert(new TButton(TRect(3, 10, 13, 12), "~O~K", cmOK, bfDefault));
    dialog->Insert(new TButton(TRect(15, 10, 27, 12), "~C~ancel", cmCancel, bfNormal));
    line->Focus();
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int y = 0; y < dialog->Size.Y; ++y) rows.push_back(DialogText(0, y, dialog->Size.X));
    return rows;
  }
  TScrollBar* bar = nullptr;
  MonthList* list = nullptr;
  TInputLine* line = nullptr;
  TCheckBoxes* boxes = nullptr;
  TRadioButtons* radios = nullptr;
};

const std::vector<std::string> kFirstScreen = {
    "╔═[■]══════════════════════════════════╗", "║                                      ║",
    "║ Static text            Januar     ▲  ║", "║                        Februar    ■  ║",
    "║  Name    abc           Marec      ▼  ║", "║                                      ║",
    "║  [X] One           ( ) Left          ║", "║  [ ] Two           (•) Right         ║",
    "║                                      ║", "║                                      ║",
    "║     OK    ▄    Cancel   ▄            ║", "║   ▀▀▀▀▀▀▀▀▀   ▀▀▀▀▀▀▀▀▀▀▀            ║",
    "║                                      ║", "╚══════════════════════════════════════╝",
};

TEST_F(DialogGoldenTest, EveryControlDrawsInItsPlace) {
  Build();
  Show();
  EXPECT_EQ(Rows(), kFirstScreen);
  // The focused input line lights its label and shows its text selected;
  // OK is the default button.
  EXPECT_EQ(DialogAttr(4, 4), RoleAttr(8));
  EXPECT_EQ(DialogAttr(11, 4), RoleAttr(20));
  EXPECT_EQ(DialogAttr(4, 10), RoleAttr(11));
  EXPECT_EQ(DialogAttr(18, 10), RoleAttr(10));
  EXPECT_EQ(DialogAttr(25, 2), RoleAttr(28));  // the list's focused item, list not focused
}

TEST_F(DialogGoldenTest, KeyboardAndMouseWorkEveryControl) {
  Build();
  Show();
  Keys({kbTab, kbSpace});          // Tab to the check boxes, clear "One"
  Keys({AltKeyCode('l')});         // radio button "Left"
  Click(list, 3, 2);               // "Marec"
  Keys({kbDown, kbDown, kbDown});  // on to "Jun"; the list scrolls
  Keys({AltKeyCode('n')});         // the label's hot key: back to the line, text selected
  backend.PushText("xyz");
  Pump();
  std::vector<std::string> expected = kFirstScreen;
  expected[2] = "║ Static text            April      ▲  ║";
  expected[3] = "║                        Maj        ■  ║";
  expected[4] = "║  Name    xyz           Jun        ▼  ║";
  expected[6] = "║  [ ] One           (•) Left          ║";
  expected[7] = "║  [ ] Two           ( ) Right         ║";
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(boxes->Value, 0);
  EXPECT_EQ(radios->Value, 0);
  EXPECT_EQ(list->Focused, 5);
  EXPECT_EQ(bar->Value, 5);
  EXPECT_EQ(line->Data, "xyz");
  // Run modally now: a click on Cancel ends it.
  TPoint cancel = dialog->MakeGlobal(TPoint{18, 10});
  TProgram::DeskTop->Delete(dialog);
  backend.PushClick(cancel.X, cancel.Y);
  EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmCancel);
  delete dialog;
}

}  // namespace
}  // namespace tv
