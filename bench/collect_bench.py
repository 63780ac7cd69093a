#!/usr/bin/env python3
"""mdcollect's figures beside their goals, against a PostgreSQL and a
mosquitto of the benchmark's own (as the end-to-end test starts them), on a
database that already holds ten years of 50 stations of one site (made with
generate_series, through the same triggers as the collector's writes). Each
figure is a median of three, and each floor is measured in the same run:

- import of a year of one station's month files: `mdcollect import` beside
  psql's COPY of the same rows into md_quarter (goal <= 2 x);
- a catch-up burst: 50 stations' records waiting at the broker for the
  collector's session, taken in from its start until the last is committed,
  beside the broker hop: mosquitto_sub's session taking the same burst
  (goal >= 0.8 x its rate);
- publish -> commit of 200 stations publishing a record each, p50 and p99
  (goals 10 ms and 100 ms);
- the views beside plain aggregates over the same rows: md_coincident_peak
  of one site-month (goal 20 ms) and of the whole site (<= 1.5 x max() over
  md_site_quarter), md_monthly_peak since a date and md_twelve_month_mean
  (<= 1.5 x max() over md_quarter);
- the collector's CPU while 50 stations publish their live values once a
  second (goal < 1 % of a core).

Run as: collect_bench.py BUILD_DIR [YEARS]
"""

import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import figures  # noqa: E402
from collect_harness import Collector, site_broker  # noqa: E402
from broker_harness import have_broker  # noqa: E402
from postgres_harness import Postgres, have_postgres  # noqa: E402
from report_speed import write_full_month  # noqa: E402
from tmux_util import wait_for  # noqa: E402

SCRIPT = "collect_bench"
STATIONS = 50
LATENCY_STATIONS = 200
LATENCY_ROUNDS = 10
# Long enough that the start of a session is not a tenth of the figure:
# the broker hop's time comes in steps of about 50 ms.
BURST_DAYS = 20
RUNS = 3
LIVE_SECONDS = 20
MONTHS = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
ZONE = "Europe/Bratislava"


def month_start(today, back):
    """The first day of the month back months before today's."""
    index = today.year * 12 + today.month - 1 - back
    return datetime.date(index // 12, index % 12 + 1, 1)


def make_history(pg, years):
    """years of quarter hours of STATIONS stations of the site 'fleet', ending
    with the month before the bursts' and the latency's records begin."""
    today = datetime.date.today()
    newest = month_start(today - datetime.timedelta(days=RUNS * BURST_DAYS + 3), 0)
    first, last = month_start(newest, 12 * years), newest
    stations = ", ".join(f"('h{s:02d}')" for s in range(STATIONS))
    pg.psql(f"INSERT INTO md_station (station) VALUES {stations}; "
            f"INSERT INTO md_site_station SELECT 'fleet', station FROM md_station")
    month = first
    while month < last:
        following = month_start(month, -1)
        pg.psql(f"""SELECT md_quarter_partition('{month}');
          INSERT INTO md_quarter (station, quarter_end, month, channel1, channel2, reactive1, reactive2)
          SELECT s.station, e, '{month}', (extract(epoch FROM e)::bigint / 900 * (7 + n)) % 500, 10,
                 false, false
            FROM generate_series(timestamptz '{month} 00:15', timestamptz '{following} 00:00',
                                 interval '15 minutes') e,
                 (SELECT station, row_number() OVER (ORDER BY station) AS n FROM md_station) s""")
        month = following
    pg.psql("VACUUM ANALYZE")
    return int(pg.psql("SELECT count(*) FROM md_quarter")[0][0]), first, last


def timed(argv, env):
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise SystemExit(f"{argv[0]} failed: {done.stderr}")
    return time.perf_counter() - start


def bench_import(build, workdir, pg, year):
    files = os.path.join(workdir, "year")
    os.mkdir(files)
    for m in range(12):
        days = (month_start(datetime.date(year, m + 1, 1), -1) - datetime.date(year, m + 1, 1)).days
        write_full_month(os.path.join(files, f"{MONTHS[3 * m:3 * m + 3]}{year}.DAT"), year * 12 + m, days)
    imports, copies = [], []
    csv = os.path.join(workdir, "year.csv")
    for run in range(RUNS):
        station = f"year{run}"
        imports.append(timed([os.path.join(build, "mdcollect"), "import", "--station", station, files],
                             pg.env()))
        copied = f"copy{run}"
        pg.psql(f"INSERT INTO md_station VALUES ('{copied}')")
        pg.psql(f"\\copy (SELECT '{copied}', quarter_end, month, channel1, channel2, reactive1, reactive2 "
                f"FROM md_quarter WHERE station = '{station}') TO '{csv}' WITH (FORMAT csv)")
        copies.append(timed(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                             f"\\copy md_quarter FROM '{csv}' WITH (FORMAT csv)"], pg.env()))
    rows = pg.psql("SELECT count(*) FROM md_quarter WHERE station = 'year0'")[0][0]
    seconds, floor = statistics.median(imports), statistics.median(copies)
    figures.figure(SCRIPT, f"import of a year of one station ({rows} records)", seconds / floor, "x COPY",
                   "<= 2 x", seconds <= 2 * floor,
                   detail=f"import {seconds:.2f} s, psql COPY of the same rows {floor:.2f} s")


def record(epoch, value):
    end = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    return json.dumps({"end": end, "channel1_kW": value, "channel2_kW": 10, "difference_kW": value - 10},
                      separators=(",", ":"))


def publish_lines(broker, topic, qos=1):
    return subprocess.Popen(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", str(qos),
                             "-t", topic, "-l"], stdin=subprocess.PIPE, text=True)


def end_publishing(publishers, collector):
    for p in publishers:
        p.stdin.close()
        p.wait(10)
    collector.stop()
    collector.close()


def publish_burst(broker, prefix, first, quarters):
    publishers = []
    for s in range(STATIONS):
        p = publish_lines(broker, f"{prefix}/h{s:02d}/record")
        p.stdin.write("".join(record(first + 900 * i, (first // 900 + i) * (7 + s) % 500) + "\n"
                              for i in range(quarters)))
        p.stdin.close()
        publishers.append(p)
    for p in publishers:
        p.wait(600)


def session_ready(broker, client_id, topic):
    """A persistent session subscribed to topic, then away."""
    subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-c", "-i", client_id,
                    "-q", "1", "-t", topic, "-W", "1"], capture_output=True, timeout=10)


def hop_rate(broker, run, first, quarters):
    """Records a second that mosquitto_sub's session takes of a waiting burst."""
    client = f"hop{run}"
    session_ready(broker, client, f"hop{run}/+/record")
    publish_burst(broker, f"hop{run}", first, quarters)
    total = STATIONS * quarters
    start = time.perf_counter()
    subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-c", "-i", client,
                    "-q", "1", "-t", f"hop{run}/+/record", "-C", str(total)],
                   stdout=subprocess.DEVNULL, check=True, timeout=600)
    return total / (time.perf_counter() - start)


def burst_bounds(first, last):
    """The burst's rows: bounded to its months, so that asking reads two
    partitions, not ten years of them beside the collector's work."""
    return (f"station LIKE 'h%' "
            f"AND month BETWEEN date_trunc('month', to_timestamp({first}) - interval '1 day') "
            f"AND to_timestamp({last}) + interval '1 day' "
            f"AND quarter_end BETWEEN to_timestamp({first}) AND to_timestamp({last})")


def burst_rows(pg, first, last):
    """The burst's rows stored so far."""
    return int(pg.psql(f"SELECT count(*) FROM md_quarter WHERE {burst_bounds(first, last)}")[0][0])


def burst_committed(pg, first, last):
    """The wall-clock instant the last of the burst's rows was committed."""
    return float(pg.psql(f"SELECT extract(epoch FROM max(pg_xact_commit_timestamp(xmin))) "
                         f"FROM md_quarter WHERE {burst_bounds(first, last)}")[0][0])


def collector_rate(build, workdir, pg, broker, run, first, quarters):
    url = f"mqtt://127.0.0.1:{broker.port}/burst{run}"
    args = ["--client-id", f"burst{run}", url]
    collector = Collector(build, workdir, args, pg.env(), f"burst{run}")
    wait_for(lambda: collector.wait_line("connected to the broker", 0.1), 15.0)
    collector.stop()
    collector.close()
    publish_burst(broker, f"burst{run}", first, quarters)
    total = STATIONS * quarters
    last = first + 900 * (quarters - 1)
    # The end is the last commit's own instant, not when a poll saw it: the
    # polls are seldom, so that their psql sessions do not take the CPU the
    # collector and its database would have (the hop has no such load).
    start = time.time()
    collector = Collector(build, workdir, args, pg.env(), f"burst{run}")
    wait_for(lambda: burst_rows(pg, first, last) >= total, 600.0, 0.25)
    seconds = burst_committed(pg, first, last) - start
    taken = burst_rows(pg, first, last)
    collector.stop()
    collector.close()
    return taken / seconds if taken == total else 0.0


def bench_burst(build, workdir, pg, broker):
    quarters = BURST_DAYS * 96
    # The bursts end a day ago: the collector takes no record from much
    # later than its own clock.
    newest = (int(time.time()) // 900 - 96) * 900
    hops, rates = [], []
    for run in range(RUNS):
        first = newest - 900 * quarters * (run + 1)
        hops.append(hop_rate(broker, run, first, quarters))
        rates.append(collector_rate(build, workdir, pg, broker, run, first, quarters))
    rate, hop = statistics.median(rates), statistics.median(hops)
    figures.figure(SCRIPT, f"catch-up burst of {STATIONS} stations ({STATIONS * quarters} records)",
                   rate / hop, "x the broker hop", ">= 0.8 x", rate >= 0.8 * hop, places=2,
                   detail=f"{rate:,.0f} records/s, the broker hop {hop:,.0f} records/s")


def bench_latency(build, workdir, pg, broker):
    """publish -> commit: a deferred trigger notes each row's instant at its
    transaction's commit."""
    pg.psql("""CREATE TABLE bench_seen (station text, quarter_end timestamptz, seen timestamptz);
      CREATE FUNCTION bench_seen() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN INSERT INTO bench_seen VALUES (NEW.station, NEW.quarter_end, clock_timestamp()); RETURN NULL; END $$;
      CREATE CONSTRAINT TRIGGER bench_seen AFTER INSERT ON md_quarter DEFERRABLE INITIALLY DEFERRED
        FOR EACH ROW EXECUTE FUNCTION bench_seen()""")
    url = f"mqtt://127.0.0.1:{broker.port}/lat"
    collector = Collector(build, workdir, ["--client-id", "latency", url], pg.env(), "latency")
    publishers = [publish_lines(broker, f"lat/l{s:03d}/record") for s in range(LATENCY_STATIONS)]
    sent = {}
    try:
        wait_for(lambda: collector.wait_line("connected to the broker", 0.1), 15.0)
        first = (int(time.time()) // 900 - 96 * (RUNS * BURST_DAYS + 2)) * 900
        for round in range(LATENCY_ROUNDS + 1):
            end = first + 900 * round
            for s, p in enumerate(publishers):
                sent[(f"l{s:03d}", end)] = time.time()
                p.stdin.write(record(end, 100 + s) + "\n")
                p.stdin.flush()
                time.sleep(1.0 / LATENCY_STATIONS)
        total = LATENCY_STATIONS * (LATENCY_ROUNDS + 1)
        wait_for(lambda: int(pg.psql("SELECT count(*) FROM bench_seen")[0][0]) >= total, 60.0, 0.1)
    finally:
        end_publishing(publishers, collector)
    seen = pg.psql("SELECT station, extract(epoch FROM quarter_end)::bigint, extract(epoch FROM seen) "
                   "FROM bench_seen")
    pg.psql("DROP TABLE bench_seen CASCADE; DROP FUNCTION bench_seen CASCADE")
    # The first round makes 200 stations: not what a running site sees.
    first_round = min(end for _, end in sent)
    delays = sorted(1000 * (float(at) - sent[(station, int(end))]) for station, end, at in seen
                    if int(end) != first_round)
    if len(delays) < LATENCY_STATIONS * LATENCY_ROUNDS:
        figures.figure(SCRIPT, "publish -> commit", None, "ms", "p50 <= 10 ms", False,
                       detail=f"{len(delays)} of {LATENCY_STATIONS * LATENCY_ROUNDS} records committed")
        return
    p50, p99 = delays[len(delays) // 2], delays[int(len(delays) * 0.99)]
    figures.figure(SCRIPT, f"publish -> commit p50, {LATENCY_STATIONS} stations", p50, "ms", "<= 10 ms", p50 <= 10)
    figures.figure(SCRIPT, f"publish -> commit p99, {LATENCY_STATIONS} stations", p99, "ms", "<= 100 ms",
                   p99 <= 100)


def query_ms(pg, queries, runs=5):
    """The median time of each query, in one psql session with \\timing."""
    script = "\\o /dev/null\n\\timing on\n" + "".join(f"{q};\n" * runs for q in queries)
    done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"], input=script, env=pg.env(),
                          capture_output=True, text=True, check=True, timeout=600)
    times = [float(t) for t in re.findall(r"Time: ([0-9.]+) ms", done.stdout)]
    return [statistics.median(times[i * runs:(i + 1) * runs]) for i in range(len(queries))]


def bench_views(pg, first, last):
    month = month_start(last, 1)
    since = month_start(last, 24)
    plain_months = "SELECT station, month, max(channel1) FROM md_quarter"
    site_month, site, site_plain, peaks, peaks_plain, mean, mean_plain = query_ms(pg, [
        f"SELECT * FROM md_coincident_peak WHERE site = 'fleet' AND month = '{month}'",
        "SELECT * FROM md_coincident_peak WHERE site = 'fleet'",
        "SELECT month, max(total) FROM md_site_quarter WHERE site = 'fleet' GROUP BY month",
        f"SELECT * FROM md_monthly_peak WHERE month >= '{since}'",
        f"{plain_months} WHERE month >= '{since}' GROUP BY 1, 2",
        "SELECT * FROM md_twelve_month_mean",
        f"{plain_months} GROUP BY 1, 2"])
    figures.figure(SCRIPT, "md_coincident_peak, one site-month", site_month, "ms", "<= 20 ms", site_month <= 20)
    for name, value, floor, of in [
            ("md_coincident_peak, the whole site", site, site_plain, "max() over md_site_quarter"),
            (f"md_monthly_peak since {since}", peaks, peaks_plain, "max() over md_quarter"),
            ("md_twelve_month_mean", mean, mean_plain, "max() over md_quarter")]:
        figures.figure(SCRIPT, name, value / floor, "x", "<= 1.5 x", value <= 1.5 * floor,
                       detail=f"{value:.1f} ms, {of} of the same rows {floor:.1f} ms")


def live(station, second):
    return json.dumps({"clock": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(second)),
                       "period_seconds": second % 900, "power": 200 + station, "average_power": 190,
                       "percent": 47, "stage": 0, "tariff": "VT",
                       "max_vt": {"power": 300, "time": "2027-01-01T08:15:00Z"},
                       "max_nt": {"power": None, "time": None}, "link": "*"}, separators=(",", ":"))


def bench_idle_cpu(build, workdir, pg, broker):
    url = f"mqtt://127.0.0.1:{broker.port}/bench"
    collector = Collector(build, workdir, ["--client-id", "bench-live", url], pg.env(), "live")
    publishers = [publish_lines(broker, f"bench/live{s}/live", 0) for s in range(STATIONS)]
    try:
        wait_for(lambda: collector.wait_line("connected to the broker", 0.1), 15.0)
        time.sleep(1)
        cpu0, t0 = collector.cpu_seconds(), time.monotonic()
        second = int(time.time())
        while time.monotonic() - t0 < LIVE_SECONDS:
            for s, p in enumerate(publishers):
                p.stdin.write(live(s, second) + "\n")
                p.stdin.flush()
            second += 1
            time.sleep(max(0.0, 1.0 - (time.monotonic() - t0) % 1.0))
        percent = 100 * (collector.cpu_seconds() - cpu0) / (time.monotonic() - t0)
        stations = int(pg.psql("SELECT count(*) FROM md_live WHERE station LIKE 'live%'")[0][0])
        figures.figure(SCRIPT, f"CPU while {STATIONS} stations publish once a second", percent, "% core",
                       "< 1 %", percent < 1.0 and stations == STATIONS, detail=f"{stations} live rows")
    finally:
        end_publishing(publishers, collector)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    years = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    figures.begin(SCRIPT)
    if not os.path.exists(os.path.join(build, "mdcollect")):
        figures.skipped(SCRIPT, "this build has no mdcollect")
        return 0
    if not have_broker() or not have_postgres():
        figures.skipped(SCRIPT, "mosquitto or PostgreSQL's server is not installed")
        return 0
    os.environ["TZ"] = ZONE
    with tempfile.TemporaryDirectory(prefix="collect_bench_") as workdir:
        os.chmod(workdir, 0o777)
        # The burst is timed to its last commit.
        pg = Postgres(workdir, extra=["track_commit_timestamp = on"])
        broker = None
        try:
            if not pg.started:
                raise SystemExit("PostgreSQL did not start")
            subprocess.run([os.path.join(build, "mdcollect"), "--init"], env=pg.env(), check=True,
                           capture_output=True, timeout=60)
            start = time.perf_counter()
            rows, first, last = make_history(pg, years)
            parts = pg.psql("SELECT count(*) FROM pg_inherits WHERE inhparent = 'md_quarter'::regclass")[0][0]
            print(f"{SCRIPT}: {rows:,} rows of {STATIONS} stations from {first} to {last} in {parts} "
                  f"partitions, made in {time.perf_counter() - start:.0f} s", flush=True)
            bench_views(pg, first, last)
            bench_import(build, workdir, pg, last.year - 2)
            broker = site_broker(workdir)
            bench_burst(build, workdir, pg, broker)
            bench_latency(build, workdir, pg, broker)
            bench_idle_cpu(build, workdir, pg, broker)
        finally:
            if broker:
                broker.close()
            pg.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
