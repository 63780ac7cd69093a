#include "platform/directory_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

TEST(DirectoryLockTest, OnlyOneHolderAtATimeAndTheNextAfterItsRelease) {
  char pattern[] = "/tmp/md_lock_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    platform::DirectoryLock first;
    ASSERT_EQ(first.Acquire(dir), 0);
    // Another process is refused, and so is a second lock of our own.
    pid_t child = ::fork();
    if (child == 0) {
      platform::DirectoryLock other;
      ::_exit(other.Acquire(dir) == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    platform::DirectoryLock second;
    EXPECT_EQ(second.Acquire(dir), EWOULDBLOCK);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire(dir), 0);
  }
  platform::DirectoryLock missing;
  EXPECT_EQ(missing.Acquire(dir + "/none"), ENOENT);
  std::filesystem::remove_all(dir);
}

}  // namespace
