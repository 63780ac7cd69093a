#!/usr/bin/env python3
"""mdcollect's schema against a real PostgreSQL of the test's own (initdb,
the stations' time zone):

- A month's query of md_quarter plans its partition only (EXPLAIN), and the
  views asked for a month read no partition of md_quarter at all.
- The views, which read rollups kept up by triggers, equal the plain
  aggregates over md_quarter after each step of a table: rows in batches,
  the same rows again, late rows of a past month, a station that joins its
  site after its rows and one that leaves it, rows deleted (a month's peak
  among them) and changed.
- The collector's writes do not read the neighbouring months' rows: a month
  imported between two full months scans neither of their partitions (its
  records near the turn of the month are looked up there by key).
- md_quarter's station is one of md_station: a record of another station
  is refused, and a station with records can be neither deleted nor renamed;
  without records it can.
- md_live, each station's row rewritten every second, does not bloat:
  after hundreds of rounds of 200 stations its updates are HOT and it stays
  within three times the size of its rows packed.
- `mdcollect --init` on a database made by the schema that partitioned by
  the UTC month moves its rows into the layout of the stations' months in
  place: the same rows, the same views, and a second --init changes nothing.
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from collect_harness import run_with_database  # noqa: E402
from report_speed import write_full_month  # noqa: E402
from tmux_util import check, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
HERE = os.path.dirname(os.path.abspath(__file__))
OLD_SCHEMA = os.path.join(HERE, "fixtures", "mdcollect-schema-utc.sql")
MONTHS = ["2026-01-01", "2026-02-01", "2026-03-01", "2026-04-01"]

# The figures as the views gave them when they aggregated md_quarter itself.
PLAIN_PEAKS = """
  SELECT DISTINCT ON (station, month) station, month, channel1 AS peak, quarter_end
    FROM md_quarter WHERE channel1 IS NOT NULL AND NOT reactive1
   ORDER BY station, month, channel1 DESC, quarter_end"""
PLAIN = {
    "md_monthly_peak": f"SELECT * FROM ({PLAIN_PEAKS}) p ORDER BY 1, 2",
    "md_twelve_month_mean": f"""
      SELECT station, month, peak, round(avg(peak) OVER w, 1), count(*) OVER w FROM ({PLAIN_PEAKS}) p
      WINDOW w AS (PARTITION BY station ORDER BY month ROWS BETWEEN 11 PRECEDING AND CURRENT ROW)
      ORDER BY 1, 2""",
    "md_coincident_peak": f"""
      WITH sums AS (
        SELECT s.site, q.month, q.quarter_end, sum(q.channel1) AS total, count(*) AS stations
          FROM md_site_station s JOIN md_quarter q ON q.station = s.station
         WHERE q.channel1 IS NOT NULL AND NOT q.reactive1 GROUP BY 1, 2, 3),
      coincident AS (
        SELECT DISTINCT ON (site, month) * FROM sums ORDER BY site, month, total DESC, quarter_end),
      separate AS (
        SELECT s.site, p.month, sum(p.peak) AS total
          FROM md_site_station s JOIN ({PLAIN_PEAKS}) p ON p.station = s.station GROUP BY 1, 2)
      SELECT c.site, c.month, c.total, c.quarter_end, c.stations, p.total, p.total - c.total
        FROM coincident c JOIN separate p USING (site, month) ORDER BY 1, 2""",
}
# The columns a view had before the layout changed; the completeness columns
# came later and have no plain aggregate to compare with.
COLUMNS = {"md_coincident_peak":
           "site, month, coincident_peak, quarter_end, stations, sum_of_peaks, diversity"}
VIEWS = {
    "md_monthly_peak": "SELECT station, month, peak, quarter_end FROM md_monthly_peak "
                       "WHERE tariff = 'all' ORDER BY 1, 2",
    "md_twelve_month_mean": "SELECT * FROM md_twelve_month_mean ORDER BY 1, 2",
    "md_coincident_peak": f"SELECT {COLUMNS['md_coincident_peak']} FROM md_coincident_peak "
                          "ORDER BY 1, 2",
}


def rows_sql(station, first, last, factor, step="15 minutes"):
    """Quarter hours of one station from first to last (ends), channel 1 a
    value with many ties, as the collector's statement writes them."""
    return f"""
      INSERT INTO md_quarter (station, quarter_end, month, channel1, channel2, reactive1, reactive2)
      SELECT '{station}', e, date_trunc('month', e - interval '15 minutes')::date,
             (extract(epoch FROM e)::bigint / 900 * {factor}) % 97, 3, false, false
        FROM generate_series(timestamptz '{first}', timestamptz '{last}', interval '{step}') e
      ON CONFLICT (station, month, quarter_end) DO NOTHING"""


# Each step changes the tables; after each the views equal the plain aggregates.
STEPS = [
    ("rows of three stations over three months, a site of two",
     "INSERT INTO md_site_station VALUES ('plant', 'a'), ('plant', 'b');"
     + rows_sql("a", "2026-01-01 00:15", "2026-04-01 00:00", 7) + ";"
     + rows_sql("b", "2026-01-01 00:15", "2026-04-01 00:00", 11) + ";"
     + rows_sql("c", "2026-01-01 00:15", "2026-04-01 00:00", 13)),
    ("the same rows again", rows_sql("a", "2026-01-01 00:15", "2026-04-01 00:00", 5)),
    ("a month of rows, then late rows of a past month with a higher peak",
     rows_sql("a", "2026-04-01 00:15", "2026-05-01 00:00", 7) + ";"
     + rows_sql("b", "2026-04-01 00:15", "2026-05-01 00:00", 11) + ";"
     "INSERT INTO md_quarter VALUES ('b', '2026-02-10 10:00', '2026-02-01', 500, 1, false, false) "
     "ON CONFLICT DO NOTHING"),
    ("a station that joins its site after its rows", "INSERT INTO md_site_station VALUES ('plant', 'c')"),
    ("a reactive and a missing reading of the highest value",
     "INSERT INTO md_quarter VALUES ('a', '2026-03-10 10:07', '2026-03-01', 900, 1, true, false), "
     "('c', '2026-03-10 10:07', '2026-03-01', NULL, 1, false, false)"),
    ("rows deleted, among them a month's peak",
     "DELETE FROM md_quarter WHERE station = 'b' AND (channel1 = 500 OR quarter_end < '2026-01-05')"),
    ("a row changed", "UPDATE md_quarter SET channel1 = 400 WHERE station = 'c' "
                      "AND quarter_end = '2026-02-03 12:00'"),
    ("a station that leaves its site", "DELETE FROM md_site_station WHERE station = 'a'"),
]


def create_stations(pg, db="site"):
    pg.psql("INSERT INTO md_station (station) VALUES ('a'), ('b'), ('c') ON CONFLICT DO NOTHING", db)


def views_equal_plain(pg, db="site"):
    """Names of the views that differ from their plain aggregates."""
    return [view for view in VIEWS if pg.psql(VIEWS[view], db) != pg.psql(PLAIN[view], db)]


def scanned_relations(pg, query):
    plan = json.loads("".join(line[0] for line in pg.psql(f"EXPLAIN (FORMAT JSON) {query}")))
    return set(re.findall(r'"Relation Name": "([a-z0-9_]+)"', json.dumps(plan)))


def quarter_partitions(relations):
    return {r for r in relations if re.fullmatch(r"md_quarter_\d{4}_\d{2}", r)}


def check_rollups(pg):
    create_stations(pg)
    pg.psql("SELECT md_quarter_partition(m::date) FROM generate_series(date '2026-01-01', "
            "date '2026-04-01', interval '1 month') m")
    for name, sql in STEPS:
        pg.psql(sql)
        differ = views_equal_plain(pg)
        check(not differ, f"{name}: the views equal the plain aggregates over md_quarter; differ: {differ}")


def check_pruning(pg):
    for query, wanted in [
            ("SELECT * FROM md_quarter WHERE month = '2026-02-01'", {"md_quarter_2026_02"}),
            ("SELECT max(channel1) FROM md_quarter WHERE station = 'a' AND month >= '2026-03-01'",
             {"md_quarter_2026_03", "md_quarter_2026_04"})]:
        got = quarter_partitions(scanned_relations(pg, query))
        check(got == wanted, f"{query} plans {sorted(wanted)} only: {sorted(got)}")
    for view, where in [("md_monthly_peak", "month = '2026-02-01'"),
                        ("md_twelve_month_mean", "station = 'a'"),
                        ("md_coincident_peak", "site = 'plant' AND month = '2026-02-01'")]:
        got = scanned_relations(pg, f"SELECT * FROM {view} WHERE {where}")
        check(got and not quarter_partitions(got) and "md_quarter" not in got,
              f"{view} WHERE {where} reads no partition of md_quarter: {sorted(got)}")


def old_layout(pg, db):
    """A database as the schema that partitioned by the UTC month made it, with rows."""
    pg.psql(f"CREATE DATABASE {db}", db="postgres")
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", OLD_SCHEMA], env=pg.env(db),
                   check=True, capture_output=True, timeout=60)
    create_stations(pg, db)
    pg.psql("SELECT md_quarter_partition(m) FROM generate_series(timestamptz '2025-12-31 23:00Z', "
            "timestamptz '2026-03-31 22:00Z', interval '1 month') m", db)
    for station, factor in (("a", 7), ("b", 11), ("c", 13)):
        pg.psql(rows_sql(station, "2026-01-01 00:15", "2026-03-01 00:00", factor, "45 minutes")
                .replace("(station, month, quarter_end)", "(station, quarter_end)"), db)
    pg.psql("INSERT INTO md_site_station VALUES ('plant', 'a'), ('plant', 'b'), ('plant', 'c'); "
            "INSERT INTO md_tariff_peak VALUES ('a', '2026-01-01', 'VT', 50, '2026-01-05 08:00')", db)


def init(pg, db):
    return subprocess.run([os.path.join(BUILD, "mdcollect"), "--init"], env=pg.env(db),
                          capture_output=True, text=True, timeout=120)


def check_migration(pg):
    db = "utc_layout"
    old_layout(pg, db)
    every_row = "SELECT * FROM md_quarter ORDER BY station, quarter_end"
    before = {"rows": pg.psql(every_row, db), **{v: pg.psql(f"SELECT {COLUMNS.get(v, '*')} FROM {v} ORDER BY 1, 2, 3", db)
                                                for v in VIEWS}}
    check(len(before["rows"]) > 5000 and all(before.values()), "the old layout holds rows and figures")
    done = init(pg, db)
    check(done.returncode == 0, f"mdcollect --init migrates it: {done.stdout}{done.stderr}")
    key = pg.psql("SELECT pg_get_partkeydef('md_quarter'::regclass)", db)
    check(key == [["RANGE (month)"]], f"md_quarter is partitioned by the stations' month: {key}")
    parts = pg.psql("SELECT relname FROM pg_class WHERE relname ~ '^md_quarter_' AND relkind = 'r' "
                    "ORDER BY 1", db)
    check(parts == [["md_quarter_2026_01"], ["md_quarter_2026_02"]],
          f"one partition per month of the rows, no old table left: {parts}")
    after = {"rows": pg.psql(every_row, db), **{v: pg.psql(f"SELECT {COLUMNS.get(v, '*')} FROM {v} ORDER BY 1, 2, 3", db)
                                               for v in VIEWS}}
    check(after == before, "the rows and every view are as they were: "
                           + str([k for k in before if before[k] != after[k]]))
    again = init(pg, db)
    check(again.returncode == 0 and pg.psql(every_row, db) == before["rows"] and not views_equal_plain(pg, db),
          f"a second --init changes nothing: {again.stderr}")


def check_writes_bounded(workdir, pg):
    db = "neighbours"
    pg.psql(f"CREATE DATABASE {db}", db="postgres")
    check(init(pg, db).returncode == 0, "mdcollect --init of a second database")
    create_stations(pg, db)
    # Full months before and after, of more stations than one: a join
    # against them would rather hash their partitions whole than probe.
    pg.psql("INSERT INTO md_station SELECT 'n' || i FROM generate_series(1, 20) i", db)
    for month, following in (("2026-04-01", "2026-05-01"), ("2026-06-01", "2026-07-01")):
        pg.psql(f"SELECT md_quarter_partition('{month}'); "
                f"INSERT INTO md_quarter SELECT station, e, '{month}', 100, 10, false, false "
                f"FROM md_station, generate_series(timestamptz '{month} 00:15', "
                f"timestamptz '{following} 00:00', interval '15 minutes') e", db)
    pg.psql("ANALYZE", db)
    files = os.path.join(workdir, "may")
    os.mkdir(files)
    write_full_month(os.path.join(files, "MAY2026.DAT"), 2026 * 12 + 4, 31)
    scans = ("SELECT relname, seq_scan FROM pg_stat_user_tables "
             "WHERE relname IN ('md_quarter_2026_04', 'md_quarter_2026_06') ORDER BY 1")
    before = pg.psql(scans, db)
    done = subprocess.run([os.path.join(BUILD, "mdcollect"), "import", "--station", "a", files],
                          env=pg.env(db), capture_output=True, text=True, timeout=120)
    check(done.returncode == 0, f"the month is imported: {done.stdout}{done.stderr}")
    added = pg.psql("SELECT count(*) FROM md_quarter WHERE station = 'a' AND month = '2026-05-01'", db)
    check(added == [["2976"]], f"every quarter hour of May is stored: {added}")
    after = pg.psql(scans, db)
    check(len(before) == 2 and after == before,
          f"the neighbouring months' partitions are not scanned: {before} then {after}")
    # The month again into another station that holds a few of its quarter
    # hours with other values: the records that did not go in are looked up
    # by key, no partition read whole.
    pg.psql("INSERT INTO md_quarter SELECT 'b', e, '2026-05-01', 999, 10, false, false FROM "
            "generate_series(timestamptz '2026-05-10 00:15', timestamptz '2026-05-10 03:00', "
            "interval '15 minutes') e", db)
    scans = scans.replace("'md_quarter_2026_06'", "'md_quarter_2026_05', 'md_quarter_2026_06'")
    before = pg.psql(scans, db)
    done = subprocess.run([os.path.join(BUILD, "mdcollect"), "import", "--station", "b", files],
                          env=pg.env(db), capture_output=True, text=True, timeout=120)
    check(done.returncode == 0 and "differs from the one stored" in done.stdout + done.stderr,
          f"the month is imported beside the other values: {done.stdout}{done.stderr}")
    wait_for(lambda: pg.psql(scans, db) != before, 3.0)
    after = pg.psql(scans, db)
    check(len(before) == 3 and after == before,
          f"the conflicts' look-up scans no partition: {before} then {after}")
    # July imported, then August: August's look-ups meet July's partition,
    # just made, without statistics (autovacuum kept off it), holding the
    # station's month. A probe of one key reads the index's root and a leaf;
    # a walk of the station's month reads its leaves too.
    probes = "SELECT s.idx_scan, b.idx_blks_read + b.idx_blks_hit FROM pg_stat_user_indexes s " \
             "JOIN pg_statio_user_indexes b USING (indexrelid) WHERE s.indexrelname = 'md_quarter_2026_07_pkey'"
    counts = []
    for name, index in (("JUL2026.DAT", 6), ("AUG2026.DAT", 7)):
        files = os.path.join(workdir, name[:3])
        os.mkdir(files)
        write_full_month(os.path.join(files, name), 2026 * 12 + index, 31)
        done = subprocess.run([os.path.join(BUILD, "mdcollect"), "import", "--station", "a", files],
                              env=pg.env(db), capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, f"{name} is imported: {done.stdout}{done.stderr}")
        if name.startswith("JUL"):
            pg.psql("ALTER TABLE md_quarter_2026_07 SET (autovacuum_enabled = off)", db)
        # The collector's session reports its counts as it ends: July's own
        # inserts probe its index too, August's look-ups then add to that.
        seen = counts[-1] if counts else [["0", "0"]]
        wait_for(lambda: pg.psql(probes, db) != seen, 5.0)
        counts.append(pg.psql(probes, db))
    scans, blocks = (int(after) - int(before) for before, after in zip(counts[0][0], counts[1][0]))
    print(f"July's index: {blocks} blocks in {scans} scans")
    check(scans > 0 and blocks <= 3 * scans,
          f"August's look-ups probe July's index by key: {blocks} blocks in {scans} scans")


def refused(pg, sql):
    """Whether sql fails as a foreign key's violation (SQLSTATE 23503)."""
    done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", "VERBOSITY=verbose",
                           "-c", sql], env=pg.env(), capture_output=True, text=True, timeout=60)
    return done.returncode != 0 and "23503" in done.stderr


def check_station_key(pg):
    pg.psql("INSERT INTO md_station VALUES ('keyed'), ('bare'), ('moved')")
    pg.psql("INSERT INTO md_quarter VALUES ('keyed', '2026-02-10 12:00', '2026-02-01', 1, 2, false, false)")
    for name, sql, refuse in [
            ("a record of a station not in md_station",
             "INSERT INTO md_quarter VALUES ('nobody', '2026-02-10 12:00', '2026-02-01', 1, 2, false, false)",
             True),
            ("a record moved to a station not in md_station",
             "UPDATE md_quarter SET station = 'nobody' WHERE station = 'keyed'", True),
            ("deleting a station with records", "DELETE FROM md_station WHERE station = 'keyed'", True),
            ("renaming a station with records", "UPDATE md_station SET station = 'k2' WHERE station = 'keyed'",
             True),
            ("another column of a station with records", "UPDATE md_station SET open_gaps = 1", False),
            ("deleting a station without records", "DELETE FROM md_station WHERE station = 'bare'", False),
            ("renaming a station without records",
             "UPDATE md_station SET station = 'moved2' WHERE station = 'moved'", False)]:
        check(refused(pg, sql) == refuse, f"{name} is {'refused' if refuse else 'done'}")
    check(pg.psql("SELECT station FROM md_quarter WHERE station IN ('keyed', 'nobody')") == [["keyed"]],
          "the station's record is as it was")


def check_live_stays_small(pg):
    stations, rounds = 200, 600
    pg.psql(f"INSERT INTO md_station SELECT 'live' || i FROM generate_series(1, {stations}) i")
    # The collector's upsert: each station's row, every column anew, one
    # transaction a round.
    upsert = (f"INSERT INTO md_live SELECT 'live' || i, now(), now(), {{r}} % 900, 200 + i, 190, 47, 0, "
              f"'VT', 300, now(), NULL, NULL, '*' FROM generate_series(1, {stations}) i "
              "ON CONFLICT (station) DO UPDATE SET (received, clock, period_seconds, power, average_power, "
              "percent, stage, tariff, max_vt, max_vt_start, max_nt, max_nt_start, link) = "
              "ROW(EXCLUDED.received, EXCLUDED.clock, EXCLUDED.period_seconds, EXCLUDED.power, "
              "EXCLUDED.average_power, EXCLUDED.percent, EXCLUDED.stage, EXCLUDED.tariff, EXCLUDED.max_vt, "
              "EXCLUDED.max_vt_start, EXCLUDED.max_nt, EXCLUDED.max_nt_start, EXCLUDED.link);\n")
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"], input="".join(
        upsert.format(r=r) for r in range(rounds)), env=pg.env(), text=True, check=True,
        capture_output=True, timeout=120)
    pg.psql("CREATE TABLE live_packed AS SELECT * FROM md_live")
    (updated, hot, size, packed), = pg.psql(
        "SELECT n_tup_upd, n_tup_hot_upd, pg_relation_size('md_live'), pg_relation_size('live_packed') "
        "FROM pg_stat_user_tables WHERE relname = 'md_live'")
    pg.psql("DROP TABLE live_packed")
    print(f"md_live after {rounds} rounds: {hot} of {updated} updates HOT, {size} bytes, packed {packed}")
    check(int(updated) >= stations * (rounds - 1) and int(hot) >= 0.999 * int(updated),
          f"md_live's updates are HOT: {hot} of {updated}")
    check(int(size) <= 3 * int(packed),
          f"md_live stays within 3 x its rows packed: {size} bytes, packed {packed}")


def run(workdir, pg):
    done = init(pg, "site")
    check(done.returncode == 0, f"mdcollect --init: {done.stdout}{done.stderr}")
    check_rollups(pg)
    check_pruning(pg)
    check_migration(pg)
    check_writes_bounded(workdir, pg)
    check_live_stays_small(pg)
    check_station_key(pg)


def main():
    return run_with_database("integ_collect_schema_", run)


if __name__ == "__main__":
    sys.exit(main())
