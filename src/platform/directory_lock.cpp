#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A planted link is never followed, and a FIFO put there never blocks the start.
int OpenLockFile(const std::string& dir) {
  const std::string path = dir + "/" + DirectoryLock::kFileName;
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

}  // namespace

int DirectoryLock::Acquire(const std::string& dir) {
  Release();
  const int fd = OpenLockFile(dir);
  if (fd < 0) return -fd;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

void DirectoryLock::Release() {
  if (fd_ < 0) return;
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
