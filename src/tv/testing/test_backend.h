#pragma once
// A backend for tests: the screen in memory and input from a script. With a
// FakeClock installed, a wait that finds the script empty moves the clock on
// by the time the loop asked to wait, so long silences cost nothing.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tv/core/backend.h"

namespace tv {

class TProgram;

class TTestBackend : public TBackend {
 public:
  explicit TTestBackend(int width = 80, int height = 25);

  TPoint Size() const override { return size_; }
  void Flush(const TScreenBuffer& screen) override;
  bool WaitEvent(TEvent& ev, int timeoutMs) override;
  void WatchDescriptor(int fd) override;
  void UnwatchDescriptor(int fd) override;
  void ShowMouse() override { MouseVisible = true; }
  void HideMouse() override { MouseVisible = false; }
  void Bell() override { ++Bells; }

  // The script, played in order, one entry per wait.
  void PushKey(uint16_t keyCode);
  void PushKeys(std::initializer_list<uint16_t> keyCodes);
  // One key per character, with the PC scan code where the character has one.
  void PushText(std::string_view text);
  // A press and a release of the button at the screen cell (x, y).
  void PushClick(int x, int y, uint8_t buttons = mbLeftButton);
  void PushMouse(uint16_t what, int x, int y, uint8_t buttons = mbLeftButton);
  void PushCommand(uint16_t command, void* infoPtr = nullptr);
  void PushEvent(const TEvent& ev);
  // A wait that ends without input after timeoutMs (the loop's own wait time if shorter).
  void PushSilence();
  // The screen takes the new size at once; the next wait reports it.
  void Resize(int width, int height);
  bool ScriptEmpty() const { return script_.empty(); }

  // Called when a wait finds the script empty; it may inspect the screen and push more input.
  std::function<void()> WhenEmpty;
  // Consecutive waits without input after which the test is taken for a loop
  // that nobody ends: it stops with a message instead of hanging.
  int MaxEmptyWaits = 200000;

  // The last flushed screen.
  const TScreenBuffer& Screen() const { return screen_; }
  // Row y as UTF-8 text (code page 437 graphics as their Unicode twins).
  std::string Row(int y) const;
  // w cells of row y from column x as UTF-8 text.
  std::string Text(int x, int y, int w) const;
  uint8_t Attr(int x, int y) const;
  uint8_t Char(int x, int y) const;

  // What the loop did.
  int Flushes = 0;
  int Waits = 0;
  int LastTimeoutMs = -2;   // the time-out of the last wait
  int64_t AdvancedTicks = 0;  // fake-clock ticks the empty waits moved on
  int EmptyWaits = 0;       // consecutive waits that found nothing
  int Bells = 0;
  bool MouseVisible = true;
  std::vector<int> Watched;

 private:
  struct Entry {
    bool Silence = false;
    bool Event = true;
    TEvent Ev;
  };
  void Advance(int timeoutMs);

  TPoint size_;
  TScreenBuffer screen_;
  std::deque<Entry> script_;
  bool resized_ = false;
};

// Runs passes of app's event loop without Run: each fetches one event and handles it.
void RunPasses(TProgram& app, int passes);
// Runs passes until the script is played and a pass found nothing to do (at most limit passes).
void PumpUntilIdle(TProgram& app, int limit = 10000);
// Runs passes until the fake clock has moved on by at least ticks.
void RunForTicks(TProgram& app, int64_t ticks);

}  // namespace tv
