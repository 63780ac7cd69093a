#pragma once
// What the toolkit needs from a screen and an input source. The terminal
// backend puts the buffer on a real terminal; the test backend keeps it in
// memory and plays scripted input.

#include "tv/core/event.h"
#include "tv/core/geometry.h"
#include "tv/core/screen_buffer.h"

namespace tv {

class TBackend {
 public:
  virtual ~TBackend() = default;

  // Columns and rows the screen has now; the toolkit asks after every wait
  // and resizes its buffer when the answer changes.
  virtual TPoint Size() const = 0;

  // Shows the buffer. Called once per pass of the event loop; only what changed
  // since the last call needs to reach the screen.
  virtual void Flush(const TScreenBuffer& screen) = 0;

  // Waits at most timeoutMs milliseconds (-1: no limit, 0: just look) for input.
  // Returns true with ev filled (keys, mouse) when input arrived; false when the
  // time ran out, a watched descriptor became readable or the screen was resized.
  // Never spins: the wait is a poll() on the terminal and the watched descriptors.
  virtual bool WaitEvent(TEvent& ev, int timeoutMs) = 0;

  // Descriptors whose readiness ends a wait early (the serial line).
  virtual void WatchDescriptor(int fd) = 0;
  virtual void UnwatchDescriptor(int fd) = 0;

  virtual void ShowMouse() {}
  virtual void HideMouse() {}
  virtual void Bell() {}

  // Gives the terminal back in the state it was found in; safe to call twice.
  virtual void Restore() {}
};

}  // namespace tv
