#include "collect/collect_database.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "collect/event_batch.h"
#include "collect/pg_array.h"
#include "collect/pg_binary_array.h"
#include "collect_schema.h"

namespace {

// A record goes in unless its key is there, or its quarter hour is stored
// under a neighbouring month: the key holds the month, for the partitions,
// and an end given in another offset can name the month before or after.
// $8, the batch's months and their neighbours as a constant list, keeps the
// statement to those partitions. An offset moves an end by less than a day,
// so only an end within two days of its month's turn (whatever the
// session's zone) can be stored under a neighbour: the others skip the
// look-up. The look-up is one probe of the key per neighbour, whatever the
// planner thinks of a partition just made (no statistics yet): each
// neighbour by equality, as a list it may walk all the station's rows of the
// month, and OFFSET 0 keeps it from hashing or joining the neighbours'
// partitions whole instead.
const char* const kNewRecords = R"sql(
INSERT INTO md_quarter (station, quarter_end, month, channel1, channel2, reactive1, reactive2)
SELECT * FROM unnest($1::text[], $2::timestamptz[], $3::date[], $4::integer[], $5::integer[],
                     $6::boolean[], $7::boolean[])
    AS i(station, quarter_end, month, channel1, channel2, reactive1, reactive2)
 WHERE i.quarter_end BETWEEN i.month + interval '2 days'
                         AND i.month + interval '1 month' - interval '2 days'
    OR (NOT EXISTS (SELECT 1 FROM md_quarter q
                     WHERE q.month = ANY ($8::date[]) AND q.station = i.station
                       AND q.month = (i.month - interval '1 month')::date
                       AND q.quarter_end = i.quarter_end OFFSET 0)
        AND NOT EXISTS (SELECT 1 FROM md_quarter q
                         WHERE q.month = ANY ($8::date[]) AND q.station = i.station
                           AND q.month = (i.month + interval '1 month')::date
                           AND q.quarter_end = i.quarter_end OFFSET 0))
)sql";

// The same, for a batch that may hold records already there.
const std::string kRecordsOnce =
    std::string(kNewRecords) + "ON CONFLICT (station, month, quarter_end) DO NOTHING";

// What PostgreSQL says when an insert meets a key already there.
const char* const kUniqueViolation = "23505";

// The records that did not go in, looked up by key in their months' and
// the neighbouring months' partitions only ($8 as a constant list prunes the
// rest): those stored with other values, or under another month, are kept in
// md_conflict, and returned the first time. Each month is probed by its own
// key, the neighbours only near the turn of the month as above: as a join
// the look-up would hash the three months' partitions whole.
const char* const kFindConflicts = R"sql(
WITH incoming AS (
  SELECT * FROM unnest($1::text[], $2::timestamptz[], $3::date[], $4::integer[], $5::integer[],
                       $6::boolean[], $7::boolean[])
    AS t(station, quarter_end, month, channel1, channel2, reactive1, reactive2)),
differing AS (
  SELECT i.station, i.quarter_end, i.channel1, i.channel2, i.reactive1, i.reactive2,
         q.channel1 AS stored1, q.channel2 AS stored2, q.reactive1 AS stored_reactive1,
         q.reactive2 AS stored_reactive2, i.month, q.month AS stored_month
    FROM incoming i
    CROSS JOIN LATERAL (
      SELECT * FROM md_quarter q
       WHERE q.month = ANY ($8::date[]) AND q.station = i.station
         AND q.month = i.month AND q.quarter_end = i.quarter_end
      UNION ALL
      SELECT * FROM md_quarter q
       WHERE q.month = ANY ($8::date[]) AND q.station = i.station
         AND q.month = (i.month - interval '1 month')::date AND q.quarter_end = i.quarter_end
         AND i.quarter_end < i.month + interval '2 days'
      UNION ALL
      SELECT * FROM md_quarter q
       WHERE q.month = ANY ($8::date[]) AND q.station = i.station
         AND q.month = (i.month + interval '1 month')::date AND q.quarter_end = i.quarter_end
         AND i.quarter_end > i.month + interval '1 month' - interval '2 days') q
   WHERE (q.month, q.channel1, q.channel2, q.reactive1, q.reactive2)
         IS DISTINCT FROM (i.month, i.channel1, i.channel2, i.reactive1, i.reactive2)),
logged AS (
  INSERT INTO md_conflict (station, quarter_end, channel1, channel2, reactive1, reactive2)
  SELECT station, quarter_end, channel1, channel2, reactive1, reactive2 FROM differing
  ON CONFLICT DO NOTHING
  RETURNING station, quarter_end)
SELECT d.station, extract(epoch FROM d.quarter_end)::bigint, d.channel1, d.channel2,
       d.reactive1, d.reactive2, d.stored1, d.stored2, d.stored_reactive1, d.stored_reactive2,
       d.month, d.stored_month
  FROM differing d JOIN logged l USING (station, quarter_end)
)sql";

// The collector's statements are small and many, with rollup triggers behind
// them: JIT would compile each batch's plan afresh (its cost estimate crosses
// jit_above_cost once the table is large) and take ten times the statement's
// own time; the batch's sorts and hashes fit in work_mem so that none spills
// to disk.
const char* const kSessionSettings = "SET jit = off; SET work_mem = '32MB'";

const char* const kLiveColumns =
    "station, received, clock, period_seconds, power, average_power, percent, stage, tariff, "
    "max_vt, max_vt_start, max_nt, max_nt_start, link";

const char* const kLiveValues = R"sql(
  SELECT station, to_timestamp(received), to_timestamp(clock), period_seconds, power,
         average_power, percent, stage, tariff, max_vt, to_timestamp(max_vt_start), max_nt,
         to_timestamp(max_nt_start), link
    FROM unnest($1::text[], $2::bigint[], $3::bigint[], $4::integer[], $5::integer[],
                $6::integer[], $7::integer[], $8::integer[], $9::text[], $10::integer[],
                $11::bigint[], $12::integer[], $13::bigint[], $14::text[])
      AS t(station, received, clock, period_seconds, power, average_power, percent, stage,
           tariff, max_vt, max_vt_start, max_nt, max_nt_start, link)
)sql";

const char* const kUpsertTariffPeaks = R"sql(
INSERT INTO md_tariff_peak (station, month, tariff, peak, quarter_start)
SELECT station, month, tariff, peak, to_timestamp(quarter_start)
  FROM unnest($1::text[], $2::date[], $3::text[], $4::integer[], $5::bigint[])
    AS t(station, month, tariff, peak, quarter_start)
ON CONFLICT (station, month, tariff) DO UPDATE
  SET peak = EXCLUDED.peak, quarter_start = EXCLUDED.quarter_start
)sql";

// The records' months ("2027-03-01") with the month before and after each.
std::vector<std::string> NeighbourMonths(const std::vector<TCollectedRecord>& records) {
  std::set<int> months;
  for (const TCollectedRecord& r : records) {
    int year = 0, month = 0;
    if (std::sscanf(r.Month.c_str(), "%d-%d", &year, &month) != 2) continue;
    const int index = year * 12 + month - 1;
    months.insert({index - 1, index, index + 1});
  }
  std::vector<std::string> dates;
  for (int index : months) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-01", index / 12, index % 12 + 1);
    dates.push_back(text);
  }
  return dates;
}

// The station's month of a record ("2027-03-01") as year * 12 + month - 1.
int64_t MonthOf(const TCollectedRecord& record) {
  int year = 0;
  int month = 0;
  std::sscanf(record.Month.c_str(), "%d-%d", &year, &month);
  return int64_t{year} * 12 + month - 1;
}

std::string MonthDate(int64_t month) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-01", static_cast<int>(month / 12),
                static_cast<int>(month % 12 + 1));
  return text;
}

std::optional<int32_t> IntegerAt(PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::nullopt;
  return static_cast<int32_t>(std::stol(PQgetvalue(result, row, column)));
}

bool FlagAt(PGresult* result, int row, int column) {
  return PQgetvalue(result, row, column)[0] == 't';
}

void IgnoreNotice(void*, const char*) {}

}  // namespace

TCollectDatabase::TCollectDatabase() = default;

TCollectDatabase::~TCollectDatabase() {
  if (conn_) PQfinish(conn_);
}

bool TCollectDatabase::Connect() {
  if (conn_) PQfinish(conn_);
  stations_.clear();
  partitions_.clear();
  detached_.clear();
  const char* keys[] = {"fallback_application_name", nullptr};
  const char* values[] = {"mdcollect", nullptr};
  conn_ = PQconnectdbParams(keys, values, 0);
  if (PQstatus(conn_) != CONNECTION_OK) {
    Fail("cannot connect to the database");
    return false;
  }
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  PGresult* result = PQexec(conn_, kSessionSettings);
  const bool set = PQresultStatus(result) == PGRES_COMMAND_OK;
  PQclear(result);
  if (!set) Fail("cannot set the session up");
  return set;
}

bool TCollectDatabase::Connected() const {
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void TCollectDatabase::Fail(const std::string& what) {
  std::string detail = conn_ ? PQerrorMessage(conn_) : "";
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
  std::string line;
  for (char c : detail) {
    const bool space = c == '\n' || c == '\t' || c == ' ';
    if (!space || (!line.empty() && line.back() != ' ')) line += space ? ' ' : c;
  }
  detail = line;
  error_ = detail.empty() ? what : what + ": " + detail;
}

bool TCollectDatabase::Exec(const char* sql, int count, const char* const* values,
                            PGresult** keep) {
  return Finish(PQexecParams(conn_, sql, count, nullptr, values, nullptr, nullptr, 0), keep);
}

bool TCollectDatabase::Finish(PGresult* result, PGresult** keep) {
  const ExecStatusType status = PQresultStatus(result);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  const char* state = ok ? nullptr : PQresultErrorField(result, PG_DIAG_SQLSTATE);
  state_ = state ? state : "";
  if (!ok) Fail("the database refused a statement");
  if (ok && keep) {
    *keep = result;
  } else {
    PQclear(result);
  }
  return ok;
}

bool TCollectDatabase::ExecBinary(const char* sql, const std::vector<std::string>& values,
                                  PGresult** keep) {
  std::vector<const char*> data;
  std::vector<int> lengths;
  const std::vector<int> binary(values.size(), 1);
  for (const std::string& v : values) {
    data.push_back(v.data());
    lengths.push_back(static_cast<int>(v.size()));
  }
  PGresult* result = PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr,
                                  data.data(), lengths.data(), binary.data(), 0);
  return Finish(result, keep);
}

bool TCollectDatabase::Init() {
  // The schema is statements without values: the simple protocol runs them all at once.
  PGresult* result = PQexec(conn_, kCollectSchema);
  const bool ok =
      PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
  PQclear(result);
  if (!ok) Fail("cannot create the schema");
  return ok;
}

bool TCollectDatabase::HasSchema() {
  PGresult* result = nullptr;
  const char* names[] = {"md_quarter"};
  if (!Exec("SELECT to_regclass($1) IS NOT NULL", 1, names, &result)) return false;
  const bool there = PQgetvalue(result, 0, 0)[0] == 't';
  PQclear(result);
  if (!there) error_ = "the database holds no mdcollect schema (mdcollect --init makes it)";
  return there;
}

// Records nearly all come once: a plain insert spares them ON CONFLICT's
// speculative insertion, a quarter of a batch's time. A key already there
// fails it, and the batch is written again the way that lets repeats by,
// as the batches after it are until one comes wholly new.
bool TCollectDatabase::Store(const TCollectBatch& batch, TStoreResult& result) {
  if (expectNew_) {
    if (StoreOnce(batch, result, true)) return true;
    if (!repeated_) return false;
    expectNew_ = false;
  }
  return StoreOnce(batch, result, false);
}

bool TCollectDatabase::StoreOnce(const TCollectBatch& batch, TStoreResult& result, bool fresh) {
  result = TStoreResult();
  repeated_ = false;
  std::set<std::string> newStations;
  std::set<int64_t> newPartitions;
  std::set<int64_t> detached = detached_;
  bool ok = Exec("BEGIN", 0, nullptr) && EnsureStations(batch, newStations) &&
            EnsurePartitions(batch.Records, newPartitions, detached);
  std::vector<TCollectedRecord> records;
  for (const TCollectedRecord& r : batch.Records) {
    if (!detached.count(MonthOf(r))) records.push_back(r);
  }
  ok = ok && InsertRecords(records, fresh, result) && UpsertLive(batch.Live, false) &&
       UpsertLive(batch.History, true) && UpsertTariffPeaks(batch.TariffPeaks) &&
       InsertEvents([this](const char* sql, int count, const char* const* values,
                           PGresult** keep) { return Exec(sql, count, values, keep); },
                    batch.Events, result.EventsAdded) &&
       Exec("COMMIT", 0, nullptr);
  if (!ok) {
    const std::string error = error_;
    if (Connected()) Exec("ROLLBACK", 0, nullptr);
    error_ = error;
    // What was made sure of may have changed underneath (a partition
    // detached, a station deleted): the next try asks again.
    stations_.clear();
    partitions_.clear();
    detached_.clear();
    result = TStoreResult();
    return false;
  }
  result.Detached = batch.Records.size() - records.size();
  for (int64_t month : detached) {
    if (detached_.count(month)) continue;
    result.DetachedMonths.push_back(MonthDate(month).substr(0, 7));
  }
  stations_.merge(newStations);
  partitions_.merge(newPartitions);
  detached_ = detached;
  return true;
}

bool TCollectDatabase::EnsureStations(const TCollectBatch& batch, std::set<std::string>& added) {
  for (const TCollectedRecord& r : batch.Records) {
    if (!stations_.count(r.Station)) added.insert(r.Station);
  }
  for (const TCollectedLive& l : batch.Live) {
    if (!stations_.count(l.Station)) added.insert(l.Station);
  }
  for (const TCollectedEvent& e : batch.Events) {
    if (!stations_.count(e.Station)) added.insert(e.Station);
  }
  if (added.empty()) return true;
  TPgArray names;
  for (const std::string& s : added) names.Add(s);
  const std::string text = names.Text();
  const char* values[] = {text.c_str()};
  return Exec("INSERT INTO md_station (station) SELECT unnest($1::text[]) ON CONFLICT DO NOTHING",
              1, values);
}

bool TCollectDatabase::EnsurePartitions(const std::vector<TCollectedRecord>& records,
                                        std::set<int64_t>& added, std::set<int64_t>& detached) {
  std::set<int64_t> months;
  for (const TCollectedRecord& r : records) {
    const int64_t month = MonthOf(r);
    if (!partitions_.count(month) && !detached.count(month)) months.insert(month);
  }
  for (int64_t month : months) {
    const std::string date = MonthDate(month);
    const char* values[] = {date.c_str()};
    PGresult* result = nullptr;
    if (!Exec("SELECT md_quarter_partition($1::date)", 1, values, &result)) {
      return false;
    }
    const bool attached = PQgetvalue(result, 0, 0)[0] == 't';
    PQclear(result);
    (attached ? added : detached).insert(month);
  }
  return true;
}

bool TCollectDatabase::InsertRecords(const std::vector<TCollectedRecord>& records, bool fresh,
                                     TStoreResult& result) {
  if (records.empty()) return true;
  using E = TPgBinaryArray::TElement;
  TPgBinaryArray columns[8] = {TPgBinaryArray(E::Text),    TPgBinaryArray(E::TimestampTz),
                               TPgBinaryArray(E::Date),    TPgBinaryArray(E::Integer),
                               TPgBinaryArray(E::Integer), TPgBinaryArray(E::Boolean),
                               TPgBinaryArray(E::Boolean), TPgBinaryArray(E::Date)};
  for (const TCollectedRecord& r : records) {
    columns[0].AddText(r.Station);
    columns[1].AddInstant(r.End);
    if (!columns[2].AddDate(r.Month)) {
      error_ = "a record of " + r.Station + " names no month: " + r.Month;
      return false;
    }
    columns[3].AddInteger(r.Channel1);
    columns[4].AddInteger(r.Channel2);
    columns[5].AddBoolean(r.Reactive1);
    columns[6].AddBoolean(r.Reactive2);
  }
  for (const std::string& month : NeighbourMonths(records)) columns[7].AddDate(month);
  std::vector<std::string> values;
  for (const TPgBinaryArray& column : columns) values.push_back(column.Bytes());
  PGresult* inserted = nullptr;
  if (!ExecBinary(fresh ? kNewRecords : kRecordsOnce.c_str(), values, &inserted)) {
    repeated_ = fresh && state_ == kUniqueViolation;
    return false;
  }
  result.Added = std::stoul(PQcmdTuples(inserted));
  PQclear(inserted);
  if (!fresh) expectNew_ = result.Added == records.size();
  // Records that come once, as nearly all do, need no second statement.
  if (result.Added == records.size()) return true;
  PGresult* rows = nullptr;
  if (!ExecBinary(kFindConflicts, values, &rows)) return false;
  for (int row = 0; row < PQntuples(rows); ++row) {
    TRecordConflict conflict;
    conflict.Offered.Station = PQgetvalue(rows, row, 0);
    conflict.Offered.End = std::stoll(PQgetvalue(rows, row, 1));
    conflict.Offered.Channel1 = IntegerAt(rows, row, 2);
    conflict.Offered.Channel2 = IntegerAt(rows, row, 3);
    conflict.Offered.Reactive1 = FlagAt(rows, row, 4);
    conflict.Offered.Reactive2 = FlagAt(rows, row, 5);
    conflict.Stored = conflict.Offered;
    conflict.Stored.Channel1 = IntegerAt(rows, row, 6);
    conflict.Stored.Channel2 = IntegerAt(rows, row, 7);
    conflict.Stored.Reactive1 = FlagAt(rows, row, 8);
    conflict.Stored.Reactive2 = FlagAt(rows, row, 9);
    conflict.Offered.Month = PQgetvalue(rows, row, 10);
    conflict.Stored.Month = PQgetvalue(rows, row, 11);
    result.Conflicts.push_back(conflict);
  }
  PQclear(rows);
  return true;
}

bool TCollectDatabase::UpsertLive(const std::vector<TCollectedLive>& live, bool history) {
  if (live.empty()) return true;
  TPgArray columns[14];
  for (const TCollectedLive& l : live) {
    columns[0].Add(l.Station);
    columns[1].Add(l.Received);
    columns[2].Add(l.Clock);
    columns[3].Add(l.PeriodSeconds);
    columns[4].Add(int64_t{l.Power});
    columns[5].Add(int64_t{l.AveragePower});
    columns[6].Add(l.Percent);
    columns[7].Add(int64_t{l.Stage});
    columns[8].AddTextOrNull(l.Tariff);
    columns[9].Add(l.MaxVt.Power);
    columns[10].Add(l.MaxVt.Start);
    columns[11].Add(l.MaxNt.Power);
    columns[12].Add(l.MaxNt.Start);
    columns[13].Add(l.Link);
  }
  std::string sql =
      std::string(history ? "INSERT INTO md_live_history (" : "INSERT INTO md_live (") +
      kLiveColumns + ")" + kLiveValues;
  if (!history) {
    sql += " ON CONFLICT (station) DO UPDATE SET (" + std::string(kLiveColumns) +
           ") = ROW(EXCLUDED.station, EXCLUDED.received, EXCLUDED.clock, "
           "EXCLUDED.period_seconds, EXCLUDED.power, EXCLUDED.average_power, EXCLUDED.percent, "
           "EXCLUDED.stage, EXCLUDED.tariff, EXCLUDED.max_vt, EXCLUDED.max_vt_start, "
           "EXCLUDED.max_nt, EXCLUDED.max_nt_start, EXCLUDED.link)";
  }
  const TPgParameters parameters(columns, 14);
  return Exec(sql.c_str(), parameters.Count(), parameters.Values());
}

bool TCollectDatabase::UpsertTariffPeaks(const std::vector<TTariffPeakRow>& peaks) {
  if (peaks.empty()) return true;
  TPgArray columns[5];
  for (const TTariffPeakRow& p : peaks) {
    columns[0].Add(p.Station);
    columns[1].Add(p.Peak.Month);
    columns[2].Add(p.Tariff);
    columns[3].Add(p.Peak.Power);
    columns[4].Add(p.Peak.Start);
  }
  const TPgParameters parameters(columns, 5);
  return Exec(kUpsertTariffPeaks, parameters.Count(), parameters.Values());
}
