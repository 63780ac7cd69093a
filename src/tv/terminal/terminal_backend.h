#pragma once
// The backend that puts the toolkit's screen on a real terminal through
// ncursesw and turns the terminal's input into toolkit events.
//
// Output: code page 437 cells are shown as their Unicode twins; a Flush
// compares the buffer with the one flushed last and writes only the cells
// that changed, so an idle screen costs no bytes at all. ncurses sets the
// terminal up, reads the keys and gives the terminal back; the cells are
// written by TTerminalOutput, which keeps the terminal's colours from one
// flush to the next instead of resetting them after every update.
//
// Waiting: WaitEvent sleeps in poll() on the terminal, on a private signal
// pipe and on the watched descriptors; it never spins. While a mouse button
// is held it also wakes to report evMouseAuto (after 400 ms, then every
// 50 ms). Every motion of the mouse, with or without a button held, comes
// as evMouseMove.
//
// Signals, and how the program learns that it should end:
// - SIGTERM, SIGHUP and SIGINT do not end the process. The handler records
//   the signal and wakes the wait, which returns false at once. The program
//   asks TTerminalBackend::TerminationSignal() in its idle work and ends its
//   event loop the orderly way, saving what it holds. Nothing else ends the
//   process, so a program that never asks never ends on those signals.
// - SIGWINCH: the wait returns false and Size() reports the new size; the
//   next Flush redraws the whole screen.
// - Every other signal that would end the process (a crash such as SIGSEGV,
//   SIGBUS, SIGFPE or SIGABRT, Ctrl+\ with its SIGQUIT, SIGUSR1, SIGALRM, ...):
//   the terminal is restored with precomputed bytes (no allocation, nothing
//   that is unsafe in a signal handler) and the signal is raised again with
//   its default action, so the process still dies (and dumps core) as it
//   would have. A signal that was ignored at start stays ignored.
// - An exit() without Restore() restores the terminal through atexit.
//
// Only one terminal backend may exist at a time: ncurses keeps one screen.

#include <csignal>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tv/core/backend.h"
#include "tv/core/event.h"
#include "tv/core/screen_buffer.h"
#include "tv/terminal/screen_diff.h"
#include "tv/terminal/terminal_colors.h"
#include "tv/terminal/terminal_keys.h"
#include "tv/terminal/terminal_output.h"

namespace tv {

class TTerminalBackend : public TBackend {
 public:
  struct Options {
    int InFd = 0;   // the terminal's input
    int OutFd = 1;  // the terminal's output (usually the same terminal)
    // Terminal type; nullptr: $TERM, or an xterm when $TERM is unknown here.
    const char* Term = nullptr;
    bool HandleSignals = true;   // install the handlers described above
  };

  TTerminalBackend();
  explicit TTerminalBackend(const Options& options);
  ~TTerminalBackend() override;
  TTerminalBackend(const TTerminalBackend&) = delete;
  TTerminalBackend& operator=(const TTerminalBackend&) = delete;

  // False when the terminal could not be set up (no terminal, an unknown
  // terminal type, one that cannot place the cursor); the backend then shows
  // nothing and waits without input. Failure() says why, in one line.
  bool Ok() const { return screen_ != nullptr; }
  const std::string& Failure() const { return failure_; }

  TPoint Size() const override;
  void Flush(const TScreenBuffer& screen) override;
  bool WaitEvent(TEvent& ev, int timeoutMs) override;
  void WatchDescriptor(int fd) override;
  void UnwatchDescriptor(int fd) override;
  void Bell() override;
  void Restore() override;

  TColorDepth ColorDepth() const { return depth_; }

  // The first of SIGTERM, SIGHUP, SIGINT that arrived since the handlers
  // were installed; 0 when none did.
  static int TerminationSignal();

 private:
  void Start(const Options& options);
  void SetUpColors();
  void LearnModifiedKeys();
  void WriteOut(const std::string& bytes);
  void RepaintAll();
  bool ReadInput(TEvent& ev);
  bool TranslateKey(int status, unsigned key, TEvent& ev);
  bool TranslateMouse(TEvent& ev);
  bool TranslateEscape(TEvent& ev);
  bool TranslateSequence(char introducer, char32_t first, TEvent& ev);
  int NextSequenceChar(wint_t& ch);
  // True when a signal arrived.
  bool DrainSignalPipe();
  bool InputAtEnd() const;
  bool MouseAutoDue(TEvent& ev);
  void Resize();

  std::string failure_;
  void* screen_ = nullptr;  // ncurses' SCREEN
  void* inFile_ = nullptr;  // FILE* handed to ncurses
  void* outFile_ = nullptr;
  int inFd_ = 0;
  int outFd_ = 1;
  bool handleSignals_ = false;
  bool terminationHandlers_ = false;
  bool fatalHandlers_ = false;
  bool restored_ = false;
  TColorDepth depth_ = TColorDepth::Monochrome;
  std::vector<std::pair<int, uint16_t>> modifiedKeys_;  // curses code -> key code
  TScreenBuffer last_;
  bool lastValid_ = false;
  std::unique_ptr<TTerminalOutput> output_;  // what the screen is told, and how
  std::vector<int> watched_;
  std::deque<TEvent> pending_;  // the second half of a click, a key after Esc
  bool inputGone_ = false;  // the terminal hung up; stop polling it
  bool resized_ = false;    // ncurses reported a new size during ReadInput
  TPoint size_{80, 25};     // the terminal's, kept here: ncurses' windows are one cell
  uint8_t lastButtons_ = 0;
  TPoint lastPressWhere_{-1, -1};
  int64_t lastPressMs_ = -1000000;
  TPoint lastMouseWhere_;
  int64_t nextAutoMs_ = 0;
  bool anyMotion_ = false;  // we turned on motion reports ourselves
};

}  // namespace tv
