// The box for a port that cannot be opened speaks Slovak; stderr keeps the
// system's own words. Each reason is brought about for real.

#include "frame/port_failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "link/serial_port.h"
#include "platform/serial_device.h"

namespace {

class PortFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, and dir_ is
    // taken only after the call.
    char pattern[] = "/tmp/port_failure_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The device given to COM1 is kept outside the fixture and would otherwise carry over into the
    // next test.
    ResetPorts();
    std::filesystem::remove_all(dir_);
  }
  // Opens path as COM1 the way the station starts; both texts of the failure.
  void Fail(const std::string& path) {
    SetPortDevice(1, path);
    // A failed ASSERT leaves only this function; the calling test goes on with the texts it had
    // before.
    ASSERT_FALSE(OpenPort(1, 1200, 'N', 8, 1)) << path;
    screen_ = PortFailureOnScreen(1);
    system_ = PortFailure(1);
  }
  void Expect(const std::string& path, const std::string& slovak, int code) {
    EXPECT_EQ(screen_, "COM1 (" + path + "): " + slovak);
    EXPECT_EQ(system_, "COM1 (" + path + "): " + std::strerror(code));
  }

  std::string dir_;
  std::string screen_;
  std::string system_;
};

TEST_F(PortFailureTest, NoSuchDevice) {
  const std::string path = dir_ + "/ttyUSB7";
  Fail(path);
  Expect(path, "zariadenie neexistuje", ENOENT);
}

TEST_F(PortFailureTest, NotASerialDevice) {
  // The system refuses these for different reasons, no terminal and a directory, yet the screen
  // gives one text for both.
  for (const std::string& path : {std::string("/dev/null"), dir_}) {
    Fail(path);
    EXPECT_EQ(screen_, "COM1 (" + path + "): nie je to seriove zariadenie") << path;
    EXPECT_NE(system_.find(path == dir_ ? std::strerror(EISDIR) : std::strerror(ENOTTY)),
              std::string::npos)
        << system_;
  }
}

TEST_F(PortFailureTest, InUseByAnotherProgram) {
  // A pseudo-terminal serves as a real serial line; its far end stays open until the test is over.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a buffer that a later call may overwrite, so the name is copied.
  const std::string path = ptsname(master);
  platform::SerialDevice other;
  std::string error;
  ASSERT_TRUE(other.Open(path, platform::LineSettings{1200, 'N', 8, 1}, error)) << error;
  Fail(path);
  Expect(path, "zariadenie pouziva iny program", EBUSY);
  other.Close();
  close(master);
}

// As root no permission is ever missing, so the case runs as nobody in a
// child process.
TEST_F(PortFailureTest, NoPermission) {
  const std::string path = dir_ + "/ttyS9";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is changed, the right to change the group is gone.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    Fail(path);
    const std::string both = screen_ + "\n" + system_;
    // The texts exist only in the child's memory, so they go back through the pipe. _exit keeps
    // the child from running TearDown, which would remove the parent's directory.
    _exit(write(pipeFds[1], both.data(), both.size()) == static_cast<ssize_t>(both.size()) ? 0 : 4);
  }
  // With this end still open, read would wait for ever if the child ended without writing.
  close(pipeFds[1]);
  char buffer[512] = {};
  // One byte less than the zeroed buffer leaves the text terminated.
  const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer), "COM1 (" + path + "): nemate pristup k zariadeniu\nCOM1 (" + path +
                                     "): " + std::strerror(EACCES));
}

}  // namespace
