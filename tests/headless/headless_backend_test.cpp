#include "headless/headless_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(HeadlessBackendTest, WaitsItsTimeWithoutInputAndWakesOnADescriptor) {
  THeadlessBackend backend;
  ASSERT_EQ(backend.Failure(), "");
  Clock::time_point began = Clock::now();
  backend.Wait(50);
  EXPECT_GE(ElapsedMs(began), 45);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  backend.WatchDescriptor(pipeFds[0]);
  began = Clock::now();
  backend.Wait(5000);
  EXPECT_LT(ElapsedMs(began), 1000);
  backend.UnwatchDescriptor(pipeFds[0]);
  began = Clock::now();
  backend.Wait(50);
  EXPECT_GE(ElapsedMs(began), 45);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// The signal ends the wait and is kept, not acted on, and the first one
// counts; after Restore the process takes signals as before.
TEST(HeadlessBackendTest, TerminationSignalsEndTheWaitAndAreKept) {
  struct Case {
    int first;
    int second;
  };
  for (const Case c : {Case{SIGTERM, SIGINT}, Case{SIGHUP, SIGTERM}, Case{SIGINT, SIGHUP}}) {
    THeadlessBackend backend;
    ASSERT_EQ(backend.Failure(), "");
    EXPECT_EQ(backend.TerminationSignal(), 0);
    kill(getpid(), c.first);
    const Clock::time_point began = Clock::now();
    backend.Wait(5000);
    EXPECT_LT(ElapsedMs(began), 1000);
    EXPECT_EQ(backend.TerminationSignal(), c.first);
    kill(getpid(), c.second);
    backend.Wait(0);
    EXPECT_EQ(backend.TerminationSignal(), c.first);
    // A signal still pending at the end is taken in, not let loose on the process.
    kill(getpid(), c.second);
    backend.Restore();
  }
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGTERM));
}

}  // namespace
