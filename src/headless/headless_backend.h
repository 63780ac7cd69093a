#pragma once
// The wait of a station that runs without a terminal (under a service
// manager, say): a poll() on the watched descriptors and on the termination
// signals. SIGTERM, SIGHUP and SIGINT are taken through a signalfd while the
// backend exists, so that the program ends the orderly way in its own loop,
// not in a signal handler.

#include <csignal>
#include <string>
#include <vector>

class THeadlessBackend {
 public:
  THeadlessBackend();
  ~THeadlessBackend();
  THeadlessBackend(const THeadlessBackend&) = delete;
  THeadlessBackend& operator=(const THeadlessBackend&) = delete;

  // Until a watched descriptor is readable, a termination signal arrives or
  // timeoutMs have passed (-1: no time limit).
  void Wait(int timeoutMs);
  void WatchDescriptor(int fd);
  void UnwatchDescriptor(int fd);
  // Gives the signals back to the process as they were found.
  void Restore();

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
