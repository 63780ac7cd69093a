#pragma once
// An exclusive lock on a directory, held while the object lives. Two
// stations recording into the same directory would each replace the other's
// month files with their own image; the lock lets only one of them in.
// Advisory: programs that only read the files (the offline evaluator) take none.

#include <string>

namespace platform {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // 0 once the lock is held; EWOULDBLOCK when another holder has it; any
  // other errno when the directory cannot be locked at all.
  int Acquire(const std::string& dir);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
