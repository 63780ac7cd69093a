#include "eval/export_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "store/month_data.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A hard link, a symbolic link or a path through another directory may all
// lead to a month file of the current directory.
bool IsLinkToMonthFile(const struct stat& target) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    struct stat st;
    if (HasMonthFileName(entry->d_name) && ::stat(entry->d_name, &st) == 0 &&
        SameFile(st, target)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

int OpenRetrying(platform::FileOps& ops, const std::string& name, int flags) {
  int fd;
  do {
    fd = ops.Open(name.c_str(), flags, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Linux closes the descriptor even when close reports EINTR.
int CloseFile(platform::FileOps& ops, int fd) {
  if (ops.Close(fd) < 0 && errno != EINTR) return errno;
  return 0;
}

// A device or a FIFO cannot be replaced by a renamed file; it takes the text
// directly, and a reader too slow to take it is an error, not a wait.
int WriteSpecial(platform::FileOps& ops, int fd, const std::string& content) {
  const int error = platform::WriteAll(ops, fd, content.data(), content.size());
  const int closed = CloseFile(ops, fd);
  return error != 0 ? error : closed;
}

}  // namespace

int WriteExportFile(const std::string& name, const std::string& content) {
  platform::FileOps& ops = platform::CurrentFileOps();
  struct stat st;
  if (ops.Stat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    return platform::ReplaceFile(name, content.data(), content.size());
  }
  // Opening first tells what truncating it would have told: a file we may
  // not write, a directory, a FIFO nobody reads. It never waits.
  const int fd = OpenRetrying(ops, name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (!S_ISREG(st.st_mode)) return WriteSpecial(ops, fd, content);
  // Nothing was written through this descriptor, so its close tells nothing.
  CloseFile(ops, fd);
  return platform::ReplaceFile(name, content.data(), content.size());
}

bool IsMonthFile(const std::string& name) {
  // A link may lead to a month file that does not exist yet; the export
  // would create it.
  std::string target;
  if (HasMonthFileName(name) ||
      (platform::ResolveLinks(name, target) == 0 && HasMonthFileName(target))) {
    return true;
  }
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && IsLinkToMonthFile(st);
}
