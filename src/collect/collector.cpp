#include "collect/collector.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "collect/journal_line.h"
#include "collect/tariff_peak_rule.h"

namespace {

// Messages read into one transaction at most: a catch-up burst is committed in
// batches of this size, a trickle one message at a time. Each batch costs a
// commit's flush and the statements' planning: a burst of 50 stations goes
// in 14 % faster in batches of 5000 than of 2000, and a batch is still a few
// hundred kilobytes held and well under a tenth of a second to commit.
constexpr std::size_t kBatchMessages = 5000;
// Batches read before their acknowledgements go out: the broker's receive
// maximum is as many messages, and MQTT allows no more than 13 of 5000. The
// database stores one while the next is read, so the reading costs no time
// of its own but at the first and the last of them: a burst of 50 stations
// went in at 85,000 records/s with 4, 92,700 with 13.
constexpr std::size_t kBatchesPerFlush = 13;
// Live values alone are written once a second: they are the latest, not a record.
constexpr int64_t kLiveCommitMs = 1000;
// What --live-history keeps while the database is away, at most.
constexpr std::size_t kLongestHistory = 100000;
constexpr int64_t kFirstBackoffMs = 1000;
constexpr int64_t kLongestBackoffMs = 30000;

std::string Reading(const std::optional<int32_t>& value) {
  return value ? std::to_string(*value) : std::string("none");
}

std::string Values(const TCollectedRecord& r) {
  return Reading(r.Channel1) + (r.Reactive1 ? " kVAr" : " kW") + ", " + Reading(r.Channel2) +
         (r.Reactive2 ? " kVAr" : " kW");
}

}  // namespace

TCollector::TCollector(const TCollectorOptions& options, TCollectDatabase& database, Write journal)
    : options_(options),
      database_(database),
      journal_(journal),
      badInput_(journal),
      completeness_(database, journal, options.Since),
      broker_(
          options.Broker, options.Prefixes, options.ClientId,
          [this](const std::string& topic, const std::string& payload, bool retained) {
            if (retained) {
              TakeRetained(topic, payload, std::time(nullptr));
            } else {
              Take(topic, payload, std::time(nullptr));
            }
          },
          journal) {}

void TCollector::Take(const std::string& topic, const std::string& payload, int64_t now) {
  ++messagesRead_;
  const TCollectedMessage message = ReadFeedMessage(options_.Prefixes, topic, payload, now);
  switch (message.Type) {
    case TCollectedMessage::Kind::Record:
      if (!records_.Add(message.Record)) waiting_.push_back(message.Record);
      break;
    case TCollectedMessage::Kind::Live:
      TakeLive(message.Live);
      break;
    case TCollectedMessage::Kind::Event:
      events_.push_back(message.Event);
      break;
    case TCollectedMessage::Kind::Summary:
    case TCollectedMessage::Kind::Lost:
      completeness_.Take(message, topic);
      break;
    case TCollectedMessage::Kind::Bad:
      badInput_.Add(message.Bad, message.Reason, now);
      break;
    case TCollectedMessage::Kind::Ignored:
      break;
  }
}

// The broker hands a new subscription the last live values a station left
// (retained), at every start and every reconnect, also for a station long
// dead: they are not news, so md_live keeps the time the station was last
// heard; the month's peaks they carry are still the station's.
void TCollector::TakeRetained(const std::string& topic, const std::string& payload, int64_t now) {
  const TCollectedMessage message = ReadFeedMessage(options_.Prefixes, topic, payload, now);
  if (message.Type != TCollectedMessage::Kind::Live) {
    Take(topic, payload, now);
    return;
  }
  ++messagesRead_;
  NotePeak(message.Live, "VT", message.Live.MaxVt);
  NotePeak(message.Live, "NT", message.Live.MaxNt);
}

void TCollector::TakeLive(const TCollectedLive& live) {
  live_[live.Station] = live;
  if (options_.LiveHistory) {
    if (history_.size() == kLongestHistory) history_.erase(history_.begin());
    history_.push_back(live);
  }
  NotePeak(live, "VT", live.MaxVt);
  NotePeak(live, "NT", live.MaxNt);
}

void TCollector::NotePeak(const TCollectedLive& live, const char* tariff, const TTariffPeak& peak) {
  if (!TakesTariffPeak(live, peak)) return;
  TPeakKey key{live.Station, tariff};
  const auto written = writtenPeaks_.find(key);
  if (written != writtenPeaks_.end() && written->second == peak) {
    peaks_.erase(key);
    return;
  }
  peaks_[key] = peak;
}

bool TCollector::EnsureDatabase(int64_t nowMs) {
  if (database_.Connected()) return true;
  if (nowMs < nextDatabaseTryMs_) return false;
  if (database_.Connect() && database_.HasSchema()) {
    if (!databaseEverUp_) journal_("connected to the database");
    databaseEverUp_ = true;
    DatabaseUp();
    return true;
  }
  DatabaseDown(nowMs);
  return false;
}

// Each outage ends here, whether the connection was lost or a connected
// database refused batches (read-only, full): the next one is said again.
void TCollector::DatabaseUp() {
  databaseBackoffMs_ = 0;
  if (!databaseDownLogged_) return;
  databaseDownLogged_ = false;
  journal_("database back");
}

void TCollector::DatabaseDown(int64_t nowMs) {
  databaseBackoffMs_ = std::clamp(databaseBackoffMs_ * 2, kFirstBackoffMs, kLongestBackoffMs);
  nextDatabaseTryMs_ = nowMs + databaseBackoffMs_;
  if (databaseDownLogged_) return;
  databaseDownLogged_ = true;
  const std::string kept = "; what is read is kept, unacknowledged, and written when it can be";
  if (database_.Connected()) {
    journal_("the database refused a batch: " + database_.Error() + kept);
  } else {
    journal_("database unavailable: " + database_.Error() + kept);
  }
}

TCollectBatch TCollector::Held() const {
  TCollectBatch batch;
  batch.Records = records_.Records();
  for (const auto& [station, live] : live_) batch.Live.push_back(live);
  batch.History = history_;
  batch.Events = events_;
  for (const auto& [key, peak] : peaks_)
    batch.TariffPeaks.push_back({key.Station, key.Tariff, peak});
  return batch;
}

// What waited for its first to be committed goes into the next batch, which
// is stored only once the one it waited for is.
void TCollector::ClearHeld() {
  records_.Clear();
  live_.clear();
  history_.clear();
  events_.clear();
  peaks_.clear();
  std::vector<TCollectedRecord> waiting;
  waiting.swap(waiting_);
  for (const TCollectedRecord& r : waiting) {
    if (!records_.Add(r)) waiting_.push_back(r);
  }
}

bool TCollector::HoldsRecords() const {
  return !records_.Empty() || !waiting_.empty() || !events_.empty();
}

bool TCollector::Commit(int64_t nowMs) {
  return Send(nowMs) && Collect(nowMs);
}

// Starts storing what is held; false when the database is away, and then
// all of it stays held.
bool TCollector::Send(int64_t nowMs) {
  TCollectBatch batch = Held();
  if (batch.Empty()) return true;
  if (!EnsureDatabase(nowMs)) return false;
  sent_ = std::move(batch);
  sentResult_ = TStoreResult();
  ClearHeld();
  storing_ = std::async(std::launch::async, [this] { return database_.Store(sent_, sentResult_); });
  return true;
}

// Waits for the batch sent; a refused one is held again ahead of what was
// read since, to be retried with it.
bool TCollector::Collect(int64_t nowMs) {
  if (!storing_.valid()) return true;
  const bool stored = storing_.get();
  TCollectBatch batch = std::move(sent_);
  sent_.Clear();
  if (!stored) {
    Restore(std::move(batch));
    DatabaseDown(nowMs);
    return false;
  }
  Accepted(batch, sentResult_, nowMs);
  return true;
}

void TCollector::Accepted(const TCollectBatch& batch, const TStoreResult& result, int64_t nowMs) {
  DatabaseUp();
  for (const std::string& month : result.DetachedMonths) {
    journal_("records of " + month +
             " are not stored: that month's partition of md_quarter "
             "is detached");
  }
  for (const TRecordConflict& c : result.Conflicts) {
    const std::string record =
        "the record of " + c.Offered.Station + " ending " + CollectTimeText(c.Offered.End);
    if (c.Offered.Month != c.Stored.Month) {
      journal_(record + " came as one of the month of " + c.Offered.Month +
               ", but is stored in the month of " + c.Stored.Month + "; the stored one is kept");
      continue;
    }
    journal_(record + " came with other values (" + Values(c.Offered) + ") than those stored (" +
             Values(c.Stored) + "); the stored ones are kept");
  }
  for (const TTariffPeakRow& row : batch.TariffPeaks)
    writtenPeaks_[{row.Station, row.Tariff}] = row.Peak;
  lastCommitMs_ = nowMs;
}

// The refused batch was read before anything held now: its records come
// first, and a later one of the same key waits behind it, as when read; the
// live values and peaks read since are the newer.
void TCollector::Restore(TCollectBatch&& sent) {
  TRecordBatch records;
  std::vector<TCollectedRecord> waiting;
  for (const TCollectedRecord& r : sent.Records) records.Add(r);
  for (const TCollectedRecord& r : records_.Records()) {
    if (!records.Add(r)) waiting.push_back(r);
  }
  waiting.insert(waiting.end(), waiting_.begin(), waiting_.end());
  records_ = std::move(records);
  waiting_ = std::move(waiting);
  for (const TCollectedLive& live : sent.Live) live_.emplace(live.Station, live);
  history_.insert(history_.begin(), sent.History.begin(), sent.History.end());
  if (history_.size() > kLongestHistory)
    history_.erase(history_.begin(), history_.end() - kLongestHistory);
  events_.insert(events_.begin(), sent.Events.begin(), sent.Events.end());
  for (const TTariffPeakRow& row : sent.TariffPeaks)
    peaks_.emplace(TPeakKey{row.Station, row.Tariff}, row.Peak);
}

void TCollector::Wait(int wakeFd, int timeoutMs, bool withBroker) {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
  int count = 1;
  if (withBroker && broker_.Socket() >= 0) {
    fds[1].fd = broker_.Socket();
    if (broker_.WantsWrite()) fds[1].events |= POLLOUT;
    count = 2;
  }
  poll(fds, count, std::max(timeoutMs, 0));
}

std::size_t TCollector::ReadBatch() {
  const std::size_t before = messagesRead_;
  while (broker_.Socket() >= 0 && broker_.Readable() && messagesRead_ - before < kBatchMessages) {
    if (!broker_.Read(kBatchMessages - (messagesRead_ - before))) break;
  }
  return messagesRead_ - before;
}

int TCollector::Run(const volatile std::sig_atomic_t& stop, int wakeFd) {
  EnsureDatabase(MonotonicMs());
  while (!stop && !broker_.Failed()) {
    const int64_t now = MonotonicMs();
    badInput_.Tick(std::time(nullptr));
    const bool holding = HoldsRecords();
    if (holding || (!live_.empty() && now - lastCommitMs_ >= kLiveCommitMs) || !peaks_.empty()) {
      if (!Commit(now) && holding) {
        // Nothing goes to the broker while what was read is not committed,
        // but for the pings that keep the connection.
        const int64_t pingMs = broker_.KeepAlive(now);
        Wait(wakeFd, static_cast<int>(std::min(nextDatabaseTryMs_ - now, pingMs)), false);
        continue;
      }
      if (!records_.Empty() || !events_.empty()) continue;
    }
    broker_.Ensure(now);
    // Before the flush: what is taken of the stations' summaries is stored
    // before the broker hears it was.
    completeness_.Service(now, [this](const std::string& topic, const std::string& payload) {
      return broker_.Publish(topic, payload);
    });
    broker_.Flush(now);
    Wait(wakeFd, static_cast<int>(kLiveCommitMs), true);
    if (stop) break;
    // Records are stored while what came meanwhile is read, as long as
    // something came: in a burst the broker refills in pieces, and a piece
    // stored alone would hold up the next. The acknowledgements of all of
    // them queue until the last is committed (here, or at the top of the
    // loop), so none leaves before its record is stored.
    ReadBatch();
    for (std::size_t held = 1; HoldsRecords() && held < kBatchesPerFlush && !stop; ++held) {
      if (!Send(MonotonicMs())) break;
      const std::size_t read = ReadBatch();
      if (!Collect(MonotonicMs()) || read == 0) break;
    }
  }
  Finish(stop ? "stopping on a signal" : "stopping: the broker ended the session");
  const bool kept = records_.Empty() && waiting_.empty() && events_.empty();
  journal_(kept ? "stopped" : "stopped; what was not committed comes again from the broker");
  if (broker_.Failed()) return kBrokerEndedExit;
  return kept ? 0 : 1;
}

void TCollector::Finish(const std::string& why) {
  journal_(why);
  const int64_t now = MonotonicMs();
  nextDatabaseTryMs_ = 0;
  // Twice at most: a record that waited for its first to be committed goes in the second.
  for (int i = 0;
       i < 2 && (!records_.Empty() || !waiting_.empty() || !live_.empty() || !events_.empty());
       ++i) {
    if (!Commit(now)) break;
  }
  if (records_.Empty() && events_.empty()) {
    broker_.Flush(now);
    broker_.Disconnect();
  }
}
