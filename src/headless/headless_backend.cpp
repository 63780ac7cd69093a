#include "headless/headless_backend.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

// The signals are blocked before the descriptor exists, so that none that
// comes in between ends the process unwritten; a signal the process was
// started to ignore stays ignored, as the service manager meant it.
THeadlessBackend::THeadlessBackend() {
  const sigset_t set = TerminationSignals();
  if (sigprocmask(SIG_BLOCK, &set, &previousMask_) != 0) {
    failure_ = std::string("cannot block the termination signals: ") + std::strerror(errno);
    return;
  }
  signalFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd_ < 0) {
    failure_ = std::string("cannot take the termination signals: ") + std::strerror(errno);
  }
  // A journal or a broker that has gone must not end the station.
  std::signal(SIGPIPE, SIG_IGN);
}

THeadlessBackend::~THeadlessBackend() {
  Restore();
}

void THeadlessBackend::DrainSignals() {
  signalfd_siginfo info;
  while (signalFd_ >= 0 &&
         read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (signal_ == 0) signal_ = static_cast<int>(info.ssi_signo);
  }
}

void THeadlessBackend::Wait(int timeoutMs) {
  std::vector<pollfd> fds;
  if (signalFd_ >= 0) fds.push_back({signalFd_, POLLIN, 0});
  for (int fd : watched_) fds.push_back({fd, POLLIN, 0});
  if (poll(fds.data(), fds.size(), timeoutMs) > 0) DrainSignals();
}

void THeadlessBackend::WatchDescriptor(int fd) {
  if (fd < 0 || std::find(watched_.begin(), watched_.end(), fd) != watched_.end()) return;
  watched_.push_back(fd);
}

void THeadlessBackend::UnwatchDescriptor(int fd) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), fd), watched_.end());
}

// A signal that is still pending reaches the process once the mask is
// lifted, and would end it outside the orderly way: it is read first.
void THeadlessBackend::Restore() {
  if (restored_) return;
  restored_ = true;
  DrainSignals();
  if (signalFd_ >= 0) close(signalFd_);
  signalFd_ = -1;
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}
