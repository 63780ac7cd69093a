#pragma once
// A backend for a station that runs without a terminal (under a service
// manager, say): the screen exists only in memory, no input ever comes, and
// a wait is a poll() on the watched descriptors and on the termination
// signals. SIGTERM, SIGHUP and SIGINT are taken through a signalfd while the
// backend exists, so that the program ends the orderly way in its own loop,
// not in a signal handler.

#include <csignal>
#include <string>
#include <vector>

#include "tv/core/backend.h"

class THeadlessBackend : public tv::TBackend {
 public:
  THeadlessBackend();
  ~THeadlessBackend() override;
  THeadlessBackend(const THeadlessBackend&) = delete;
  THeadlessBackend& operator=(const THeadlessBackend&) = delete;

  // The size the station's views are laid out for; nobody sees them.
  tv::TPoint Size() const override { return {80, 25}; }
  void Flush(const tv::TScreenBuffer&) override {}
  // Never returns input: true is never the answer.
  bool WaitEvent(tv::TEvent& ev, int timeoutMs) override;
  void WatchDescriptor(int fd) override;
  void UnwatchDescriptor(int fd) override;
  // Gives the signals back to the process as they were found.
  void Restore() override;

  // The first termination signal that arrived; 0 while none has.
  int TerminationSignal() const { return signal_; }
  // Empty when the signals are taken as they should be; else why not.
  const std::string& Failure() const { return failure_; }

 private:
  void DrainSignals();

  std::vector<int> watched_;
  int signalFd_ = -1;
  sigset_t previousMask_{};
  bool restored_ = false;
  int signal_ = 0;
  std::string failure_;
};
