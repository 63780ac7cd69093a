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
