#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {

int FileOps::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t FileOps::Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int FileOps::Fsync(int fd) {
  return ::fsync(fd);
}
int FileOps::Fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileOps::Close(int fd) {
  return ::close(fd);
}
int FileOps::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileOps::Unlink(const char* path) {
  return ::unlink(path);
}
int FileOps::Stat(const char* path, struct stat* st) {
  return ::stat(path, st);
}
int FileOps::Fstat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}

namespace {

FileOps system_ops;
FileOps* installed_ops = nullptr;

// A leading dot keeps the temporaries out of directory listings and out of the
// month (JAN2024.DAT) and export name patterns; the pid tells a live writer's
// file from a stale one.
constexpr const char kTempPrefix[] = ".mdstation-tmp-";
constexpr std::size_t kTempPrefixLength = sizeof(kTempPrefix) - 1;

int OpenRetrying(FileOps& ops, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ops.Open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FsyncRetrying(FileOps& ops, int fd) {
  int rc;
  do {
    rc = ops.Fsync(fd);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// Linux closes the descriptor even when close reports EINTR, so that is no failure.
int CloseFile(FileOps& ops, int fd) {
  if (ops.Close(fd) < 0 && errno != EINTR) return errno;
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryPath(const std::string& path, unsigned attempt) {
  std::string dir = DirectoryOf(path);
  std::string prefix = path.rfind('/') == std::string::npos ? "" : dir + "/";
  return prefix + kTempPrefix + std::to_string(::getpid()) + "-" + std::to_string(attempt) + "-" +
         BaseNameOf(path);
}

// Some file systems cannot sync a directory (EINVAL); the rename is then as
// durable as they make it.
int SyncDirectory(FileOps& ops, const std::string& dir) {
  int fd = OpenRetrying(ops, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  if (FsyncRetrying(ops, fd) < 0 && errno != EINVAL) error = errno;
  int closed = CloseFile(ops, fd);
  return error != 0 ? error : closed;
}

// The mode the replacement must carry: the old file's, or none for a new file.
int TargetMode(FileOps& ops, const std::string& path, bool& exists, mode_t& mode) {
  struct stat st;
  if (ops.Stat(path.c_str(), &st) == 0) {
    exists = true;
    mode = st.st_mode & 07777;
    return 0;
  }
  exists = false;
  return errno == ENOENT ? 0 : errno;
}

int CreateTemporary(FileOps& ops, const std::string& path, std::string& temp) {
  // A stale temporary of an earlier process with our pid may still lie there.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryPath(path, attempt);
    int fd = OpenRetrying(ops, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes, gives the mode, syncs and closes the temporary; returns 0 or an errno.
int FillTemporary(FileOps& ops, int fd, const void* data, std::size_t size, bool keepMode,
                  mode_t mode) {
  int error = WriteAll(ops, fd, data, size);
  if (error == 0 && keepMode && ops.Fchmod(fd, mode) < 0) error = errno;
  if (error == 0 && FsyncRetrying(ops, fd) < 0) error = errno;
  int closed = CloseFile(ops, fd);
  return error != 0 ? error : closed;
}

}  // namespace

int WriteAll(FileOps& ops, int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ops.Write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever; the disk is as good as full.
    if (n == 0) return ENOSPC;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

FileOps& CurrentFileOps() {
  return installed_ops != nullptr ? *installed_ops : system_ops;
}

void InstallFileOps(FileOps* ops) {
  installed_ops = ops;
}

int ReplaceFile(const std::string& path, const void* data, std::size_t size) {
  FileOps& ops = CurrentFileOps();
  bool exists = false;
  mode_t mode = 0;
  if (int error = TargetMode(ops, path, exists, mode); error != 0) return error;

  std::string temp;
  int fd = CreateTemporary(ops, path, temp);
  if (fd < 0) return errno;
  int error = FillTemporary(ops, fd, data, size, exists, mode);
  if (error == 0 && ops.Rename(temp.c_str(), path.c_str()) < 0) error = errno;
  if (error != 0) {
    ops.Unlink(temp.c_str());
    return error;
  }
  return SyncDirectory(ops, DirectoryOf(path));
}

int ReadFileStart(const std::string& path, int flags, void* buffer, std::size_t capacity,
                  std::size_t& length) {
  FileOps& ops = CurrentFileOps();
  length = 0;
  // Without O_NONBLOCK a FIFO of that name would hold the whole program in
  // open or read until some writer came; a device could do the same.
  int fd = OpenRetrying(ops, path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return errno;
  struct stat st;
  int error = ops.Fstat(fd, &st) < 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
  if (error != 0) {
    CloseFile(ops, fd);
    return error;
  }
  uint8_t* at = static_cast<uint8_t*>(buffer);
  while (length < capacity) {
    ssize_t n = ops.Read(fd, at + length, capacity - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  int closed = CloseFile(ops, fd);
  return error != 0 ? error : closed;
}

bool IsTemporaryName(const std::string& name) {
  return name.compare(0, kTempPrefixLength, kTempPrefix) == 0;
}

namespace {

// The pid written into a temporary's name, or 0 when the name holds none.
pid_t WriterOf(const std::string& name) {
  const char* digits = name.c_str() + kTempPrefixLength;
  char* end = nullptr;
  long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool IsRunning(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

int RemoveStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    pid_t writer = WriterOf(name);
    if (writer != ::getpid() && IsRunning(writer)) continue;
    if (CurrentFileOps().Unlink((dir + "/" + name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace platform
