/*
 * Checks that a file's content is replaced as a whole or not at all, and that a new file takes a
 * free name without touching what is there. Each test works with relative names in its own scratch
 * directory, and most put a scripted set of file operations in place that fails, shortens or
 * watches one step. Afterwards they compare the returned errno, the content, the modes and the
 * directory listing, where a forgotten temporary would show. The scripted operations are installed
 * for a scope and must outlive it, so they are declared before it.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "scripted_file_ops.h"
#include "temp_dir.h"

namespace {

// Bytes run 3, 10, 17 and so on, and repeat only after 256, so a lost or doubled piece of another
// length shows. A shorter pattern is the beginning of a longer one: old and fresh content differ
// in size alone, so tests must give them different sizes.
std::vector<uint8_t> Pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

TEST(AtomicFileTest, ShortWritesAndInterruptionsStillWriteEverything) {
  TempDir dir;
  ScriptedFileOps ops;
  // 18432 bytes in pieces of at most 1000 take 19 writes; with every other call interrupted the
  // count passes 30, which it could not do if the limits were ignored.
  ops.maxWrite = 1000;
  ops.interruptEveryOther = true;
  platform::ScopedFileOps scoped(ops);
  auto data = Pattern(18432);
  ASSERT_EQ(platform::ReplaceFile("JAN2024.DAT", data.data(), data.size()), 0);
  EXPECT_EQ(ReadBytes("JAN2024.DAT"), data);
  EXPECT_GT(ops.writeCalls, 30);  // the data really went through in pieces
  EXPECT_EQ(DirNames(), std::vector<std::string>{"JAN2024.DAT"});
}

// Goes through the steps of a replacement one by one. Whichever fails, its own errno must come
// back, not one from the cleanup that follows.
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
    // With kFchmod the refusal counts as a failure, because Fstat shows the temporary's true mode
    // here; compare the test with a file system that keeps no modes.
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
  // The mask drops the file type bits that st_mode also holds. Under the common umask 022 a new
  // file would get 0644, so 0640 shows that the old file's mode was taken over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes("APR2024.DAT"), fresh);
}

TEST(AtomicFileTest, ANewFileGetsTheUmasksMode) {
  TempDir dir;
  // The umask belongs to the whole process. It is put back before the first check, because a
  // failing ASSERT leaves the test at once and later tests would inherit 022.
  mode_t old = ::umask(022);
  auto fresh = Pattern(6);
  int rc = platform::ReplaceFile("MAY2024.DAT", fresh.data(), fresh.size());
  ::umask(old);
  ASSERT_EQ(rc, 0);
  struct stat st;
  ASSERT_EQ(::stat("MAY2024.DAT", &st), 0);
  // 0666 without the bits of 022 leaves 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Until the rename the new content is the owner's alone, and it carries its
// final mode before the rename makes it the file: never readable by others
// in between, never renamed into place with the wrong mode.
TEST(AtomicFileTest, TheTemporaryIsTheOwnersAloneUntilItHasItsFinalMode) {
  // Notes the mode at the two moments that count: when the temporary is created, and just before
  // it is renamed. Both calls are then passed on, so the replacement runs as usual.
  struct Watching : ScriptedFileOps {
    int Open(const char* path, int flags, mode_t mode) override {
      // Opens without O_CREAT are passed by, as their mode argument has no meaning and would
      // overwrite the one noted.
      if ((flags & O_CREAT) != 0) createdWith = mode;
      return ScriptedFileOps::Open(path, flags, mode);
    }
    int Rename(const char* from, const char* to) override {
      struct stat st;
      // The stat has to come before the rename, while the temporary still has its own name. If it
      // fails, 0 is kept, which none of the cases expects.
      renamedWith = ::stat(from, &st) == 0 ? st.st_mode & 07777 : 0;
      return ScriptedFileOps::Rename(from, to);
    }
    mode_t createdWith = 0, renamedWith = 0;
  };
  struct Case {
    const char* what;
    mode_t umask;
    mode_t oldMode;  // 0: no old file
    mode_t final;
  };
  // The first two modes follow from the umask: 0666 without 022 is 0644, and without 0 it stays
  // 0666. In the third an old file is there and its 0640 wins over the umask.
  const Case cases[] = {
      {"a new file, umask 022", 022, 0, 0644},
      {"a new file, umask 0", 0, 0, 0666},
      {"an old file's mode", 022, 0640, 0640},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.oldMode != 0) {
      WriteBytes("JUL2024.DAT", Pattern(6));
      ::chmod("JUL2024.DAT", c.oldMode);
    }
    Watching ops;
    const mode_t old = ::umask(c.umask);
    int rc;
    {
      platform::ScopedFileOps scoped(ops);
      auto fresh = Pattern(12);
      rc = platform::ReplaceFile("JUL2024.DAT", fresh.data(), fresh.size());
    }
    ::umask(old);
    ASSERT_EQ(rc, 0) << c.what;
    // 0600 in each case, even with umask 0, so the narrow mode is asked for at creation and does
    // not depend on the umask.
    EXPECT_EQ(ops.createdWith, 0600u) << c.what;
    EXPECT_EQ(ops.renamedWith, c.final) << c.what;
    struct stat st;
    ASSERT_EQ(::stat("JUL2024.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.final) << c.what;
  }
}

// A file system that keeps no modes of its own (FAT) refuses the change and
// shows its mount's modes; writing a month there must not fail for that.
TEST(AtomicFileTest, AModeTheFileSystemWillNotTakeIsNoFailure) {
  // Reports 0755 for whatever is open while keeping the file type bits, as a mount with fixed
  // modes does. A temporary created with 0600 thus shows another mode, and together with the EPERM
  // below this is the case that must be forgiven.
  struct NoModes : ScriptedFileOps {
    int Fstat(int fd, struct stat* st) override {
      int rc = FileOps::Fstat(fd, st);
      st->st_mode = (st->st_mode & ~07777) | 0755;
      return rc;
    }
  } ops;
  ops.Fail(ScriptedFileOps::kFchmod, EPERM);
  TempDir dir;
  platform::ScopedFileOps scoped(ops);
  auto fresh = Pattern(12);
  EXPECT_EQ(platform::ReplaceFile("AUG2024.DAT", fresh.data(), fresh.size()), 0);
  EXPECT_EQ(ReadBytes("AUG2024.DAT"), fresh);
}

// In a directory that may be written but not read (mode 0333) the rename
// works and the directory's sync cannot: the file is written all the same.
TEST(AtomicFileTest, ARenameThatSucceededIsAWriteEvenWhenTheDirectoryCannotBeSynced) {
  // Fails for directories only, told apart by asking the real fstat. The temporary's own fsync
  // still works, since an error there would stop the replacement before the rename.
  struct DirectoryFsyncFails : ScriptedFileOps {
    int Fsync(int fd) override {
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
      }
      return FileOps::Fsync(fd);
    }
  };
  struct Case {
    const char* what;
    // Builds the operations anew for each case, and through a pointer to the base, so that one
    // case can use a derived class with its own Fsync.
    std::function<std::unique_ptr<ScriptedFileOps>()> ops;
    int error;
  };
  const Case cases[] = {
      {"the directory cannot be opened",
       [] {
         auto ops = std::make_unique<ScriptedFileOps>();
         // The directory is opened for reading and the temporary for writing, so failing kOpenRead
         // leaves the write itself alone.
         ops->Fail(ScriptedFileOps::kOpenRead, EACCES);
         return ops;
       },
       EACCES},
      {"its fsync fails", [] { return std::make_unique<DirectoryFsyncFails>(); }, EIO},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes("SEP2024.DAT", Pattern(6));
    auto ops = c.ops();
    platform::ScopedFileOps scoped(*ops);
    auto fresh = Pattern(12);
    int syncError = 0;
    // The two results are kept apart: the return value is 0 because the rename took place, and
    // syncError tells what went wrong with the directory afterwards.
    EXPECT_EQ(platform::ReplaceFile("SEP2024.DAT", fresh.data(), fresh.size(), syncError), 0)
        << c.what;
    EXPECT_EQ(syncError, c.error) << c.what;
    EXPECT_EQ(ReadBytes("SEP2024.DAT"), fresh) << c.what;
    EXPECT_EQ(DirNames(), std::vector<std::string>{"SEP2024.DAT"}) << c.what;
  }
}

// A link is written through: the file it leads to is replaced, in its own
// directory (a rename cannot cross file systems), and the link stays a link.
TEST(AtomicFileTest, ASymbolicLinkIsWrittenThroughInTheTargetsDirectory) {
  // A leading @ in a link's target stands for the scratch directory, whose path is known only once
  // the test runs. In the chain, data/hop is resolved from its own directory: ../other/real.dat
  // seen from data is other/real.dat.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string target;                                      // the file that must get the content
    bool targetExists;
  };
  const Case cases[] = {
      {"relative, to another directory", {{"OCT2024.DAT", "data/real.dat"}}, "data/real.dat", true},
      {"absolute", {{"OCT2024.DAT", "@/data/real.dat"}}, "data/real.dat", true},
      {"a chain, relative to each link",
       {{"OCT2024.DAT", "data/hop"}, {"data/hop", "../other/real.dat"}},
       "other/real.dat",
       true},
      {"dangling: the target is made", {{"OCT2024.DAT", "data/new.dat"}}, "data/new.dat", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directory("data");
    std::filesystem::create_directory("other");
    if (c.targetExists) {
      WriteBytes(c.target, Pattern(6));
      ::chmod(c.target.c_str(), 0640);
    }
    // The pair is taken by copy, as the target may be rewritten and the table is const. The order
    // of the links does not matter, since symlink does not look at whether its target exists.
    for (auto [name, target] : c.links) {
      // Two characters go, the @ and the slash: a path that starts with a slash would replace the
      // scratch directory instead of being added to it.
      if (target[0] == '@') target = (dir.Path() / target.substr(2)).string();
      ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
    }
    auto fresh = Pattern(12);
    ASSERT_EQ(platform::ReplaceFile("OCT2024.DAT", fresh.data(), fresh.size()), 0) << c.what;
    EXPECT_EQ(ReadBytes(c.target), fresh) << c.what;
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(name)) << c.what << ": " << name;
    }
    if (c.targetExists) {
      EXPECT_EQ(std::filesystem::status(c.target).permissions(), std::filesystem::perms(0640))
          << c.what;
    }
    // All three directories are searched, because a temporary belongs beside the link's target and
    // one made beside the link would be left elsewhere.
    for (const char* d : {".", "data", "other"}) {
      for (const auto& e : std::filesystem::directory_iterator(d)) {
        EXPECT_FALSE(platform::IsTemporaryName(e.path().filename().string())) << c.what;
      }
    }
  }
}

TEST(AtomicFileTest, ALoopOfLinksIsAnErrorAndChangesNothing) {
  TempDir dir;
  // Each link leads to the other, so there is no end at which a file could be written. Both must
  // still be there afterwards, still as links.
  ASSERT_EQ(::symlink("b", "NOV2024.DAT"), 0);
  ASSERT_EQ(::symlink("NOV2024.DAT", "b"), 0);
  auto fresh = Pattern(12);
  EXPECT_EQ(platform::ReplaceFile("NOV2024.DAT", fresh.data(), fresh.size()), ELOOP);
  EXPECT_TRUE(std::filesystem::is_symlink("NOV2024.DAT"));
  EXPECT_EQ(DirNames(), (std::vector<std::string>{"NOV2024.DAT", "b"}));
}

// Whatever has the first name (a file, a directory, a link, dangling or
// not) keeps it untouched: the new file takes the next name.
TEST(AtomicFileTest, ANewFileNeverTakesTheNameOfAnythingThere) {
  struct Case {
    const char* what;
    // Puts something under the first name. The two links are there to catch a write that follows
    // them: it would change victim, or make the missing target.
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a file", [] { WriteBytes("copy", Pattern(3)); }},
      {"a directory", [] { std::filesystem::create_directory("copy"); }},
      {"a dangling link", [] { ASSERT_EQ(::symlink("nowhere/x", "copy"), 0); }},
      {"a link to another file", [] { ASSERT_EQ(::symlink("victim", "copy"), 0); }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes("victim", Pattern(3));
    c.plant();
    // With umask 0 nothing is taken away from the mode, so the 0600 found later comes from the
    // argument. The umask is put back before the checks, which may leave the test early.
    const mode_t old = ::umask(0);
    auto fresh = Pattern(12);
    platform::TNewFile made;
    const int rc =
        platform::WriteNewFile(".", {"copy", "copy-2"}, 0600, fresh.data(), fresh.size(), made);
    ::umask(old);
    ASSERT_EQ(rc, 0) << c.what;
    // The path is the given directory, a slash and the name that was free in the end, so the
    // caller learns which of the candidates was used.
    EXPECT_EQ(made.Path, "./copy-2") << c.what;
    EXPECT_EQ(ReadBytes("copy-2"), fresh) << c.what;
    EXPECT_EQ(std::filesystem::status("copy-2").permissions(), std::filesystem::perms(0600))
        << c.what;
    EXPECT_EQ(ReadBytes("victim"), Pattern(3)) << c.what;
    EXPECT_FALSE(std::filesystem::exists("nowhere")) << c.what;
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"copy", "copy-2", "victim"})) << c.what;
  }
}

// Another writer's file appears under the name between our temporary and
// our rename (two stations ending in the same second): both files survive.
TEST(AtomicFileTest, ANameTakenMeanwhileIsPassedOver) {
  // Plants the other writer's file at the last moment, right before the conditional rename. It
  // does so only on the first call; otherwise the second name would be taken as well and the write
  // would end in EEXIST.
  struct Race : ScriptedFileOps {
    int RenameNoReplace(const char* from, const char* to) override {
      if (!raced) {
        raced = true;
        WriteBytes(to, Pattern(3));
      }
      return ScriptedFileOps::RenameNoReplace(from, to);
    }
    bool raced = false;
  };
  struct Case {
    const char* what;
    bool noRenameNoReplace;
  };
  // Both ways of publishing the file are tried. In the second case the planted file comes first
  // and then the EINVAL, so it is the hard link that runs into the taken name and has to move on
  // to copy-2.
  for (const Case& c : {Case{"renamed", false}, Case{"linked", true}}) {
    TempDir dir;
    Race ops;
    // A file system that cannot rename on condition (EINVAL) gets a hard link.
    if (c.noRenameNoReplace) ops.Fail(ScriptedFileOps::kRenameNoReplace, EINVAL);
    platform::ScopedFileOps scoped(ops);
    auto fresh = Pattern(12);
    platform::TNewFile made;
    ASSERT_EQ(
        platform::WriteNewFile(".", {"copy", "copy-2"}, 0600, fresh.data(), fresh.size(), made), 0)
        << c.what;
    EXPECT_EQ(made.Path, "./copy-2") << c.what;
    EXPECT_EQ(ReadBytes("copy"), Pattern(3)) << c.what;
    EXPECT_EQ(ReadBytes("copy-2"), fresh) << c.what;
    // With the hard link the content has two names for a moment, so this also checks that the
    // temporary one was taken away.
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"copy", "copy-2"})) << c.what;
  }
}

TEST(AtomicFileTest, WhenEveryNameIsTakenNothingIsWritten) {
  TempDir dir;
  WriteBytes("copy", Pattern(3));
  WriteBytes("copy-2", Pattern(3));
  auto fresh = Pattern(12);
  platform::TNewFile made;
  // The names are tried in the order given, and with none left the error is EEXIST. Path stays
  // empty, so the caller has no name to report or delete.
  EXPECT_EQ(platform::WriteNewFile(".", {"copy", "copy-2"}, 0600, fresh.data(), fresh.size(), made),
            EEXIST);
  EXPECT_TRUE(made.Path.empty());
  EXPECT_EQ(DirNames(), (std::vector<std::string>{"copy", "copy-2"}));
  EXPECT_EQ(ReadBytes("copy"), Pattern(3));
}

TEST(AtomicFileTest, ReplacingInAMissingDirectoryFails) {
  TempDir dir;
  auto fresh = Pattern(6);
  EXPECT_EQ(platform::ReplaceFile("nowhere/JUN2024.DAT", fresh.data(), fresh.size()), ENOENT);
}

TEST(AtomicFileTest, TemporaryNamesNeverLookLikeMonthOrExportFiles) {
  EXPECT_TRUE(platform::IsTemporaryName(".mdstation-tmp-12-0-JAN2024.DAT"));
  // Near misses: ordinary data files, the bare beginning of the prefix, and an empty name that is
  // shorter than any prefix.
  for (const char* name : {"JAN2024.DAT", "JAN2024.TXT", "export.txt", ".mdstation", ""}) {
    EXPECT_FALSE(platform::IsTemporaryName(name)) << name;
  }
}

TEST(AtomicFileTest, StaleTemporariesOfDeadProcessesAreRemoved) {
  TempDir dir;
  pid_t child = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing output buffers it
  // shares in copy with the test program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // a pid that no longer runs
  std::string dead = ".mdstation-tmp-" + std::to_string(child) + "-0-JAN2024.DAT";
  // The parent process is still running, so its pid stands for another station at work, whose
  // temporary must be left alone.
  std::string live = ".mdstation-tmp-" + std::to_string(::getppid()) + "-0-FEB2024.DAT";
  for (const auto& name : {dead, live, std::string("JAN2024.DAT"), std::string("JAN2024.TXT")}) {
    WriteBytes(name, Pattern(6));
  }
  // Exactly one file goes. The child had to be waited for first: until then its pid still exists
  // as a zombie and would pass for a running process.
  EXPECT_EQ(platform::RemoveStaleTemporaries(), 1);
  EXPECT_EQ(DirNames(), (std::vector<std::string>{live, "JAN2024.DAT", "JAN2024.TXT"}));
}

}  // namespace
