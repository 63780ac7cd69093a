#pragma once
// Files that must never be left damaged: a whole file is replaced by writing a
// new temporary file beside it and renaming it over the old name once it is on
// disk, so an old file stays exactly as it was until the new one is complete.
//
// The system calls go through FileOps so that tests can inject EINTR, short
// writes and failures; a FileOps reports errors as the calls do (-1 and errno).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Fsync(int fd);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  // Renames only where nothing has the name to (EEXIST otherwise); EINVAL
  // where the file system cannot promise that.
  virtual int RenameNoReplace(const char* from, const char* to);
  virtual int Link(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Stat(const char* path, struct stat* st);
  virtual int Lstat(const char* path, struct stat* st);
  virtual int Fstat(int fd, struct stat* st);
  virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
};

// The operations in use: the system's unless a test installed others.
FileOps& CurrentFileOps();
// nullptr restores the system's; the caller keeps ownership.
void InstallFileOps(FileOps* ops);

class ScopedFileOps {
 public:
  explicit ScopedFileOps(FileOps& ops) { InstallFileOps(&ops); }
  ~ScopedFileOps() { InstallFileOps(nullptr); }
  ScopedFileOps(const ScopedFileOps&) = delete;
  ScopedFileOps& operator=(const ScopedFileOps&) = delete;
};

// Replaces the file at path by size bytes of data, keeping the old file's mode
// (a new file gets NewFileMode()). A symbolic link is written through: the
// file it leads to is replaced in its own directory and the link stays.
// Until the rename the new content is readable by its owner alone. Returns 0
// once the new file has the name, else the errno of the step that failed; on
// failure the old file is untouched and no temporary is left.
int ReplaceFile(const std::string& path, const void* data, std::size_t size);
// The same; directorySyncError receives the errno of a directory sync that
// failed after the rename (0 when it succeeded). The file is written all the
// same, only a power cut may still bring back its previous version.
int ReplaceFile(const std::string& path, const void* data, std::size_t size,
                int& directorySyncError);

// A file written by WriteNewFile: where it is, and as ReplaceFile's.
struct TNewFile {
  std::string Path;
  int DirectorySyncError = 0;
};

// Writes size bytes of data as a new file in dir, under the first of names
// that nothing in dir has: never over a file, a directory or a symbolic link
// (dangling or not) that is there or appears meanwhile. The file appears
// complete and synced, with mode, or not at all. Returns 0 and fills made,
// EEXIST when every name was taken, or the errno of the step that failed.
int WriteNewFile(const std::string& dir, const std::vector<std::string>& names, mode_t mode,
                 const void* data, std::size_t size, TNewFile& made);

// The mode a new file of ours gets: 0666 less the umask.
mode_t NewFileMode();

// The file that writing to path writes: path itself, or the end of the chain
// of symbolic links that starts there (which need not exist yet). Returns 0
// or an errno (ELOOP for a chain too long).
int ResolveLinks(const std::string& path, std::string& target);

// Writes all size bytes to fd, going on after EINTR and short writes.
// Returns 0 or an errno; a write that takes nothing counts as a full disk,
// and EAGAIN on a non-blocking descriptor is a failure, never a wait.
int WriteAll(FileOps& ops, int fd, const void* data, std::size_t size);

// Reads up to capacity bytes from the start of the file; length receives how
// many were read. flags are the open flags (O_RDWR asks for write access too).
// Only a regular file is read: anything else under that name (a FIFO, a
// device, a directory) gives EINVAL or the open's own error, and opening it
// never waits. Returns 0 or an errno.
int ReadFileStart(const std::string& path, int flags, void* buffer, std::size_t capacity,
                  std::size_t& length);

// Whether name is one of our temporaries (and so never a month or export file).
bool IsTemporaryName(const std::string& name);

// Removes the temporaries that a killed run left in dir; those of a process
// that is still running are kept. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& dir = ".");

}  // namespace platform
