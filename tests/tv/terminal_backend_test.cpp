// The terminal backend driven through a pseudo-terminal that the test owns:
// what it writes is read from the master side, keys are typed into it.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tv/terminal/terminal_backend.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so that setting the system time during a test does not distort the
// measured waits.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Owns both ends of a pseudo-terminal. The backend gets the slave as its terminal, and the test
// plays the terminal at the master. The slave stays open here for as long as the object lives, so
// several backends can come and go on it, and its settings can be read after they are gone.
class Pty {
 public:
  Pty(int cols = 80, int rows = 25) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. If a step fails, the descriptors not yet opened stay -1; Ok() then returns false
    // and the destructor closes only what was opened.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    SetSize(cols, rows);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    CloseMaster();
  }
  bool Ok() const { return master_ >= 0 && slave_ >= 0; }
  int Slave() const { return slave_; }
  void SetSize(int cols, int rows) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void Type(const std::string& bytes) {
    // A failed ASSERT leaves only this function; the test that called it goes on, marked as
    // failed.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the backend wrote until the line stays quiet for quietMs.
  std::string Drain(int quietMs = 60) {
    std::string out;
    char buf[4096];
    pollfd fd{master_, POLLIN, 0};
    // The time-out starts afresh after each chunk, so it measures silence and not the total time.
    // Once the line is hung up, poll returns at once, and the failing read ends the loop.
    while (poll(&fd, 1, quietMs) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    // Reset so that the destructor does not close the descriptor a second time after a test has
    // hung up.
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

class TerminalBackendTest : public testing::Test {
 protected:
  // Without a pseudo-terminal none of the tests can run; a fatal failure here skips the test body.
  void SetUp() override { ASSERT_TRUE(pty_.Ok()); }

  // The backend takes its locale from the environment; the tests name theirs.
  std::unique_ptr<TTerminalBackend> Start(const char* term = "xterm-256color", bool signals = false,
                                          const char* locale = "C.UTF-8") {
    // LC_ALL outranks LANG and the other locale variables, and it has to be set before the backend
    // is constructed.
    setenv("LC_ALL", locale, 1);
    TTerminalBackend::Options options;
    options.InFd = pty_.Slave();
    options.OutFd = pty_.Slave();
    options.Term = term;
    // Signal handling is off unless a test asks for it, which leaves the handlers of the test
    // process alone.
    options.HandleSignals = signals;
    auto backend = std::make_unique<TTerminalBackend>(options);
    // What is written at start is taken off the line and kept, so that a later Drain returns only
    // what the test itself caused.
    started_ = pty_.Drain();
    return backend;
  }

  // Types bytes and returns the first event the backend reports.
  TEvent Press(TTerminalBackend& backend, const std::string& bytes) {
    pty_.Type(bytes);
    TEvent ev;
    // WaitEvent may return false without an event having come, so it is tried up to five times,
    // half a second each. All the work is in the condition.
    for (int i = 0; i < 5 && !backend.WaitEvent(ev, 500); ++i) {
    }
    return ev;
  }

  Pty pty_;
  std::string started_;  // what the backend told the terminal as it started
};

TScreenBuffer Blank(int w = 80, int h = 25) { return TScreenBuffer(w, h); }

// Puts one byte in each cell, so the text must be in the buffer's own single-byte code. Nothing is
// clipped here: the caller has to stay within the buffer.
void PutText(TScreenBuffer& b, int x, int y, const std::string& text, uint8_t attr = 0x07) {
  for (size_t i = 0; i < text.size(); ++i) {
    b.At(x + static_cast<int>(i), y).Ch = static_cast<uint8_t>(text[i]);
    b.At(x + static_cast<int>(i), y).Attr = attr;
  }
}

TEST_F(TerminalBackendTest, ReportsTheTerminalsSizeAndColourDepth) {
  auto backend = Start();
  ASSERT_TRUE(backend->Ok());
  EXPECT_EQ(backend->Size().X, 80);
  EXPECT_EQ(backend->Size().Y, 25);
  // The terminal type offers 256 colours, but the depth reported stops at sixteen.
  EXPECT_EQ(backend->ColorDepth(), TColorDepth::Sixteen);
}

// ncurses is given a size of one cell through LINES and COLUMNS while it
// starts; a size the user set there must still be the screen's, and stay set.
TEST_F(TerminalBackendTest, TheSizeTheUserSetInLinesAndColumnsIsTakenAndKept) {
  setenv("LINES", "20", 1);
  setenv("COLUMNS", "70", 1);
  auto backend = Start();
  ASSERT_TRUE(backend->Ok());
  EXPECT_EQ(backend->Size().X, 70);
  EXPECT_EQ(backend->Size().Y, 20);
  EXPECT_STREQ(std::getenv("LINES"), "20");
  EXPECT_STREQ(std::getenv("COLUMNS"), "70");
  // The first backend ends before the variables are removed. The second one must then take its
  // size from the pseudo-terminal, and must not leave behind variables that were not there before
  // it started.
  backend.reset();
  unsetenv("LINES");
  unsetenv("COLUMNS");
  backend = Start();
  EXPECT_EQ(backend->Size().X, 80);
  EXPECT_EQ(std::getenv("LINES"), nullptr);
  EXPECT_EQ(std::getenv("COLUMNS"), nullptr);
}

TEST_F(TerminalBackendTest, ColourDepthFollowsTheTerminalType) {
  const std::pair<const char*, TColorDepth> cases[] = {
      {"xterm", TColorDepth::Eight}, {"vt100", TColorDepth::Monochrome}, {"tmux-256color", TColorDepth::Sixteen}};
  for (const auto& [term, depth] : cases) {
    SCOPED_TRACE(term);
    // Each backend is destroyed at the end of its round, so only one at a time holds the terminal.
    auto backend = Start(term);
    ASSERT_TRUE(backend->Ok());
    EXPECT_EQ(backend->ColorDepth(), depth);
  }
}

TEST_F(TerminalBackendTest, UnknownTerminalTypeFailsCleanlyAndStillWaits) {
  auto backend = Start("no-such-terminal-type");
  EXPECT_FALSE(backend->Ok());
  // A backend that failed to start still accepts a flush, and its wait still takes the full time.
  // A caller's loop therefore does not spin on it. The limit of 90 for a wait of 100 leaves room
  // for rounding.
  backend->Flush(Blank());
  TEvent ev;
  auto start = Clock::now();
  EXPECT_FALSE(backend->WaitEvent(ev, 100));
  EXPECT_GE(MsSince(start), 90);
}

// Drawn into a pipe the screen is noise, and a terminal type that cannot
// place the cursor cannot show a screen at all: both are refused, with why.
TEST_F(TerminalBackendTest, NoTerminalOrNoCursorAddressingIsRefusedWithAReason) {
  int fds[2];
  // Each end of the pipe is a valid descriptor but no terminal. The first two cases spoil one side
  // each and keep the pseudo-terminal on the other, so each reason can be told apart.
  ASSERT_EQ(pipe(fds), 0);
  struct Case {
    int In, Out;
    const char* Term;
    const char* Reason;
  } cases[] = {
      {fds[0], pty_.Slave(), "xterm-256color", "input is not a terminal"},
      {pty_.Slave(), fds[1], "xterm-256color", "output is not a terminal"},
      {pty_.Slave(), pty_.Slave(), "dumb", "cannot place the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Reason);
    TTerminalBackend::Options options;
    options.InFd = c.In;
    options.OutFd = c.Out;
    options.Term = c.Term;
    options.HandleSignals = false;
    // Constructed directly, because Start would give both sides the pseudo-terminal.
    TTerminalBackend backend(options);
    EXPECT_FALSE(backend.Ok());
    EXPECT_NE(backend.Failure().find(c.Reason), std::string::npos) << backend.Failure();
  }
  EXPECT_EQ(pty_.Drain(), "") << "nothing is drawn";
  close(fds[0]);
  close(fds[1]);
}

TEST_F(TerminalBackendTest, UnknownTermFromTheEnvironmentFallsBackToAnXterm) {
  const char* saved = std::getenv("TERM");
  // Copied, since the pointer from getenv may no longer hold the old value once setenv has changed
  // the variable.
  std::string original = saved != nullptr ? saved : "";
  setenv("TERM", "no-such-terminal-type", 1);
  // A null type makes the backend read TERM. An unknown name found there is replaced, while one
  // given in the options, as in the test above, is an error.
  auto backend = Start(nullptr);
  // TERM is put back before the first ASSERT, so that a failure cannot leave it changed for later
  // tests.
  if (saved != nullptr) setenv("TERM", original.c_str(), 1);
  else unsetenv("TERM");
  ASSERT_TRUE(backend->Ok());
  EXPECT_EQ(backend->ColorDepth(), TColorDepth::Sixteen);
  TScreenBuffer screen = Blank();
  screen.At(0, 0).Ch = 201;
  backend->Flush(screen);
  EXPECT_NE(pty_.Drain().find("╔"), std::string::npos);
}

TEST_F(TerminalBackendTest, DrawsCodePage437AsUnicode) {
  auto backend = Start();
  TScreenBuffer screen = Blank();
  // Cells hold code page 437: 201 becomes "╔" and 219 "█". The last four values, 30, 31, 16 and
  // 17, are control codes in ASCII and must go out as arrow glyphs, not as raw bytes.
  const uint8_t frame[] = {201, 205, 187, 186, 200, 188, 218, 196, 191, 179, 254, 219, 176, 177, 30, 31, 16, 17};
  for (size_t i = 0; i < sizeof frame; ++i) screen.At(static_cast<int>(i), 3).Ch = frame[i];
  backend->Flush(screen);
  std::string out = pty_.Drain();
  // The cells are neighbours with equal attributes, so their characters must follow each other
  // with no sequence in between.
  EXPECT_NE(out.find("╔═╗║╚╝┌─┐│■█░▒▲▼►◄"), std::string::npos) << out;
}

TEST_F(TerminalBackendTest, WithoutAUtf8LocaleNothingButAsciiAndTheLineDrawingSetGoesOut) {
  auto backend = Start("xterm-256color", false, "C");
  TScreenBuffer screen = Blank();
  const uint8_t frame[] = {201, 205, 187, 186, 200, 188, 254, 219, 177, 30, 31, 16, 17, 7};
  for (size_t i = 0; i < sizeof frame; ++i) screen.At(static_cast<int>(i), 3).Ch = frame[i];
  backend->Flush(screen);
  std::string out = pty_.Drain();
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }), 0)
      << out;
  // ESC ( 0 switches to the line-drawing set, in which the letters l, q, k, x, m and j are the
  // corners and lines; ESC ( B switches back to ASCII.
  EXPECT_NE(out.find("\033(0lqkxmj\033(B"), std::string::npos) << "the frame in the line-drawing set: " << out;
  EXPECT_NE(out.find("##:^v><*"), std::string::npos) << out;
  backend.reset();
  // The environment belongs to the whole process, so the UTF-8 locale is put back for code that
  // runs after this test.
  setenv("LC_ALL", "C.UTF-8", 1);
}

TEST_F(TerminalBackendTest, WritesOnlyWhatChanged) {
  auto backend = Start();
  TScreenBuffer screen = Blank();
  for (int y = 0; y < 25; ++y) PutText(screen, 0, y, std::string(80, static_cast<char>('A' + y % 26)), 0x70);
  PutText(screen, 30, 12, "Label", 0x1E);
  backend->Flush(screen);
  // All 80 x 25 = 2000 cells differ from a blank screen, so a full paint needs more than 2000
  // bytes.
  EXPECT_GT(pty_.Drain().size(), 2000u);

  backend->Flush(screen);
  EXPECT_EQ(pty_.Drain(), "") << "an unchanged screen must cost nothing";

  // "Label" and "Other" share the "e" in fourth place. Finding the whole word shows that one
  // unchanged cell inside a change is written again and not jumped over.
  PutText(screen, 30, 12, "Other", 0x1E);
  backend->Flush(screen);
  std::string out = pty_.Drain();
  EXPECT_NE(out.find("Other"), std::string::npos) << out;
  EXPECT_LT(out.size(), 100u) << out;

  // The colours set for a change stay for the next one: no reset after an
  // update, none before the next.
  PutText(screen, 30, 12, "Again", 0x1E);
  backend->Flush(screen);
  out = pty_.Drain();
  EXPECT_EQ(out.find("\033[m"), std::string::npos) << out;
  // No letter of "Again" matches "Other" in its place, so all five are sent. The cursor is still
  // in the same row, and a move to column 31, which is x = 30 counted from 1, is enough.
  EXPECT_EQ(out, "\033[31GAgain");
}

// vt100's entry asks for delays after cursor moves ("$<5>"); they are
// timing for the line, never text for the screen.
TEST_F(TerminalBackendTest, TerminfoDelaysAreNotWrittenAsText) {
  auto backend = Start("vt100");
  ASSERT_TRUE(backend->Ok());
  TScreenBuffer screen = Blank();
  backend->Flush(screen);
  pty_.Drain();
  PutText(screen, 10, 5, "Here", 0x70);
  backend->Flush(screen);
  std::string out = pty_.Drain();
  // Terminal positions count from 1 and name the row first: x = 10, y = 5 becomes 6;11.
  EXPECT_NE(out.find("\033[6;11H"), std::string::npos) << out;
  EXPECT_EQ(out.find("$<"), std::string::npos) << out;
}

TEST_F(TerminalBackendTest, CursorFollowsTheBufferWhenVisible) {
  auto backend = Start();
  TScreenBuffer screen = Blank();
  screen.CursorVisible = true;
  screen.Cursor = {10, 4};
  backend->Flush(screen);
  std::string out = pty_.Drain();
  EXPECT_NE(out.find("\033[?25h"), std::string::npos) << "cursor shown";
  EXPECT_NE(out.find("\033[5;11H"), std::string::npos) << out;

  // Only the visibility changes here, no cell does, and the flush must still send it.
  screen.CursorVisible = false;
  backend->Flush(screen);
  EXPECT_NE(pty_.Drain().find("\033[?25l"), std::string::npos) << "cursor hidden";
}

// Pairs the bytes a terminal sends with the key code expected for them. Bytes ends at the first
// zero byte, so a case cannot contain one.
struct KeyCase {
  const char* Bytes;
  uint16_t Code;
};

TEST_F(TerminalBackendTest, TerminalKeysBecomeToolkitKeyCodes) {
  auto backend = Start();
  // Plain keys carry the scan code in the high byte and the character in the low one: "q" is 0x10
  // and 0x71. With ESC in front a letter becomes its Alt code, the same for "x" and "X". The two
  // UTF-8 bytes of "é" make a single key with its code page 437 value, 0x82.
  const KeyCase cases[] = {
      {"\033OP", kbF1},        {"\033[15~", kbF5},     {"\033[21~", kbF10},    {"\t", kbTab},
      {"\033[Z", kbShiftTab},  {"\r", kbEnter},        {"\033OA", kbUp},       {"\033OB", kbDown},
      {"\033OD", kbLeft},      {"\033OC", kbRight},    {"\033[5~", kbPgUp},    {"\033[6~", kbPgDn},
      {"\033OH", kbHome},      {"\033OF", kbEnd},      {"\033[2~", kbIns},     {"\033[3~", kbDel},
      {"\177", kbBack},        {"\033x", 0x2D00},      {"\033X", 0x2D00},      {"q", 0x1071},
      {"\033[1;5D", kbCtrlLeft}, {"\033[1;5C", kbCtrlRight}, {"\xC3\xA9", 0x0082},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
    TEvent ev = Press(*backend, c.Bytes);
    EXPECT_EQ(ev.What, evKeyDown);
    EXPECT_EQ(ev.KeyDown.KeyCode, c.Code);
  }
}

// A terminal type often names other sequences than the terminal sends
// (xterm-256color inside tmux is the common case): the editing keys must
// still work, and nothing of an unknown sequence may be typed.
TEST_F(TerminalBackendTest, EditingKeysWorkInEveryEncodingAndUnknownSequencesAreDropped) {
  const KeyCase cases[] = {
      {"\033[1~", kbHome}, {"\033[4~", kbEnd},   {"\033[7~", kbHome},    {"\033[8~", kbEnd},
      {"\033[H", kbHome},  {"\033[F", kbEnd},    {"\033OH", kbHome},     {"\033OF", kbEnd},
      {"\033[1;5H", kbCtrlHome}, {"\033[4;5~", kbCtrlEnd}, {"\033[3~", kbDel},
      {"\033[D", kbLeft},  {"\033OC", kbRight},
  };
  // The same bytes are sent under five terminal types, so the result cannot rest on what the
  // type's own entry lists.
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
    auto backend = Start(term);
    ASSERT_TRUE(backend->Ok()) << term;
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(std::string(term) + " " + testing::PrintToString(std::string(c.Bytes)));
      TEvent ev = Press(*backend, c.Bytes);
      EXPECT_EQ(ev.What, evKeyDown);
      EXPECT_EQ(ev.KeyDown.KeyCode, c.Code);
    }
    for (const char* unknown : {"\033[99~", "\033[?1;2c", "\033[200~", "\033[I"}) {
      SCOPED_TRACE(std::string(term) + " " + testing::PrintToString(std::string(unknown)));
      // The "x" goes out in one burst with the sequence. Were a part of the sequence taken for
      // typing, it would arrive before the "x" and be the event returned here.
      TEvent ev = Press(*backend, std::string(unknown) + "x");
      EXPECT_EQ(ev.What, evKeyDown);
      EXPECT_EQ(ev.KeyDown.KeyCode, KeyCodeForChar(U'x')) << "the sequence is dropped, the key after it kept";
      TEvent rest;
      EXPECT_FALSE(backend->WaitEvent(rest, 50)) << "nothing left of the sequence";
    }
  }
}

// In application keypad mode (which keypad() switches on) the keypad sends
// ESC O and a final; some terminal types name these sequences, others do not.
TEST_F(TerminalBackendTest, KeypadKeysTypeTheirCharactersOnEveryTerminalType) {
  // The low byte of the first four codes is the character printed on the key: 0x2B "+", 0x2D "-",
  // 0x2A "*" and 0x2F "/". The digit keys 1 and 7 act as End and Home.
  const KeyCase cases[] = {
      {"\033Ok", 0x0D2B}, {"\033Om", 0x0C2D}, {"\033Oj", 0x092A}, {"\033Oo", 0x352F},
      {"\033Oq", kbEnd},   {"\033Ow", kbHome},  {"\033OM", kbEnter},
  };
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    auto backend = Start(term);
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(std::string(term) + " " + testing::PrintToString(std::string(c.Bytes)));
      TEvent ev = Press(*backend, c.Bytes);
      EXPECT_EQ(ev.What, evKeyDown);
      EXPECT_EQ(ev.KeyDown.KeyCode, c.Code);
      TEvent rest;
      EXPECT_FALSE(backend->WaitEvent(rest, 50)) << "nothing left of the sequence";
    }
  }
  // The middle key means nothing; Alt+Shift+O stays what it is.
  auto backend = Start("tmux-256color");
  // The first sequence yields no event, so the first one to arrive comes from the second ESC O.
  // Nothing follows that, and it is therefore read as Alt with the letter.
  TEvent ev = Press(*backend, "\033Ou\033O");
  EXPECT_EQ(ev.KeyDown.KeyCode, AltKeyCode('O'));
}

TEST_F(TerminalBackendTest, LoneEscIsReportedAfterAShortDelay) {
  auto backend = Start();
  auto start = Clock::now();
  // ESC also begins every longer sequence, so the backend has to wait a little to see whether more
  // follows. The bound below keeps that wait short enough for a user pressing Esc.
  TEvent ev = Press(*backend, "\033");
  EXPECT_EQ(ev.KeyDown.KeyCode, kbEsc);
  EXPECT_LT(MsSince(start), 300);
  // Esc, then a key typed in the same burst that is not a letter: both arrive.
  ev = Press(*backend, "\033\t");
  EXPECT_EQ(ev.KeyDown.KeyCode, kbEsc);
  TEvent next;
  ASSERT_TRUE(backend->WaitEvent(next, 200));
  EXPECT_EQ(next.KeyDown.KeyCode, kbTab);
}

TEST_F(TerminalBackendTest, MouseClicksArriveWithScreenCoordinates) {
  auto backend = Start();  // xterm-256color reports mouse in the SGR form
  // The SGR form gives button, column and row, with a final "M" for a press and "m" for a release.
  // Columns and rows count from 1, so 11;6 arrives as (10, 5).
  TEvent down = Press(*backend, "\033[<0;11;6M");
  EXPECT_EQ(down.What, evMouseDown);
  EXPECT_EQ(down.Mouse.Buttons, mbLeftButton);
  EXPECT_EQ(down.Mouse.Where.X, 10);
  EXPECT_EQ(down.Mouse.Where.Y, 5);
  EXPECT_FALSE(down.Mouse.DoubleClick);
  TEvent up = Press(*backend, "\033[<0;11;6m");
  EXPECT_EQ(up.What, evMouseUp);
  EXPECT_EQ(up.Mouse.Where.X, 10);

  // A second press in the same cell soon after the first counts as a double click. The release
  // after it leaves no button held for the right-button case.
  TEvent again = Press(*backend, "\033[<0;11;6M");
  EXPECT_EQ(again.What, evMouseDown);
  EXPECT_TRUE(again.Mouse.DoubleClick);
  Press(*backend, "\033[<0;11;6m");

  TEvent right = Press(*backend, "\033[<2;1;1M");
  EXPECT_EQ(right.What, evMouseDown);
  EXPECT_EQ(right.Mouse.Buttons, mbRightButton);
  EXPECT_EQ(right.Mouse.Where.X, 0);
}

TEST_F(TerminalBackendTest, HeldButtonRepeatsAndDragsUntilReleased) {
  auto backend = Start();
  auto pressed = Clock::now();
  ASSERT_EQ(Press(*backend, "\033[<0;11;6M").What, evMouseDown);
  TEvent ev;
  // No bytes are typed here: the repeats come from the backend's own timing while the button is
  // down. The first one is held back by at least 350 ms, so that an ordinary click does not
  // repeat.
  ASSERT_TRUE(backend->WaitEvent(ev, 2000));
  EXPECT_EQ(ev.What, evMouseAuto);
  EXPECT_GE(MsSince(pressed), 350);
  EXPECT_EQ(ev.Mouse.Where.X, 10);
  ASSERT_TRUE(backend->WaitEvent(ev, 2000));
  EXPECT_EQ(ev.What, evMouseAuto);

  // Motion adds 32 to the button number, so 32 is a move with the left button, number 0, held
  // down.
  TEvent moved = Press(*backend, "\033[<32;15;7M");  // motion with the left button
  EXPECT_EQ(moved.What, evMouseMove);
  EXPECT_EQ(moved.Mouse.Buttons, mbLeftButton);
  EXPECT_EQ(moved.Mouse.Where.X, 14);
  EXPECT_EQ(moved.Mouse.Where.Y, 6);
  TEvent up = Press(*backend, "\033[<0;15;7m");
  EXPECT_EQ(up.What, evMouseUp);
  auto released = Clock::now();
  // The wait has to run its full time, which shows that the release stopped the repeats.
  EXPECT_FALSE(backend->WaitEvent(ev, 300)) << "no repeats once the button is up";
  EXPECT_GE(MsSince(released), 290);
}

// The saver goes at the next event, and moving the mouse is one: the
// terminal is asked for every motion, and motion with no button held comes
// as evMouseMove too.
TEST_F(TerminalBackendTest, MotionWithNoButtonHeldIsAnEvent) {
  auto backend = Start();
  EXPECT_NE(started_.find("\033[?1003h"), std::string::npos) << "every motion asked for";
  // 35 is 32 for motion plus 3, which stands for no button.
  TEvent moved = Press(*backend, "\033[<35;21;4M");
  EXPECT_EQ(moved.What, evMouseMove);
  EXPECT_EQ(moved.Mouse.Buttons, 0);
  EXPECT_EQ(moved.Mouse.Where.X, 20);
  EXPECT_EQ(moved.Mouse.Where.Y, 3);
  TEvent ev;
  EXPECT_FALSE(backend->WaitEvent(ev, 300)) << "a bare motion does not repeat";
}

TEST_F(TerminalBackendTest, MouseWheelArrivesAsNotchesUpAndDown) {
  // Wheel notches are buttons 64 and 65. The xterm type gets them as decimal numbers; the tmux
  // type gets the older form with one byte per value, 32 added to the button: "`" is 96 = 64 + 32,
  // and "a" is 97. Coordinates there are offset by 33 from the zero-based cell.
  const struct {
    const char* Term;
    std::string Up, Down;
  } cases[] = {
      {"xterm-256color", "\033[<64;11;6M", "\033[<65;11;6M"},
      {"tmux-256color", std::string("\033[M`") + char(33 + 10) + char(33 + 5),
       std::string("\033[Ma") + char(33 + 10) + char(33 + 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Term);
    auto backend = Start(c.Term);
    TEvent up = Press(*backend, c.Up);
    EXPECT_EQ(up.What, evMouseWheel);
    EXPECT_EQ(up.Mouse.Wheel, -1);
    EXPECT_EQ(up.Mouse.Where.X, 10);
    EXPECT_EQ(up.Mouse.Where.Y, 5);
    TEvent down = Press(*backend, c.Down);
    EXPECT_EQ(down.What, evMouseWheel);
    EXPECT_EQ(down.Mouse.Wheel, 1);
    TEvent rest;
    EXPECT_FALSE(backend->WaitEvent(rest, 100)) << "a notch is no click and repeats nothing";
  }
}

TEST_F(TerminalBackendTest, X10MouseReportsWorkOnTmuxTerminals) {
  auto backend = Start("tmux-256color");
  // button 0 pressed at column 21, row 3 (each offset by 33), then released
  TEvent down = Press(*backend, std::string("\033[M ") + char(33 + 20) + char(33 + 2));
  EXPECT_EQ(down.What, evMouseDown);
  EXPECT_EQ(down.Mouse.Where.X, 20);
  EXPECT_EQ(down.Mouse.Where.Y, 2);
  TEvent up = Press(*backend, std::string("\033[M#") + char(33 + 20) + char(33 + 2));
  EXPECT_EQ(up.What, evMouseUp);
}

TEST_F(TerminalBackendTest, WaitSleepsForItsTimeOutWithoutSpinning) {
  auto backend = Start();
  // Elapsed time alone would not tell a sleeping wait from a busy one. The CPU time of the
  // process, user and system together, must stay under 30 ms during a wait of 300 ms.
  struct rusage before {}, after {};
  getrusage(RUSAGE_SELF, &before);
  auto start = Clock::now();
  TEvent ev;
  EXPECT_FALSE(backend->WaitEvent(ev, 300));
  int64_t elapsed = MsSince(start);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_GE(elapsed, 290);
  EXPECT_LT(elapsed, 1000);
  auto cpuUs = [](const struct rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
  };
  EXPECT_LT(cpuUs(after) - cpuUs(before), 30000) << "the wait burnt CPU";
}

TEST_F(TerminalBackendTest, WatchedDescriptorEndsTheWaitEarly) {
  auto backend = Start();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  backend->WatchDescriptor(fds[0]);
  // The byte is not read anywhere in this test, so the pipe stays readable to the end. That is
  // what gives the second half its meaning: a descriptor still being watched would end that wait
  // at once as well.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  auto start = Clock::now();
  TEvent ev;
  // The wait ends early but reports no event: what has arrived on the descriptor is the caller's
  // business.
  EXPECT_FALSE(backend->WaitEvent(ev, 2000));
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(ev.What, evNothing);

  backend->UnwatchDescriptor(fds[0]);
  start = Clock::now();
  EXPECT_FALSE(backend->WaitEvent(ev, 150));
  EXPECT_GE(MsSince(start), 140) << "an unwatched descriptor no longer wakes the wait";
  close(fds[0]);
  close(fds[1]);
}

TEST_F(TerminalBackendTest, ResizeIsReportedAndRepaintsEverything) {
  // Signal handling is needed here, since the change of size is learnt from SIGWINCH.
  auto backend = Start("xterm-256color", true);
  TScreenBuffer screen = Blank();
  PutText(screen, 0, 0, "Top");
  backend->Flush(screen);
  pty_.Drain();

  pty_.SetSize(100, 30);
  raise(SIGWINCH);  // the test process does not own the pty, so the kernel tells nobody
  TEvent ev;
  auto start = Clock::now();
  // A resize ends the wait without an event; the caller sees it by asking for the size again.
  EXPECT_FALSE(backend->WaitEvent(ev, 2000));
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(backend->Size().X, 100);
  EXPECT_EQ(backend->Size().Y, 30);

  TScreenBuffer larger = Blank(100, 30);
  PutText(larger, 0, 0, "Top");
  PutText(larger, 90, 29, "Corner");
  backend->Flush(larger);
  std::string out = pty_.Drain();
  EXPECT_NE(out.find("Top"), std::string::npos) << "unchanged cells are repainted after a resize";
  EXPECT_NE(out.find("Corne"), std::string::npos);

  // Smaller than the buffer: what fits is shown, nothing breaks.
  pty_.SetSize(40, 10);
  raise(SIGWINCH);
  backend->WaitEvent(ev, 500);
  EXPECT_EQ(backend->Size().X, 40);
  backend->Flush(larger);
  EXPECT_NE(pty_.Drain().find("Top"), std::string::npos);

  // ncurses queues a resize key of its own; reading it must not start
  // another resize (which would queue another key, for ever).
  start = Clock::now();
  EXPECT_FALSE(backend->WaitEvent(ev, 150));
  EXPECT_FALSE(backend->WaitEvent(ev, 150));
  EXPECT_GE(MsSince(start), 140);
  EXPECT_EQ(backend->Size().X, 40);
}

TEST_F(TerminalBackendTest, TerminationSignalWakesTheWaitAndIsReported) {
  // The handler in force before the backend starts is kept for the comparison at the end.
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  auto backend = Start("xterm-256color", true);
  // The reported signal is static, so it belongs to the process and not to one backend. A fresh
  // backend has to start from zero.
  EXPECT_EQ(TTerminalBackend::TerminationSignal(), 0);
  raise(SIGTERM);  // handled: the process goes on
  TEvent ev;
  auto start = Clock::now();
  EXPECT_FALSE(backend->WaitEvent(ev, 2000));
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(TTerminalBackend::TerminationSignal(), SIGTERM);

  raise(SIGHUP);
  start = Clock::now();
  EXPECT_FALSE(backend->WaitEvent(ev, 2000));
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(TTerminalBackend::TerminationSignal(), SIGTERM) << "the first signal is the one reported";

  backend.reset();
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, before.sa_handler) << "the previous handler is back";
}

TEST_F(TerminalBackendTest, HangUpOfTheTerminalEndsWaitingWithoutSpinning) {
  auto backend = Start();
  // Closing the master hangs up the slave. The backend was started without signal handling, so the
  // SIGHUP reported below is found from the state of the terminal, not from a delivered signal.
  pty_.CloseMaster();
  TEvent ev;
  auto start = Clock::now();
  EXPECT_FALSE(backend->WaitEvent(ev, 2000));
  EXPECT_LT(MsSince(start), 500) << "the hang-up ends the wait";
  EXPECT_EQ(TTerminalBackend::TerminationSignal(), SIGHUP);
  start = Clock::now();
  // A descriptor that has been hung up is ready at every poll, so the backend must stop polling it
  // or the wait would end at once each time.
  EXPECT_FALSE(backend->WaitEvent(ev, 200));
  EXPECT_GE(MsSince(start), 190) << "a gone terminal must not make the wait return at once";
}

TEST_F(TerminalBackendTest, RestoreGivesTheTerminalBack) {
  // The terminal settings are read before the backend starts, as the state that Restore must bring
  // back.
  struct termios original {};
  tcgetattr(pty_.Slave(), &original);
  auto backend = Start();
  struct termios inside {};
  tcgetattr(pty_.Slave(), &inside);
  // Line editing and echo are off while the backend runs, so keys arrive one by one and are not
  // printed by the terminal driver.
  EXPECT_EQ(inside.c_lflag & (ICANON | ECHO), 0u);
  backend->Restore();
  std::string out = pty_.Drain();
  EXPECT_NE(out.find("\033[?1049l"), std::string::npos) << "alternate screen left";
  // The search leaves out the beginning of the sequence, so the mode may stand alone or come last
  // in a list.
  EXPECT_NE(out.find("1000l"), std::string::npos) << "mouse reports off";
  EXPECT_NE(out.find("1003l"), std::string::npos) << "motion reports off";
  struct termios after {};
  tcgetattr(pty_.Slave(), &after);
  EXPECT_EQ(after.c_lflag, original.c_lflag);
  EXPECT_EQ(after.c_iflag, original.c_iflag);
  backend->Restore();  // a second call is harmless
  // The destructor runs after Restore has already been called twice, and must not switch the
  // screen on again.
  backend.reset();
  EXPECT_EQ(pty_.Drain().find("\033[?1049h"), std::string::npos) << "nothing re-enters the screen";
}

// A crash, Ctrl+\ and a stray kill alike: the terminal comes back first,
// then the process dies of the signal as it would have.
TEST_F(TerminalBackendTest, FatalSignalsRestoreTheTerminalAndStillKill) {
  struct termios original {};
  tcgetattr(pty_.Slave(), &original);
  for (int sig : {SIGABRT, SIGSEGV, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    // The backend runs in a child, because the signal has to kill the process that holds it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A core limit of zero keeps the crashing children from leaving core files behind.
      struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      TTerminalBackend::Options options;
      options.InFd = options.OutFd = pty_.Slave();
      options.Term = "xterm-256color";
      TTerminalBackend backend(options);
      TScreenBuffer screen(80, 25);
      backend.Flush(screen);
      if (sig == SIGABRT) abort();
      TEvent ev;
      // The child stays in this loop until the signal comes, so it cannot return into the test
      // framework and run the remaining tests a second time.
      for (;;) backend.WaitEvent(ev, 1000);
    }
    // Waiting for 200 ms of silence gives the child time to start and draw. A signal sent earlier
    // could arrive before its handlers are in place. SIGABRT is raised by the child itself.
    std::string out = pty_.Drain(200);
    if (sig != SIGABRT) kill(child, sig);
    int status = 0;
    // Output is drained between the checks, so that a child writing its last sequences is not
    // blocked by a full line. The loop gives up after 50 rounds; status is then still 0, which
    // does not count as killed by a signal, and the ASSERT below fails.
    for (int i = 0; i < 50; ++i) {
      out += pty_.Drain(20);
      if (waitpid(child, &status, WNOHANG) == child) break;
    }
    out += pty_.Drain(20);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child must die of its signal";
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(out.find("\033[?1049l"), std::string::npos) << "alternate screen left";
    EXPECT_NE(out.find("\033[?25h"), std::string::npos) << "cursor shown again";
    EXPECT_NE(out.find("\033[?1002l"), std::string::npos) << "mouse reports off";
    EXPECT_NE(out.find("\033[?1l\033>"), std::string::npos) << "keypad mode off";
    struct termios after {};
    // The parent still holds the slave open, so the settings the dead child left can be read.
    tcgetattr(pty_.Slave(), &after);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
  }
}

TEST_F(TerminalBackendTest, AnIgnoredSignalStaysIgnored) {
  // Set before the backend starts, which must notice that the signal is ignored and not put its
  // own handler there. The raise below would otherwise end the process or be reported.
  signal(SIGUSR2, SIG_IGN);
  auto backend = Start("xterm-256color", true);
  raise(SIGUSR2);
  struct sigaction now {};
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  // The backend goes first, so that nothing it puts back can undo the default set on the next
  // line.
  backend.reset();
  signal(SIGUSR2, SIG_DFL);
}

}  // namespace
}  // namespace tv
