#pragma once
// What the toolkit needs from a screen and an input source. The terminal
// backend puts the buffer on a real terminal; the test backend keeps it in
// memory and plays scripted input.

#include "tv/event.h"
#include "tv/geometry.h"
#include "tv/screen_buffer.h"

namespace tv {

class TBackend {
 public:
  virtual ~TBackend() = default;

  // Columns and rows the screen has now; the toolkit asks after every wait
  // and resizes its buffer when the answer changes.
  virtual TPoint size() const = 0;

  // Shows the buffer. Called once per pass of the event loop; only what changed
  // since the last call needs to reach the screen.
  virtual void flush(const TScreenBuffer& screen) = 0;

  // Waits at most timeoutMs milliseconds (-1: no limit, 0: just look) for input.
  // Returns true with ev filled (keys, mouse) when input arrived; false when the
  // time ran out, a watched descriptor became readable or the screen was resized.
  // Never spins: the wait is a poll() on the terminal and the watched descriptors.
  virtual bool waitEvent(TEvent& ev, int timeoutMs) = 0;

  // Descriptors whose readiness ends a wait early (the serial line).
  virtual void watchDescriptor(int fd) = 0;
  virtual void unwatchDescriptor(int fd) = 0;

  virtual void showMouse() {}
  virtual void hideMouse() {}
  virtual void bell() {}

  // Gives the terminal back in the state it was found in; safe to call twice.
  virtual void restore() {}
};

}  // namespace tv
