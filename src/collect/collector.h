#pragma once
// mdcollect's service: messages from the broker into the database. What it
// has read waits in one batch; the batch is committed, and only then may the
// session write to the broker again, so that the PUBACKs of a batch leave
// after its commit. A database that goes away keeps the batch (and the
// broker waits with the rest); a broker that goes away changes nothing for
// what is already read.

#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "collect/bad_input_log.h"
#include "collect/broker_session.h"
#include "collect/collect_database.h"
#include "collect/completeness.h"
#include "collect/record_batch.h"

struct TCollectorOptions {
  TFeedTarget Broker;
  std::vector<std::string> Prefixes;
  std::string ClientId;
  bool LiveHistory = false;
  // No quarter hour before it is asked of a station (0: all it holds).
  int64_t Since = 0;
};

class TCollector {
 public:
  using Write = std::function<void(const std::string&)>;

  TCollector(const TCollectorOptions& options, TCollectDatabase& database, Write journal);

  // The exit code when the broker ended the session for good (taken over by
  // another client, a subscription refused): a service manager must not
  // start the collector again at once, as it would only take the session back.
  static constexpr int kBrokerEndedExit = 3;

  // Runs until stop is set (wakeFd becomes readable then) or the broker ends
  // the session for good; the exit code.
  int Run(const volatile std::sig_atomic_t& stop, int wakeFd);

  // One message as it comes from the broker.
  void Take(const std::string& topic, const std::string& payload, int64_t now);

 private:
  struct TPeakKey {
    std::string Station;
    std::string Tariff;
    bool operator<(const TPeakKey& o) const {
      return Station != o.Station ? Station < o.Station : Tariff < o.Tariff;
    }
  };

  void TakeRetained(const std::string& topic, const std::string& payload, int64_t now);
  void TakeLive(const TCollectedLive& live);
  void NotePeak(const TCollectedLive& live, const char* tariff, const TTariffPeak& peak);
  bool EnsureDatabase(int64_t nowMs);
  // Records or events read and not yet committed.
  bool HoldsRecords() const;
  bool Commit(int64_t nowMs);
  TCollectBatch Held() const;
  void ClearHeld();
  bool Send(int64_t nowMs);
  bool Collect(int64_t nowMs);
  void Accepted(const TCollectBatch& batch, const TStoreResult& result, int64_t nowMs);
  void Restore(TCollectBatch&& sent);
  std::size_t ReadBatch();
  void DatabaseDown(int64_t nowMs);
  void DatabaseUp();
  void Wait(int wakeFd, int timeoutMs, bool withBroker);
  void Finish(const std::string& why);

  TCollectorOptions options_;
  TCollectDatabase& database_;
  Write journal_;
  TBadInputLog badInput_;
  TCompleteness completeness_;
  TBrokerSession broker_;
  TRecordBatch records_;
  // Records that came again with other values while their first was in the batch.
  std::vector<TCollectedRecord> waiting_;
  std::map<std::string, TCollectedLive> live_;
  std::vector<TCollectedLive> history_;
  // Events read and not yet committed: acknowledged only once they are.
  std::vector<TCollectedEvent> events_;
  std::map<TPeakKey, TTariffPeak> peaks_;
  std::map<TPeakKey, TTariffPeak> writtenPeaks_;
  // The batch being stored on its own thread while the next is read; only
  // that thread touches the database until it is collected.
  TCollectBatch sent_;
  TStoreResult sentResult_;
  std::future<bool> storing_;
  std::size_t messagesRead_ = 0;
  int64_t lastCommitMs_ = 0;
  int64_t nextDatabaseTryMs_ = 0;
  int64_t databaseBackoffMs_ = 0;
  bool databaseDownLogged_ = false;
  bool databaseEverUp_ = false;
};
