#!/usr/bin/env python3
"""The months of tests/report/test_regulator_clock.py through the feed and
the collector's import: each case's month file in a directory of its own,
a headless station per case (in the case's zone, on a serial line where no
regulator answers) publishing its records to one mosquitto, and
`mdcollect import` of each directory into one PostgreSQL. Every record
payload's `end` and every row's quarter_end must be the instant Python's
zoneinfo says the regulator stamped, as for mdreport. A resend request
naming ten of those ends has the station send those ten again.

The station takes no --regulator-clock: for the cases where mdreport and
the import are told the kind by the option, the station's directory holds
the entry the station itself would keep.

Run as: test_collect_regulator_clock.py BUILD_DIR
"""

import datetime
import json
import os
import pty
import subprocess
import sys

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "report"))
from broker_harness import Broker, Subscriber  # noqa: E402
from collect_harness import run_with_database  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from test_regulator_clock import (  # noqa: E402
    CASES, CODES, QUARTER, clock_file, iso, month_instants, posix_zone, write_month)
from tmux_util import check, wait_for  # noqa: E402

PREFIX = "clocks"


def case_name(i):
    return f"case{i:02d}"


def lay_out(workdir):
    """Each case's directory: its month file, the clock entry where the case
    has one, and an empty acknowledgement file, so that the feed sends every
    record of the file. {name: (directory, case, instants)}."""
    cases = {}
    for i, case in enumerate(CASES):
        zone_name, year, month, clock, via, _, _ = case
        directory = os.path.join(workdir, case_name(i))
        os.mkdir(directory)
        rows = list(month_instants(year, month, posix_zone(zone_name), clock))
        write_month(os.path.join(directory, CODES[3 * month - 3:3 * month] + f"{year}.DAT"),
                    year, month, [stamp for _, stamp in rows])
        if via != "records":
            clock_file(directory, year, month, clock, "seen" if via == "seen" else "file")
        if via == "file":
            # A line no program can read: named by the import, and the entry still holds.
            with open(os.path.join(directory, "regulator-clock.txt"), "a") as f:
                f.write("2026-13-01T00:00:00Z  local  0\n")
        open(os.path.join(directory, "mdstation-feed.ack"), "w").close()
        cases[case_name(i)] = (directory, case, [start for start, _ in rows])
    return cases


def first_difference(got, want):
    i = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return f"end {i}: {got[i:i + 2]} instead of {want[i:i + 2]} ({len(got)} ends, {len(want)} wanted)"


def feed_ends(workdir, cases):
    """Every case's station publishes its month; the payloads' ends, per case."""
    # Fifteen months published at once outrun a subscriber on a loaded
    # machine: mosquitto's default queue of 1000 would drop the rest for it.
    broker = Broker(workdir, "broker", extra=["max_queued_messages 0"])
    sub = Subscriber(broker, workdir, [f"{PREFIX}/+/record", "probe"], "records")
    stations, lines = [], []
    try:
        if not check(broker.started and sub.ready(broker, "probe"), "a mosquitto and its subscriber"):
            return {}
        for name, (directory, case, _) in cases.items():
            # The regulator never answers: the station only publishes what its files hold.
            master, slave = pty.openpty()
            lines.append((master, slave))
            stations.append(HeadlessStation(BUILD, directory,
                                            ["--mqtt", broker.url(f"{PREFIX}/{name}"), os.ttyname(slave)],
                                            name, env={"TZ": case[0]}))

        def ends():
            return {name: [json.loads(p)["end"] for p in sub.messages(f"{PREFIX}/{name}/record")]
                    for name in cases}
        check(wait_for(lambda: all(len(ends()[name]) >= len(starts)
                                   for name, (_, _, starts) in cases.items()), 120.0),
              "every station publishes its month: " +
              ", ".join(f"{name} {len(e)}" for name, e in ends().items()))
        published = ends()
        resend(broker, sub, dict(zip(cases, stations)), published)
        return published
    finally:
        for station in stations:
            station.close()
        for master, slave in lines:
            os.close(master)
            os.close(slave)
        sub.close()
        broker.close()


def resend(broker, sub, stations, published):
    """A collector's request for ten of each month's records, named by the
    ends the station published: every one is sent again, in every zone."""
    for name, ends in published.items():
        request = json.dumps({"from": ends[100], "to": ends[109]})
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                        "-t", f"{PREFIX}/{name}/resend", "-m", request], capture_output=True, timeout=10)
    for name, ends in published.items():
        line = stations[name].wait_line("sending again", 20.0)
        check(line and "sending again 10 of the 10 quarter hours" in line and "lack" not in line,
              f"{name}: the ten records asked for are all there: {line}")
        again = lambda: sub.messages(f"{PREFIX}/{name}/record")[len(ends):]
        check(wait_for(lambda: [json.loads(p)["end"] for p in again()] == ends[100:110], 20.0),
              f"{name}: and sent again: {[json.loads(p)['end'] for p in again()]}")


def imported_ends(pg, cases):
    """Each case's directory through mdcollect import (in its zone); the
    database's quarter ends per case, as instants in seconds."""
    env = pg.env()
    init = subprocess.run([os.path.join(BUILD, "mdcollect"), "--init"], env=env, capture_output=True,
                          text=True, timeout=60)
    if not check(init.returncode == 0, f"mdcollect --init: {init.stdout}{init.stderr}"):
        return {}
    for name, (directory, (zone, _, _, clock, via, _, _), _) in cases.items():
        option = ["--regulator-clock", clock] if via == "option" else []
        done = subprocess.run([os.path.join(BUILD, "mdcollect"), "import", "--station", name, *option,
                               directory], env=dict(env, TZ=zone), capture_output=True, text=True,
                              timeout=60)
        check(done.returncode == 0, f"{name}: mdcollect import: {done.stdout}{done.stderr}")
        named = done.stderr.count("regulator-clock.txt:3: not an entry")
        check(named == (via == "file"), f"{name}: the unreadable line named {named} times: {done.stderr}")
    check(not pg.psql("SELECT station, quarter_end FROM md_conflict"), "nothing in md_conflict")
    found = pg.psql("SELECT station, extract(epoch FROM quarter_end)::bigint FROM md_quarter "
                    "ORDER BY station, quarter_end")
    ends = {name: [] for name in cases}
    for station, epoch in found:
        ends[station].append(int(epoch))
    return ends


def run_table(workdir, pg):
    cases = lay_out(workdir)
    published = feed_ends(workdir, cases)
    stored = imported_ends(pg, cases)
    for name, (_, (zone_name, year, month, clock, via, _, _), starts) in cases.items():
        label = f"{name} {zone_name} {year}-{month:02d} {clock} by {via}"
        zone = posix_zone(zone_name)
        want = [iso(start + QUARTER, zone) for start in starts]
        got = published.get(name, [])
        check(got == want, f"{label}: the feed's ends are the stamped instants"
              + ("" if got == want else ": " + first_difference(got, want)))
        want = [int((start + QUARTER).timestamp()) for start in starts]
        got = stored.get(name, [])
        check(got == want, f"{label}: the database's ends are the stamped instants"
              + ("" if got == want else ": " + first_difference(got, want)))


if __name__ == "__main__":
    # The table's months must be past for the collector to take them.
    assert all(datetime.date(year, month, 28) < datetime.date.today() for _, year, month, *_ in CASES)
    sys.exit(run_with_database("integ_clocks_", run_table))
