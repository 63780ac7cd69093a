#pragma once
// The writer of the event files: each event is appended to its month's file
// as it is found, whole lines in one write, so that a kill leaves a valid
// prefix. A file that cannot be written keeps its events waiting in memory
// (within a bound), tried again like a month file, and rescued beside the
// month files' copies at the end if it still cannot be written.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "store/event_log_format.h"
#include "store/month_data.h"

class TEventLog {
 public:
  explicit TEventLog(TDataDirectory directory);

  // Takes the events at tick now and writes what waits, unless a failed
  // write is not yet due to be tried again.
  void Append(const std::vector<TEventEntry>& events, int32_t now);
  // Tries again what waits once a failed write is due.
  void RetryDue(int32_t now);
  // The end: what still waits gets a few more tries, then a rescue copy; notes
  // receives a line for stderr per month rescued. True when all reached their file.
  bool WriteBack(std::vector<std::string>& notes, time_t now);
  int RetryPauseMs = 200;

  // The name of the file whose write failed last, and why (an errno);
  // empty while every event has reached its file.
  const std::string& FailingFile() const { return failingFile_; }
  int FailingError() const { return failingError_; }
  std::size_t Waiting() const { return waiting_.size(); }
  // Events given up since the start because too many waited.
  std::size_t Dropped() const { return dropped_; }

  // At most this many events wait: weeks of a busy regulator's changes.
  static constexpr std::size_t kMaxWaiting = 20000;

 private:
  bool WriteWaiting();
  std::size_t FirstMonthsLines(MonthIndex& month, std::string& lines) const;
  int WriteMonth(MonthIndex month, const std::string& lines);
  std::string Path(MonthIndex month) const;

  const TDataDirectory directory_;
  std::deque<TEventEntry> waiting_;
  // Files whose end is known to be a whole line: checked once a run, and
  // again after a write of ours failed in them.
  std::set<MonthIndex> checked_;
  std::string failingFile_;
  int failingError_ = 0;
  int32_t failedAt_ = 0;
  std::size_t dropped_ = 0;
};

// Cuts a last line without its newline off the file open at fd (the whole
// file when it has no newline at all). Returns 0 or an errno.
int CutTornTail(int fd);
