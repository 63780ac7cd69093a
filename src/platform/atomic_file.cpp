#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
int FileOps::RenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int FileOps::Link(const char* from, const char* to) {
  return ::link(from, to);
}
int FileOps::Unlink(const char* path) {
  return ::unlink(path);
}
int FileOps::Stat(const char* path, struct stat* st) {
  return ::stat(path, st);
}
int FileOps::Lstat(const char* path, struct stat* st) {
  return ::lstat(path, st);
}
int FileOps::Fstat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}
ssize_t FileOps::ReadLink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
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

// The mode the replacement must carry: the old file's, or a new file's.
int TargetMode(FileOps& ops, const std::string& path, mode_t& mode) {
  struct stat st;
  if (ops.Stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    return 0;
  }
  mode = NewFileMode();
  return errno == ENOENT ? 0 : errno;
}

// Meter data is nobody else's business until it carries its final mode, so
// the temporary is its owner's alone. A planted link is never followed.
int CreateTemporary(FileOps& ops, const std::string& path, std::string& temp) {
  // A stale temporary of an earlier process with our pid may still lie there.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryPath(path, attempt);
    int fd =
        OpenRetrying(ops, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A file system that keeps no modes of its own (FAT) refuses most changes
// and shows the modes of its mount instead of the 0600 we asked for; there
// the mode is not ours to give, and the refusal is no failure.
int GiveMode(FileOps& ops, int fd, mode_t mode) {
  if (ops.Fchmod(fd, mode) == 0) return 0;
  const int error = errno;
  struct stat st;
  if (error == EPERM && ops.Fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600) return 0;
  return error;
}

// Writes, gives the mode, syncs and closes the temporary; returns 0 or an errno.
int FillTemporary(FileOps& ops, int fd, const void* data, std::size_t size, mode_t mode) {
  int error = WriteAll(ops, fd, data, size);
  if (error == 0) error = GiveMode(ops, fd, mode);
  if (error == 0 && FsyncRetrying(ops, fd) < 0) error = errno;
  int closed = CloseFile(ops, fd);
  return error != 0 ? error : closed;
}

// Gives the finished temporary the name to, unless something has that name.
// Where the file system cannot rename on that condition, a hard link can.
int PublishNoReplace(FileOps& ops, const std::string& temp, const std::string& to) {
  if (ops.RenameNoReplace(temp.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (ops.Link(temp.c_str(), to.c_str()) < 0) return errno;
  ops.Unlink(temp.c_str());
  return 0;
}

// A link's target is relative to the directory the link is in.
std::string LinkTarget(const std::string& link, const std::string& target) {
  if (target.empty() || target[0] == '/' || link.find('/') == std::string::npos) return target;
  return DirectoryOf(link) + "/" + target;
}

// The umask can only be read by setting it; the kernel also shows it here,
// which leaves it alone for the other threads.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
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
  int directorySyncError = 0;
  return ReplaceFile(path, data, size, directorySyncError);
}

int ReplaceFile(const std::string& path, const void* data, std::size_t size,
                int& directorySyncError) {
  FileOps& ops = CurrentFileOps();
  directorySyncError = 0;
  std::string target;
  if (int error = ResolveLinks(path, target); error != 0) return error;
  mode_t mode = 0;
  if (int error = TargetMode(ops, target, mode); error != 0) return error;

  std::string temp;
  int fd = CreateTemporary(ops, target, temp);
  if (fd < 0) return errno;
  int error = FillTemporary(ops, fd, data, size, mode);
  if (error == 0 && ops.Rename(temp.c_str(), target.c_str()) < 0) error = errno;
  if (error != 0) {
    ops.Unlink(temp.c_str());
    return error;
  }
  directorySyncError = SyncDirectory(ops, DirectoryOf(target));
  return 0;
}

int WriteNewFile(const std::string& dir, const std::vector<std::string>& names, mode_t mode,
                 const void* data, std::size_t size, TNewFile& made) {
  FileOps& ops = CurrentFileOps();
  if (names.empty()) return EEXIST;
  std::string temp;
  int fd = CreateTemporary(ops, dir + "/" + names.front(), temp);
  if (fd < 0) return errno;
  int error = FillTemporary(ops, fd, data, size, mode);
  for (std::size_t i = 0; error == 0 && i < names.size(); ++i) {
    const std::string path = dir + "/" + names[i];
    error = PublishNoReplace(ops, temp, path);
    if (error == 0) {
      made.Path = path;
      made.DirectorySyncError = SyncDirectory(ops, dir);
      return 0;
    }
    if (error == EEXIST && i + 1 < names.size()) error = 0;
  }
  ops.Unlink(temp.c_str());
  return error;
}

mode_t NewFileMode() {
  return 0666 & ~CurrentUmask();
}

int ResolveLinks(const std::string& path, std::string& target) {
  FileOps& ops = CurrentFileOps();
  target = path;
  // As many links as the kernel itself follows in one path.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (ops.Lstat(target.c_str(), &st) < 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    char buffer[4096];
    const ssize_t n = ops.ReadLink(target.c_str(), buffer, sizeof buffer);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
    target = LinkTarget(target, std::string(buffer, static_cast<std::size_t>(n)));
  }
  return ELOOP;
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
