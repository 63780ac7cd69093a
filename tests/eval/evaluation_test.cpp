/*
 * Drives the evaluation through its own screens. Month files are written to disk, Start brings up
 * the app, Answer queues the keys, and RunEvaluation or Run then blocks until those keys have
 * closed the dialogs. Looks run inside that call and copy screen text or cache state into locals,
 * which the expectations compare after it returns. The files, the date and the script therefore
 * have to be in place before the call, and a script has to end with a key that leaves.
 */
#include "eval/evaluation.h"

#include <gtest/gtest.h>

#include "eval_fixture.h"
#include "frame/station_fixture.h"
#include "platform/date.h"
#include "platform/tone.h"
#include "store/temp_dir.h"
#include "text/format.h"
#include "toolkit/broadcast.h"
#include "toolkit/commands.h"
#include "tv/core/desktop.h"

namespace {

// Months are numbered without a gap across a year's end: December 2026 is 2026 * 12 + 11 = 24323
// and January 2027 is 24324.
constexpr MonthIndex kMonth(int year, int month) {
  return static_cast<MonthIndex>(year * 12 + month - 1);
}

// Three words as they lie on disk, 6 bytes a record. Day d at 00:00 is minute d * 1440, so day 1
// starts at 1440 and not at 0.
struct TRec {
  uint16_t Minute, Value1, Value2;
};

// A month file as the station writes it.
void WriteMonth(MonthIndex month, const std::vector<TRec>& recs, uint16_t kind1 = 0,
                uint16_t kind2 = 0) {
  // The 6-byte header is the month and one kind word per channel. A kind of 0xFFFF makes the
  // channel reactive, 0 leaves it active.
  std::vector<uint8_t> bytes = Words({month, kind1, kind2});
  for (const TRec& r : recs) {
    std::vector<uint8_t> rec = Words({r.Minute, r.Value1, r.Value2});
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  WriteBytes(MonthFileName(month) + ".DAT", bytes);
}

// count records every quarter hour from day 1 at 00:15, channel 1 reading 100 + k.
std::vector<TRec> Quarters(int count) {
  std::vector<TRec> recs;
  for (int k = 1; k <= count; ++k) {
    // k = 1 gives minute 1455, day 1 at 00:15, and k = 96 gives 2880, which is already day 2 at
    // 00:00. The largest count used here, 2975, ends at 46065, day 31 at 23:45, and still fits 16
    // bits.
    recs.push_back({static_cast<uint16_t>(1440 + 15 * k), static_cast<uint16_t>(100 + k), 10});
  }
  return recs;
}

// Takes every cmMonthUpdated that reaches it.
class TMonthRecorder : public tv::TView {
 public:
  // The empty rectangle keeps the view off the screen. The broadcast bit has to be in the mask, or
  // the owning group would pass it no broadcasts.
  TMonthRecorder() : tv::TView(tv::TRect(0, 0, 0, 0)) { EventMask |= tv::evBroadcast; }
  void HandleEvent(tv::TEvent& event) override {
    // The event is not cleared, so views behind this one still get it and recording changes
    // nothing for them.
    if (event.What == tv::evBroadcast && event.Message.Command == cmMonthUpdated) {
      Months.push_back(event.Message.InfoWord);
    }
  }
  std::vector<uint16_t> Months;
};

class EvaluationTest : public StationTestBase<> {
 protected:
  void SetUp() override {
    StationTestBase<>::SetUp();
    platform::InstallToneBackend(&tones);
    // Reads today at each call, so a test may still change the date after Start. The lambda holds
    // this, which is why TearDown has to take it out again.
    platform::InstallToday([this] { return today; });
  }
  void TearDown() override {
    // The base goes first, while both hooks are still in place, so that whatever it shuts down can
    // still ask for the date or sound a tone.
    StationTestBase<>::TearDown();
    platform::InstallToday({});
    platform::InstallToneBackend(nullptr);
  }
  // The :: is needed, as the plain name would find this method itself.
  void Answer(std::vector<TStep> steps) { ::Answer(backend, std::move(steps)); }
  bool OnScreen(const std::string& text) const { return ::OnScreen(backend, text); }
  // The width counts screen cells, not bytes: the text comes back as UTF-8, where a frame
  // character takes three bytes.
  std::string At(int x, int y, int w) const { return backend.Text(x, y, w); }
  // The month picker's text and the year list's, as the screen shows them.
  std::string MonthShown() const { return At(9, 10, 9); }
  // The dialog's top left corner is at column 4, row 4. The year is read 5 columns in and 3 rows
  // down, the month in the same column 3 rows lower, so both readings depend on the dialog's
  // place.
  std::string YearShown() const { return At(9, 7, 5); }

  platform::TDate today{2027, 5, 10};
  platform::TRecordingTones tones;
};

// June has no data, and the picker opens on March, the month with data before it, although July is
// nearer. A look runs before its own step's keys and so sees what the previous step did; the first
// two both read March because Alt+M changes no month.
TEST_F(EvaluationTest, TheMonthPickerOffersOnlyMonthsWithData) {
  WriteMonth(kMonth(2027, 3), Quarters(2));
  WriteMonth(kMonth(2027, 7), Quarters(2));
  WriteMonth(kMonth(2026, 6), Quarters(2));
  Start();
  app->Cache.AcquireMonth(kMonth(2027, 10));  // open, without a file yet
  today = {2027, 6, 1};
  std::vector<std::string> shown;
  auto look = [&] { shown.push_back(MonthShown()); };
  Answer({{"", {tv::AltKeyCode('m')}, look},
          {"", {tv::kbRight}, look},
          {"", {tv::kbRight}, look},
          {"", {tv::kbRight}, look},  // no month after October
          {"", {tv::kbEsc}, look}});
  app->RunEvaluation();
  EXPECT_EQ(shown, (std::vector<std::string>{"Marec    ", "Marec    ", "Jul      ", "Oktober  ",
                                             "Oktober  "}));
  // Gives back the hold taken above, once the dialog that lists the month has ended.
  app->Cache.ReleaseMonth(kMonth(2027, 10));
}

// Columns 4 to 39 of rows 4 to 15: the dialog, its frame at the edges.
TEST_F(EvaluationTest, TheSelectionDialogStandsWhereItsTableSays) {
  WriteMonth(kMonth(2027, 5), Quarters(2));
  Start();
  std::vector<std::string> rows;
  Answer({{"", {tv::kbEsc}, [&] {
             for (int y = 4; y < 16; ++y) rows.push_back(At(4, y, 36));
           }}});
  app->RunEvaluation();
  // The fixture's date, 10 May 2027, sets year and month. Channel 1 alone is marked, which is the
  // state the key sequences of the later tests start from.
  const std::vector<std::string> expected = {
      "╔══════════════════════════════════╗", "║                                  ║",
      "║   Rok                  Meranie   ║", "║  ◄  2027 ►             [■] 1     ║",
      "║                        [ ] 2     ║", "║   Mesiac               [ ] 1-2   ║",
      "║  ◄ Maj       ►                   ║", "║                                  ║",
      "║                                  ║", "║  Vyhodnotenie  ▄    Koniec     ▄ ║",
      "║  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ║", "╚══════════════════════════════════╝"};
  EXPECT_EQ(rows, expected);
}

// With no month to choose, Enter must not close the dialog: the fourth look can run only if the
// loop is still waiting, and it finds the same blank month. The Lefts need no hotkey first because
// the year list has the focus at the start.
TEST_F(EvaluationTest, AnotherYearRebuildsTheMonthsAndAnEmptyYearDoesNotEndTheDialog) {
  WriteMonth(kMonth(2027, 3), Quarters(2));
  WriteMonth(kMonth(2026, 6), Quarters(2));
  WriteMonth(kMonth(2026, 11), Quarters(2));
  Start();
  std::vector<std::string> years, months;
  auto look = [&] {
    years.push_back(YearShown());
    months.push_back(MonthShown());
  };
  Answer({{"", {tv::kbLeft}, look},  // 2027 -> 2026
          {"", {tv::kbLeft}, look},  // 2026 -> 2025, no data
          {"", {tv::kbEnter}, look},
          {"", {tv::kbEsc}, look}});
  app->RunEvaluation();
  EXPECT_EQ(years, (std::vector<std::string>{" 2027", " 2026", " 2025", " 2025"}));
  EXPECT_EQ(months, (std::vector<std::string>{"Marec    ", "Jun      ", "         ", "         "}));
}

// Year and Month are the expected cells, padding blanks included.
struct PreselectionCase {
  const char* Name;
  MonthIndex Active;
  platform::TDate Today;
  const char* Year;
  const char* Month;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const PreselectionCase& c, std::ostream* os) {
  *os << c.Name;
}

class PreselectionTest : public EvaluationTest,
                         public ::testing::WithParamInterface<PreselectionCase> {};

TEST_P(PreselectionTest, OpensOnTheActiveMonthElseOnToday) {
  const PreselectionCase& c = GetParam();
  for (int month : {3, 6, 7}) WriteMonth(kMonth(2026, month), Quarters(1));
  WriteMonth(kMonth(2027, 2), Quarters(1));
  Start();
  // Set after Start, which creates the app, and before RunEvaluation, which picks the month as it
  // opens.
  app->Station.Following.CurrentMonth = c.Active;
  today = c.Today;
  std::string year, month;
  Answer({{"", {tv::kbEsc}, [&] {
             year = YearShown();
             month = MonthShown();
           }}});
  app->RunEvaluation();
  EXPECT_EQ(year, c.Year);
  EXPECT_EQ(month, c.Month);
}

// An active June 2026 wins over a date in 2027, and an active April without a file falls back to
// March. 0xFFFF and 0 both count as no active month, so the date decides. The lambda supplies the
// test name suffix, which has to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Months, PreselectionTest,
    ::testing::Values(
        PreselectionCase{"ActiveJune", kMonth(2026, 6), {2027, 2, 1}, " 2026", "Jun      "},
        PreselectionCase{
            "ActiveMonthWithoutData", kMonth(2026, 4), {2027, 2, 1}, " 2026", "Marec    "},
        PreselectionCase{"NoActiveMonth", 0xFFFF, {2026, 7, 31}, " 2026", "Jul      "},
        PreselectionCase{"ActiveMonthZero", 0, {2027, 2, 28}, " 2027", "Februar  "}),
    [](const auto& info) { return std::string(info.param.Name); });

// ListWidth is Cols * ColWidth - 1, since the last column has no divider: 3 * 24 - 1 and 2 * 36 -
// 1 both give 71, and 1 * 48 - 1 gives 47. Left is where the list starts inside the dialog. A list
// 24 cells narrower starts 12 further right, 15 instead of 3, and so stays centred.
struct LayoutCase {
  const char* Name;
  std::vector<uint16_t> Keys;  // marking the channels, from channel 1 alone
  int Cols, Left, ColWidth, ListWidth;
  std::string Header;
  std::string FirstRow;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.Name;
}

class MonthViewLayoutTest : public EvaluationTest,
                            public ::testing::WithParamInterface<LayoutCase> {};

// The dialog's interior column x and row y are screen column x + 1 and row y + 1.
TEST_P(MonthViewLayoutTest, ListsHeadingsAndScrollBarStandWhereTheWidthPutsThem) {
  const LayoutCase& c = GetParam();
  // 60 records overfill three columns of 15 rows, so every expected column has a first row to
  // compare.
  WriteMonth(kMonth(2027, 5), Quarters(60));
  Start();
  std::vector<uint16_t> keys = {tv::AltKeyCode('e')};
  keys.insert(keys.end(), c.Keys.begin(), c.Keys.end());
  keys.push_back(tv::kbEnter);
  std::vector<std::string> headings, rowStarts, firstRow;
  std::vector<uint8_t> dividers;
  uint8_t scrollArrow = 0, beforeList = 0, afterList = 0;
  auto look = [&] {
    for (int col = 0; col < c.Cols; ++col) {
      // The first 1 is the dialog's offset on the screen, the second the blank before a column's
      // text. With one channel the texts start at 5, 29 and 53.
      const int x = 1 + c.Left + 1 + col * c.ColWidth;
      headings.push_back(At(x, 3, static_cast<int>(c.Header.size())));
      rowStarts.push_back(At(x, 4, 9));
      // The divider is a column's last cell, ColWidth - 1 from its left edge. As x is already one
      // cell in, that makes x + ColWidth - 2. Char gives the raw character code, not UTF-8.
      if (col + 1 < c.Cols) dividers.push_back(backend.Char(x + c.ColWidth - 2, 4));
    }
    firstRow.push_back(At(1 + c.Left + 1, 4, static_cast<int>(c.FirstRow.size())));
    // One free column separates the list from the bar. It is read as afterList a row lower, and
    // beforeList is the cell left of the list.
    scrollArrow = backend.Char(1 + c.Left + c.ListWidth + 1, 4);
    beforeList = backend.Char(c.Left, 4);
    afterList = backend.Char(1 + c.Left + c.ListWidth, 5);
  };
  Answer({{"", keys}, {"", {tv::kbEsc}, look}});
  app->RunEvaluation();
  // With 15 rows to a column the columns start at records 1, 16 and 31: 16 * 15 minutes is 04:00
  // and 31 * 15 is 07:45.
  const char* starts[] = {"01. 00:15", "01. 04:00", "01. 07:45"};
  // Fatal, because the loop below indexes these vectors, which stay empty if the view never
  // opened.
  ASSERT_EQ(static_cast<int>(headings.size()), c.Cols);
  for (int col = 0; col < c.Cols; ++col) {
    EXPECT_EQ(headings[col], c.Header) << col;
    EXPECT_EQ(rowStarts[col], starts[col]) << col;
  }
  EXPECT_EQ(firstRow, std::vector<std::string>{c.FirstRow});
  EXPECT_EQ(dividers, std::vector<uint8_t>(c.Cols - 1, 0xB3));
  EXPECT_EQ(scrollArrow, 30);  // the vertical bar's up arrow
  EXPECT_EQ(beforeList, ' ');
  EXPECT_EQ(afterList, ' ');
}

// Channel 1 is marked from the start and needs no keys; each Down and Space adds the next box. The
// first record's difference is 101 - 10 = 91.
INSTANTIATE_TEST_SUITE_P(
    Channels, MonthViewLayoutTest,
    ::testing::Values(
        LayoutCase{"One", {}, 3, 3, 24, 71, "Den Cas    Meranie[1]", "01. 00:15    101 kW  "},
        LayoutCase{"Two",
                   {tv::kbDown, tv::kbSpace},
                   2,
                   3,
                   36,
                   71,
                   "Den Cas    Meranie[1]  Meranie[2]",
                   "01. 00:15    101 kW       10 kW  "},
        LayoutCase{"Three",
                   {tv::kbDown, tv::kbSpace, tv::kbDown, tv::kbSpace},
                   1,
                   15,
                   48,
                   47,
                   "Den Cas    Meranie[1]  Meranie[2]  ={[1]-[2]}",
                   "01. 00:15    101 kW       10 kW       91 kW  "}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EvaluationTest, ANarrowScreenStillShowsOneListColumn) {
  // With all three boxes marked a column takes 48 cells, nearly the whole width set here. The text
  // looked for stops before the difference, so only the time and the first two values have to be
  // visible.
  backend.Resize(50, 25);
  WriteMonth(kMonth(2027, 5), Quarters(3));
  Start();
  bool shown = false;
  Answer(
      {{"", {tv::AltKeyCode('e'), tv::kbDown, tv::kbSpace, tv::kbDown, tv::kbSpace, tv::kbEnter}},
       {"", {tv::kbEsc}, [&] { shown = OnScreen("01. 00:15    101 kW       10 kW"); }}});
  app->RunEvaluation();
  EXPECT_TRUE(shown);
}

// A terminal a row short of 25 (80 x 24 is a common size) keeps the month
// view whole: the buttons and their shadows move up a row and the list is a
// row shorter, so that the bottom frame stays a frame. At 25 rows and more
// everything stands where its table says.
TEST_F(EvaluationTest, AShortScreenKeepsTheMonthViewsBottomFrame) {
  const struct {
    int Height;
    int ListRows;
  } cases[] = {{25, 15}, {24, 14}, {30, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Height);
    // The size is set before Start so that the app is built for it; the reset at the end of the
    // round makes way for the next app.
    backend.Resize(80, c.Height);
    WriteMonth(kMonth(2027, 5), Quarters(60));
    Start();
    const int frameRow = c.Height - 3;  // the dialog's bottom edge on the screen
    // Height 25 gives frame row 22 and button row 20, height 24 gives 21 and 19, and height 30
    // gives 27 and again 20.
    const int buttonRow = std::min(20, frameRow - 2);
    std::string frame, faces, shadows, secondColumn;
    Answer({{"", {tv::AltKeyCode('e'), tv::kbEnter}},
            {"", {tv::kbEsc}, [&] {
               // Collected as character codes rather than through At, so that the frame compares
               // as the bytes 0xC8, 0xCD and 0xBC.
               for (int x = 1; x < 79; ++x) frame += static_cast<char>(backend.Char(x, frameRow));
               faces = At(21, buttonRow, 54);
               for (int x = 21; x < 76; ++x)
                 shadows += static_cast<char>(backend.Char(x, buttonRow + 1));
               secondColumn = At(29, 4, 9);
             }}});
    app->RunEvaluation();
    EXPECT_EQ(frame, "\xC8" + std::string(76, '\xCD') + "\xBC");
    EXPECT_EQ(faces, "  Subor   ▄   -Den   ▄   +Den   ▄  Export  ▄  Koniec  ");
    std::string underEachFace;
    // A button's lower shadow starts one cell right of its face, so a blank and ten shadow cells
    // repeat five times and fill the 55 cells read from column 21.
    for (int button = 0; button < 5; ++button) underEachFace += " " + std::string(10, '\xDF');
    EXPECT_EQ(shadows, underEachFace);
    // The second list column starts with the record after the first column's last row.
    const char* starts[] = {"", "", "", "", "", "", "",          "",
                            "", "", "", "", "", "", "01. 03:45", "01. 04:00"};
    // Indexed by the number of rows. After 14 rows record 15 heads the second column, 15 * 15
    // minutes or 03:45; after 15 rows it is record 16, at 04:00.
    EXPECT_EQ(secondColumn, starts[c.ListRows]);
    app.reset();
  }
}

struct ReactiveCase {
  const char* Name;
  uint16_t Kind1, Kind2;
  std::vector<uint16_t> Keys;  // from channel 1 alone
  std::string Header;          // "" when no month view is shown
  std::string FlagsAfter;      // the "1-2" box when the selection comes back
};

void PrintTo(const ReactiveCase& c, std::ostream* os) {
  *os << c.Name;
}

class ReactiveChannelTest : public EvaluationTest,
                            public ::testing::WithParamInterface<ReactiveCase> {};

// The 1-2 box loses its mark when the difference is dropped. If nothing else was marked, no month
// view opens at all, so the script then goes straight on to reading the selection dialog.
TEST_P(ReactiveChannelTest, TheDifferenceIsLeftOutWhenEitherChannelIsReactive) {
  const ReactiveCase& c = GetParam();
  WriteMonth(kMonth(2027, 5), Quarters(3), c.Kind1, c.Kind2);
  Start();
  std::vector<uint16_t> keys = {tv::AltKeyCode('e')};
  keys.insert(keys.end(), c.Keys.begin(), c.Keys.end());
  keys.push_back(tv::kbEnter);
  std::string header, flags;
  std::vector<TStep> steps = {{"", keys}};
  if (!c.Header.empty()) {
    // The first heading and the two blanks after it, up to the column's divider.
    const int width = static_cast<int>(c.Header.size()) + 2;
    // width is captured by value because it ends with this block, before the step runs. The two
    // cells past the heading have to be blank, which shows that no further channel follows.
    steps.push_back({"", {tv::AltKeyCode('s')}, [&, width] { header = At(5, 3, width); }});
  }
  steps.push_back({"", {tv::kbEsc}, [&] { flags = At(29, 9, 7); }});
  Answer(steps);
  app->RunEvaluation();
  EXPECT_EQ(header, c.Header.empty() ? "" : c.Header + "  ");
  EXPECT_EQ(flags, c.FlagsAfter);
}

// The boxes run 1, 2, 1-2 with the focus on 1, so two Downs reach the difference. The leading
// Space in kOnlyDifference clears channel 1.
const std::vector<uint16_t> kOneAndDifference = {tv::kbDown, tv::kbDown, tv::kbSpace};
const std::vector<uint16_t> kOnlyDifference = {tv::kbSpace, tv::kbDown, tv::kbDown, tv::kbSpace};

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReactiveChannelTest,
    ::testing::Values(ReactiveCase{"BothActive", 0, 0, kOneAndDifference,
                                   "Den Cas    Meranie[1]  ={[1]-[2]}", "[\xE2\x96\xA0] 1-2"},
                      ReactiveCase{"SecondReactive", 0, 0xFFFF, kOneAndDifference,
                                   "Den Cas    Meranie[1]", "[ ] 1-2"},
                      ReactiveCase{"FirstReactive", 0xFFFF, 0, kOneAndDifference,
                                   "Den Cas    Meranie[1]", "[ ] 1-2"},
                      ReactiveCase{"OnlyTheDifferenceOfAReactiveMonth", 0, 0xFFFF, kOnlyDifference,
                                   "", "[ ] 1-2"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EvaluationTest, TheMonthIsHeldWhileShownAndGrowsWithTheLinksRecords) {
  const MonthIndex may = kMonth(2027, 5);
  WriteMonth(may, Quarters(3));
  Start();
  app->Station.Following.CurrentMonth = may;
  auto* recorder = new TMonthRecorder;
  // In front of the main window, whose day list takes the broadcast and
  // ends it; behind the evaluation's dialogs, which open later.
  tv::TProgram::DeskTop->Insert(recorder);
  // Each flag starts as the opposite of what is expected, so a step that never runs fails the
  // test.
  bool heldInView = false, grown = false, enabledInView = true;
  Answer({{"", {tv::kbEnter}},
          {"",
           {},
           [&] {
             heldInView = app->Cache.FindMonth(may) != nullptr;
             enabledInView = tv::TView::CommandEnabled(cmEvaluation);
             // What the decoder does with a new record of the month.
             app->Cache.FindMonth(may)->Append({Minute(1, 1, 0), 555, 1});
             // The list has to consume both broadcasts, the other month's too. One that got past
             // the dialog would add a further 24328 or 24327 to what the recorder holds.
             app->BroadcastWord(cmMonthUpdated, may);
             app->BroadcastWord(cmMonthUpdated, kMonth(2027, 4));
           }},
          {"", {tv::kbEsc}, [&] { grown = OnScreen("01. 01:00    555 kW"); }}});
  app->RunEvaluation();
  EXPECT_TRUE(heldInView);
  EXPECT_FALSE(enabledInView);
  EXPECT_TRUE(grown);
  // Released again: the link never held it here, so it is written and gone.
  EXPECT_EQ(app->Cache.FindMonth(may), nullptr);
  // Five times 6 bytes: the header, the three records from the file and the appended one.
  EXPECT_EQ(ReadBytes("MAY2027.DAT").size(), 6u * 5);
  // The view's list took the link's broadcasts; the one after it reaches the desktop.
  EXPECT_EQ(recorder->Months, std::vector<uint16_t>{may});
  EXPECT_TRUE(tv::TView::CommandEnabled(cmEvaluation));
}

TEST_F(EvaluationTest, AMonthTheLinkHoldsStaysOpenAfterTheView) {
  const MonthIndex may = kMonth(2027, 5);
  WriteMonth(may, Quarters(3));
  Start();
  app->Cache.AcquireMonth(may);
  uint8_t extraInView = 0;
  Answer({{"", {tv::kbEnter}},
          {"", {tv::kbEsc}, [&] { extraInView = app->Cache.FindMonth(may)->ExtraHolders; }}});
  app->RunEvaluation();
  // ExtraHolders counts the holders beyond the first. The hold taken above leaves it at 0, the
  // view raises it to 1, and closing the view brings it back to 0 with the month still open.
  EXPECT_EQ(extraInView, 1);
  ASSERT_NE(app->Cache.FindMonth(may), nullptr);
  EXPECT_EQ(app->Cache.FindMonth(may)->ExtraHolders, 0);
  app->Cache.ReleaseMonth(may);
}

TEST_F(EvaluationTest, SuborReturnsToTheSelectionWithTheLastChoice) {
  WriteMonth(kMonth(2027, 3), Quarters(3));
  WriteMonth(kMonth(2027, 5), Quarters(3));
  Start();
  int views = 0;
  std::string month;
  auto inView = [&] { views += OnScreen("Maj 2027") || OnScreen("Marec 2027"); };
  // The date would preselect May, so March on the return can only come from the choice made here.
  Answer({{"", {tv::AltKeyCode('m'), tv::kbLeft, tv::kbEnter}},
          {"", {tv::AltKeyCode('s')}, inView},
          {"", {tv::kbEnter}, [&] { month = MonthShown(); }},
          {"", {tv::kbEnter}, inView},
          {"", {tv::kbEsc}}});
  app->RunEvaluation();
  EXPECT_EQ(month, "Marec    ");
  EXPECT_EQ(views, 2);
}

TEST_F(EvaluationTest, EachDayOfAFullMonthIsOnTheScreenAfterOnePass) {
  // These records run from day 1 at 00:15 to day 31 at 23:45. Days 2 to 31 each have a 00:00 row
  // and day 1 has none, which is why look passes over day 1.
  WriteMonth(kMonth(2027, 5), Quarters(31 * 96 - 1));
  Start();
  // A step runs at the first wait after the key before it was handled, so a
  // page found there was drawn in the pass that took the key.
  std::vector<int> missed;
  int day = 1;  // the day the key before this wait focused
  auto look = [&] {
    if (day > 1 && !OnScreen(ZeroPad(static_cast<uint16_t>(day), 2) + ". 00:00")) {
      missed.push_back(day);
    }
    ++day;
  };
  // The view's buttons take the day commands' states on the first idle pass
  // after it opened, as every change of the command set reaches the views.
  std::vector<TStep> steps = {{"", {tv::kbEnter}}, {"", {}}};
  // Thirty presses lead from day 1 to day 31. The look of press n checks day n, before that press
  // moves on, and the look before Esc checks day 31.
  for (int key = 1; key <= 30; ++key) steps.push_back({"+", {}, look});
  steps.push_back({"", {tv::kbEsc}, look});
  Answer(steps);
  app->RunEvaluation();
  EXPECT_EQ(missed, std::vector<int>{});
}

class OfflineTest : public EvaluationTest {
 protected:
  void SetUp() override {
    EvaluationTest::SetUp();
    // With port 0, Run opens the evaluation by itself. The value is set after the base SetUp and
    // before the test calls Start.
    settings.Port = 0;
  }
};

TEST_F(OfflineTest, TheEvaluationOpensAtOnceAndLeavingItEndsTheProgram) {
  WriteMonth(kMonth(2027, 5), Quarters(3));
  Start();
  bool selection = false, box = true;
  // Alt+K presses Koniec. The search for " OK " would find a message box standing in front of the
  // selection.
  Answer({{"", {tv::AltKeyCode('k')}, [&] {
             selection = OnScreen("Vyhodnotenie");
             box = OnScreen(" OK ");
           }}});
  app->Run();  // ends only on cmQuit
  EXPECT_TRUE(selection);
  EXPECT_FALSE(box);
}

TEST_F(OfflineTest, APortThatFailedIsExplainedBeforeTheEvaluation) {
  Start();
  // Set between Start, which creates the app, and Run, which shows the text ahead of the
  // selection. The first Enter closes that box, and only then may the dialog appear.
  app->PortFailure = "COM3 (/dev/ttyS2): No such file or directory";
  bool explained = false, selectionFirst = true, selectionThen = false;
  Answer({{"",
           {tv::kbEnter},
           [&] {
             explained = OnScreen("COM3 (/dev/ttyS2): No such file or directory");
             selectionFirst = OnScreen("Vyhodnotenie");
           }},
          {"", {tv::kbEsc}, [&] { selectionThen = OnScreen("Vyhodnotenie"); }}});
  app->Run();
  EXPECT_TRUE(explained);
  EXPECT_FALSE(selectionFirst);
  EXPECT_TRUE(selectionThen);
}

}  // namespace
