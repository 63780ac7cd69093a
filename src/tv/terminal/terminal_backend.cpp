#include "tv/terminal/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tv/core/cp437.h"
#include "tv/terminal/terminal_output.h"

namespace tv {

namespace {

// ---- Process-wide state the signal handlers may touch -------------------

volatile sig_atomic_t gTerminationSignal = 0;
int gSignalPipe[2] = {-1, -1};

// Bytes that put the terminal back into its ordinary state, prepared while
// it is safe to consult terminfo, so that a crash handler only writes them.
char gRestoreBytes[512];
size_t gRestoreLength = 0;
int gRestoreOutFd = -1;
int gRestoreInFd = -1;
struct termios gSavedTermios;
bool gHaveSavedTermios = false;

TTerminalBackend* gActive = nullptr;
bool gAtExitInstalled = false;

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Every other signal whose default action ends the process: a crash, Ctrl+\,
// a stray kill. Each still ends it as it would have, core dump included, but
// only after the terminal is given back.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGQUIT,   SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ, SIGALRM,   SIGUSR1, SIGUSR2,   SIGPIPE,
                                 SIGVTALRM, SIGPROF, SIGIO, SIGSTKFLT, SIGPWR};
constexpr int kFatalCount = static_cast<int>(sizeof kFatalSignals / sizeof kFatalSignals[0]);
struct sigaction gPreviousTermination[3];
struct sigaction gPreviousFatal[kFatalCount];
struct sigaction gPreviousWinch;

void WakeWait(int sig) {
  if (gSignalPipe[1] < 0) return;
  unsigned char byte = static_cast<unsigned char>(sig);
  ssize_t ignored = write(gSignalPipe[1], &byte, 1);
  (void)ignored;
}

void OnTerminationSignal(int sig) {
  int savedErrno = errno;
  if (gTerminationSignal == 0) gTerminationSignal = sig;
  WakeWait(sig);
  errno = savedErrno;
}

void OnWindowChange(int sig) {
  int savedErrno = errno;
  WakeWait(sig);
  errno = savedErrno;
}

void RestoreTerminalFromSignal() {
  if (gRestoreOutFd >= 0 && gRestoreLength > 0) {
    ssize_t ignored = write(gRestoreOutFd, gRestoreBytes, gRestoreLength);
    (void)ignored;
  }
  if (gHaveSavedTermios && gRestoreInFd >= 0) tcsetattr(gRestoreInFd, TCSANOW, &gSavedTermios);
}

void OnFatalSignal(int sig) {
  RestoreTerminalFromSignal();
  // SA_RESETHAND already put the default action back; raising again makes
  // the process end the way the fault would have ended it.
  raise(sig);
}

void RestoreAtExit() {
  if (gActive != nullptr) gActive->Restore();
}

void AppendCapability(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  size_t length = std::strlen(cap);
  if (gRestoreLength + length >= sizeof(gRestoreBytes)) return;
  std::memcpy(gRestoreBytes + gRestoreLength, cap, length);
  gRestoreLength += length;
}

void AppendLiteral(const char* text) {
  size_t length = std::strlen(text);
  if (gRestoreLength + length >= sizeof(gRestoreBytes)) return;
  std::memcpy(gRestoreBytes + gRestoreLength, text, length);
  gRestoreLength += length;
}

void PrepareRestoreBytes(int inFd, int outFd) {
  gRestoreLength = 0;
  gRestoreInFd = inFd;
  gRestoreOutFd = outFd;
  char* mouse = tigetstr(const_cast<char*>("kmous"));
  if (mouse != nullptr && mouse != reinterpret_cast<char*>(-1))
    AppendLiteral("\033[?1000l\033[?1002l\033[?1003l\033[?1006l");
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
}

void InstallHandler(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, previous);
}

// A mode switch ncurses knows nothing of; the order against ncurses' own
// output does not matter for it.
void WriteRaw(int fd, const char* text) {
  ssize_t ignored = write(fd, text, std::strlen(text));
  (void)ignored;
}

enum class TTermFit { Unknown, NoCursorAddressing, Usable };

// Asked before newterm(), which keeps some memory for ever when it fails.
// size is set to what ncurses finds for the terminal (its window size, or
// LINES and COLUMNS where the user set them) whenever the type is known.
TTermFit FitOfTerminalType(const char* name, int fd, TPoint& size) {
  if (name == nullptr || *name == '\0') return TTermFit::Unknown;
  int error = 0;
  if (setupterm(name, fd, &error) != OK) return TTermFit::Unknown;
  size = {COLS, LINES};
  char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return addressing ? TTermFit::Usable : TTermFit::NoCursorAddressing;
}

// ncurses keeps three windows of the terminal's size: stdscr, what it means
// to show and what it thinks is shown. The toolkit draws through none of
// them (it keeps its own buffers and writes the cells itself) and only reads
// keys through stdscr, so they are made one cell large: ncurses takes the
// size from LINES and COLUMNS, which are set for newterm alone.
SCREEN* NewScreenOfOneCell(const char* term, FILE* out, FILE* in) {
  const char* userLines = std::getenv("LINES");
  const char* userColumns = std::getenv("COLUMNS");
  const std::string savedLines = userLines != nullptr ? userLines : "";
  const std::string savedColumns = userColumns != nullptr ? userColumns : "";
  const bool hadLines = userLines != nullptr;
  const bool hadColumns = userColumns != nullptr;
  setenv("LINES", "1", 1);
  setenv("COLUMNS", "1", 1);
  SCREEN* screen = newterm(term, out, in);
  if (hadLines) setenv("LINES", savedLines.c_str(), 1);
  else unsetenv("LINES");
  if (hadColumns) setenv("COLUMNS", savedColumns.c_str(), 1);
  else unsetenv("COLUMNS");
  return screen;
}

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A held mouse button repeats as evMouseAuto, as a held key would.
constexpr int64_t kAutoDelayMs = 400;
constexpr int64_t kAutoRepeatMs = 50;
// How long the rest of an escape sequence may take to follow its start.
constexpr int kSequenceGapMs = 30;

}  // namespace

// ---- The backend ---------------------------------------------------------

TTerminalBackend::TTerminalBackend() : TTerminalBackend(Options{}) {}

TTerminalBackend::TTerminalBackend(const Options& options) { Start(options); }

TTerminalBackend::~TTerminalBackend() {
  Restore();
  if (screen_ != nullptr) delscreen(static_cast<SCREEN*>(screen_));
  if (inFile_ != nullptr) std::fclose(static_cast<FILE*>(inFile_));
  if (outFile_ != nullptr) std::fclose(static_cast<FILE*>(outFile_));
  if (gSignalPipe[0] >= 0) {
    close(gSignalPipe[0]);
    close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  if (gActive == this) gActive = nullptr;
}

void TTerminalBackend::Start(const Options& options) {
  inFd_ = options.InFd;
  outFd_ = options.OutFd;
  handleSignals_ = options.HandleSignals;
  // Drawn into a pipe or a file the screen is only noise, and input that is
  // no terminal ends at once: say so rather than run blind.
  if (!isatty(inFd_)) {
    failure_ = inFd_ == 0 ? "standard input is not a terminal" : "the input is not a terminal";
    return;
  }
  if (!isatty(outFd_)) {
    failure_ = outFd_ == 1 ? "standard output is not a terminal" : "the output is not a terminal";
    return;
  }

  // The locale says what the terminal can show: code page 437 goes out as
  // UTF-8 where it is UTF-8, through the line-drawing set and ASCII elsewhere.
  std::setlocale(LC_ALL, "");

  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) gSignalPipe[0] = gSignalPipe[1] = -1;
  gHaveSavedTermios = tcgetattr(inFd_, &gSavedTermios) == 0;

  // Our handlers go in before ncurses starts: ncurses then leaves these
  // signals to us instead of ending the process behind the program's back.
  gTerminationSignal = 0;
  if (handleSignals_) {
    terminationHandlers_ = true;
    for (int i = 0; i < 3; ++i)
      InstallHandler(kTerminationSignals[i], OnTerminationSignal, SA_RESTART, &gPreviousTermination[i]);
    InstallHandler(SIGWINCH, OnWindowChange, SA_RESTART, &gPreviousWinch);
  }

  int inCopy = dup(inFd_);
  int outCopy = dup(outFd_);
  FILE* in = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  FILE* out = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  SCREEN* screen = nullptr;
  if (in != nullptr && out != nullptr) {
    const char* term = options.Term != nullptr ? options.Term : std::getenv("TERM");
    TTermFit fit = FitOfTerminalType(term, outFd_, size_);
    // A terminal whose type has no terminfo entry here is nearly always one
    // that speaks xterm's language; showing something beats showing nothing.
    if (fit == TTermFit::Unknown && options.Term == nullptr) {
      for (const char* fallback : {"xterm-256color", "xterm", "vt100"}) {
        if (FitOfTerminalType(fallback, outFd_, size_) == TTermFit::Usable) {
          term = fallback;
          fit = TTermFit::Usable;
          break;
        }
      }
    }
    const std::string name = term != nullptr ? term : "";
    if (fit == TTermFit::Usable) screen = NewScreenOfOneCell(term, out, in);
    else if (fit == TTermFit::NoCursorAddressing)
      failure_ = "the terminal type \"" + name + "\" cannot place the cursor; a full-screen terminal is needed";
    else
      failure_ = "unknown terminal type \"" + name + "\"";
    if (fit == TTermFit::Usable && screen == nullptr) failure_ = "the terminal cannot be set up";
  }
  if (screen == nullptr) {
    if (in != nullptr) std::fclose(in);
    else if (inCopy >= 0) close(inCopy);
    if (out != nullptr) std::fclose(out);
    else if (outCopy >= 0) close(outCopy);
    Restore();
    return;
  }
  screen_ = screen;
  inFile_ = in;
  outFile_ = out;
  set_term(screen);
  gActive = this;

  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  set_escdelay(25);
  // Ctrl+S must not freeze the screen of a station that runs for months.
  struct termios mode;
  if (tcgetattr(inFd_, &mode) == 0) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(inFd_, TCSANOW, &mode);
    def_prog_mode();
  }
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                BUTTON3_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED | REPORT_MOUSE_POSITION,
            nullptr);
  mouseinterval(0);
  // ncurses asks only for presses and releases. Dragging a scroll bar's
  // thumb needs the motion while a button is held, and the screen saver
  // goes when the mouse merely moves: every motion is asked for.
  char* mouse = tigetstr(const_cast<char*>("kmous"));
  anyMotion_ = mouse != nullptr && mouse != reinterpret_cast<char*>(-1);
  if (anyMotion_) WriteRaw(outFd_, "\033[?1003h");
  SetUpColors();
  LearnModifiedKeys();

  PrepareRestoreBytes(inFd_, outFd_);
  if (handleSignals_) {
    fatalHandlers_ = true;
    for (int i = 0; i < kFatalCount; ++i) {
      // A signal the program was started to ignore (nohup, a SIGPIPE-deaf
      // parent) stays ignored.
      sigaction(kFatalSignals[i], nullptr, &gPreviousFatal[i]);
      if (gPreviousFatal[i].sa_handler == SIG_IGN) continue;
      InstallHandler(kFatalSignals[i], OnFatalSignal, SA_RESETHAND | SA_NODEFER, &gPreviousFatal[i]);
    }
  }
  if (!gAtExitInstalled) {
    std::atexit(RestoreAtExit);
    gAtExitInstalled = true;
  }
  curs_set(0);
  // ncurses clears the screen at its first update; after that the screen is
  // ours, and ncurses, whose window is never touched again, writes nothing.
  refresh();
  output_ = std::make_unique<TTerminalOutput>(CapsOfCurrentTerminal(), depth_);
}

void TTerminalBackend::SetUpColors() {
  if (!has_colors() || start_color() != OK || COLOR_PAIRS < 2) {
    depth_ = TColorDepth::Monochrome;
    return;
  }
  depth_ = COLORS >= 16 ? TColorDepth::Sixteen : TColorDepth::Eight;
}

void TTerminalBackend::LearnModifiedKeys() {
  // Ctrl with the cursor keys has no fixed curses code; the terminfo entry
  // names the sequences and ncurses assigns codes when it reads them.
  static constexpr std::pair<const char*, uint16_t> kNames[] = {
      {"kLFT5", kbCtrlLeft}, {"kRIT5", kbCtrlRight}, {"kEND5", kbCtrlEnd},
      {"kHOM5", kbCtrlHome}, {"kNXT5", kbCtrlPgDn},  {"kPRV5", kbCtrlPgUp},
  };
  for (const auto& [name, keyCode] : kNames) {
    char* sequence = tigetstr(const_cast<char*>(name));
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
    int code = key_defined(sequence);
    if (code > 0) modifiedKeys_.push_back({code, keyCode});
  }
  // The keypad's signs in application mode: they must type their characters,
  // as they do with the keypad in numeric mode ("+" and "-" page by days).
  static constexpr std::pair<const char*, char32_t> kKeypad[] = {
      {"kpADD", U'+'}, {"kpSUB", U'-'}, {"kpMUL", U'*'}, {"kpDIV", U'/'}, {"kpCMA", U','},
  };
  for (const auto& [name, ch] : kKeypad) {
    char* sequence = tigetstr(const_cast<char*>(name));
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
    int code = key_defined(sequence);
    if (code > 0) modifiedKeys_.push_back({code, KeyCodeForChar(ch)});
  }
}

TPoint TTerminalBackend::Size() const {
  if (!Ok()) return {80, 25};
  return size_;
}

void TTerminalBackend::Flush(const TScreenBuffer& screen) {
  if (!Ok() || restored_) return;
  bool cursorSame = lastValid_ && screen.CursorVisible == last_.CursorVisible &&
                    (!screen.CursorVisible || (screen.Cursor.X == last_.Cursor.X && screen.Cursor.Y == last_.Cursor.Y));
  std::vector<TCellRun> runs =
      ChangedRuns(lastValid_ ? last_ : TScreenBuffer(), screen, size_.X, size_.Y);
  if (runs.empty() && cursorSame) return;
  WriteOut(output_->Encode(screen, runs, size_.X, size_.Y));
  last_ = screen;
  lastValid_ = true;
}

void TTerminalBackend::WriteOut(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(outFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A terminal that is not read for a while: wait for room, never spin.
      pollfd out{outFd_, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0) return;
    } else {
      return;  // hung up: the input side notices and ends the program
    }
  }
}

void TTerminalBackend::RepaintAll() {
  // ncurses may answer a new size with a clear of its own: let it happen
  // now, before the repaint, and trust nothing the terminal showed before.
  clearok(curscr, TRUE);
  refresh();
  output_->Forget();
  lastValid_ = false;
}

void TTerminalBackend::Resize() {
  struct winsize size {};
  if (ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    size_ = {size.ws_col, size.ws_row};
  // The terminal may have reflowed or cleared what it showed: paint it all.
  RepaintAll();
}

bool TTerminalBackend::DrainSignalPipe() {
  if (gSignalPipe[0] < 0) return false;
  unsigned char bytes[64];
  ssize_t count;
  bool woke = false;
  while ((count = read(gSignalPipe[0], bytes, sizeof bytes)) > 0) {
    woke = true;
    for (ssize_t i = 0; i < count; ++i) {
      if (bytes[i] == SIGWINCH && Ok() && !restored_) Resize();
    }
  }
  return woke;
}

bool TTerminalBackend::TranslateMouse(TEvent& ev) {
  MEVENT me;
  if (getmouse(&me) != OK) return false;
  ev.Mouse.Where = {me.x, me.y};
  mmask_t state = me.bstate;
  if (state & (BUTTON4_PRESSED | BUTTON5_PRESSED)) {
    ev.What = evMouseWheel;
    ev.Mouse.Wheel = (state & BUTTON4_PRESSED) ? -1 : 1;
    ev.Mouse.Buttons = lastButtons_;
    return true;
  }
  uint8_t pressed = ((state & BUTTON1_PRESSED) ? mbLeftButton : 0) | ((state & BUTTON3_PRESSED) ? mbRightButton : 0);
  uint8_t released = ((state & BUTTON1_RELEASED) ? mbLeftButton : 0) | ((state & BUTTON3_RELEASED) ? mbRightButton : 0);
  uint8_t clicked = ((state & BUTTON1_CLICKED) ? mbLeftButton : 0) | ((state & BUTTON3_CLICKED) ? mbRightButton : 0);
  if (pressed != 0 || clicked != 0) {
    int64_t now = MonotonicMs();
    ev.What = evMouseDown;
    ev.Mouse.Buttons = pressed | clicked;
    ev.Mouse.DoubleClick = ev.Mouse.Where.X == lastPressWhere_.X && ev.Mouse.Where.Y == lastPressWhere_.Y &&
                           now - lastPressMs_ <= 400;
    // A third press is a new first click, not another double one.
    lastPressMs_ = ev.Mouse.DoubleClick ? -1000000 : now;
    lastPressWhere_ = ev.Mouse.Where;
    lastButtons_ |= ev.Mouse.Buttons;
    lastMouseWhere_ = ev.Mouse.Where;
    nextAutoMs_ = now + kAutoDelayMs;
    if (clicked != 0) {
      TEvent up;
      up.What = evMouseUp;
      up.Mouse.Where = ev.Mouse.Where;
      lastButtons_ &= static_cast<uint8_t>(~clicked);
      up.Mouse.Buttons = lastButtons_;
      pending_.push_back(up);
    }
    return true;
  }
  if (released != 0) {
    lastButtons_ &= static_cast<uint8_t>(~released);
    ev.What = evMouseUp;
    ev.Mouse.Buttons = lastButtons_;
    return true;
  }
  if (state & REPORT_MOUSE_POSITION) {
    lastMouseWhere_ = ev.Mouse.Where;
    ev.What = evMouseMove;
    ev.Mouse.Buttons = lastButtons_;
    return true;
  }
  return false;
}

bool TTerminalBackend::TranslateKey(int status, unsigned key, TEvent& ev) {
  if (status == KEY_CODE_YES) {
    if (key == KEY_MOUSE) return TranslateMouse(ev);
    if (key == KEY_RESIZE) {
      // resizeterm() itself queues this key: resizing again here would
      // queue another one, for ever. The size is already known.
      RepaintAll();
      resized_ = true;
      return false;
    }
    uint16_t code = kbNoKey;
    for (const auto& [curses, keyCode] : modifiedKeys_)
      if (static_cast<unsigned>(curses) == key) code = keyCode;
    if (code == kbNoKey) code = KeyCodeForCursesKey(static_cast<int>(key));
    if (code == kbNoKey) return false;
    ev.What = evKeyDown;
    ev.KeyDown.KeyCode = code;
    return true;
  }
  if (key == 27) return TranslateEscape(ev);
  uint16_t code = KeyCodeForChar(key);
  if (code == kbNoKey) return false;
  // A release the terminal never reported must not repeat for ever.
  lastButtons_ = 0;
  ev.What = evKeyDown;
  ev.KeyDown.KeyCode = code;
  return true;
}

// ncurses has already waited the escape delay, so whatever follows now was
// sent together with the Esc: a letter means Alt+letter, '[' or 'O' a
// sequence that the terminal type does not name.
bool TTerminalBackend::TranslateEscape(TEvent& ev) {
  wint_t next = 0;
  int nextStatus = wget_wch(stdscr, &next);
  ev.What = evKeyDown;
  ev.KeyDown.KeyCode = kbEsc;
  if (nextStatus == ERR) return true;
  if (nextStatus == KEY_CODE_YES) {
    ungetch(static_cast<int>(next));
    return true;
  }
  if (next == '[') return TranslateSequence('[', U'\0', ev);
  if (next == 'O') {
    // A keypad key in application mode, or an SS3 form of a cursor or
    // editing key. Taken as Alt+O and a letter, "+" would press two hot
    // keys at once.
    wint_t final = 0;
    int finalStatus = wget_wch(stdscr, &final);
    if (finalStatus == OK && IsKeypadFinal(final)) {
      ev.KeyDown.KeyCode = KeyCodeForKeypadFinal(final);
      if (ev.KeyDown.KeyCode != kbNoKey) return true;
      ev.What = evNothing;
      return false;
    }
    if (finalStatus == OK && ((final >= '0' && final <= '9') || KeyCodeForEscapeSequence('O', "", final) != kbNoKey))
      return TranslateSequence('O', final, ev);
    if (finalStatus == OK) unget_wch(static_cast<wchar_t>(final));
    if (finalStatus == KEY_CODE_YES) ungetch(static_cast<int>(final));
  }
  uint16_t alt = AltKeyCodeForChar(next);
  if (alt != kbNoKey) {
    ev.KeyDown.KeyCode = alt;
    return true;
  }
  // Alt with a digit or sign has no key code: the pair is dropped rather
  // than taken as Esc, which would close the dialog.
  if (next >= 32 && next != 127) {
    ev.What = evNothing;
    return false;
  }
  unget_wch(static_cast<wchar_t>(next));
  return true;
}

// The rest of a sequence may come a moment after its start.
int TTerminalBackend::NextSequenceChar(wint_t& ch) {
  int status = wget_wch(stdscr, &ch);
  if (status != ERR) return status;
  pollfd fd{inFd_, POLLIN, 0};
  if (poll(&fd, 1, kSequenceGapMs) <= 0) return ERR;
  return wget_wch(stdscr, &ch);
}

// Reads a CSI or SS3 sequence up to its final byte and gives its key; a
// sequence that means no key here is dropped whole, so that none of it is
// typed into an input line.
bool TTerminalBackend::TranslateSequence(char introducer, char32_t first, TEvent& ev) {
  ev = TEvent{};
  std::string params;
  wint_t ch = first;
  int status = first != U'\0' ? OK : NextSequenceChar(ch);
  for (int length = 0; status == OK && length < 32; ++length) {
    if (introducer == '[' && ch == '[' && params.empty()) {
      params = "[";  // the Linux console's function keys
    } else if (ch >= 0x20 && ch <= 0x3F) {
      params += static_cast<char>(ch);
    } else if (ch >= 0x40 && ch <= 0x7E) {
      // An X10 mouse report that no terminal type announced: three bytes follow.
      if (introducer == '[' && ch == 'M' && params.empty())
        for (int i = 0; i < 3 && NextSequenceChar(ch) == OK; ++i) {
        }
      const uint16_t code = KeyCodeForEscapeSequence(introducer, params, ch);
      if (code == kbNoKey) return false;
      ev.What = evKeyDown;
      ev.KeyDown.KeyCode = code;
      return true;
    } else {
      return false;
    }
    status = NextSequenceChar(ch);
  }
  if (status == KEY_CODE_YES) ungetch(static_cast<int>(ch));
  return false;
}

bool TTerminalBackend::ReadInput(TEvent& ev) {
  resized_ = false;
  for (;;) {
    wint_t key = 0;
    int status = wget_wch(stdscr, &key);
    if (status == ERR) return false;
    if (TranslateKey(status, static_cast<unsigned>(key), ev)) return true;
    ev = TEvent{};
    if (resized_) return false;
  }
}

// Called when poll() reported the terminal readable: nothing to read then
// means end of input, and a terminal that refuses to say has been hung up.
bool TTerminalBackend::InputAtEnd() const {
  int available = 0;
  return ioctl(inFd_, FIONREAD, &available) != 0 || available == 0;
}

bool TTerminalBackend::MouseAutoDue(TEvent& ev) {
  if (lastButtons_ == 0 || MonotonicMs() < nextAutoMs_) return false;
  ev.What = evMouseAuto;
  ev.Mouse.Where = lastMouseWhere_;
  ev.Mouse.Buttons = lastButtons_;
  nextAutoMs_ = MonotonicMs() + kAutoRepeatMs;
  return true;
}

bool TTerminalBackend::WaitEvent(TEvent& ev, int timeoutMs) {
  ev = TEvent{};
  if (!pending_.empty()) {
    ev = pending_.front();
    pending_.pop_front();
    return true;
  }
  bool terminal = Ok() && !restored_ && !inputGone_;
  // A signal that came while the program was busy ends this wait at once.
  if (DrainSignalPipe()) return false;
  // ncurses may hold bytes it has already read (the rest of an escape
  // sequence, a key after Esc); poll() would not see them.
  if (terminal && ReadInput(ev)) return true;
  if (MouseAutoDue(ev)) return true;
  // While a button is held the wait also ends when the next repeat is due.
  if (lastButtons_ != 0) {
    int untilAuto = static_cast<int>(std::max<int64_t>(0, nextAutoMs_ - MonotonicMs()));
    timeoutMs = timeoutMs < 0 ? untilAuto : std::min(timeoutMs, untilAuto);
  }

  std::vector<pollfd> fds;
  if (terminal) fds.push_back({inFd_, POLLIN, 0});
  if (gSignalPipe[0] >= 0) fds.push_back({gSignalPipe[0], POLLIN, 0});
  for (int fd : watched_) fds.push_back({fd, POLLIN, 0});
  int ready = poll(fds.data(), fds.size(), timeoutMs);
  if (ready <= 0) {
    DrainSignalPipe();
    return MouseAutoDue(ev);
  }
  if (DrainSignalPipe()) return false;
  if (terminal && fds[0].revents != 0) {
    // Readable with nothing to read, or hung up: the terminal is gone. It
    // is taken as a hang-up, and polling it again would only spin.
    bool gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) || InputAtEnd();
    if (!gone && ReadInput(ev)) return true;
    if (gone) {
      inputGone_ = true;
      if (gTerminationSignal == 0) gTerminationSignal = SIGHUP;
    }
  }
  return false;
}

void TTerminalBackend::WatchDescriptor(int fd) {
  if (fd < 0 || std::find(watched_.begin(), watched_.end(), fd) != watched_.end()) return;
  watched_.push_back(fd);
}

void TTerminalBackend::UnwatchDescriptor(int fd) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), fd), watched_.end());
}

void TTerminalBackend::Bell() {
  if (Ok() && !restored_) beep();
}

void TTerminalBackend::Restore() {
  if (restored_) return;
  restored_ = true;
  if (Ok()) {
    if (anyMotion_) WriteRaw(outFd_, "\033[?1003l");
    mousemask(0, nullptr);
    WriteOut(output_->Normal());
    curs_set(1);
    endwin();
  }
  if (fatalHandlers_) {
    for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &gPreviousFatal[i], nullptr);
    fatalHandlers_ = false;
  }
  if (terminationHandlers_) {
    for (int i = 0; i < 3; ++i) sigaction(kTerminationSignals[i], &gPreviousTermination[i], nullptr);
    sigaction(SIGWINCH, &gPreviousWinch, nullptr);
    terminationHandlers_ = false;
  }
  gRestoreLength = 0;
}

int TTerminalBackend::TerminationSignal() { return gTerminationSignal; }

}  // namespace tv
