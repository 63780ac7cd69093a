/*
 * Presses Export on a month's list and compares the resulting text file byte for byte. ListOf
 * fills a month and puts a list of it into the window, Answer scripts the name, overwrite and
 * error boxes, and PressExport hands the list the command, which runs those boxes to their end
 * before it returns. The script therefore has to be set before PressExport. The failure cases swap
 * in scripted file operations and check that the old file stays and the error number is shown.
 */
#include "eval/export_text.h"

#include <gtest/gtest.h>

#include "eval/eval_quarter_list.h"
#include "eval_fixture.h"
#include "store/scripted_file_ops.h"
#include "store/temp_dir.h"
#include "toolkit/commands.h"

namespace {

// Bits of one mask: kCh1 | kCh2 | kDiff asks for all three value columns.
constexpr uint16_t kCh1 = 1, kCh2 = 2, kDiff = 4;

struct TRec {
  uint16_t Minute, Value1, Value2;
};

class ExportTest : public EvalTest {
 protected:
  // The month with these records, and a month view's list of it.
  TEvalQuarterList* ListOf(std::vector<TRec> recs, uint16_t channels, uint8_t reactive = 0) {
    TMonthData& data = Open(kJan);
    for (const TRec& r : recs) data.Append({r.Minute, r.Value1, r.Value2});
    // Also a mask, with channel 2 as the value 2; a reactive channel is exported in kVAr instead
    // of kW.
    data.SetReactive(reactive);
    auto* list =
        new TEvalQuarterList(tv::TRect(1, 3, 60, 18), 1, nullptr, kJan, channels, app->Cache);
    window->Insert(list);
    return list;
  }
  // The month view's Export button, as the list receives it.
  bool PressExport(TEvalQuarterList* list) {
    // Hands the event straight to the list, without a button or the event loop. A handler that
    // takes an event clears it to evNothing, so the result tells whether the list accepted the
    // command.
    tv::TEvent ev;
    ev.What = tv::evCommand;
    ev.Message.Command = cmExport;
    list->HandleEvent(ev);
    return ev.What == tv::evNothing;
  }
  static std::string File(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadBytes(name);
    return std::string(bytes.begin(), bytes.end());
  }
};

// The title, an empty line and the headings. Each day's block brings its own empty line in front,
// so a month without records ends right here.
const std::string kHead1 = "Januar 2027\r\n\r\nDen Cas    Meranie[1]\r\n";

struct ContentCase {
  const char* Name;
  std::vector<TRec> Recs;
  uint16_t Channels;
  uint8_t Reactive;
  std::string Bytes;
};

void PrintTo(const ContentCase& c, std::ostream* os) {
  *os << c.Name;
}

class ExportContentTest : public ExportTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ExportContentTest, WritesTheFileByteForByte) {
  const ContentCase& c = GetParam();
  TEvalQuarterList* list = ListOf(c.Recs, c.Channels, c.Reactive);
  // One Enter is enough because no file of that name exists yet, so no overwrite question follows.
  Answer({{"", {tv::kbEnter}}});  // the proposed name
  EXPECT_TRUE(PressExport(list));
  EXPECT_EQ(File("JAN2027.TXT"), c.Bytes);
  // A finished export plays one melody of two notes, the second lower than the first.
  EXPECT_EQ(tones.Melodies, 1);
  ASSERT_EQ(tones.Notes.size(), 2u);
  EXPECT_GT(tones.Notes[0].Hertz, tones.Notes[1].Hertz);
}

// One minute below day 1 at 00:00, which is 1440, so it belongs to no day of the month.
const uint16_t kFiller = 1439;

INSTANTIATE_TEST_SUITE_P(
    Months, ExportContentTest,
    ::testing::Values(ContentCase{"NoRecords", {}, kCh1, 0, kHead1},
                      ContentCase{"OneDayWithAReactiveChannel",
                                  {{Minute(1, 0, 15), 120, 30}, {Minute(1, 0, 30), 0xFFFF, 30}},
                                  kCh1 | kCh2,
                                  2,
                                  "Januar 2027\r\n\r\n"
                                  "Den Cas    Meranie[1]  Meranie[2]\r\n"
                                  "\r\n"
                                  "01. 00:15    120 kW       30 kVAr\r\n"
                                  "01. 00:30  ????? kW       30 kVAr\r\n"},
                      ContentCase{"DaysOutOfOrderAndFillersSkipped",
                                  {{Minute(3, 0, 15), 7, 0},
                                   {kFiller, 0xFFFF, 0xFFFF},
                                   {Minute(3, 0, 30), 8, 0},
                                   {Minute(2, 23, 45), 65534, 0}},
                                  kCh1,
                                  0,
                                  kHead1 + "\r\n"
                                           "03. 00:15      7 kW  \r\n"
                                           "03. 00:30      8 kW  \r\n"
                                           "\r\n"
                                           "02. 23:45  65534 kW  \r\n"},
                      ContentCase{"OnlyFillers", {{kFiller, 0xFFFF, 0xFFFF}}, kCh1, 0, kHead1},
                      ContentCase{"OnlyTheDifference",
                                  {{Minute(1, 0, 15), 120, 30}, {Minute(1, 0, 30), 10, 20}},
                                  kDiff,
                                  0,
                                  "Januar 2027\r\n\r\n"
                                  "Den Cas    ={[1]-[2]}\r\n"
                                  "\r\n"
                                  "01. 00:15     90 kW  \r\n"
                                  "01. 00:30  ????? kW  \r\n"},
                      ContentCase{"AllThreeChannels",
                                  {{Minute(31, 23, 45), 5, 4}},
                                  kCh1 | kCh2 | kDiff,
                                  0,
                                  "Januar 2027\r\n\r\n"
                                  "Den Cas    Meranie[1]  Meranie[2]  ={[1]-[2]}\r\n"
                                  "\r\n"
                                  "31. 23:45      5 kW        4 kW        1 kW  \r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExportTest, NotOverwritingAsksForAnotherName) {
  TEvalQuarterList* list = ListOf({{Minute(1, 0, 15), 1, 2}}, kCh1);
  WriteBytes("JAN2027.TXT", {'o', 'l', 'd'});
  bool asked = false;
  // Alt+Z declines to overwrite, which brings the name box back. The text typed there replaces the
  // proposed name.
  Answer({{"", {tv::kbEnter}},
          {"", {tv::AltKeyCode('z')}, [&] { asked = OnScreen("Subor JAN2027.TXT existuje !"); }},
          {"other.txt", {tv::kbEnter}}});
  PressExport(list);
  EXPECT_TRUE(asked);
  EXPECT_EQ(File("JAN2027.TXT"), "old");
  EXPECT_EQ(File("other.txt"), kHead1 + "\r\n01. 00:15      1 kW  \r\n");
}

TEST_F(ExportTest, OverwritingReplacesTheFile) {
  TEvalQuarterList* list = ListOf({}, kCh1);
  WriteBytes("JAN2027.TXT", {'o', 'l', 'd'});
  Answer({{"", {tv::kbEnter}}, {"", {tv::kbEnter}}});  // OK, then Prepisat by default
  PressExport(list);
  EXPECT_EQ(File("JAN2027.TXT"), kHead1);
}

TEST_F(ExportTest, CancellingTheNameWritesNothing) {
  TEvalQuarterList* list = ListOf({}, kCh1);
  // The typed name has to be dropped with the box. The command still counts as handled, although
  // neither a file nor a tone results.
  Answer({{"x.txt", {tv::kbEsc}}});
  EXPECT_TRUE(PressExport(list));
  EXPECT_EQ(DirNames(), std::vector<std::string>{});
  EXPECT_EQ(tones.Melodies, 0);
}

TEST_F(ExportTest, AMonthFileIsRefusedAndStaysAsItWas) {
  TEvalQuarterList* list = ListOf({{Minute(1, 0, 15), 1, 2}}, kCh1);
  // A header alone, for the month 2027 * 12 + 1 = 24325, February 2027.
  WriteBytes("FEB2027.DAT", Words({2027 * 12 + 1, 0, 0}));
  int refusals = 0;
  auto refused = [&] { refusals += OnScreen("Do mesacneho suboru nemozno exportovat !"); };
  // Each refusal is closed with Enter and leads back to the name box, so the second spelling can
  // be tried in the same export. In lower case and with ./ in front it has to be refused as well,
  // and Esc then leaves without writing.
  Answer({{"FEB2027.DAT", {tv::kbEnter}},
          {"", {tv::kbEnter}, refused},
          {"./feb2027.dat", {tv::kbEnter}},
          {"", {tv::kbEnter}, refused},
          {"", {tv::kbEsc}}});
  PressExport(list);
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(ReadBytes("FEB2027.DAT"), Words({2027 * 12 + 1, 0, 0}));
  EXPECT_EQ(tones.Melodies, 0);
}

// Shown is the complete message with its padding, so the number's alignment is checked along with
// its value.
struct FailureCase {
  const char* Name;
  ScriptedFileOps::Step Step;
  int Error;
  const char* Shown;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.Name;
}

class ExportFailureTest : public ExportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportFailureTest, KeepsTheOldFileAndShowsTheErrorNumber) {
  const FailureCase& c = GetParam();
  TEvalQuarterList* list = ListOf({{Minute(1, 0, 15), 1, 2}}, kCh1);
  WriteBytes("JAN2027.TXT", {'o', 'l', 'd'});
  bool shown = false;
  // The three Enters accept the name, confirm overwriting and close the error box, whose text is
  // read before the key goes in.
  Answer({{"", {tv::kbEnter}}, {"", {tv::kbEnter}}, {"", {tv::kbEnter}, [&] {
                                                       shown = OnScreen(c.Shown);
                                                     }}});
  {
    // The inner block limits the scripted operations to the export. The checks after it read the
    // directory through the ordinary ones again, and scoped goes before the ops it refers to.
    ScriptedFileOps ops;
    ops.Fail(c.Step, c.Error);
    platform::ScopedFileOps scoped(ops);
    PressExport(list);
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(File("JAN2027.TXT"), "old");
  EXPECT_EQ(DirNames(), std::vector<std::string>{"JAN2027.TXT"});
  EXPECT_EQ(tones.Melodies, 1);  // the tone sounds whatever the outcome
}

// 28 is ENOSPC and 5 is EIO on Linux, padded on the left to the same width.
INSTANTIATE_TEST_SUITE_P(Steps, ExportFailureTest,
                         ::testing::Values(FailureCase{"DiskFull", ScriptedFileOps::kWrite, ENOSPC,
                                                       "Chyba pri zapise :    28"},
                                           FailureCase{"Sync", ScriptedFileOps::kFsync, EIO,
                                                       "Chyba pri zapise :     5"},
                                           FailureCase{"Close", ScriptedFileOps::kClose, EIO,
                                                       "Chyba pri zapise :     5"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExportTest, AMissingDirectoryShowsItsNumber) {
  TEvalQuarterList* list = ListOf({}, kCh1);
  bool shown = false;
  // No overwrite question comes up for a file in a directory that does not exist, so the second
  // step already meets the error box. Its number 2 is ENOENT.
  Answer({{"gone/x.txt", {tv::kbEnter}},
          {"", {tv::kbEnter}, [&] { shown = OnScreen("Chyba pri zapise :     2"); }}});
  PressExport(list);
  EXPECT_TRUE(shown);
}

}  // namespace
