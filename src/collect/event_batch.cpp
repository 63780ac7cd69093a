/*
 * Turns a list of events into one array per column and inserts them all with a single unnest
 * statement. It opens and commits no transaction itself; the caller's exec decides where the
 * statement runs.
 */
#include "collect/event_batch.h"

#include <string>

#include "collect/pg_array.h"

namespace {

// Columns as arrays, one parameter each: the batch is one statement.
const char* const kInsertEvents = R"sql(
INSERT INTO md_event (station, at, month, event, stage, tariff, period_seconds, power,
                      average_power, projected_power, level, regulator_clock, received)
SELECT station, to_timestamp(at), month, event, stage, tariff, period_seconds, power,
       average_power, projected_power, level, regulator_clock, to_timestamp(received)
  FROM unnest($1::text[], $2::bigint[], $3::date[], $4::text[], $5::integer[], $6::text[],
              $7::integer[], $8::integer[], $9::integer[], $10::integer[], $11::integer[],
              $12::timestamp[], $13::bigint[])
    AS i(station, at, month, event, stage, tariff, period_seconds, power, average_power,
         projected_power, level, regulator_clock, received)
ON CONFLICT DO NOTHING
)sql";

// Must match the placeholders $1 to $13, and the index of each array below is its placeholder's
// number less one.
constexpr int kColumns = 13;

}  // namespace

bool InsertEvents(const TExecStatement& exec, const std::vector<TCollectedEvent>& events,
                  std::size_t& added) {
  // Set first, so a failed statement also reports no events added.
  added = 0;
  if (events.empty()) return true;
  TPgArray columns[kColumns];
  // Each event adds one element to every array, as unnest joins the arrays by position; a column
  // left out would shift later values onto other events.
  for (const TCollectedEvent& e : events) {
    columns[0].Add(e.Station);
    columns[1].Add(e.At);
    columns[2].Add(e.Month);
    columns[3].Add(e.Event);
    columns[4].Add(e.Stage);
    columns[5].AddTextOrNull(e.Tariff);
    columns[6].Add(e.PeriodSeconds);
    columns[7].Add(e.Power);
    columns[8].Add(e.AveragePower);
    columns[9].Add(e.ProjectedPower);
    columns[10].Add(e.Level);
    columns[11].AddTextOrNull(e.RegulatorClock);
    columns[12].Add(e.Received);
  }
  const TPgParameters parameters(columns, kColumns);
  PGresult* inserted = nullptr;
  if (!exec(kInsertEvents, parameters.Count(), parameters.Values(), &inserted)) return false;
  // Counts only rows really inserted: five events of which two are already stored give 3.
  added = std::stoul(PQcmdTuples(inserted));
  PQclear(inserted);
  return true;
}
