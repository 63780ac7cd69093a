/*
 * Plays the user and the regulator against the dialog that F7 opens, and reads the result from the
 * test backend's screen. The line never answers, so the tests build answer frames byte by byte,
 * decode them and broadcast them to the desktop as the link would. What the dialog asks for is
 * read from the link's RecordRequest, and a test that needs the request taken over clears that
 * field itself. StartConfigured must run before Open, because F7 works only once the configuration
 * counts as read. Each look at the screen has a step of its own, after the step that caused the
 * change.
 */
#include "info/device_records_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/station_fixture.h"
#include "info/record_list.h"
#include "platform/tone.h"
#include "protocol/answers.h"
#include "protocol/request.h"
#include "text/format.h"
#include "toolkit/broadcast.h"
#include "toolkit/commands.h"
#include "tv/core/desktop.h"

namespace {

// Screen positions: the dialog starts at (1, 1).
constexpr int kCaptionX = 5 + 4;  // after " ( ) "
constexpr int kRadioTop = 4;
constexpr int kStampX = 34;
constexpr int kListX = 5;
constexpr int kListTop = 10;
// The distance from one list column to the next. Cell text starts one position inside, so the
// three columns begin at 6, 29 and 52.
constexpr int kColumnWidth = 23;
constexpr int kListRows = 11;

// An answer frame as the link broadcasts it: the length, the selector, the
// stamp and the entries.
std::vector<uint8_t> Frame(uint8_t length, uint8_t selector, uint32_t stamp,
                           const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
  // 256 bytes hold the longest frame there is: the length byte and the 255 bytes it can announce.
  std::vector<uint8_t> frame(256, 0);
  frame[0] = length;
  frame[1] = selector;
  // The stamp goes out low byte first, into bytes 2 to 5.
  for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<uint8_t>(stamp >> (8 * i));
  // The second condition stops before the end of the buffer. At most 125 entries fit, the last one
  // in bytes 254 and 255.
  for (size_t i = 0; i < entries.size() && 6 + 2 * i + 1 < frame.size(); ++i) {
    frame[6 + 2 * i] = entries[i].first;
    frame[7 + 2 * i] = entries[i].second;
  }
  return frame;
}

// Makes entries that can be told apart: entry i has i as its first byte and i % 8 as its second,
// so entry 11 is 11 and 3.
std::vector<std::pair<uint8_t, uint8_t>> Ramp(int n) {
  std::vector<std::pair<uint8_t, uint8_t>> entries;
  for (int i = 0; i < n; ++i)
    entries.emplace_back(static_cast<uint8_t>(i), static_cast<uint8_t>(i % 8));
  return entries;
}

std::vector<uint8_t> FrameOf(uint8_t selector, uint32_t stamp,
                             const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
  // The length leaves itself out: 1 byte of selector, 4 of stamp and 2 for each entry, so 40
  // entries give 85. More than 125 entries would overflow the byte.
  return Frame(static_cast<uint8_t>(5 + 2 * entries.size()), selector, stamp, entries);
}

// 30.12.2026 08:00 and 31.12.2026 23:45.
constexpr uint32_t kStampA = static_cast<uint32_t>(2026 * 12 + 11) << 16 | (30 * 1440 + 8 * 60);
// The minutes count from day * 1440 without taking a day off, which makes 46065 here and still
// fits the low 16 bits.
constexpr uint32_t kStampB =
    static_cast<uint32_t>(2026 * 12 + 11) << 16 | (31 * 1440 + 23 * 60 + 45);

class DeviceRecordsDialogTest : public StationTestBase<> {
 protected:
  void SetUp() override {
    StationTestBase::SetUp();
    platform::InstallToneBackend(&tones);
  }
  void TearDown() override {
    // The application goes first, while the tone recorder is still installed, so nothing it plays
    // on its way out reaches a backend that has been removed.
    StationTestBase::TearDown();
    platform::InstallToneBackend(nullptr);
  }

  // Starts the station with its configuration read, so that F7 is on.
  void StartConfigured() {
    Start();
    // The commands are worked out from the link's state, so UpdateCommands has to follow this
    // assignment before F7 takes effect.
    app->Link.RequestKind = rqLive;
    app->UpdateCommands();
  }

  // Opens the dialog with F7 and runs each step at a wait of its own, the
  // first once the dialog has had an idle pass; Esc closes the dialog after
  // the last one.
  void Open(std::vector<std::function<void()>> steps) {
    backend.PushKey(tv::kbF7);
    size_t next = 0;
    int waits = 0;
    // Called whenever the input queue runs dry. The first call is left to the dialog's idle pass,
    // and from the second on each call runs one step. With two steps, calls 2 and 3 run them, call
    // 4 sends Esc and later calls do nothing.
    backend.WhenEmpty = [&, steps = std::move(steps)] {
      if (++waits < 2) return;
      app->Flush();
      if (next < steps.size()) {
        steps[next++]();
        // Whatever the step changed is drawn before the next one looks.
        backend.PushSilence();
      } else if (next++ == steps.size()) {
        // Sent once only, since next has already moved past this case. A second Esc would go to
        // whatever is open after the dialog.
        backend.PushKey(tv::kbEsc);
      }
    };
    tv::PumpUntilIdle(*app);
    // The handler refers to next and waits, which are locals of this method, so it must not
    // outlive the call.
    backend.WhenEmpty = nullptr;
    ASSERT_GT(next, steps.size()) << "the dialog closed before its steps ran";
  }

  // The open dialog's list.
  TRecordList* List() {
    // An open dialog is the desktop's current view. The result is null when nothing is open or
    // when the current view holds no list, and it must not be kept after the dialog closes.
    auto* dialog = dynamic_cast<tv::TGroup*>(tv::TProgram::DeskTop->Current);
    if (dialog == nullptr) return nullptr;
    return dynamic_cast<TRecordList*>(
        dialog->FirstThat([](tv::TView* v) { return dynamic_cast<TRecordList*>(v) != nullptr; }));
  }

  // Decodes a frame, broadcasts it and returns the view that took it, or null if none did. A frame
  // of fewer than two bytes has no selector and is decoded as kNoRecord.
  void* Answer(const std::vector<uint8_t>& frame) {
    // The frame as the link hands it on: byte 1 names the record.
    answer_ = DecodeDeviceRecord(frame, frame.size() > 1 ? frame[1] : kNoRecord);
    return ::BroadcastPtr(tv::TProgram::DeskTop, cmRecordFrame, &answer_);
  }

  // The 20 characters of the list cell in column c and row r.
  std::string Cell(int c, int r) {
    return backend.Text(kListX + 1 + kColumnWidth * c, kListTop + r, 20);
  }
  std::string StampAt(int selector) { return backend.Text(kStampX, kRadioTop + selector, 16); }
  std::string CaptionRow(int selector) { return backend.Text(kListX, kRadioTop + selector, 26); }

  platform::TRecordingTones tones;

 private:
  // A member and not a local, because the broadcast passes only its address; the record stays
  // valid after Answer returns, until the next answer replaces it.
  TDeviceRecord answer_;
};

// As wide as a printed stamp such as "31.12.2026 23:45", whose place the marks take while a
// request is out.
const std::string kQuestionMarks(16, '?');

// A caption row of the radio buttons: 26 columns; the marker is one column
// and three bytes.
std::string Padded(const std::string& caption) {
  const bool marked = caption.find("\u2022") != std::string::npos;
  // size() counts bytes, and the marker takes two more of them than columns. " (•) Aktualny" is 15
  // bytes on 13 columns, so 26 - 15 + 2 = 13 blanks follow. A caption wider than 26 columns would
  // make the count wrap around.
  return caption + std::string(26 - caption.size() + (marked ? 2 : 0), ' ');
}
const std::string kBlank16(16, ' ');

TEST_F(DeviceRecordsDialogTest, OpeningAsksForTheCurrentRecordByItself) {
  StartConfigured();
  bool listFocused = false, recordsOn = true, showOn = true;
  uint8_t request = kNoRecord;
  std::vector<std::string> stamps, captions;
  Open({[&] {
    request = app->Link.RecordRequest;
    showOn = tv::TView::CommandEnabled(cmShowRecord);
    recordsOn = tv::TView::CommandEnabled(cmRecords);
    listFocused = List() != nullptr && List()->GetState(tv::sfFocused);
    for (int s = 0; s < 4; ++s) {
      stamps.push_back(StampAt(s));
      captions.push_back(CaptionRow(s));
    }
  }});
  // Record 0 is the current one. The variable started as kNoRecord, so a 0 here shows that the
  // dialog asked without any key being pressed.
  EXPECT_EQ(request, 0);
  EXPECT_FALSE(showOn);
  EXPECT_FALSE(recordsOn);
  EXPECT_TRUE(listFocused);
  EXPECT_EQ(stamps, (std::vector<std::string>{kQuestionMarks, kBlank16, kBlank16, kBlank16}));
  EXPECT_EQ(captions, (std::vector<std::string>{
                          Padded(" (\u2022) Aktualny"), Padded(" ( ) Posledna 1/4 hodina"),
                          Padded(" ( ) Maximum VT"), Padded(" ( ) Maximum NT")}));
  // Closed, F7 is back.
  EXPECT_TRUE(tv::TView::CommandEnabled(cmRecords));
}

TEST_F(DeviceRecordsDialogTest, AnAnswerFillsTheRowsAndPutsItsStampBesideItsCaption) {
  StartConfigured();
  auto entries = Ramp(40);
  entries[0] = {87, 3};
  entries[1] = {255, 0};
  entries[2] = {254, 12};
  void* taker = nullptr;
  TRecordList* list = nullptr;
  std::vector<std::string> cells, stamps;
  Open({[&] { taker = Answer(FrameOf(2, kStampB, entries)); },
        [&] {
          list = List();
          // Cells run down the columns, 11 to each. Cell(1, 0) is entry 11, whose time is 12 * 15
          // = 180 seconds, shown as 03:00; Cell(2, 10) is entry 32 at 33 * 15 = 495, shown as
          // 08:15. A first byte of 255 appears as three stars, while 254 is still an ordinary
          // number.
          cells = {Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(1, 0), Cell(2, 10)};
          for (int s = 0; s < 4; ++s) stamps.push_back(StampAt(s));
        }});
  // The broadcast returns the view that took the record, and that is the list, not the dialog
  // around it.
  EXPECT_EQ(taker, list);
  EXPECT_EQ(cells, (std::vector<std::string>{"00:15    87 %   # 03", "00:30   *** %   # 00",
                                             "00:45   254 %   # 12", "03:00    11 %   # 03",
                                             "08:15    32 %   # 00"}));
  EXPECT_EQ(stamps, (std::vector<std::string>{kBlank16, kBlank16, "31.12.2026 23:45", kBlank16}));
  ASSERT_EQ(tones.Melodies, 1);
  ASSERT_EQ(tones.Notes.size(), 4u);
  const uint32_t falling[] = {1568, 1175, 988, 784};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tones.Notes[i].Hertz, falling[i]) << i;
    EXPECT_EQ(tones.Notes[i].Milliseconds, 100u) << i;
  }
}

struct FocusCase {
  const char* Name;
  uint8_t Selector;
  int Entries;
  int Focused;
  const char* Time;  // of the focused entry
};

void PrintTo(const FocusCase& c, std::ostream* os) {
  *os << c.Name;
}

class RecordFocusTest : public DeviceRecordsDialogTest,
                        public ::testing::WithParamInterface<FocusCase> {};

// The running quarter hour is read at its newest entry, a finished one from its start.
TEST_P(RecordFocusTest, FocusesTheEntryThatMatters) {
  const FocusCase& c = GetParam();
  StartConfigured();
  int focused = -1;
  bool shownFocused = false;
  Open({[&] { Answer(FrameOf(c.Selector, kStampA, Ramp(c.Entries))); },
        [&] {
          TRecordList* list = List();
          focused = list->Focused;
          // The place among the entries now visible, since the list may have scrolled. With 40
          // entries the focused one is 39, beyond the 33 that fit, so its index alone would not
          // give its place on the screen.
          const int slot = list->Focused - list->TopItem;
          const int x = kListX + 1 + kColumnWidth * (slot / kListRows);
          const int y = kListTop + slot % kListRows;
          // Drawn in the focused colour, which no other entry has.
          const int other = slot == 0 ? 1 : 0;
          // Three things must agree: the text at the focused place is the expected time, its
          // colour differs from that of an unfocused entry, and the list itself has the focus.
          shownFocused = backend.Text(x, y, 5) == c.Time &&
                         backend.Attr(x, y) != backend.Attr(kListX + 1, kListTop + other) &&
                         list->GetState(tv::sfFocused);
        }});
  EXPECT_EQ(focused, c.Focused);
  EXPECT_TRUE(shownFocused);
}

// Only selector 0 focuses the last entry. Entry 39 ends at 40 * 15 = 600 seconds, hence 10:00.
INSTANTIATE_TEST_SUITE_P(Answers, RecordFocusTest,
                         ::testing::Values(FocusCase{"CurrentFocusesTheLast", 0, 40, 39, "10:00"},
                                           FocusCase{"MaximumFocusesTheFirst", 2, 40, 0, "00:15"},
                                           FocusCase{"LastQuarterFocusesTheFirst", 1, 60, 0,
                                                     "00:15"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DeviceRecordsDialogTest, AnAnswerLongerThanARecordKeepsSixtyEntries) {
  StartConfigured();
  // 254 bytes after the length: the stamp, 60 entries and 65 more that no record has.
  std::vector<uint8_t> frame = Frame(255, 1, kStampA, Ramp(125));
  // Entry 59 is the last one kept. 77 in place of the ramp's 59 shows that the cell read later
  // holds this very entry; its second byte stays 59 % 8 = 3.
  frame[6 + 2 * 59] = 77;
  int range = 0;
  std::string last, beyond;
  Open({[&] { Answer(frame); },
        [&] {
          range = List()->Range;
          // The key is handled only after this step returns, so the jump to the end is looked at
          // in the next one.
          backend.PushKey(tv::kbCtrlPgDn);
        },
        [&] {
          TRecordList* list = List();
          const int slot = list->Focused - list->TopItem;
          last = Cell(slot / kListRows, slot % kListRows);
          const int after = slot + 1;
          beyond = Cell(after / kListRows, after % kListRows);
        }});
  EXPECT_EQ(range, 60);
  EXPECT_EQ(last, "15:00    77 %   # 03");
  EXPECT_EQ(beyond, std::string(20, ' '));
}

struct RefusedCase {
  const char* Name;
  uint8_t Length;
  uint8_t Selector;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.Name;
}

class RefusedAnswerTest : public DeviceRecordsDialogTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

// A good answer for record 1 comes first, then Tab takes the focus off the list, then the odd
// frame arrives. Row and stamp must stay as they were, yet the focus returns to the list and the
// melody plays a second time.
TEST_P(RefusedAnswerTest, KeepsTheListedRecordAndStillRefreshes) {
  const RefusedCase& c = GetParam();
  StartConfigured();
  std::string before, after, stampBefore, stampAfter;
  bool focused = false;
  Open({[&] {
          Answer(FrameOf(1, kStampA, {{42, 5}}));
        },
        [&] {
          before = Cell(0, 0);
          stampBefore = StampAt(1);
          // The user moves the focus away before the odd answer comes.
          backend.PushKey(tv::kbTab);
        },
        [&] { Answer(Frame(c.Length, c.Selector, kStampB, Ramp(20))); },
        [&] {
          after = Cell(0, 0);
          stampAfter = StampAt(1);
          focused = List()->GetState(tv::sfFocused);
        }});
  EXPECT_EQ(before, "00:15    42 %   # 05");
  EXPECT_EQ(after, before);
  EXPECT_EQ(stampBefore, "30.12.2026 08:00");
  EXPECT_EQ(stampAfter, stampBefore);
  EXPECT_TRUE(focused);
  EXPECT_EQ(tones.Melodies, 2);
}

// 45 is the right length for 20 entries, so only the selector is wrong there: the records are 0 to
// 3. A length of 4 is one byte short of a selector and a whole stamp.
INSTANTIATE_TEST_SUITE_P(Frames, RefusedAnswerTest,
                         ::testing::Values(RefusedCase{"UnknownSelector", 45, 4},
                                           RefusedCase{"NoRoomForTheStamp", 4, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Lengths 5 and 6 bring a stamp but no whole entry.
TEST_F(DeviceRecordsDialogTest, AnAnswerWithoutEntriesShowsItsStampOverBlankRows) {
  StartConfigured();
  // Length 5 ends right after the stamp and 6 covers half an entry. The bytes 50 and 1 are in the
  // buffer either way, but they lie beyond a whole entry and must not be listed.
  for (uint8_t length : {5, 6}) {
    SCOPED_TRACE(length);
    int range = -1;
    std::string row, stamp;
    Open({[&] {
            Answer(Frame(length, 3, kStampB, {{50, 1}}));
          },
          [&] {
            range = List()->Range;
            row = Cell(0, 0);
            stamp = StampAt(3);
          }});
    EXPECT_EQ(range, 0);
    EXPECT_EQ(row, std::string(20, ' '));
    EXPECT_EQ(stamp, "31.12.2026 23:45");
  }
}

// Nothing answers here, so the request stays outstanding the whole time.
TEST_F(DeviceRecordsDialogTest, KeysWorkWhileTheAnswerIsOutstanding) {
  StartConfigured();
  std::string chosen, waiting;
  uint8_t asked = kNoRecord;
  bool showOff = false;
  Open({[&] {
          // Tab leaves the list for the radio buttons and Down moves the mark from the first
          // caption to the second. That alone asks for nothing.
          backend.PushKeys({tv::kbTab, tv::kbDown});
        },
        [&] {
          chosen = CaptionRow(1);
          // The question marks stay where the request was made.
          waiting = StampAt(0);
          // A second request waits until the link has taken the first.
          backend.PushKey(tv::kbEnter);
        },
        [&] {
          // The Enter of the step before must have changed nothing: the request still names record
          // 0, although caption 1 is marked.
          showOff = !tv::TView::CommandEnabled(cmShowRecord) && app->Link.RecordRequest == 0;
          // The link takes the request over, as after a live answer.
          app->Link.RecordRequest = kNoRecord;
          // Whether cmShowRecord is on depends on the outstanding request, so it has to be worked
          // out again before the next Enter can ask.
          app->UpdateCommands();
        },
        [&] { backend.PushKey(tv::kbEnter); },
        [&] {
          asked = app->Link.RecordRequest;
          // Joined to the stamp read earlier beside caption 0, so one comparison covers the
          // question marks of both requests.
          waiting += StampAt(1);
        }});
  EXPECT_EQ(chosen, Padded(" (\u2022) Posledna 1/4 hodina"));
  EXPECT_TRUE(showOff);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(waiting, kQuestionMarks + kQuestionMarks);
  // An answer after the dialog closed finds nobody to take it.
  TDeviceRecord late = DecodeDeviceRecord(FrameOf(1, kStampA, Ramp(3)), 1);
  EXPECT_EQ(::BroadcastPtr(tv::TProgram::DeskTop, cmRecordFrame, &late), nullptr);
  // No answer came while the dialog was open, and the late one was not taken, so no melody may
  // have played.
  EXPECT_EQ(tones.Melodies, 0);
}

// Input makes the whole choice, both picking a record and sending the request, and Selector is the
// record the link should then be asked for.
struct ChoiceCase {
  const char* Name;
  std::function<void(tv::TTestBackend&)> Input;
  uint8_t Selector;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.Name;
}

class RecordChoiceTest : public DeviceRecordsDialogTest,
                         public ::testing::WithParamInterface<ChoiceCase> {};

// Once the link has taken the first request, the user asks for another
// record by hot keys, by plain letters typed in the list or with the mouse.
TEST_P(RecordChoiceTest, AsksForTheChosenRecord) {
  const ChoiceCase& c = GetParam();
  StartConfigured();
  uint8_t asked = kNoRecord;
  std::string stamps;
  Open({[&] {
          // Takes the request that opening made off the link. While it is outstanding the dialog
          // sends no other, and the input under test would have no effect.
          app->Link.RecordRequest = kNoRecord;
          app->UpdateCommands();
        },
        [&] { c.Input(backend); },
        [&] {
          asked = app->Link.RecordRequest;
          for (int s = 0; s < 4; ++s) stamps += StampAt(s);
        }});
  EXPECT_EQ(asked, c.Selector);
  std::string expected(64, ' ');
  // The four stamps are joined into 64 characters, 16 to a row. For selector 2 the marks fill
  // positions 32 to 47 and the rest is blank, so the marks of the opening request must have left
  // row 0.
  expected.replace(16 * c.Selector, 16, kQuestionMarks);
  EXPECT_EQ(stamps, expected);
}

// Each input picks a record and then asks for it: V or N marks a maximum and Z sends the request.
// With the mouse, the second click, at column 66, does the sending.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RecordChoiceTest,
    ::testing::Values(ChoiceCase{"AltKeys",
                                 [](tv::TTestBackend& b) {
                                   b.PushKeys({tv::AltKeyCode('v'), tv::AltKeyCode('z')});
                                 },
                                 2},
                      ChoiceCase{"PlainLetters", [](tv::TTestBackend& b) { b.PushText("nz"); }, 3},
                      ChoiceCase{"Clicks",
                                 [](tv::TTestBackend& b) {
                                   b.PushClick(kCaptionX, kRadioTop + 1);
                                   b.PushClick(66, kRadioTop);
                                 },
                                 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DeviceRecordsDialogTest, OpeningWhileARequestWaitsAsksNothingAndShowsItsAnswer) {
  StartConfigured();
  // Set before the dialog opens, as if a request were already waiting. The dialog must leave it
  // alone, where it would otherwise ask for record 0.
  app->Link.RecordRequest = 2;
  app->UpdateCommands();
  uint8_t request = 0;
  std::string stampsBefore, stampAfter, row;
  Open({[&] {
          request = app->Link.RecordRequest;
          for (int s = 0; s < 4; ++s) stampsBefore += StampAt(s);
          Answer(FrameOf(2, kStampB, {{91, 4}}));
        },
        [&] {
          stampAfter = StampAt(2);
          row = Cell(0, 0);
        }});
  EXPECT_EQ(request, 2);
  // No question marks appear, because the dialog made no request itself. The answer to the waiting
  // one is still listed, with its stamp beside caption 2.
  EXPECT_EQ(stampsBefore, std::string(64, ' '));
  EXPECT_EQ(stampAfter, "31.12.2026 23:45");
  EXPECT_EQ(row, "00:15    91 %   # 04");
}

}  // namespace
