#pragma once
// The records the broker has yet to acknowledge, read from where they are
// kept anyway (the station's open months, else the month files) rather than
// queued in memory: only the few on their way are held here. What the broker
// acknowledged is kept in the feed's acknowledgement file beside the month
// files, so that after a restart or a crash every record of every month file
// reaches the broker at least once, in order.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "feed/ack_file.h"
#include "feed/feed_acks.h"
#include "feed/month_summary.h"
#include "store/month_data.h"
#include "store/record_instants.h"

class TRecordBacklog {
 public:
  using Log = std::function<void(const std::string&)>;
  // The month as the station holds it in memory, or nullptr when it is closed.
  using HeldMonth = std::function<const TMonthData*(MonthIndex)>;

  // Reads the acknowledgement file and the month files of dir. Without an
  // acknowledgement file (the feed's first run there) the records already in
  // the month files count as delivered; the file is written at once.
  TRecordBacklog(const std::string& dir, HeldMonth held, Log log);
  // Writes the acknowledgement file a last time.
  ~TRecordBacklog();
  TRecordBacklog(const TRecordBacklog&) = delete;
  TRecordBacklog& operator=(const TRecordBacklog&) = delete;

  // Records 1..count of month are stored.
  void Stored(MonthIndex month, uint16_t count);
  // The next record to publish, in month and record order; false when none
  // is waiting or the window of records on their way is full.
  bool Next(uint32_t& key, std::string& json);
  void Acknowledged(uint32_t key);
  // The broker went away: every record it has not acknowledged goes again.
  void Rewind();

  // What a request to send records again found: the records it queued
  // (they follow the new ones, through the same window) and the runs of
  // quarter hours asked for that no month file holds, each as the ends of
  // its first and last quarter hour; Newest is the end of the newest record.
  struct TResendAnswer {
    std::size_t Records = 0;
    std::vector<std::pair<time_t, time_t>> Lacking;
    time_t Newest = 0;
  };
  // The records that end from from to to, ends in seconds since the epoch.
  // One request at a time: a new one takes the place of the one before.
  TResendAnswer Resend(time_t from, time_t to);
  // Records of a request still to be acknowledged.
  std::size_t Resending() const;

  // The summary of each month with records whose summary changed since the
  // last call, or of every one (all).
  std::vector<TMonthFileSummary> Summaries(bool all);
  // Whether a month may have a summary not handed out yet: records stored
  // since its last one, or one not told. Nothing to publish otherwise.
  bool SummariesPending() const;

  // Records stored and not yet acknowledged.
  std::size_t Waiting() const;
  uint16_t AcknowledgedOf(MonthIndex month) const;

  // Writes the acknowledgement file when it changed and the last write is
  // 10 s old; how soon it wants to run again (-1: not at all).
  void SaveWhenDue();
  int MillisecondsUntilSave() const;
  bool Save();

  // Records handed out and not yet acknowledged, at the most.
  static constexpr std::size_t kWindow = 100;

 private:
  struct TProgress {
    uint16_t Stored = 0;
    uint16_t Acknowledged = 0;
    uint16_t Sent = 0;
    // The summary as of SummaryAt records, and whether it was handed out since.
    std::optional<TMonthFileSummary> Summary;
    int SummaryAt = -1;
    bool SummaryTold = false;
  };
  // Records index First..Last of Month, asked for again.
  struct TSegment {
    MonthIndex Month;
    uint16_t First;
    uint16_t Last;
  };
  struct TOnTheWay {
    MonthIndex Month;
    uint16_t Index;
    bool Done;
  };

  void ReadAcks();
  void ReadMonthFiles();
  const TMonthData* Source(MonthIndex month, uint16_t index);
  std::string JsonOf(const TMonthData& data, uint16_t index);
  TRegulatorClock RegulatorClock() const;
  void Advance();
  std::size_t OnTheWay() const { return onTheWay_.size() + resendOnTheWay_.size(); }
  bool NextResent(uint32_t& key, std::string& json);
  const std::optional<TMonthFileSummary>& SummaryOf(MonthIndex month, TProgress& p);

  std::string dir_;
  TAckFile ackFile_;
  HeldMonth held_;
  Log log_;
  std::map<MonthIndex, TProgress> months_;
  std::deque<TOnTheWay> onTheWay_;
  // One month file read at a time, for the months the station has closed.
  std::unique_ptr<TMonthData> file_;
  // A record's end depends on the records before it (the repeated autumn
  // hour), so a month's stamps are read from its first record on.
  std::map<MonthIndex, TRecordInstants> instants_;
  // The request being answered: its segments in order, the next record to
  // send, and the keys of those on their way.
  std::vector<TSegment> resend_;
  std::size_t resendSegment_ = 0;
  uint16_t resendNext_ = 0;
  std::set<uint32_t> resendOnTheWay_;
  bool hadAcks_ = false;
};
