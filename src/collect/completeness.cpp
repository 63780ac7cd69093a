/*
 * Buffers the stations' summaries and lost runs in memory, writes them to the database in one
 * transaction, then looks for gaps and publishes requests for what is missing. Messages only fill
 * the buffers and the map of topic prefixes; the periodic service call does the database work and
 * the publishing. That call stores before it looks, so the gaps are worked out from the newest
 * summaries. A failed write leaves the buffers as they are for the next call.
 */
#include "collect/completeness.h"

#include <algorithm>
#include <cstdlib>

#include "store/quarter_clock.h"
#include "wire/resend_request.h"

namespace {

// A station's summary of a month replaces the one before it, so sending the same summary twice
// leaves one row with a newer received time.
const char* const kStoreSummary =
    "INSERT INTO md_month_summary (station, month, records, first_end, last_end) "
    "VALUES ($1, $2, $3, to_timestamp($4), to_timestamp($5)) "
    "ON CONFLICT (station, month) DO UPDATE SET records = EXCLUDED.records, "
    "first_end = EXCLUDED.first_end, last_end = EXCLUDED.last_end, received = now()";
// Runs with the same start are one row, and greatest() lets it only grow: a run to 12:00 followed
// by one to 11:00 stays at 12:00.
const char* const kStoreLost =
    "INSERT INTO md_lost (station, from_end, to_end) VALUES ($1, to_timestamp($2), "
    "to_timestamp($3)) "
    "ON CONFLICT (station, from_end) DO UPDATE SET to_end = greatest(md_lost.to_end, "
    "EXCLUDED.to_end)";
// Leaves a known station's row untouched, so its completeness columns survive each new summary.
const char* const kStation = "INSERT INTO md_station (station) VALUES ($1) ON CONFLICT DO NOTHING";

// md_gap once: its runs, and md_station's completeness kept up from them.
// A station whose summaries never came is known complete up to no quarter
// hour, whatever its gaps; only the rows that change are written.
const char* const kReadGaps =
    "WITH gaps AS (SELECT station, from_end, to_end, quarters FROM md_gap), "
    "counted AS (SELECT station, count(*)::integer AS n, min(from_end) AS first_gap "
    "              FROM gaps GROUP BY station), "
    "newest AS (SELECT station, max(last_end) AS last_end FROM md_month_summary GROUP BY station), "
    "known AS (SELECT t.station, coalesce(c.n, 0) AS open_gaps, "
    "                 CASE WHEN n.last_end IS NULL OR c.first_gap IS NULL THEN n.last_end "
    "                 ELSE c.first_gap - interval '15 minutes' END AS complete_to "
    "            FROM md_station t LEFT JOIN newest n USING (station) "
    "            LEFT JOIN counted c USING (station)), "
    "updated AS (UPDATE md_station s SET open_gaps = k.open_gaps, complete_to = k.complete_to "
    "              FROM known k WHERE s.station = k.station "
    "               AND (s.open_gaps, s.complete_to) IS DISTINCT FROM (k.open_gaps, "
    "k.complete_to)) "
    "SELECT station, extract(epoch FROM from_end)::bigint, extract(epoch FROM to_end)::bigint, "
    "       quarters FROM gaps ORDER BY station, from_end";

// The station's prefix of a topic it published on, level its last but one.
std::string PrefixOf(const std::string& topic, const char* level) {
  // Searches from the end, so a prefix that itself contains the level's word stays whole: with
  // level "x", "home/x/x/1" gives "home/x".
  const std::size_t at = topic.rfind(std::string("/") + level);
  return at == std::string::npos ? std::string() : topic.substr(0, at);
}

}  // namespace

TCompleteness::TCompleteness(TCollectDatabase& database, Write journal, int64_t since)
    : database_(database), journal_(std::move(journal)), since_(since) {}

// Touches no database, so it also works while the connection is down.
void TCompleteness::Take(const TCollectedMessage& message, const std::string& topic) {
  if (message.Type == TCollectedMessage::Kind::Summary) {
    TCollectedSummary summary = message.Summary;
    // A summary that ends before since_ is dropped whole, and one that spans it is cut: with
    // since_ 1800, a summary from 900 to 3600 is kept as 1800 to 3600.
    if (summary.Last < since_) return;
    summary.First = std::max(summary.First, since_);
    topics_[summary.Station] = PrefixOf(topic, kSummaryTopic);
    summaries_.push_back(summary);
  } else if (message.Type == TCollectedMessage::Kind::Lost) {
    topics_[message.Lost.Station] = PrefixOf(topic, kLostTopic);
    lost_.push_back(message.Lost);
  }
}

void TCompleteness::Service(int64_t nowMs, const Publish& publish) {
  if (!database_.Connected()) return;
  // A failed store ends the call before the look's time is moved on, so the next call tries the
  // store again at once.
  if ((!summaries_.empty() || !lost_.empty()) && !Store()) return;
  if (nowMs < nextLookMs_) return;
  // Set before the read, so a failed read also waits the full interval: a look at 50000 ms puts
  // the next at 60000 ms.
  nextLookMs_ = nowMs + kLookMs;
  std::vector<TGap> gaps;
  if (!ReadGaps(gaps)) return;
  for (const TResendAsk& ask : requests_.Due(gaps, nowMs)) {
    const auto topic = topics_.find(ask.Station);
    // A station not heard of since the start: its retained summary comes with the next
    // subscription.
    if (topic == topics_.end()) continue;
    publish(StationTopic(topic->second, kResendTopic), ResendAskJson(ask));
  }
}

// In one transaction: a summary goes with its station's row.
bool TCompleteness::Store() {
  // Once a statement fails, ok stops the remaining ones from being sent, and the rollback undoes
  // those before it.
  bool ok = database_.Exec("BEGIN", 0, nullptr);
  for (const TCollectedSummary& s : summaries_) {
    // The arrays below hold only pointers, so these strings must live until Exec returns.
    const std::string records = std::to_string(s.Records), first = std::to_string(s.First),
                      last = std::to_string(s.Last);
    const char* station[] = {s.Station.c_str()};
    const char* values[] = {s.Station.c_str(), s.Month.c_str(), records.c_str(), first.c_str(),
                            last.c_str()};
    ok = ok && database_.Exec(kStation, 1, station) && database_.Exec(kStoreSummary, 5, values);
  }
  for (const TCollectedLost& l : lost_) {
    const std::string from = std::to_string(l.From), to = std::to_string(l.To);
    const char* station[] = {l.Station.c_str()};
    const char* values[] = {l.Station.c_str(), from.c_str(), to.c_str()};
    ok = ok && database_.Exec(kStation, 1, station) && database_.Exec(kStoreLost, 3, values);
  }
  ok = ok && database_.Exec("COMMIT", 0, nullptr);
  if (!ok) {
    database_.Exec("ROLLBACK", 0, nullptr);
    Told("cannot store the stations' summaries: " + database_.Error());
    return false;
  }
  // Emptied only after the commit. A batch that failed is sent again whole, which the upserts
  // allow.
  summaries_.clear();
  lost_.clear();
  lastError_.clear();
  return true;
}

// Running the query also updates md_station, so it is needed even when no request will follow.
// PostgreSQL carries out the UPDATE inside the WITH although the final SELECT never reads from it.
// A station is complete up to one quarter hour before its first gap: a first missing end at 10:15
// gives 10:00.
bool TCompleteness::ReadGaps(std::vector<TGap>& gaps) {
  PGresult* result = nullptr;
  if (!database_.Exec(kReadGaps, 0, nullptr, &result)) {
    Told("cannot look for gaps: " + database_.Error());
    return false;
  }
  for (int row = 0; row < PQntuples(result); ++row) {
    gaps.push_back({PQgetvalue(result, row, 0), std::atoll(PQgetvalue(result, row, 1)),
                    std::atoll(PQgetvalue(result, row, 2)),
                    static_cast<int32_t>(std::atol(PQgetvalue(result, row, 3)))});
  }
  // The texts from PQgetvalue belong to the result, so it is released only after the last row is
  // read.
  PQclear(result);
  lastError_.clear();
  return true;
}

// Once per kind of failure, not each time it is tried.
void TCompleteness::Told(const std::string& what) {
  // A successful store or read empties lastError_, so the same failure is told again when it
  // returns after a recovery.
  if (what == lastError_) return;
  lastError_ = what;
  journal_(what);
}
