#!/usr/bin/env python3
"""mdcollect's figures beside their goals, against a PostgreSQL and a
mosquitto of the benchmark's own (as the end-to-end test starts them):

- import of a year of one station's month files (twelve full months) into
  an empty database: the wall-clock time of `mdcollect import` (goal < 2 s);
- a catch-up burst: 50 stations' records waiting at the broker for the
  collector's session (published while it was away), taken in from the
  collector's start until the last is committed (goal >= 10,000 records/s);
- the collector's CPU while 50 stations publish their live values once a
  second (goal < 1 % of a core).

Run as: collect_bench.py BUILD_DIR [STATION_RECORDS]
"""

import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from collect_harness import Collector, site_broker  # noqa: E402
from broker_harness import have_broker  # noqa: E402
from postgres_harness import Postgres, have_postgres  # noqa: E402
from report_speed import write_full_month  # noqa: E402
from tmux_util import wait_for  # noqa: E402

IMPORT_GOAL_S = 2.0
BURST_GOAL_PER_S = 10000
CPU_GOAL_PERCENT = 1.0
STATIONS = 50
LIVE_SECONDS = 30
DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def line(name, value, goal, ok):
    print(f"{name:<52} {value:>14}   goal {goal:<14} {'ok' if ok else 'MISSED'}")


def bench_import(build, workdir, env):
    year = os.path.join(workdir, "year")
    os.mkdir(year)
    months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
    for m in range(12):
        write_full_month(os.path.join(year, f"{months[3 * m:3 * m + 3]}2026.DAT"), 2026 * 12 + m, DAYS[m])
    start = time.perf_counter()
    done = subprocess.run([os.path.join(build, "mdcollect"), "import", "--station", "year", year],
                          env=env, capture_output=True, text=True, timeout=120)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"mdcollect import failed: {done.stderr}")
    line("import of a year of one station (35040 records)", f"{seconds:.2f} s", f"< {IMPORT_GOAL_S} s",
         seconds < IMPORT_GOAL_S)


def record(epoch):
    end = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    return json.dumps({"end": end, "channel1_kW": epoch % 500, "channel2_kW": 10,
                       "difference_kW": epoch % 500 - 10}, separators=(",", ":"))


def publish_lines(broker, topic, qos):
    return subprocess.Popen(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", str(qos),
                             "-t", topic, "-l"], stdin=subprocess.PIPE, text=True)


def rows(pg):
    return int(pg.psql("SELECT count(*) FROM md_quarter WHERE station LIKE 'burst%'")[0][0])


def bench_burst(build, workdir, pg, broker, per_station):
    url = f"mqtt://127.0.0.1:{broker.port}/bench"
    args = ["--client-id", "bench-collector", url]
    collector = Collector(build, workdir, args, pg.env(), "burst")
    wait_for(lambda: collector.wait_line("connected to the broker", 0.1), 15.0)
    collector.stop()
    collector.close()
    # The catch-up ends a day ago: the collector takes no record
    # from much later than its own clock.
    first = (int(time.time()) // 900 - 96 - per_station) * 900
    publishers = []
    for s in range(STATIONS):
        p = publish_lines(broker, f"bench/burst{s}/record", 1)
        p.stdin.write("".join(record(first + 900 * i) + "\n" for i in range(per_station)))
        p.stdin.close()
        publishers.append(p)
    for p in publishers:
        p.wait(600)
    total = STATIONS * per_station
    collector = Collector(build, workdir, args, pg.env(), "burst")
    start = time.perf_counter()
    wait_for(lambda: rows(pg) >= total, 600.0, 0.05)
    seconds = time.perf_counter() - start
    taken = rows(pg)
    collector.stop()
    collector.close()
    rate = taken / seconds
    line(f"catch-up burst of {STATIONS} stations ({taken} of {total} records)", f"{rate:,.0f} rec/s",
         f">= {BURST_GOAL_PER_S:,}/s", rate >= BURST_GOAL_PER_S and taken == total)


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
        line(f"CPU while {STATIONS} stations publish once a second ({stations} live rows)",
             f"{percent:.2f} % core", f"< {CPU_GOAL_PERCENT} %", percent < CPU_GOAL_PERCENT and stations == STATIONS)
    finally:
        for p in publishers:
            p.stdin.close()
            p.wait(10)
        collector.stop()
        collector.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    per_station = int(sys.argv[2]) if len(sys.argv) > 2 else 2880
    if not os.path.exists(os.path.join(build, "mdcollect")):
        print("collect_bench: skipped, this build has no mdcollect")
        return 0
    if not have_broker() or not have_postgres():
        print("collect_bench: skipped, mosquitto or PostgreSQL's server is not installed")
        return 0
    with tempfile.TemporaryDirectory(prefix="collect_bench_") as workdir:
        os.chmod(workdir, 0o755)
        pg = Postgres(workdir)
        broker = None
        try:
            if not pg.started:
                raise SystemExit("PostgreSQL did not start")
            subprocess.run([os.path.join(build, "mdcollect"), "--init"], env=pg.env(), check=True,
                           capture_output=True, timeout=60)
            bench_import(build, workdir, pg.env())
            broker = site_broker(workdir)
            bench_burst(build, workdir, pg, broker, per_station)
            bench_idle_cpu(build, workdir, pg, broker)
        finally:
            if broker:
                broker.close()
            pg.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
