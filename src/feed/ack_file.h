#pragma once
// One acknowledgement file of the feed (see feed_acks.h) as a backlog keeps
// it: written when it changed, at most every ten seconds and always at the
// end, and a failure told once until the next write works. The file only
// spares the broker what it has: one that is a little old after a crash
// sends those messages again. Every write waits for the disk twice, and
// during a catch-up acknowledgements come with every exchange.

#include <chrono>
#include <functional>
#include <string>

#include "feed/feed_acks.h"

class TAckFile {
 public:
  using Log = std::function<void(const std::string&)>;

  // name is the file's within dir; heading its first line.
  TAckFile(const std::string& dir, const char* name, const char* heading);

  const std::string& Path() const { return path_; }
  void MarkChanged() { changed_ = true; }
  bool Changed() const { return changed_; }
  // How soon a write is due; 0 now, -1 while nothing changed.
  int MillisecondsUntilSave() const;
  // Writes acks; on a failure tells log, once per error, the file, the
  // error and afterwards, what follows from it.
  bool Save(const TFeedAcks& acks, const Log& log, const std::string& afterwards);

  static constexpr std::chrono::milliseconds kSavePause{10000};

 private:
  using SteadyClock = std::chrono::steady_clock;

  std::string name_;
  std::string path_;
  const char* heading_;
  bool changed_ = false;
  int reportedError_ = 0;
  SteadyClock::time_point lastSave_{};
};

// A backlog's months (MonthIndex to its progress: Stored and Acknowledged)
// as the file keeps them, each month with something stored or acknowledged.
template <typename Months>
TFeedAcks AcksOf(const Months& months) {
  TFeedAcks acks;
  for (const auto& [month, p] : months) {
    if (p.Stored > 0 || p.Acknowledged > 0) acks[month] = p.Acknowledged;
  }
  return acks;
}

// How many of the backlog's months' messages are stored and not acknowledged.
template <typename Months>
std::size_t WaitingIn(const Months& months) {
  std::size_t waiting = 0;
  for (const auto& [month, p] : months) {
    if (p.Stored > p.Acknowledged) waiting += p.Stored - p.Acknowledged;
  }
  return waiting;
}
