#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A holder that leaves removes the file it locked; one who opened that file
// just before and locks it after holds a lock on nothing and must try again.
constexpr int kTries = 5;

// A planted link is never followed, and a FIFO put there never blocks the start.
int OpenLockFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -EMEDIUMTYPE;
  }
  return fd;
}

int LockNow(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? errno : 0;
}

// Whether path still names the file open on fd.
bool StillNamed(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

int DirectoryLock::Acquire(const std::string& dir) {
  Release();
  const std::string path = dir + "/" + kFileName;
  int error = EWOULDBLOCK;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return -fd;
    error = LockNow(fd);
    if (error == 0 && StillNamed(fd, path)) {
      fd_ = fd;
      path_ = path;
      return 0;
    }
    ::close(fd);
    if (error != 0) return error;
    error = EWOULDBLOCK;
  }
  return error;
}

void DirectoryLock::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::string DirectoryLock::Failure(int error) {
  if (error == EWOULDBLOCK) return "another station is already recording in this directory";
  const std::string why = error == EMEDIUMTYPE ? "not a regular file" : std::strerror(error);
  return std::string("cannot lock this directory (") + kFileName + ": " + why +
         "); a linked station records only in a directory it can lock";
}

}  // namespace platform
