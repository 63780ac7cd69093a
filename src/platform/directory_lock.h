#pragma once
// An exclusive lock on a directory, held while the object lives. Two
// stations recording into the same directory would each replace the other's
// month files with their own image; the lock lets only one of them in.
// Advisory: programs that only read the files (the offline evaluator) take none.
//
// The lock is on a file of its own in the directory, opened for writing: a
// directory that may be written but not read cannot be opened to lock it
// itself, and a lock that a file system keeps through byte-range locks needs
// a file open for writing. The holder removes the file when it lets the lock
// go, so that nothing but the month files outlives a run; a file left by a
// killed holder holds no lock and is taken over.

#include <string>

namespace platform {

class DirectoryLock {
 public:
  static constexpr const char* kFileName = "mdstation.lock";

  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // 0 once the lock is held; EWOULDBLOCK when another holder has it; any
  // other errno when the lock file cannot be created, opened or locked
  // (EMEDIUMTYPE when it is no regular file).
  int Acquire(const std::string& dir);
  // Removes the lock file, then lets the lock go.
  void Release();
  bool Held() const { return fd_ >= 0; }

  // Why Acquire's error kept the lock from being taken, naming the lock file.
  static std::string Failure(int error);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
