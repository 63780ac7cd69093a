// The main window on the test screen: where every control stands, what it
// shows before the first answer and after the regulator has been heard.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/glyph_pictures.h"
#include "display/live_quarter_list.h"
#include "link/link_fakes.h"
#include "station_fixture.h"
#include "toolkit/commands.h"
#include "tv/controls/button.h"
#include "tv/controls/dialog.h"
#include "tv/controls/frame.h"
#include "tv/core/desktop.h"

namespace {

// A text at a column of the window, which starts at screen column 1.
struct Placed {
  int Column;
  std::string Text;
};

struct Rec {
  int Day;
  int Minute;  // of the day
  uint16_t Value1;
  uint16_t Value2;
};

// The payload of a records answer.
std::vector<uint8_t> Records(const std::vector<Rec>& recs) {
  std::vector<uint8_t> p(6 * recs.size(), 0);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    PutWord(p, 6 * i, static_cast<uint16_t>(recs[i].Day * 1440 + recs[i].Minute));
    PutWord(p, 6 * i + 2, recs[i].Value1);
    PutWord(p, 6 * i + 4, recs[i].Value2);
  }
  return p;
}

// The station on a line whose far end the test plays.
class MainWindowTest : public StationTestBase<> {
 protected:
  void StartOnFakeLine() {
    app = std::make_unique<TMonitorApp>(fake, settings);
    app->TerminationProbe = [] { return 0; };
    app->BuildMainWindow();
  }
  tv::TDialog* MainWindow() {
    tv::TDialog* found = nullptr;
    tv::TProgram::DeskTop->ForEach([&](tv::TView* v) {
      if (auto* d = dynamic_cast<tv::TDialog*>(v)) found = d;
    });
    return found;
  }
  void Show() {
    app->Redraw();
    app->Flush();
  }
  // Window row r from column a, width cells, as the screen shows it.
  std::string At(int a, int r, int width) { return backend.Text(1 + a, 1 + r, width); }
  // Window row r from the frame on, width cells: blanks with texts at their
  // columns. The default stops left of the list.
  void ExpectRow(int r, const std::vector<Placed>& texts, int width = 56) {
    std::string row(static_cast<std::size_t>(width), ' ');
    for (const Placed& p : texts)
      row.replace(static_cast<std::size_t>(p.Column - 1), p.Text.size(), p.Text);
    EXPECT_EQ(At(1, r, width), row) << "row " << r;
  }
  // The list's row k, between its left edge and the scroll bar.
  std::string ListRow(int k) { return At(57, 5 + k, 18); }
  void ExpectBigDigits(int column, const std::string& boxes) {
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(At(column, 5 + r, 8 * static_cast<int>(boxes.size())), GlyphRow(boxes, r)) << r;
  }

  // Runs the station until its request has left, then gives it answer.
  void Answer(const std::vector<uint8_t>& answer) {
    for (int i = 0; i < 5000 && app->Link.LinkState != lsReceiving; ++i) tv::RunPasses(*app, 1);
    ASSERT_EQ(app->Link.LinkState, lsReceiving);
    fake.Incoming.assign(answer.begin(), answer.end());
    for (int i = 0; i < 5000 && (!fake.Incoming.empty() || app->Link.LinkState != lsIdle); ++i)
      tv::RunPasses(*app, 1);
    ASSERT_EQ(app->Link.LinkStatusChar, '*');
  }

  // Identification, configuration, a live answer of June 2024 and its three
  // records: the last of day 4 and two of day 5.
  void HearJune() {
    StartOnFakeLine();
    Answer(GoodAnswer(std::vector<uint8_t>(12, 'A')));
    Answer(GoodAnswer(ConfigPayload(1000, 800)));
    LiveMonths june;
    june.Current = MonthOf(2024, 6);
    june.CurrentRecords = 3;
    std::vector<uint8_t> p = LivePayload(june);
    PutLong(p, 1, static_cast<uint32_t>(MonthOf(2024, 6)) << 16 | (15 * 1440 + 13 * 60 + 45));
    PutWord(p, 5, 754);
    PutWord(p, 7, 1234);
    PutWord(p, 9, 700);
    p[11] = 3;
    p[12] = 1;
    PutWord(p, 13, 850);
    PutWord(p, 15, 12);
    PutLong(p, 17, static_cast<uint32_t>(MonthOf(2024, 6)) << 16 | (3 * 1440 + 8 * 60 + 15));
    PutLong(p, 21, static_cast<uint32_t>(MonthOf(2024, 5)) << 16 | (31 * 1440 + 23 * 60 + 45));
    Answer(GoodAnswer(p));
    ASSERT_EQ(app->Link.RequestKind, rqRecords);
    Answer(GoodAnswer(
        Records({{4, 23 * 60 + 45, 99, 11}, {5, 8 * 60, 123, 45}, {5, 8 * 60 + 15, 234, 67}})));
  }
  // The list row drawn in the focus colour, -1 when none is.
  int FocusedListRow() {
    const uint8_t normal = backend.Attr(1 + 58, 1 + 16);
    for (int k = 0; k < 12; ++k) {
      if (backend.Attr(1 + 58, 1 + 5 + k) != normal) return k;
    }
    return -1;
  }
  std::string Caption() { return At(58, 3, 16); }
  // Lets the station take what the test put in the script.
  void Take() {
    tv::RunPasses(*app, 6);
    app->Flush();
  }

  FakeSerialLine fake;
};

TEST_F(MainWindowTest, FillsTheDesktopWithoutFrameDecorationsOrShadow) {
  Start();
  tv::TDialog* w = MainWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetBounds(), tv::TRect(1, 1, 79, 23));
  EXPECT_EQ(w->Flags, 0);
  EXPECT_FALSE(w->GetState(tv::sfShadow));
  Show();
  EXPECT_EQ(
      backend.Text(1, 1, 78), "\u2554" + [] {
        std::string s;
        for (int i = 0; i < 76; ++i) s += "\u2550";
        return s;
      }() + "\u2557");
  // Nothing darkens the desktop right of or below the window.
  EXPECT_EQ(backend.Attr(79, 12), backend.Attr(0, 12));
  EXPECT_EQ(backend.Attr(40, 23), backend.Attr(0, 12));
}

TEST_F(MainWindowTest, EscAndEnterLeaveTheWindowInPlace) {
  Start();
  tv::TDialog* w = MainWindow();
  backend.PushKeys({tv::kbEsc, tv::kbEnter, tv::kbEsc});
  tv::RunPasses(*app, 8);
  EXPECT_EQ(MainWindow(), w);
  EXPECT_EQ(w->Owner, tv::TProgram::DeskTop);
  EXPECT_EQ(app->EndState, 0);
}

TEST_F(MainWindowTest, OnALargerTerminalTheWindowGrowsAndTheControlsStay) {
  Start();
  backend.Resize(100, 30);
  tv::RunPasses(*app, 2);
  EXPECT_EQ(MainWindow()->GetBounds(), tv::TRect(1, 1, 99, 28));
  Show();
  EXPECT_EQ(At(29, 3, 11), "Cas = ??:??");
  EXPECT_EQ(At(58, 3, 16), "???   ???????   ");
}

// Every control's bounds, in the window's order; the frame follows the window.
std::vector<tv::TRect> ControlBounds(tv::TDialog* w) {
  std::vector<tv::TRect> bounds;
  w->ForEach([&](tv::TView* v) {
    if (dynamic_cast<tv::TFrame*>(v) == nullptr) bounds.push_back(v->GetBounds());
  });
  return bounds;
}

// However the terminal is resized while the station runs, the controls stand
// where they stand on 80 x 25: the day list and its scroll bar never reach
// over the day buttons.
TEST_F(MainWindowTest, OnAnyResizeTheControlsKeepTheirPlaces) {
  const std::vector<std::vector<tv::TPoint>> resizes = {{{100, 30}},
                                                        {{120, 50}},
                                                        {{81, 26}},
                                                        {{100, 30}, {80, 25}},
                                                        {{100, 30}, {90, 40}, {100, 30}}};
  for (const std::vector<tv::TPoint>& sizes : resizes) {
    Start();
    const std::vector<tv::TRect> placed = ControlBounds(MainWindow());
    for (const tv::TPoint& size : sizes) {
      backend.Resize(size.X, size.Y);
      tv::RunPasses(*app, 2);
    }
    EXPECT_EQ(ControlBounds(MainWindow()), placed) << "last size " << sizes.back().X;
    Show();
    EXPECT_NE(At(57, 18, 8).find("-Den"), std::string::npos) << At(57, 18, 8);
    EXPECT_NE(At(66, 18, 8).find("+Den"), std::string::npos) << At(66, 18, 8);
    app.reset();
    backend.Resize(80, 25);
  }
}

TEST_F(MainWindowTest, BeforeTheFirstAnswerOnlyTheFixedTextsShow) {
  Start();
  Show();
  ExpectRow(3, {{29, "Cas ="}, {35, "??:??"}, {58, "???   ???????   "}}, 76);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(ListRow(k), std::string(18, ' ')) << k;
  ExpectRow(13, {{3, "Priemerny vykon  :"}, {28, "kW  ="}, {39, "%"}});
  ExpectRow(15, {{3, "Regulacny stupen :"}});
  for (int r : {1, 2, 4}) ExpectRow(r, {}, 76);
  for (int r : {14, 16, 19, 20}) ExpectRow(r, {});
  ExpectRow(17, {{3, "Maximum"}, {17, "VT :"}, {28, "kW"}});
  ExpectRow(18, {{17, "NT :"}, {28, "kW"}});
  ExpectBigDigits(1, "     ");
  ExpectBigDigits(41, "kW");
}

TEST_F(MainWindowTest, DayButtonsStandBelowTheListAndNeverTakeTheFocus) {
  Start();
  Show();
  EXPECT_NE(At(57, 18, 8).find("-Den"), std::string::npos) << At(57, 18, 8);
  EXPECT_NE(At(66, 18, 8).find("+Den"), std::string::npos) << At(66, 18, 8);
  tv::TDialog* w = MainWindow();
  int buttons = 0;
  w->ForEach([&](tv::TView* v) {
    if (dynamic_cast<tv::TButton*>(v) == nullptr) return;
    ++buttons;
    EXPECT_EQ(v->Options, tv::ofPostProcess);
  });
  EXPECT_EQ(buttons, 2);
}

TEST_F(MainWindowTest, DecodedAnswersReachEveryValueInItsPlace) {
  ASSERT_NO_FATAL_FAILURE(HearJune());
  Show();
  ExpectRow(3, {{3, "15.06.2024 13:45"}, {29, "Cas ="}, {35, "12:34"}, {58, "05.JUN2024  [ 1]"}},
            76);
  EXPECT_EQ(ListRow(0), " 23:45    99 kW   ");
  EXPECT_EQ(ListRow(1), " 08:00   123 kW   ");
  EXPECT_EQ(ListRow(2), " 08:15   234 kW   ");
  EXPECT_EQ(ListRow(3), std::string(18, ' '));
  EXPECT_EQ(FocusedListRow(), 2);
  ExpectRow(13, {{3, "Priemerny vykon  :"}, {22, "  700"}, {28, "kW  ="}, {34, "  87"}, {39, "%"}});
  ExpectRow(15, {{3, "Regulacny stupen :"}, {24, "  3           NT"}});
  ExpectRow(17,
            {{3, "Maximum"}, {17, "VT :"}, {22, "  850"}, {28, "kW"}, {34, "03.06.2024 08:15"}});
  ExpectRow(18, {{17, "NT :"}, {22, "   12"}, {28, "kW"}, {34, "31.05.2024 23:45"}});
  ExpectBigDigits(1, " 1234");
  ExpectBigDigits(41, "kW");
}

TEST_F(MainWindowTest, TabSwitchesTheChannelAndTheDayButtonsPageByKeyAndClick) {
  ASSERT_NO_FATAL_FAILURE(HearJune());
  Show();
  tv::TDialog* w = MainWindow();
  ASSERT_NE(dynamic_cast<TLiveQuarterList*>(w->Current), nullptr);
  tv::TView* list = w->Current;

  backend.PushKey(tv::kbTab);
  Take();
  EXPECT_EQ(Caption(), "05.JUN2024  [ 2]");
  EXPECT_EQ(ListRow(2), " 08:15    67 kW   ");

  struct Step {
    const char* What;
    std::function<void()> Do;
    std::string Caption;
    int Focused;
  };
  const Step steps[] = {
      {"-", [&] { backend.PushText("-"); }, "04.JUN2024  [ 2]", 0},
      {"+", [&] { backend.PushText("+"); }, "05.JUN2024  [ 2]", 1},
      {"+ at the last day", [&] { backend.PushText("+"); }, "05.JUN2024  [ 2]", 2},
      {"click -Den", [&] { backend.PushClick(1 + 60, 1 + 18); }, "04.JUN2024  [ 2]", 0},
      {"click +Den", [&] { backend.PushClick(1 + 69, 1 + 18); }, "05.JUN2024  [ 2]", 1},
  };
  for (const Step& step : steps) {
    step.Do();
    Take();
    EXPECT_EQ(Caption(), step.Caption) << step.What;
    EXPECT_EQ(FocusedListRow(), step.Focused) << step.What;
    EXPECT_EQ(w->Current, list) << step.What;
    EXPECT_TRUE(list->GetState(tv::sfFocused)) << step.What;
  }
}

TEST_F(MainWindowTest, WithoutAPortNoWindowIsBuiltAndTheEvaluationIsQueued) {
  settings.Port = 0;
  Start();
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_EQ(tv::TProgram::DeskTop->GetBounds(), tv::TRect(0, 0, 80, 24));
  tv::TEvent event;
  app->GetEvent(event);
  EXPECT_EQ(event.What, tv::evCommand);
  EXPECT_EQ(event.Message.Command, cmEvaluation);
}

}  // namespace
