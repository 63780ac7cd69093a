#pragma once
// The events the broker has yet to acknowledge, read from the station's
// event files (the record of truth) rather than queued in memory: only the
// few on their way are held here. How many events of each month's file the
// broker acknowledged is kept in the feed's own file beside them, so that
// after a broker outage, a restart or a kill every event reaches the broker
// at least once, in order, and none it acknowledged is sent again.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "feed/ack_file.h"
#include "feed/feed_acks.h"
#include "store/event_log_format.h"

class TEventBacklog {
 public:
  using Log = std::function<void(const std::string&)>;

  // Reads the acknowledgement file and every event file of dir. Without an
  // acknowledgement file every event of the files goes to the broker: an
  // event file is never older than the feed that publishes it, and a
  // station's first events are written before its feed starts.
  // retry: how long an event may wait for its acknowledgement before those
  // on their way are offered again (a broker that refused it: its ACL).
  TEventBacklog(const std::string& dir, Log log,
                std::chrono::milliseconds retry = std::chrono::seconds(60));
  // Writes the acknowledgement file a last time.
  ~TEventBacklog();
  TEventBacklog(const TEventBacklog&) = delete;
  TEventBacklog& operator=(const TEventBacklog&) = delete;

  // Looks at month's event file again: the station may have added lines.
  // Only a file that grew is read.
  void Look(MonthIndex month);
  // The month whose file was looked at last, the station's running one.
  MonthIndex Newest() const;

  // The next event to publish, in month and line order; false when none is
  // waiting or the window of events on their way is full.
  bool Next(uint32_t& key, std::string& json);
  void Acknowledged(uint32_t key);
  // The broker went away: every event it has not acknowledged goes again.
  void Rewind();

  // Events in the files and not yet acknowledged.
  std::size_t Waiting() const;
  uint32_t AcknowledgedOf(MonthIndex month) const;

  // Writes the acknowledgement file when it changed and the last write is
  // 10 s old; how soon it wants to run again (-1: not at all).
  void SaveWhenDue();
  int MillisecondsUntilSave() const;
  bool Save();

  // An event's key, told apart from every record's (see record_backlog.cpp).
  static bool IsEventKey(uint32_t key);

  // Events handed out and not yet acknowledged, at the most.
  static constexpr std::size_t kWindow = 50;

 private:
  struct TProgress {
    uint32_t Stored = 0;
    uint32_t Acknowledged = 0;
    uint32_t Sent = 0;
    // The file's size when it was last read; -1 before.
    off_t Size = -1;
  };
  using SteadyClock = std::chrono::steady_clock;
  struct TOnTheWay {
    uint32_t Key;
    MonthIndex Month;
    uint32_t Line;
    bool Done;
    SteadyClock::time_point Handed;
  };
  void ReadAcks();
  void ReadEventFiles();
  const TEventFile* Read(MonthIndex month);
  void Advance();

  std::string dir_;
  TAckFile ackFile_;
  Log log_;
  std::chrono::milliseconds retry_;
  std::map<MonthIndex, TProgress> months_;
  std::deque<TOnTheWay> onTheWay_;
  MonthIndex newest_ = kNoMonth;
  // One event file held at a time, the one being sent, as of its size then.
  MonthIndex readMonth_ = kNoMonth;
  off_t readSize_ = -1;
  TEventFile read_;
  uint16_t nextKey_ = 0;
  // Each file that cannot be read is told once, until it can again.
  std::map<MonthIndex, std::string> toldUnreadable_;
};
