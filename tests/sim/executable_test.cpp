// mdsim as the station meets it: a process on a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The simulator is looked for beside the test binary itself, so the working directory does not
// matter.
std::string SimulatorPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mdsim").string();
}

// Owns one simulator process and the read end of its standard output. A test that reaps the
// process itself must set Pid to -1 afterwards.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      args.insert(args.begin(), SimulatorPath());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
      // from the test process, and 127 differs from the 2 that the refusal tests expect.
      _exit(127);
    }
    // Without this the parent would hold a write end itself, and FirstLine would see no end of
    // file when the child exits.
    close(out[1]);
    Out = out[0];
  }
  ~Child() {
    // The guard matters because kill takes 0 and -1 as whole groups of processes.
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Out >= 0) close(Out);
  }

  // Everything up to the first newline, waiting at most timeout_ms.
  std::string FirstLine(int timeout_ms) {
    std::string line;
    char c = 0;
    // Reads single bytes to leave what follows the newline in the pipe. End of file stops the loop
    // too, so a child that exits without printing gives an empty line.
    pollfd fd{Out, POLLIN, 0};
    while (poll(&fd, 1, timeout_ms) > 0 && read(Out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // The exit code after a signal, or -1 when it did not exit on its own.
  int Stop(int sig) {
    kill(Pid, sig);
    int status = 0;
    // Polls for about three seconds, 300 times 10 ms. If the process is still running after that,
    // Pid stays set and the destructor kills it.
    for (int i = 0; i < 300; ++i) {
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10'000);
    }
    return -1;
  }

  pid_t Pid = -1;
  int Out = -1;
};

// Raw mode keeps the terminal from echoing, translating or line-buffering the binary frames.
// O_NOCTTY keeps it from becoming the test's controlling terminal. The caller closes the
// descriptor.
int OpenStationEnd(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fd;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// Sends a request and collects one whole frame, or what came within the time-out.
std::vector<uint8_t> Exchange(int fd, const std::vector<uint8_t>& request, int timeout_ms) {
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return {};
  std::vector<uint8_t> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The first byte counts neither itself nor the checksum: a 36 there means a frame of 38 bytes.
  // The deadline covers all the reads together.
  while (got.empty() || got.size() < got[0] + 2u) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t buffer[300];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

bool WellFramedLiveAnswer(const std::vector<uint8_t>& frame) {
  if (frame.size() != 38 || frame[0] != 36 || frame[1] != 0x80) return false;
  unsigned sum = 0;
  // The sum starts at 1 because the length byte is not part of the checksum.
  for (size_t i = 1; i <= 36; ++i) sum += frame[i];
  return frame[37] == (sum & 0xFF);
}

TEST(SimulatorProcessTest, AnswersALiveRequestOverItsPseudoTerminal) {
  Child sim({"--rate", "60", "--start", "2027-01-02 12:00"});
  const std::string path = sim.FirstLine(5000);
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << "first line: '" << path << "'";

  int fd = OpenStationEnd(path);
  ASSERT_GE(fd, 0);
  // Two body bytes, 0x00 and 0x02, and their sum 0x02 as the checksum.
  const std::vector<uint8_t> answer = Exchange(fd, {0x02, 0x00, 0x02, 0x02}, 2000);
  EXPECT_TRUE(WellFramedLiveAnswer(answer)) << answer.size() << " bytes";
  close(fd);

  // A second station on the same line, after the first one has gone.
  fd = OpenStationEnd(path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WellFramedLiveAnswer(Exchange(fd, {0x02, 0x00, 0x02, 0x02}, 2000)));
  // A request with a wrong checksum stays unanswered.
  EXPECT_TRUE(Exchange(fd, {0x02, 0x00, 0x02, 0x07}, 400).empty());
  close(fd);
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(SimulatorProcessTest, WritesItsRecordsWhenAskedToStop) {
  char dir[] = "/tmp/mdsim_exe_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  Child sim({"--start", "2027-01-02 12:00", "--keep-days", "1", "--dump-dir", dir});
  ASSERT_FALSE(sim.FirstLine(5000).empty());
  EXPECT_EQ(sim.Stop(SIGINT), 0);
  // Six bytes a record: one record, 96 quarter hours of the first of January and 48 up to noon on
  // the second, 870 bytes in all.
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(dir) / "JAN2027.DAT"),
            6u * (1 + 96 + 48));
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(dir) / "DEC2026.DAT"),
            6u * (1 + 31 * 96));
  std::filesystem::remove_all(dir);
}

TEST(SimulatorProcessTest, RefusesAnOptionItDoesNotKnow) {
  Child sim({"--rate", "fast"});
  EXPECT_TRUE(sim.FirstLine(5000).empty());
  int status = 0;
  // Waits without a signal, since the process has to end by itself for its exit code to count.
  ASSERT_EQ(waitpid(sim.Pid, &status, 0), sim.Pid);
  sim.Pid = -1;
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A script it can take opens the line; one it cannot is refused before.
TEST(SimulatorProcessTest, RefusesAScriptItCannotTake) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("mdsim-script-" + std::to_string(getpid())))
          .string();
  {
    // The temporary stream closes at the end of the statement, so the script is fully on disk
    // before the child starts.
    std::ofstream(path) << "# a comment\n0 load 300\n60 stage 2\n";
    Child sim({"--script", path});
    EXPECT_FALSE(sim.FirstLine(5000).empty());
  }
  // The order counts: the first round removes the file at its end, so the null round finds none.
  for (const char* text : {static_cast<const char*>("0 load 300\n60 stage many\n"),
                           static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(text == nullptr ? "no file" : text);
    if (text != nullptr) std::ofstream(path) << text;
    Child sim({"--script", path});
    EXPECT_TRUE(sim.FirstLine(5000).empty());
    int status = 0;
    ASSERT_EQ(waitpid(sim.Pid, &status, 0), sim.Pid);
    sim.Pid = -1;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::filesystem::remove(path);
  }
}

}  // namespace
