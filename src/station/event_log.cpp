#include "station/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/ticks.h"
#include "store/month_cache.h"
#include "store/rescue_copy.h"

TEventLog::TEventLog(TDataDirectory directory) : directory_(std::move(directory)) {}

std::string TEventLog::Path(MonthIndex month) const {
  return FilePathIn(directory_, EventFileName(month));
}

void TEventLog::Append(const std::vector<TEventEntry>& events, int32_t now) {
  for (const TEventEntry& e : events) waiting_.push_back(e);
  while (waiting_.size() > kMaxWaiting) {
    waiting_.pop_front();
    ++dropped_;
  }
  if (events.empty()) return;
  if (failingFile_.empty()) {
    if (!WriteWaiting()) failedAt_ = now;
  } else {
    RetryDue(now);
  }
}

void TEventLog::RetryDue(int32_t now) {
  if (failingFile_.empty() || waiting_.empty()) return;
  if (ElapsedTicks(now, failedAt_) < SecondsToTicks(kWriteRetrySeconds)) return;
  if (!WriteWaiting()) failedAt_ = now;
}

// The events of one month go in one write; a month's file that fails keeps
// the later months' events waiting too, so that every file stays in order.
bool TEventLog::WriteWaiting() {
  while (!waiting_.empty()) {
    MonthIndex month = 0;
    std::string lines;
    const std::size_t n = FirstMonthsLines(month, lines);
    const int error = WriteMonth(month, lines);
    if (error != 0) {
      failingFile_ = EventFileName(month);
      failingError_ = error;
      return false;
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  failingFile_.clear();
  failingError_ = 0;
  return true;
}

// The month of the oldest waiting event, the lines of the events of that
// month that wait before any of another, and how many they are.
std::size_t TEventLog::FirstMonthsLines(MonthIndex& month, std::string& lines) const {
  month = EventMonth(waiting_.front().PcTime);
  std::size_t n = 0;
  for (; n < waiting_.size() && EventMonth(waiting_[n].PcTime) == month; ++n)
    lines += EventLine(waiting_[n]);
  return n;
}

// A write that failed may have left part of its lines: the file is cut back
// to its size before it, and checked again before the next write all the same.
int TEventLog::WriteMonth(MonthIndex month, const std::string& lines) {
  platform::FileOps& ops = platform::CurrentFileOps();
  // Never waits on what is no file: a FIFO or a device under the name
  // counts as a file that cannot be written, like one named as a month file.
  const int fd = ops.Open(Path(month).c_str(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return errno;
  struct stat st {};
  int error = ops.Fstat(fd, &st) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
  if (error == 0 && checked_.count(month) == 0) error = CutTornTail(fd);
  if (error == 0 && ops.Fstat(fd, &st) != 0) error = errno;
  if (error == 0) {
    const std::string text = st.st_size == 0 ? EventFileHeading() + lines : lines;
    const ssize_t written = ops.Write(fd, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size())) {
      error = written < 0 ? errno : ENOSPC;
      if (ftruncate(fd, st.st_size) != 0) checked_.erase(month);
    }
  }
  if (ops.Close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    checked_.insert(month);
  } else {
    checked_.erase(month);
  }
  return error;
}

int CutTornTail(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  off_t end = st.st_size;
  char buffer[4096];
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof buffer) ? end - sizeof buffer : 0;
    const ssize_t got = pread(fd, buffer, static_cast<std::size_t>(end - start), start);
    if (got < 0) return errno;
    if (got != end - start) return EIO;
    for (ssize_t i = got; i > 0; --i) {
      if (buffer[i - 1] == '\n') {
        const off_t whole = start + i;
        if (whole == st.st_size) return 0;
        return ftruncate(fd, whole) == 0 ? 0 : errno;
      }
    }
    end = start;
  }
  return st.st_size == 0 || ftruncate(fd, 0) == 0 ? 0 : errno;
}

bool TEventLog::WriteBack(std::vector<std::string>& notes, time_t now) {
  if (waiting_.empty()) return true;
  for (int i = 0; i < kEndRetries && !WriteWaiting(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(RetryPauseMs));
  if (waiting_.empty()) return true;
  // Rescued a month at a time: each copy is the lines that belong in one file.
  while (!waiting_.empty()) {
    MonthIndex month = 0;
    std::string lines;
    const std::size_t n = FirstMonthsLines(month, lines);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    const std::string path = FullPath(Path(month));
    const std::string events = std::to_string(n) + (n == 1 ? " event" : " events");
    const platform::TNewFile copy =
        WriteRescueCopy(EventFileName(month), lines.data(), lines.size(), now);
    if (!copy.Path.empty()) {
      notes.push_back("mdstation: could not write " + path + "; its " + events + " are saved in " +
                      copy.Path + ", to be appended to " + path);
      continue;
    }
    notes.push_back("mdstation: could not write " + path + " nor a copy of it anywhere: its " +
                    events + " follow as its lines");
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      notes.push_back("mdstation: " + lines.substr(at, end - at));
      at = end + 1;
    }
  }
  return false;
}
