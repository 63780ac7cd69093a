#include "platform/directory_lock.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr uid_t kNobody = 65534;

// The exit code of body run in a child process, as another user when asked
// and the test runs as root (root is let into a directory whatever its mode says).
int InChild(const std::function<int()>& body, bool asOtherUser = true) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (asOtherUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(255);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class DirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/md_lock_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::chmod(root_.c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string Directory(const std::string& name, mode_t mode) {
    const std::string dir = root_ + "/" + name;
    EXPECT_EQ(::mkdir(dir.c_str(), 0777), 0);
    EXPECT_EQ(::chmod(dir.c_str(), mode), 0);
    return dir;
  }

  std::string root_;
};

TEST_F(DirectoryLockTest, OnlyOneHolderAtATimeAndTheNextAfterItsRelease) {
  const std::string dir = Directory("data", 0755);
  {
    platform::DirectoryLock first;
    ASSERT_EQ(first.Acquire(dir), 0);
    // Another process is refused, and so is a second lock of our own.
    EXPECT_EQ(InChild([&] { return platform::DirectoryLock().Acquire(dir); }, false), EWOULDBLOCK);
    platform::DirectoryLock second;
    EXPECT_EQ(second.Acquire(dir), EWOULDBLOCK);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire(dir), 0);
  }
  platform::DirectoryLock missing;
  EXPECT_EQ(missing.Acquire(dir + "/none"), ENOENT);
}

// A directory that may be written and entered but not read: the station
// records into it all the same, so it must keep a second one out there too.
TEST_F(DirectoryLockTest, HoldsInADirectoryThatCannotBeRead) {
  const std::string dir = Directory("write_only", 0333);
  const int code = InChild([&] {
    platform::DirectoryLock first;
    if (const int error = first.Acquire(dir); error != 0) return 100 + error;
    return InChild([&] { return platform::DirectoryLock().Acquire(dir); });
  });
  EXPECT_EQ(code, EWOULDBLOCK) << "the first holder's error + 100 when above 100";
}

// Anything that keeps the lock file from being made, opened or locked keeps
// the lock from being held; a link or a FIFO planted under its name is never
// followed nor waited for.
TEST_F(DirectoryLockTest, NoLockWhereTheLockFileCannotBeMadeOrIsNoFile) {
  const std::string readOnly = Directory("read_only", 0555);
  const std::string linked = Directory("linked", 0777);
  const std::string target = root_ + "/elsewhere";
  ASSERT_EQ(::symlink(target.c_str(), (linked + "/mdstation.lock").c_str()), 0);
  const std::string fifo = Directory("fifo", 0777);
  ASSERT_EQ(::mkfifo((fifo + "/mdstation.lock").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((fifo + "/mdstation.lock").c_str(), 0666), 0);
  const std::string folder = Directory("folder", 0777);
  ASSERT_EQ(::mkdir((folder + "/mdstation.lock").c_str(), 0777), 0);
  struct Case {
    std::string dir;
    int error;
  } cases[] = {{readOnly, EACCES}, {linked, ELOOP}, {fifo, ENXIO}, {folder, EISDIR}};
  for (const Case& c : cases) {
    EXPECT_EQ(InChild([&] { return platform::DirectoryLock().Acquire(c.dir); }), c.error) << c.dir;
  }
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link was followed";
  EXPECT_NE(platform::DirectoryLock::Failure(EACCES).find("mdstation.lock: Permission denied"),
            std::string::npos);
}

// Made for the holder alone, taken over from a holder that was killed, and
// gone with the lock: nothing but the month files outlives a run.
TEST_F(DirectoryLockTest, TheLockFileIsTheHoldersOwnAndGoesWithTheLock) {
  const std::string dir = Directory("data", 0777);
  const std::string file = dir + "/mdstation.lock";
  const mode_t old = ::umask(0);
  platform::DirectoryLock lock;
  EXPECT_EQ(lock.Acquire(dir), 0);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  lock.Release();
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(InChild(
                [&]() -> int {
                  platform::DirectoryLock killed;
                  const int error = killed.Acquire(dir);
                  ::_exit(error);  // as SIGKILL would: no destructor removes the file
                },
                false),
            0);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(lock.Acquire(dir), 0);
  EXPECT_TRUE(lock.Held());
}

}  // namespace
