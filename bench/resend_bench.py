#!/usr/bin/env python3
"""A whole month sent again, and the live values meanwhile.

Run as: resend_bench.py BUILD_DIR

One headless station on mdsim in real time, its directory holding last
month's file full (2976 records in a month of 31 days, fewer in a shorter
one), a mosquitto on loopback as the site runs it, the collector and a
PostgreSQL of the script's own. Once the month is in the database its rows
are deleted: the collector finds the gap, asks the station, and the station
sends the month again. Printed: the time from the deletion to the last row
back (goal < 60 s), and the live values the broker passed per second during
the resend beside the same station's rate just before it (the floor of the
same run; goal: at least 90 % of it).
"""

import calendar
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import figures  # noqa: E402
from broker_harness import Subscriber, have_broker  # noqa: E402
from collect_harness import MONTHS, Collector, last_month_start, site_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from postgres_harness import Postgres, have_postgres  # noqa: E402
from report_speed import write_full_month  # noqa: E402
from tmux_util import Simulator, end_on_sigterm, wait_for  # noqa: E402

SCRIPT = "resend_bench"
ZONE = "Europe/Bratislava"
RESEND_GOAL_S = 60.0
PACE_GOAL = 0.9
FLOOR_SECONDS = 20.0


def month_rows(pg, month):
    return int(pg.psql(f"SELECT count(*) FROM md_quarter WHERE station = 'st1' AND month = '{month}'")[0][0])


def live_rate(sub, topic, seconds):
    """Live messages per second that pass the broker over the next seconds."""
    before, t0 = len(sub.messages(topic)), time.monotonic()
    time.sleep(seconds)
    return (len(sub.messages(topic)) - before) / (time.monotonic() - t0)


def bench(build, workdir, pg):
    month = last_month_start()
    days = calendar.monthrange(month.year, month.month)[1]
    station_dir = os.path.join(workdir, "st1")
    os.mkdir(station_dir)
    write_full_month(os.path.join(station_dir, f"{MONTHS[3 * (month.month - 1):][:3]}{month.year}.DAT"),
                     month.year * 12 + month.month - 1, days)
    broker = site_broker(workdir)
    url = f"mqtt://127.0.0.1:{broker.port}/bench"
    sub = Subscriber(broker, workdir, ["bench/st1/live", "bench/ready"])
    collector = Collector(build, workdir, [url], pg.env())
    sim = Simulator(build, station_dir, ["--keep-days", "0", "--seed", "5"])
    station = HeadlessStation(build, station_dir, ["--mqtt", f"{url}/st1", sim.path], "st1")
    topic = "bench/st1/live"
    try:
        sub.ready(broker, "bench/ready")
        if not wait_for(lambda: month_rows(pg, month) == days * 96, 300.0):
            figures.figure(SCRIPT, "a month sent again", None, "s", f"< {RESEND_GOAL_S:.0f} s", False,
                           detail=f"the month never reached the database: {month_rows(pg, month)} rows")
            return
        floor = live_rate(sub, topic, FLOOR_SECONDS)
        live_before, t0 = len(sub.messages(topic)), time.monotonic()
        pg.psql(f"DELETE FROM md_quarter WHERE station = 'st1' AND month = '{month}'")
        back = wait_for(lambda: month_rows(pg, month) == days * 96, 5 * RESEND_GOAL_S, step=0.2)
        took = time.monotonic() - t0
        during = (len(sub.messages(topic)) - live_before) / took
        figures.figure(SCRIPT, f"a month ({days * 96} records) sent again", took if back else None, "s",
                       f"< {RESEND_GOAL_S:.0f} s", back and took < RESEND_GOAL_S, places=1,
                       detail="from the rows' deletion to the last one back, md_gap read every 10 s")
        figures.figure(SCRIPT, "live values during the resend", during, "/s",
                       f">= {PACE_GOAL:.0%} of the {floor:.2f}/s before it", during >= PACE_GOAL * floor,
                       detail=f"{during / floor:.0%} of the floor" if floor else "no floor")
    finally:
        station.close()
        sim.close()
        collector.close()
        sub.close()
        broker.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    figures.begin(SCRIPT)
    if not all(os.path.exists(os.path.join(build, p)) for p in ("mdcollect", "mdstation", "mdsim")):
        figures.skipped(SCRIPT, "this build has no mdcollect or no feed")
        return 0
    if not have_broker() or not have_postgres():
        figures.skipped(SCRIPT, "mosquitto or PostgreSQL's server is not installed")
        return 0
    end_on_sigterm()
    os.environ["TZ"] = ZONE
    with tempfile.TemporaryDirectory(prefix="resend_bench_") as workdir:
        os.chmod(workdir, 0o777)
        pg = Postgres(workdir)
        try:
            if not pg.started:
                raise SystemExit("PostgreSQL did not start")
            subprocess.run([os.path.join(build, "mdcollect"), "--init"], env=pg.env(), check=True,
                           capture_output=True, timeout=60)
            bench(build, workdir, pg)
        finally:
            pg.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
