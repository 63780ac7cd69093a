/*
 * Draws big-digit views on a test screen and compares the cells and colours that arrive there with
 * hand-drawn pictures. The fixture puts an application and a dialog on the backend; the tests
 * insert views into that dialog, change their text directly or by broadcast, then redraw, flush
 * and read the screen back. Other tests look at the font's row bits and at a new view's fields
 * without drawing.
 */
#include "display/big_digits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/glyph_pictures.h"
#include "platform/clock.h"
#include "toolkit/broadcast.h"
#include "tv/controls/dialog.h"
#include "tv/core/application.h"
#include "tv/core/desktop.h"
#include "tv/core/heap_string.h"
#include "tv/testing/test_backend.h"

namespace {

class BigDigitsTest : public ::testing::Test {
 protected:
  // The backend goes in before the application is made, since the application draws on it. The
  // desktop takes over the window on Insert, so the fixture keeps a plain pointer and does not
  // delete it.
  void SetUp() override {
    tv::InstallBackend(&backend);
    app = std::make_unique<tv::TApplication>();
    window = new tv::TDialog(tv::TRect(0, 0, 60, 12), "");
    tv::TProgram::DeskTop->Insert(window);
  }
  void TearDown() override {
    // The application must go while its backend is still installed.
    app.reset();
    tv::InstallBackend(nullptr);
  }
  // The window owns the view once it is inserted; the returned pointer is good until TearDown.
  TBigDigits* Add(uint8_t chars, uint8_t color, uint16_t id) {
    auto* view = new TBigDigits(1, 2, chars, color, id);
    window->Insert(view);
    return view;
  }
  // The view's rows as they reached the screen.
  std::vector<std::string> Face(TBigDigits* view) {
    // The backend holds what was last flushed, so without these two calls the rows could predate
    // the latest SetText.
    app->Redraw();
    app->Flush();
    const tv::TPoint at = view->MakeGlobal({0, 0});
    std::vector<std::string> rows;
    for (int r = 0; r < view->Size.Y; ++r)
      rows.push_back(backend.Text(at.X, at.Y + r, view->Size.X));
    return rows;
  }
  // boxes has one character per box and may use just those that kGlyphPictures draws, as GlyphRow
  // looks them up with at(), which throws for others.
  void ExpectFace(TBigDigits* view, const std::string& boxes) {
    const std::vector<std::string> rows = Face(view);
    // A failed ASSERT leaves this helper, not the calling test; it keeps the loop from indexing
    // rows that are not there.
    ASSERT_EQ(rows.size(), 8u);
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(rows[static_cast<std::size_t>(r)], GlyphRow(boxes, r)) << "row " << r;
  }

  // Declared first, so the fake clock is in place before the backend and application exist and
  // outlasts both.
  platform::ScopedFakeClock clock{5000};
  tv::TTestBackend backend;
  std::unique_ptr<tv::TApplication> app;
  tv::TDialog* window = nullptr;
};

TEST_F(BigDigitsTest, ViewIsEightRowsAndEightColumnsPerCharacter) {
  TBigDigits* view = Add(5, 3, 3);
  // 1 + 5 * 8 = 41 and 2 + 8 = 10; the right and bottom edges lie just outside the view.
  EXPECT_EQ(view->GetBounds(), tv::TRect(1, 2, 41, 10));
  EXPECT_EQ(view->EventMask, tv::evBroadcast);
  EXPECT_EQ(view->Text, nullptr);
}

struct FaceCase {
  const char* Name;
  // A std::string with its own length, so that the NulCharacter case can carry a zero byte before
  // its digit.
  std::string Text;
  uint8_t Chars;
  // What each box must show, a blank for an empty box.
  std::string Boxes;
};

// GoogleTest finds this by overload and prints the case's name in place of the object's raw bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
  *os << c.Name;
}

class BigDigitsFaceTest : public BigDigitsTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(BigDigitsFaceTest, DrawsEveryCellOfEveryBox) {
  const FaceCase& c = GetParam();
  TBigDigits* view = Add(c.Chars, 3, 3);
  // Whatever was drawn before must be covered.
  view->SetText("88888");
  view->SetText(c.Text);
  ExpectFace(view, c.Boxes);
}

// Characters without a glyph leave their box blank but keep their place, so the digit after them
// stays in the second box. The literals are split because a hex escape would swallow the digit
// that follows: "\x1f1" is one escape.
INSTANTIATE_TEST_SUITE_P(Texts, BigDigitsFaceTest,
                         ::testing::Values(FaceCase{"Empty", "", 5, "     "},
                                           FaceCase{"RightAligned", "  250", 5, "  250"},
                                           FaceCase{"LongerThanTheView", "125012", 5, "12501"},
                                           FaceCase{"Unit", "kW", 2, "kW"},
                                           FaceCase{"UnknownLetter", "A1", 2, " 1"},
                                           FaceCase{"ControlCharacter",
                                                    std::string("\x1f"
                                                                "1",
                                                                2),
                                                    2, " 1"},
                                           FaceCase{"NulCharacter",
                                                    std::string("\0"
                                                                "1",
                                                                2),
                                                    2, " 1"},
                                           FaceCase{"Delete",
                                                    "\x7f"
                                                    "1",
                                                    2, " 1"},
                                           FaceCase{"HighByte",
                                                    "\x80"
                                                    "1",
                                                    2, " 1"},
                                           FaceCase{"LastByte",
                                                    "\xff"
                                                    "0",
                                                    2, " 0"}),
                         [](const ::testing::TestParamInfo<FaceCase>& info) {
                           // Used as the last part of the test's name, so it must be unique and
                           // free of spaces and punctuation.
                           return info.param.Name;
                         });

TEST_F(BigDigitsTest, GlyphRowsOutsideTheFontAreBlank) {
  for (int ch : {-128, -1, 0, 31, 127}) {
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(BigGlyphRow(static_cast<char>(ch), r), 0) << ch << " row " << r;
  }
  // 0x08 is 00001000, and the picture's top row has its block in the fifth cell from the left: the
  // highest bit is the leftmost cell.
  EXPECT_EQ(BigGlyphRow('1', 0), 0x08);
  EXPECT_EQ(BigGlyphRow('1', 8), 0);
  EXPECT_EQ(BigGlyphRow('1', -1), 0);
}

TEST_F(BigDigitsTest, EveryCellTakesTheViewsColourFromTheDialog) {
  TBigDigits* power = Add(5, 3, 3);
  auto* unit = new TBigDigits(41, 2, 2, 2, 0);
  window->Insert(unit);
  power->SetText("  250");
  unit->SetText("kW");
  // Called for its redraw and flush, which cover the unit as well; the rows are not needed.
  Face(power);
  // Entries 3 and 7 of the dialog's palette, blocks and blanks alike.
  const uint8_t digits = window->MapColor(3), kw = window->MapColor(7);
  // With equal attributes the loops below could not tell one view's colour from the other's.
  ASSERT_NE(digits, kw);
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(backend.Attr(power->MakeGlobal({x, r}).X, power->MakeGlobal({x, r}).Y), digits);
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(backend.Attr(unit->MakeGlobal({x, r}).X, unit->MakeGlobal({x, r}).Y), kw);
  }
}

TEST_F(BigDigitsTest, TakesTheLiveTextWithItsIdOnly) {
  TBigDigits* power = Add(5, 3, 3);
  auto* unit = new TBigDigits(41, 2, 2, 2, 0);
  window->Insert(unit);
  unit->SetText("kW");

  TLiveTextMsg message{3, "  250"};
  // The broadcast returns the view that took the message, or null when no id matched.
  EXPECT_EQ(BroadcastPtr(tv::TProgram::DeskTop, cmLiveText, &message), power);
  EXPECT_EQ(tv::StrOf(power->Text), "  250");
  EXPECT_EQ(tv::StrOf(unit->Text), "kW");
  ExpectFace(power, "  250");

  for (uint16_t id = 1; id <= 11; ++id) {
    if (id == 3) continue;
    message = {id, "99999"};
    EXPECT_EQ(BroadcastPtr(tv::TProgram::DeskTop, cmLiveText, &message), nullptr) << id;
  }
  EXPECT_EQ(tv::StrOf(power->Text), "  250");
  EXPECT_EQ(tv::StrOf(unit->Text), "kW");

  // An empty text blanks the figures and keeps no copy.
  SendLiveText(tv::TProgram::DeskTop, 3, "");
  // Null stands for the empty text, as in a newly made view.
  EXPECT_EQ(power->Text, nullptr);
  ExpectFace(power, "     ");
}

}  // namespace
