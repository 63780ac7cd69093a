#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scripted_file_ops.h"
#include "temp_dir.h"

namespace {

std::vector<uint8_t> Pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

TEST(AtomicFileTest, ShortWritesAndInterruptionsStillWriteEverything) {
  TempDir dir;
  ScriptedFileOps ops;
  ops.maxWrite = 1000;
  ops.interruptEveryOther = true;
  platform::ScopedFileOps scoped(ops);
  auto data = Pattern(18432);
  ASSERT_EQ(platform::ReplaceFile("JAN2024.DAT", data.data(), data.size()), 0);
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), data);
  EXPECT_GT(ops.writeCalls, 30);  // the data really went through in pieces
  EXPECT_EQ(DirNames(), std::vector<std::string>{"JAN2024.DAT"});
}

TEST(AtomicFileTest, AnyFailureLeavesTheOldFileAndNoTemporary) {
  struct Case {
    ScriptedFileOps::Step step;
    int error;
  };
  const Case cases[] = {
      {ScriptedFileOps::kOpenWrite, EACCES}, {ScriptedFileOps::kWrite, ENOSPC},
      {ScriptedFileOps::kFchmod, EPERM},     {ScriptedFileOps::kFsync, EIO},
      {ScriptedFileOps::kClose, EIO},        {ScriptedFileOps::kRename, EXDEV},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto old = Pattern(600);
    WriteBytes("FEB2024.DAT", old);
    ScriptedFileOps ops;
    ops.maxWrite = 100;  // a failing write after part of the data is on disk
    ops.Fail(c.step, c.error);
    platform::ScopedFileOps scoped(ops);
    auto fresh = Pattern(1200);
    EXPECT_EQ(platform::ReplaceFile("FEB2024.DAT", fresh.data(), fresh.size()), c.error)
        << "step " << c.step;
    EXPECT_EQ(ReadBytes("FEB2024.DAT"), old) << "step " << c.step;
    EXPECT_EQ(DirNames(), std::vector<std::string>{"FEB2024.DAT"}) << "step " << c.step;
  }
}

TEST(AtomicFileTest, AWriteFailingMidwayLeavesTheOldFile) {
  TempDir dir;
  auto old = Pattern(600);
  WriteBytes("MAR2024.DAT", old);
  // Two pieces succeed, then the disk is full.
  struct FullAfterTwo : ScriptedFileOps {
    ssize_t Write(int fd, const void* data, std::size_t size) override {
      if (++pieces > 2) {
        errno = ENOSPC;
        return -1;
      }
      return FileOps::Write(fd, data, std::min<std::size_t>(size, 100));
    }
    int pieces = 0;
  } ops;
  platform::ScopedFileOps scoped(ops);
  auto fresh = Pattern(1200);
  EXPECT_EQ(platform::ReplaceFile("MAR2024.DAT", fresh.data(), fresh.size()), ENOSPC);
  EXPECT_EQ(ReadBytes("MAR2024.DAT"), old);
  EXPECT_EQ(DirNames(), std::vector<std::string>{"MAR2024.DAT"});
}

TEST(AtomicFileTest, ReplacementKeepsTheOldFilesMode) {
  TempDir dir;
  WriteBytes("APR2024.DAT", Pattern(6));
  ::chmod("APR2024.DAT", 0640);
  auto fresh = Pattern(12);
  ASSERT_EQ(platform::ReplaceFile("APR2024.DAT", fresh.data(), fresh.size()), 0);
  struct stat st;
  ASSERT_EQ(::stat("APR2024.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes("APR2024.DAT"), fresh);
}

TEST(AtomicFileTest, ANewFileGetsTheUmasksMode) {
  TempDir dir;
  mode_t old = ::umask(022);
  auto fresh = Pattern(6);
  int rc = platform::ReplaceFile("MAY2024.DAT", fresh.data(), fresh.size());
  ::umask(old);
  ASSERT_EQ(rc, 0);
  struct stat st;
  ASSERT_EQ(::stat("MAY2024.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(AtomicFileTest, ReplacingInAMissingDirectoryFails) {
  TempDir dir;
  auto fresh = Pattern(6);
  EXPECT_EQ(platform::ReplaceFile("nowhere/JUN2024.DAT", fresh.data(), fresh.size()), ENOENT);
}

TEST(AtomicFileTest, TemporaryNamesNeverLookLikeMonthOrExportFiles) {
  EXPECT_TRUE(platform::IsTemporaryName(".mdstation-tmp-12-0-JAN2024.DAT"));
  for (const char* name : {"JAN2024.DAT", "JAN2024.TXT", "export.txt", ".mdstation", ""}) {
    EXPECT_FALSE(platform::IsTemporaryName(name)) << name;
  }
}

TEST(AtomicFileTest, StaleTemporariesOfDeadProcessesAreRemoved) {
  TempDir dir;
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // a pid that no longer runs
  std::string dead = ".mdstation-tmp-" + std::to_string(child) + "-0-JAN2024.DAT";
  std::string live = ".mdstation-tmp-" + std::to_string(::getppid()) + "-0-FEB2024.DAT";
  for (const auto& name : {dead, live, std::string("JAN2024.DAT"), std::string("JAN2024.TXT")}) {
    WriteBytes(name, Pattern(6));
  }
  EXPECT_EQ(platform::RemoveStaleTemporaries(), 1);
  EXPECT_EQ(DirNames(), (std::vector<std::string>{live, "JAN2024.DAT", "JAN2024.TXT"}));
}

}  // namespace
