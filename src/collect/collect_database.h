#pragma once
// The collector's PostgreSQL: a libpq connection from the standard
// environment (PGHOST, PGSERVICE, ~/.pgpass, ...), and each batch written in
// one transaction of parameterised statements. A record already stored is
// left as it is; one that comes with other values is returned once, to be
// logged.

#include <libpq-fe.h>

#include <set>
#include <string>
#include <vector>

#include "wire/collected_values.h"

struct TTariffPeakRow {
  std::string Station;
  std::string Tariff;
  TTariffPeak Peak;
};

struct TCollectBatch {
  std::vector<TCollectedRecord> Records;
  // The latest values of each station, one per station.
  std::vector<TCollectedLive> Live;
  // Every live message, only when history is kept.
  std::vector<TCollectedLive> History;
  std::vector<TTariffPeakRow> TariffPeaks;
  std::vector<TCollectedEvent> Events;

  bool Empty() const {
    return Records.empty() && Live.empty() && History.empty() && TariffPeaks.empty() &&
           Events.empty();
  }
  void Clear() { *this = TCollectBatch(); }
};

struct TRecordConflict {
  TCollectedRecord Offered;
  TCollectedRecord Stored;
};

struct TStoreResult {
  std::size_t Added = 0;
  std::vector<TRecordConflict> Conflicts;
  // Records left out because their month's partition is detached, and the
  // detached months (as "2026-01", the stations' own) this batch met.
  std::size_t Detached = 0;
  std::vector<std::string> DetachedMonths;
  // Events that went into md_event (the others were there).
  std::size_t EventsAdded = 0;
};

class TCollectDatabase {
 public:
  TCollectDatabase();
  ~TCollectDatabase();
  TCollectDatabase(const TCollectDatabase&) = delete;
  TCollectDatabase& operator=(const TCollectDatabase&) = delete;

  // Connects (again) as libpq's environment says; false with Error() otherwise.
  bool Connect();
  bool Connected() const;
  // Creates or brings up to date the schema; idempotent.
  bool Init();
  // Whether the schema is there to write into.
  bool HasSchema();
  // Writes the batch in one transaction; false (nothing written) with Error().
  bool Store(const TCollectBatch& batch, TStoreResult& result);

  const std::string& Error() const { return error_; }

  // One parameterised statement; the result kept in keep when given.
  bool Exec(const char* sql, int count, const char* const* values, PGresult** keep = nullptr);

 private:
  // Exec with each parameter in PostgreSQL's binary format.
  bool ExecBinary(const char* sql, const std::vector<std::string>& values, PGresult** keep);
  bool EnsureStations(const TCollectBatch& batch, std::set<std::string>& added);
  bool EnsurePartitions(const std::vector<TCollectedRecord>& records, std::set<int64_t>& added,
                        std::set<int64_t>& detached);
  bool StoreOnce(const TCollectBatch& batch, TStoreResult& result, bool fresh);
  // fresh: the records are taken to be new, and any already there fails the statement.
  bool InsertRecords(const std::vector<TCollectedRecord>& records, bool fresh,
                     TStoreResult& result);
  bool UpsertLive(const std::vector<TCollectedLive>& live, bool history);
  bool UpsertTariffPeaks(const std::vector<TTariffPeakRow>& peaks);
  // A statement's result: kept in keep when given and it succeeded, else cleared.
  bool Finish(PGresult* result, PGresult** keep);
  void Fail(const std::string& what);

  PGconn* conn_ = nullptr;
  std::string error_;
  // The SQLSTATE of the last statement refused.
  std::string state_;
  // Whether batches are written as wholly new records, and whether the last
  // such try met a record already there.
  bool expectNew_ = true;
  bool repeated_ = false;
  // What this connection has made sure of, so that a batch asks only for the new.
  std::set<std::string> stations_;
  std::set<int64_t> partitions_;
  std::set<int64_t> detached_;
};
