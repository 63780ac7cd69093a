/*
 * Checks that an export either replaces its file completely or leaves the old one as it was, with
 * no temporary behind, and that the system's error number comes back as the result. Failures come
 * from file operations that ScopedFileOps swaps in for the length of a scope, or from actual
 * devices, links and pipes. IsMonthFile is tested last, as it has to see through links and
 * spelling.
 */
#include "eval/export_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "store/scripted_file_ops.h"
#include "store/temp_dir.h"
#include "text/format.h"

namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const std::string kOld = "old export\r\n";
// 5002 bytes make 51 pieces of at most 100, so a failure at piece 3 comes after 200 bytes have
// been taken.
const std::string kFresh = std::string(5000, 'x') + "\r\n";

TEST(ExportFileTest, WritesANewFileAndLeavesNoTemporary) {
  TempDir dir;
  ASSERT_EQ(WriteExportFile("JAN2024.TXT", kFresh), 0);
  EXPECT_EQ(Text(ReadBytes("JAN2024.TXT")), kFresh);
  EXPECT_EQ(DirNames(), std::vector<std::string>{"JAN2024.TXT"});
}

// Writes pieces of at most 100 bytes; the piece numbered failAt (from 1)
// fails with error, or takes nothing when error is 0.
struct FailingWrite : ScriptedFileOps {
  FailingWrite(int at, int err) : failAt(at), error(err) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (++pieces == failAt) {
      // A write that returns 0 sets no errno, so the caller has to supply a number itself; the
      // table below expects ENOSPC.
      if (error == 0) return 0;
      errno = error;
      return -1;
    }
    // Calls the base's base directly, past any scripted step. The short count obliges the caller
    // to loop for the rest.
    return FileOps::Write(fd, data, std::min<std::size_t>(size, 100));
  }
  int failAt;
  int error;
  int pieces = 0;
};

TEST(ExportFileTest, AFailureAnywhereKeepsTheOldFileAndReportsANumber) {
  struct Case {
    const char* Name;
    // A factory rather than an object, so that each case starts with a fresh count of pieces.
    std::function<std::unique_ptr<ScriptedFileOps>()> Ops;
    int Error;
  };
  auto scripted = [](ScriptedFileOps::Step step, int error) {
    // Captures by copy, because the returned factory outlives the call that received step and
    // error.
    return [=] {
      auto ops = std::make_unique<ScriptedFileOps>();
      ops->Fail(step, error);
      return ops;
    };
  };
  const Case cases[] = {
      {"disk full part way", [] { return std::make_unique<FailingWrite>(3, ENOSPC); }, ENOSPC},
      {"write taking nothing", [] { return std::make_unique<FailingWrite>(3, 0); }, ENOSPC},
      {"fsync", scripted(ScriptedFileOps::kFsync, EIO), EIO},
      {"close", scripted(ScriptedFileOps::kClose, EIO), EIO},
      {"rename", scripted(ScriptedFileOps::kRename, EXDEV), EXDEV},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes("out.txt", std::vector<uint8_t>(kOld.begin(), kOld.end()));
    auto ops = c.Ops();
    // Declared after ops and so destroyed before it, which means the installed operations never
    // outlive their object. The old file is written earlier, outside the script.
    platform::ScopedFileOps scoped(*ops);
    EXPECT_EQ(WriteExportFile("out.txt", kFresh), c.Error) << c.Name;
    EXPECT_EQ(Text(ReadBytes("out.txt")), kOld) << c.Name;
    EXPECT_EQ(DirNames(), std::vector<std::string>{"out.txt"}) << c.Name;
  }
}

TEST(ExportFileTest, ANewFileThatFailsLeavesNothing) {
  TempDir dir;
  // The first 100 bytes get through, so there is a partly written file to clear away.
  FailingWrite ops(2, ENOSPC);
  platform::ScopedFileOps scoped(ops);
  EXPECT_EQ(WriteExportFile("new.txt", kFresh), ENOSPC);
  EXPECT_TRUE(DirNames().empty());
}

TEST(ExportFileTest, NamesThatCannotBeWrittenGiveTheSystemsNumber) {
  TempDir dir;
  ::mkdir("sub", 0755);
  EXPECT_EQ(WriteExportFile("gone/out.txt", kFresh), ENOENT);
  EXPECT_EQ(WriteExportFile("sub", kFresh), EISDIR);
  EXPECT_EQ(WriteExportFile("", kFresh), ENOENT);
  // This device opens normally and refuses the data, so the number has to come from the write and
  // not from the open.
  EXPECT_EQ(WriteExportFile("/dev/full", kFresh), ENOSPC);
  EXPECT_EQ(WriteExportFile("/dev/null", kFresh), 0);
  EXPECT_EQ(DirNames(), std::vector<std::string>{"sub"});
}

TEST(ExportFileTest, AReadOnlyFileIsNotReplaced) {
  // Permission bits do not stop root, so EACCES would never arise.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  WriteBytes("ro.txt", std::vector<uint8_t>(kOld.begin(), kOld.end()));
  ::chmod("ro.txt", 0444);
  EXPECT_EQ(WriteExportFile("ro.txt", kFresh), EACCES);
  EXPECT_EQ(Text(ReadBytes("ro.txt")), kOld);
}

// As the file system answers a user who may not write the file itself: the
// directory would still let a renamed file take its place.
TEST(ExportFileTest, AFileThatMayNotBeWrittenIsNotReplacedThroughItsDirectory) {
  struct DeniedFile : ScriptedFileOps {
    int Open(const char* path, int flags, mode_t mode) override {
      // The access mode is a field of its own within flags and has to be masked out before
      // comparing. Other names pass, so a sibling file could still be created and renamed over
      // this one; only an attempt to open the file itself reveals the denial.
      if (std::string(path) == "ro.txt" && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
      }
      return ScriptedFileOps::Open(path, flags, mode);
    }
  } ops;
  TempDir dir;
  WriteBytes("ro.txt", std::vector<uint8_t>(kOld.begin(), kOld.end()));
  platform::ScopedFileOps scoped(ops);
  EXPECT_EQ(WriteExportFile("ro.txt", kFresh), EACCES);
  EXPECT_EQ(Text(ReadBytes("ro.txt")), kOld);
}

TEST(ExportFileTest, ASymbolicLinkIsWrittenThrough) {
  TempDir dir;
  WriteBytes("target.txt", std::vector<uint8_t>(kOld.begin(), kOld.end()));
  ASSERT_EQ(::symlink("target.txt", "link.txt"), 0);
  ASSERT_EQ(WriteExportFile("link.txt", kFresh), 0);
  EXPECT_EQ(Text(ReadBytes("target.txt")), kFresh);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report the target.
  ASSERT_EQ(::lstat("link.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Runs f in a child and gives it a few seconds; a child that is still
// waiting then is killed and the test fails instead of hanging.
int ExitCodeWithin(const std::function<int()>& f) {
  pid_t child = ::fork();
  // _exit ends the child without running the test program's exit handlers a second time. Only 8
  // bits of the result survive, enough for the small numbers used here; -1 is left for a child
  // that was killed or crashed.
  if (child == 0) ::_exit(f());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportFileTest, AFifoWithoutReaderIsAnErrorNotAWait) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  EXPECT_EQ(ExitCodeWithin([] { return FileExists("pipe") ? 1 : 0; }), 1);
  // Opening a pipe for writing normally waits for a reader. A non-blocking open answers ENXIO
  // instead.
  EXPECT_EQ(ExitCodeWithin([] { return WriteExportFile("pipe", kFresh); }), ENXIO);
}

TEST(ExportFileTest, MonthFilesAreRecognisedHoweverTheyAreNamed) {
  TempDir dir;
  WriteBytes("JAN2024.DAT", {1, 2, 3, 4, 5, 6});
  WriteBytes("other.txt", {1});
  ::mkdir("sub", 0755);
  ASSERT_EQ(::link("JAN2024.DAT", "hard.txt"), 0);
  ASSERT_EQ(::symlink("JAN2024.DAT", "soft.txt"), 0);
  // Leads from sub back to the test directory, so sub/up/hard.txt is the hard link above reached
  // by a detour.
  ASSERT_EQ(::symlink("..", "sub/up"), 0);
  // An export through it would create the month file.
  ASSERT_EQ(::symlink("FEB2024.DAT", "ahead.txt"), 0);
  struct Case {
    const char* Name;
    bool Month;
  };
  // Names count in either case and without the file existing, as DEC1999.DAT shows. hard.txt has
  // nothing in its name to give it away and counts only because it is the same file as
  // JAN2024.DAT.
  const Case cases[] = {
      {"JAN2024.DAT", true},  {"./JAN2024.DAT", true},   {"sub/../JAN2024.DAT", true},
      {"jan2024.dat", true},  {"DEC1999.DAT", true},     {"hard.txt", true},
      {"soft.txt", true},     {"sub/up/hard.txt", true}, {"JAN2024.TXT", false},
      {"XYZ2024.DAT", false}, {"JAN24.DAT", false},      {"JAN2024.DAT.txt", false},
      {"other.txt", false},   {"new.txt", false},        {"", false},
      {"ahead.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMonthFile(c.Name), c.Month) << c.Name;
}

}  // namespace
