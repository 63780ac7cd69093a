// Check boxes that show a filled square and speak by broadcast.

#include "toolkit/flag_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "toolkit/broadcast.h"
#include "tv/controls_fixture.h"

namespace {

using tv::TRect;

// Keeps the info field of every cmFlagsChanged that reaches the dialog.
class FlagsSpy : public tv::TView {
 public:
  // The empty rectangle gives the spy no cells on the screen, and the mask asks for broadcasts
  // only, so it can sit in the dialog without changing what the tests read or type.
  FlagsSpy() : tv::TView(TRect(0, 0, 0, 0)) { EventMask = tv::evBroadcast; }
  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evBroadcast && event.Message.Command == cmFlagsChanged) {
      // Word 0 carries the sender's id and word 1 its new mask. The event is left uncleared, so
      // the spy does not swallow it.
      Changes.push_back({event.Message.InfoWords[0], event.Message.InfoWords[1]});
    }
  }
  struct Change {
    uint16_t Id, Mask;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> Changes;
};

class FlagBoxesTest : public tv::ControlsTest {
 protected:
  // The evaluation's channel boxes, at its place in the selection dialog.
  void Build(uint16_t id, uint16_t mask) {
    NewDialog(TRect(4, 4, 40, 16));
    spy = new FlagsSpy;
    dialog->Insert(spy);
    // Inserted after the spy and holding the focus, so the keys a test sends go to the boxes
    // without a click first.
    flags = new TFlagBoxes(TRect(24, 3, 33, 6),
                           tv::NewSItem("~1~", tv::NewSItem("~2~", tv::NewSItem("1~-~2", nullptr))),
                           id);
    flags->Value = mask;
    dialog->Insert(flags);
    Show();
  }
  FlagsSpy* spy = nullptr;
  TFlagBoxes* flags = nullptr;
};

TEST_F(FlagBoxesTest, MarkedBoxesShowAFilledSquare) {
  Build(0, 5);
  // Bit n of the mask marks box n: 5 is 1 + 4, so the first and third boxes are filled. The mark
  // stands two columns into the row, hence column 26.
  EXPECT_EQ(DialogText(24, 3, 9), " [■] 1   ");
  EXPECT_EQ(DialogText(24, 4, 9), " [ ] 2   ");
  EXPECT_EQ(DialogText(24, 5, 9), " [■] 1-2 ");
  EXPECT_EQ(DialogChar(26, 3), 254);
}

TEST_F(FlagBoxesTest, SpaceTogglesTheSelectedBoxAndAnnouncesTheNewMask) {
  Build(9, 3);
  // Two steps down select the third box, whose bit is 4: 3 becomes 7, and the second space takes
  // it back to 3.
  Keys({tv::kbDown, tv::kbDown, ' '});
  EXPECT_EQ(flags->Value, 7);
  EXPECT_EQ(DialogChar(26, 5), 254);
  Keys({' '});
  EXPECT_EQ(flags->Value, 3);
  EXPECT_EQ(DialogChar(26, 5), ' ');
  EXPECT_EQ(spy->Changes, (std::vector<FlagsSpy::Change>{{9, 7}, {9, 3}}));
}

TEST_F(FlagBoxesTest, AClickTogglesTheBoxUnderTheMouse) {
  Build(9, 3);
  // The row alone picks the box. Row 1 clears bit 2 (3 to 1); the next click lands on the caption
  // in row 2 and sets bit 4 (1 to 5).
  Click(flags, 1, 1);
  EXPECT_EQ(flags->Value, 1);
  EXPECT_EQ(DialogChar(26, 4), ' ');
  Click(flags, 6, 2);
  EXPECT_EQ(flags->Value, 5);
  EXPECT_EQ(spy->Changes, (std::vector<FlagsSpy::Change>{{9, 1}, {9, 5}}));
}

TEST_F(FlagBoxesTest, WithoutAnIdNothingIsAnnounced) {
  Build(0, 3);
  Keys({' '});
  EXPECT_EQ(flags->Value, 2);
  EXPECT_TRUE(spy->Changes.empty());
}

TEST_F(FlagBoxesTest, SetFlagsTakesOnlyTheBroadcastAddressedToItsId) {
  struct Case {
    uint16_t Id, Addressed, Mask;
    bool Taken;
  };
  // Id 0 keeps a box from announcing, yet it still matches a broadcast addressed to 0.
  const Case cases[] = {{9, 9, 6, true}, {9, 8, 6, false}, {0, 0, 4, true}, {0, 9, 4, false}};
  for (const Case& c : cases) {
    Build(c.Id, 1);
    void* taker = BroadcastPair(dialog, cmSetFlags, c.Addressed, c.Mask);
    Pump();
    SCOPED_TRACE(testing::Message() << "id " << c.Id << " addressed " << c.Addressed);
    EXPECT_EQ(taker, c.Taken ? flags : nullptr);
    EXPECT_EQ(flags->Value, c.Taken ? c.Mask : 1);
    EXPECT_EQ(DialogChar(26, 4), c.Taken && (c.Mask & 2) ? 254 : ' ');
    // Setting the mask is not a press: nothing is announced.
    EXPECT_TRUE(spy->Changes.empty());
    // The dialog leaves the desktop before it is freed, since the next round builds a new one
    // there.
    tv::TProgram::DeskTop->Delete(dialog);
    delete dialog;
  }
}

TEST_F(FlagBoxesTest, PressedWithoutOwnerItLeavesThePendingEventAlone) {
  tv::TEvent posted;
  posted.What = tv::evCommand;
  posted.Message.Command = 300;
  app->PutEvent(posted);
  // The id is 9, so a press has something to announce, but there is no owner to send it to. The
  // command posted before must still be the next event.
  TFlagBoxes alone(TRect(0, 0, 9, 3), std::vector<std::string>{"a", "b"}, 9);
  alone.Press(1);
  EXPECT_EQ(alone.Value, 2);
  tv::TEvent event;
  app->GetEvent(event);
  EXPECT_EQ(event.What, tv::evCommand);
  EXPECT_EQ(event.Message.Command, 300);
}

}  // namespace
