// A month file that is not what its name says, seen from the station: it is
// named once per run in a box that says what the station does, from the loop
// and not from where the month was loaded, and the file is kept as it is.

#include "frame/file_notice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame/monitor_app.h"
#include "station_fixture.h"
#include "store/month_data.h"

namespace {

const MonthIndex kMar2024 = 2024 * 12 + 2;

void WriteWords(const std::string& name, const std::vector<uint16_t>& words, int strayBytes = 0) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (uint16_t w : words) out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
  for (int i = 0; i < strayBytes; ++i) out.put('\x55');
}

std::vector<char> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class FileNoticeTest : public StationTestBase<TMonitorApp> {
 protected:
  // The rows of the screen that hold text.
  int BoxesShowing(const std::string& text) {
    int rows = 0;
    for (int y = 0; y < 25; ++y) rows += backend.Row(y).find(text) != std::string::npos;
    return rows;
  }
  // Counts each time text comes onto the screen, and closes its box with Enter.
  void RunCounting(const std::string& text, int& shown, int seconds) {
    backend.WhenEmpty = [&, text] {
      if (BoxesShowing(text) == 0) return;
      ++shown;
      backend.PushKey(tv::kbEnter);
    };
    tv::RunForTicks(*app, SecondsToTicks(seconds));
    backend.WhenEmpty = nullptr;
  }
  // Holds and lets go of a month as the evaluation does.
  void Hold(MonthIndex month) { app->Cache.AcquireMonth(month); }
  void LetGo(MonthIndex month) { app->Cache.ReleaseMonth(month); }
};

TEST_F(FileNoticeTest, AFileOfAnotherMonthIsNamedOncePerRunAndKept) {
  WriteWords("MAR2024.DAT", {kMar2024 - 1, 0, 0, 1440 + 15, 1, 2, 1440 + 30, 3, 4});
  const std::vector<char> before = ReadAll("MAR2024.DAT");
  Start();
  Hold(kMar2024);
  // Not at the load: the month is loaded where a box would stop the link.
  EXPECT_EQ(BoxesShowing("patri mesiacu"), 0);
  int shown = 0;
  RunCounting("Subor MAR2024.DAT patri mesiacu FEB2024 ! Pouzije sa ako MAR2024.", shown, 5);
  EXPECT_EQ(shown, 1);
  LetGo(kMar2024);
  Hold(kMar2024);
  RunCounting("patri mesiacu", shown, 5);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(app->Cache.FindMonth(kMar2024)->Count, 2);
  LetGo(kMar2024);
  EXPECT_EQ(ReadAll("MAR2024.DAT"), before);
}

TEST_F(FileNoticeTest, EachSizeProblemHasItsBox) {
  struct Case {
    const char* what;
    std::vector<uint16_t> words;
    int stray;
    const char* text;
  } cases[] = {
      {"stray bytes",
       {kMar2024, 0, 0, 1440 + 15, 1, 2},
       2,
       "Subor MAR2024.DAT ma neuplny posledny zaznam ! Vynecha sa."},
      {"no header", {}, 3, "Subor MAR2024.DAT nema hlavicku ! Mesiac zacne prazdny."},
      {"another month's and stray bytes",
       {kMar2024 + 1, 0, 0},
       1,
       "Subor MAR2024.DAT patri mesiacu APR2024 ! Pouzije sa ako MAR2024."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWords("MAR2024.DAT", c.words, c.stray);
    Start();
    Hold(kMar2024);
    int shown = 0;
    RunCounting(c.text, shown, 5);
    EXPECT_EQ(shown, 1);
    // One box per file, whatever else is wrong with it.
    EXPECT_EQ(BoxesShowing("Subor MAR2024.DAT"), 0);
    LetGo(kMar2024);
    app.reset();
  }
}

TEST_F(FileNoticeTest, ASoundFileOrOneWithADayTheMonthLacksIsNotNamed) {
  WriteWords("MAR2024.DAT", {kMar2024, 0, 0, 1440 + 15, 1, 2});
  WriteWords("APR2024.DAT", {kMar2024 + 1, 0, 0, 31 * 1440 + 15, 1, 2});
  Start();
  Hold(kMar2024);
  Hold(kMar2024 + 1);
  int shown = 0;
  RunCounting("Subor ", shown, 5);
  EXPECT_EQ(shown, 0);
}

TEST(FileNoticePolicy, TheHeaderComesFirstAndDaysAreNotNamed) {
  const std::vector<TFileProblem> named = ProblemsToName({{TFileProblemKind::PartialRecord, 7},
                                                          {TFileProblemKind::ForeignHeader, 1},
                                                          {TFileProblemKind::DayOutOfMonth, 31}});
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].Kind, TFileProblemKind::ForeignHeader);
  EXPECT_EQ(named[1].Kind, TFileProblemKind::PartialRecord);
  // Every box text fits one line of the screen with its frame.
  const TFileProblem all[] = {{TFileProblemKind::NoHeader, 3},
                              {TFileProblemKind::OverCapacity, 18433},
                              {TFileProblemKind::PartialRecord, 7},
                              {TFileProblemKind::ForeignHeader, 65531}};
  for (const TFileProblem& p : all) EXPECT_LE(FileNoticeBoxText(65531, p).size() + 6, 80u);
}

}  // namespace
