/*
 * Plays the terminal's part in memory: Flush copies the screen for the test to read, and WaitEvent
 * hands out queued script entries one per wait. A pending resize comes before the script, and a
 * wait with nothing to deliver moves the fake clock instead of sleeping. The functions at the end
 * drive a program's GetEvent and HandleEvent directly and read the backend's script and tick count
 * to know when to stop.
 */
#include "tv/testing/test_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "tv/core/cp437.h"
#include "tv/core/program.h"

namespace tv {

namespace {

// The PC scan code of a typed character, so that a scripted key looks like one from the keyboard.
uint8_t ScanCodeOf(char c) {
  // A key code carries its scan code in the high byte, so the Alt code of the letter yields it.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<uint8_t>(AltKeyCode(c) >> 8);
  // '1' gives 0x02 and '9' gives 0x0A; '0' comes after '9' on the keyboard and has its own case.
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x02 + (c - '1'));
  switch (c) {
    case '0': return 0x0B;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case ' ': return 0x39;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    default: return 0;
  }
}

// Ticks that a wait of ms milliseconds lets pass; any real wait moves the clock.
int32_t MillisecondsToTicks(int ms) {
  if (ms <= 0) return 0;
  // Adding half the divisor rounds to the nearest tick. At 20 ticks per second, 130 ms would give
  // (2600 + 500) / 1000 = 3, and 10 ms would give 0, raised to 1 below so that a loop of short
  // waits still makes progress.
  int64_t ticks = (static_cast<int64_t>(ms) * platform::kTickRateNumerator +
                   platform::kTickRateDenominator * 500) /
                  (platform::kTickRateDenominator * 1000);
  return ticks < 1 ? 1 : static_cast<int32_t>(ticks);
}

}  // namespace

TTestBackend::TTestBackend(int width, int height) : size_{width, height}, screen_(width, height) {}

void TTestBackend::Flush(const TScreenBuffer& screen) {
  screen_ = screen;
  ++Flushes;
}

void TTestBackend::Advance(int timeoutMs) {
  // A negative time-out, a wait without limit, counts as one second.
  int32_t ticks = MillisecondsToTicks(timeoutMs < 0 ? 1000 : timeoutMs);
  if (auto* fake = dynamic_cast<platform::FakeClock*>(&platform::CurrentClock())) fake->Advance(ticks);
  // Counted even when no FakeClock is installed, so RunForTicks ends in either case.
  AdvancedTicks += ticks;
}

bool TTestBackend::WaitEvent(TEvent& ev, int timeoutMs) {
  ++Waits;
  LastTimeoutMs = timeoutMs;
  // A resize ends the wait with no event and no time passed; the script stays untouched, and
  // Size() already gives the new size.
  if (resized_) {
    resized_ = false;
    return false;
  }
  // The script is tested again afterwards, so input pushed by WhenEmpty is delivered in this same
  // wait.
  if (script_.empty() && WhenEmpty) WhenEmpty();
  if (!script_.empty()) {
    // Copied out, because pop_front destroys the entry.
    Entry entry = script_.front();
    script_.pop_front();
    EmptyWaits = 0;
    if (entry.Silence) {
      Advance(timeoutMs);
      return false;
    }
    ev = entry.Ev;
    return true;
  }
  // Any script entry, even a silence, sets the count back to 0, and so do the driving functions
  // below.
  if (++EmptyWaits > MaxEmptyWaits) {
    std::fprintf(stderr,
                 "TTestBackend: %d waits in a row without input: an event loop that nothing ends "
                 "(a modal dialog left open?)\n",
                 EmptyWaits);
    std::abort();
  }
  Advance(timeoutMs);
  return false;
}

void TTestBackend::WatchDescriptor(int fd) { Watched.push_back(fd); }

void TTestBackend::UnwatchDescriptor(int fd) {
  for (auto it = Watched.begin(); it != Watched.end(); ++it) {
    if (*it == fd) {
      // Removes one entry only, so a descriptor watched twice must be unwatched twice. The erase
      // invalidates it, hence the immediate return.
      Watched.erase(it);
      return;
    }
  }
}

void TTestBackend::PushEvent(const TEvent& ev) {
  Entry entry;
  entry.Ev = ev;
  script_.push_back(entry);
}

void TTestBackend::PushKey(uint16_t keyCode) {
  TEvent ev;
  ev.What = evKeyDown;
  ev.KeyDown.KeyCode = keyCode;
  PushEvent(ev);
}

void TTestBackend::PushKeys(std::initializer_list<uint16_t> keyCodes) {
  for (uint16_t k : keyCodes) PushKey(k);
}

void TTestBackend::PushText(std::string_view text) {
  for (char c : text) {
    // '1' becomes 0x0231. The cast to uint8_t keeps a byte above 0x7F from spreading its sign over
    // the scan code.
    PushKey(static_cast<uint16_t>((ScanCodeOf(c) << 8) | static_cast<uint8_t>(c)));
  }
}

void TTestBackend::PushMouse(uint16_t what, int x, int y, uint8_t buttons) {
  TEvent ev;
  ev.What = what;
  ev.Mouse.Where = TPoint{x, y};
  // A release carries no buttons, whatever the caller passed.
  ev.Mouse.Buttons = what == evMouseUp ? 0 : buttons;
  PushEvent(ev);
}

void TTestBackend::PushClick(int x, int y, uint8_t buttons) {
  PushMouse(evMouseDown, x, y, buttons);
  PushMouse(evMouseUp, x, y, buttons);
}

void TTestBackend::PushCommand(uint16_t command, void* infoPtr) {
  TEvent ev;
  ev.What = evCommand;
  ev.Message.Command = command;
  // Only the pointer is queued; what it points to must live until the command is handled.
  ev.Message.InfoPtr = infoPtr;
  PushEvent(ev);
}

void TTestBackend::PushSilence() {
  Entry entry;
  entry.Silence = true;
  script_.push_back(entry);
}

void TTestBackend::Resize(int width, int height) {
  // screen_ keeps its old dimensions until the next Flush replaces it.
  size_ = TPoint{width, height};
  resized_ = true;
}

std::string TTestBackend::Text(int x, int y, int w) const {
  std::string out;
  if (y < 0 || y >= screen_.Height()) return out;
  // Clipped at both edges, so the result may hold fewer than w cells: Text(-2, 0, 5) gives columns
  // 0 to 2.
  for (int i = x; i < x + w && i < screen_.Width(); ++i) {
    if (i >= 0) out += Cp437ToUtf8(screen_.At(i, y).Ch);
  }
  return out;
}

std::string TTestBackend::Row(int y) const { return Text(0, y, screen_.Width()); }

uint8_t TTestBackend::Attr(int x, int y) const { return screen_.At(x, y).Attr; }

uint8_t TTestBackend::Char(int x, int y) const { return screen_.At(x, y).Ch; }

// ---------------------------------------------------------------- driving the loop

namespace {
TTestBackend* TestBackendOf(TProgram& app) { return dynamic_cast<TTestBackend*>(&app.Backend()); }

void OnePass(TProgram& app, TEvent& event) {
  app.GetEvent(event);
  if (event.What != evNothing) app.HandleEvent(event);
}
}  // namespace

void RunPasses(TProgram& app, int passes) {
  if (TTestBackend* backend = TestBackendOf(app)) backend->EmptyWaits = 0;
  for (int i = 0; i < passes; ++i) {
    TEvent event;
    OnePass(app, event);
  }
}

void PumpUntilIdle(TProgram& app, int limit) {
  TTestBackend* backend = TestBackendOf(app);
  if (backend) backend->EmptyWaits = 0;
  for (int i = 0; i < limit; ++i) {
    TEvent event;
    app.GetEvent(event);
    if (event.What == evNothing) {
      // A pass without an event may also be a scripted silence or a resize, so the script must be
      // empty too before the program counts as idle.
      if (!app.HasPendingEvent() && (!backend || backend->ScriptEmpty())) return;
      continue;
    }
    app.HandleEvent(event);
  }
}

void RunForTicks(TProgram& app, int64_t ticks) {
  TTestBackend* backend = TestBackendOf(app);
  // Without a test backend there is no tick count that could end the loop.
  if (!backend) return;
  backend->EmptyWaits = 0;
  int64_t start = backend->AdvancedTicks;
  // The last wait is taken whole, so the clock may pass the target.
  while (backend->AdvancedTicks - start < ticks) {
    TEvent event;
    OnePass(app, event);
  }
}

}  // namespace tv
