/*
 * Each override first asks Injected whether its step is scripted to fail and otherwise hands the
 * call to platform::FileOps, so real files are touched. Only one step is scripted at a time, while
 * maxWrite and interruptEveryOther shape the writes independently of it. Tests set these fields
 * directly and read the counters afterwards.
 */
#pragma once
// System file operations with failures, EINTR and short writes injected on
// request; counts what was done so that tests can tell whether a file was written.

#include <fcntl.h>

#include <cerrno>
#include <cstddef>

#include "platform/atomic_file.h"

class ScriptedFileOps : public platform::FileOps {
 public:
  enum Step {
    kNone,
    kOpenRead,
    kOpenWrite,
    kRead,
    kWrite,
    kFchmod,
    kFsync,
    kClose,
    kRename,
    kRenameNoReplace,
    kLink
  };

  // The next `times` calls of step fail with error (times < 0: every call).
  void Fail(Step step, int error, int times = -1) {
    failStep = step;
    failError = error;
    failTimes = times;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    bool writing = (flags & (O_WRONLY | O_CREAT)) != 0;
    if (Injected(writing ? kOpenWrite : kOpenRead)) return -1;
    return FileOps::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (Injected(kRead)) return -1;
    return FileOps::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (Injected(kWrite)) return -1;
    // Odd calls are interrupted, so a caller that retries gets through on the second try. Writes
    // failed by Injected do not advance the count.
    if (interruptEveryOther && (++writeCalls % 2) == 1) {
      errno = EINTR;
      return -1;
    }
    // With maxWrite 3 a request for 10 bytes passes on 3, and the caller has to loop for the other
    // 7; 0 means no limit.
    if (maxWrite > 0 && size > maxWrite) size = maxWrite;
    return FileOps::Write(fd, data, size);
  }
  int Fchmod(int fd, mode_t mode) override {
    if (Injected(kFchmod)) return -1;
    return FileOps::Fchmod(fd, mode);
  }
  int Fsync(int fd) override {
    if (Injected(kFsync)) return -1;
    return FileOps::Fsync(fd);
  }
  int Close(int fd) override {
    if (Injected(kClose)) {
      // The descriptor is closed for real although failure is reported, so injected failures leak
      // none.
      FileOps::Close(fd);
      return -1;
    }
    return FileOps::Close(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (Injected(kRename)) return -1;
    int rc = FileOps::Rename(from, to);
    // Failed renames do not count, so 0 means that Rename has moved nothing into place.
    if (rc == 0) ++renames;
    return rc;
  }
  int RenameNoReplace(const char* from, const char* to) override {
    if (Injected(kRenameNoReplace)) return -1;
    return FileOps::RenameNoReplace(from, to);
  }
  int Link(const char* from, const char* to) override {
    if (Injected(kLink)) return -1;
    return FileOps::Link(from, to);
  }

  Step failStep = kNone;
  int failError = 0;
  int failTimes = 0;
  std::size_t maxWrite = 0;
  bool interruptEveryOther = false;
  int writeCalls = 0;
  int renames = 0;

 private:
  bool Injected(Step step) {
    if (step != failStep || failTimes == 0) return false;
    // A positive count is used up call by call: after Fail(kWrite, EIO, 2) two writes fail and the
    // third goes through. A negative count is never lowered.
    if (failTimes > 0) --failTimes;
    errno = failError;
    return true;
  }
};
