#!/usr/bin/env python3
"""The event log from a station's directory to the site's database, against
the real engines: a headless station on mdsim with its feed on, the site's
mosquitto with docs/collector.md's logins and ACL, a PostgreSQL of the
test's own and mdcollect.

Run as: test_collect_events.py BUILD_DIR

Lines are appended to the station's event file of the running month (as the
station writes them, a whole line at a time): some before it starts, some
while it runs, some while it is killed (SIGKILL) and some while the broker
is away. The feed finds them by itself.

- Every line reaches PREFIX/event with its values, and md_event holds each
  line of the file once: nothing lost, nothing doubled, across the kill and
  the outage.
- What the broker acknowledged before the kill is not published again
  after the restart.
- md_stage_minutes gives, per month and stage, the minutes the duration
  rule of docs/event-log-format.md gives from the file.
- PREFIX/live carries projected_power, as its own values give it.
- The database is made with the schema of before the events, and
  mdcollect --init adds them.
"""

import datetime
import json
import os
import sys
import time
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Subscriber  # noqa: E402
from collect_harness import Collector, MONTHS, init_site, last_month_start, run_with_database  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", f"{last_month_start():%Y-%m-%d} 01:00", "--keep-days", "1"]
LOGINS = ["plant1", "mdcollect"]
STATION = "plant1"
# The acknowledgement file is written at most every 10 s: after this long
# everything the broker acknowledged is in it.
ACK_SAVE_SECONDS = 12
QUARTER = 900
# How long a state is counted past its line at most: a quarter hour and a
# minute, as mdreport counts it.
SEEN_FOR = QUARTER + 60


def event_file_name():
    """The running month of the PC's local time, as the station names its event file."""
    now = datetime.datetime.now()
    return f"{MONTHS[(now.month - 1) * 3:now.month * 3]}{now.year}.EVT"


def line(at, event, stage=None, tariff=None, period=None, power=None, average=None, projected=None,
         level=None):
    """One line of the event file: the PC's time in UTC, the regulator's clock in local time."""
    pc = datetime.datetime.fromtimestamp(at, datetime.timezone.utc)
    clock = "-" if event in ("offline", "stop") else datetime.datetime.fromtimestamp(at).strftime("%Y-%m-%dT%H:%M")
    fields = [pc.strftime("%Y-%m-%dT%H:%M:%SZ"), clock, event]
    fields += ["-" if v is None else str(v) for v in (stage, tariff, period, power, average, projected, level)]
    return " ".join(fields) + "\n"


def append(path, lines):
    """As the station writes: the heading first, then each line whole."""
    fresh = not os.path.exists(path)
    with open(path, "a") as f:
        if fresh:
            f.write("# mdstation events 1 (docs/event-log-format.md)\n"
                    "# pc_time regulator_clock event stage tariff period_seconds power average_power "
                    "projected level\n")
        for text in lines:
            f.write(text)


def file_events(path):
    """Each event of the file as the database should hold it."""
    events = []
    with open(path) as f:
        for text in f:
            if text.startswith("#") or not text.endswith("\n"):
                continue
            pc, clock, event, *values = text.split()
            at = int(datetime.datetime.strptime(pc, "%Y-%m-%dT%H:%M:%SZ")
                     .replace(tzinfo=datetime.timezone.utc).timestamp())
            values = [None if v == "-" else v for v in values]
            number = [None if v is None or i == 1 else int(v) for i, v in enumerate(values)]
            events.append((at, event, number[0], values[1], number[2], number[3], number[4], number[5],
                           number[6], None if clock == "-" else clock))
    return events


def database_events(pg):
    rows = pg.psql("SELECT extract(epoch FROM at)::bigint, event, stage, tariff, period_seconds, power, "
                   "average_power, projected_power, level, to_char(regulator_clock, 'YYYY-MM-DD\"T\"HH24:MI') "
                   f"FROM md_event WHERE station = '{STATION}'")
    number = lambda v: None if v == "" else int(v)  # noqa: E731
    return [(int(r[0]), r[1], number(r[2]), r[3] or None, number(r[4]), number(r[5]), number(r[6]),
             number(r[7]), number(r[8]), r[9] or None) for r in rows]


def stage_minutes(events):
    """The duration rule, from the events alone: a state lasts to the next
    event, never past an offline or stop and at most SEEN_FOR; the last
    counts nothing yet; each counted in the month its event is in."""
    states = sorted((e for e in events if e[2] is not None or e[1] in ("offline", "stop")),
                    key=lambda e: (e[0], e[1]))
    seconds = defaultdict(int)
    for this, after in zip(states, states[1:]):
        if this[2] is None or this[1] in ("offline", "stop"):
            continue
        month = datetime.datetime.fromtimestamp(this[0]).strftime("%Y-%m-01")
        seconds[(month, this[2])] += min(after[0] - this[0], SEEN_FOR)
    return {key: round(s / 60, 2) for key, s in seconds.items()}


def database_minutes(pg):
    rows = pg.psql(f"SELECT month, stage, minutes FROM md_stage_minutes WHERE station = '{STATION}'")
    return {(m, int(s)): float(n) for m, s, n in rows}


def check_stage_minutes(pg, path):
    check(database_minutes(pg) == stage_minutes(file_events(path)),
          f"md_stage_minutes follows the duration rule: {database_minutes(pg)} and "
          f"{stage_minutes(file_events(path))}")


def published(sub):
    """(time, event, level) of each event the broker passed on."""
    return [(e["time"], e["event"], e["level"]) for e in map(json.loads, sub.messages(f"site/{STATION}/event"))]


def check_payloads(sub, path):
    """Each line's values on the broker, its time with the station's offset."""
    by_time = {}
    for payload in sub.messages(f"site/{STATION}/event"):
        e = json.loads(payload)
        at = int(datetime.datetime.fromisoformat(e["time"]).timestamp())
        by_time[(at, e["event"], e["level"])] = e
    missing = []
    for at, event, stage, tariff, period, power, average, projected, level, clock in file_events(path):
        e = by_time.get((at, event, level))
        expected = {"event": event, "stage": stage, "tariff": tariff, "period_seconds": period, "power": power,
                    "average_power": average, "projected_power": projected, "level": level,
                    "regulator_clock": clock}
        if e is None or any(e[k] != v for k, v in expected.items()):
            missing.append((expected, e))
        elif e["time"] != datetime.datetime.fromtimestamp(at).astimezone().isoformat():
            missing.append(("time", e["time"]))
    check(not missing, f"every line reaches the broker with its values: {missing[:3]}")


def check_projection(sub):
    live = [json.loads(p) for p in sub.messages(f"site/{STATION}/live")]
    if not check(live, "the live values reach the broker"):
        return
    wrong = []
    for v in live:
        t = v["period_seconds"]
        expected = None if t is None or t >= QUARTER else (v["average_power"] * t + v["power"] * (QUARTER - t)) // QUARTER
        if v.get("projected_power", "absent") != expected:
            wrong.append(v)
    check(not wrong, f"projected_power is (average × t + power × (900 − t)) / 900 of the live values: {wrong[:2]}")


def in_database(pg, path):
    return sorted(database_events(pg), key=str) == sorted(file_events(path), key=str)


def schema_before_events():
    """The schema as a database made before the events has it."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../contrib/mdcollect-schema.sql")) as f:
        schema = f.read()
    cut = schema.find("CREATE TABLE IF NOT EXISTS md_event")
    check(cut > 0, "the schema makes md_event")
    return schema[:schema.rfind("\n-- ----", 0, cut)]


def run(workdir, pg):
    # The stations' zone, which run_with_database set, for this script's own local times too.
    time.tzset()
    # A database of the version before: mdcollect --init adds the events to it.
    pg.psql(schema_before_events())
    check(not pg.psql("SELECT 1 WHERE to_regclass('md_event') IS NOT NULL"), "the old schema has no md_event")
    env, broker, url = init_site(BUILD, workdir, pg, LOGINS)
    check(pg.psql("SELECT to_regclass('md_event') IS NOT NULL AND to_regclass('md_stage_minutes') IS NOT NULL")
          == [["t"]], "mdcollect --init adds md_event and md_stage_minutes to an existing database")
    d = os.path.join(workdir, STATION)
    os.mkdir(d)
    path = os.path.join(d, event_file_name())
    station = None
    # An hour ago, so that every event is well within what the collector takes.
    t0 = int(time.time()) - 3600
    sim = Simulator(BUILD, d, SIM_ARGS)
    collector = Collector(BUILD, workdir, ["--mqtt-auth", broker.auth["mdcollect"], url], env)
    sub = Subscriber(broker, workdir, [f"site/{STATION}/event", f"site/{STATION}/live"], user="mdcollect",
                     password=broker.passwords["mdcollect"])
    station_args = ["--mqtt", f"{url}/{STATION}", "--mqtt-auth", broker.auth[STATION], sim.path]
    try:
        if not check(sim.path and collector.wait_line("connected to the broker", 15.0),
                     f"mdsim and the collector are there: {collector.lines()}"):
            return
        append(path, [line(t0, "online", 0, "VT", 120, 300, 280, 293),
                      line(t0 + 100, "stage", 1, "VT", 220, 520, 330, 450),
                      line(t0 + 250, "tariff", 1, "NT", 370, 480, 400, 460)])
        station = HeadlessStation(BUILD, d, station_args, "station1")
        check(wait_for(lambda: len(published(sub)) >= 3, 30.0),
              f"the lines written before the start reach the broker: {published(sub)}")
        # The same second: a stage and a tariff change of one live answer, and two warnings' levels.
        append(path, [line(t0 + 400, "warning-above", 1, "NT", 520, 560, 420, 505, 450),
                      line(t0 + 400, "warning-above", 1, "NT", 520, 560, 420, 505, 500),
                      line(t0 + 450, "stage", 2, "VT", 570, 610, 430, 523),
                      line(t0 + 450, "tariff", 2, "VT", 570, 610, 430, 523),
                      line(t0 + 2000, "quarter", 2, "VT", 2, 300, 300, 300)])
        check(wait_for(lambda: len(published(sub)) >= 8, 30.0),
              f"lines appended while the station runs reach the broker: {published(sub)}")
        check(wait_for(lambda: in_database(pg, path), 30.0),
              f"md_event holds every line: {database_events(pg)}")

        time.sleep(ACK_SAVE_SECONDS)
        before_kill = Counter(published(sub))
        station.send_signal(9)
        station.exit_code(10.0)
        station.close()
        append(path, [line(t0 + 2100, "offline"), line(t0 + 2500, "online", 0, "VT", 100, 200, 210, 207)])
        station = HeadlessStation(BUILD, d, station_args, "station2")
        check(wait_for(lambda: len(published(sub)) >= 10, 30.0),
              f"the lines written while the station was dead come after its restart: {published(sub)}")
        time.sleep(2)
        again = [e for e, n in Counter(published(sub)).items() if n > before_kill.get(e, 0) and e in before_kill]
        check(not again, f"nothing the broker acknowledged before the kill is sent again: {again}")

        seen = len(collector.lines())
        broker.stop()
        append(path, [line(t0 + 2600, "stage", 3, "VT", 200, 700, 400, 633), line(t0 + 2700, "stop")])
        time.sleep(2)
        check(broker.start(), "the broker starts again")
        check(collector.wait_line("broker back", 40.0, seen), "the collector is back on the broker")
        check(wait_for(lambda: in_database(pg, path), 60.0),
              f"after the kill and the outage md_event holds every line once: "
              f"{len(database_events(pg))} rows for {len(file_events(path))} lines")
        check(len(database_events(pg)) == len(file_events(path)), "nothing is doubled in md_event")
        check_stage_minutes(pg, path)
        check_payloads(sub, path)
        check_projection(sub)
    finally:
        if station:
            station.close()
        sub.close()
        collector.close()
        sim.close()
        broker.close()


def main():
    return run_with_database("integ_events_", run)


if __name__ == "__main__":
    sys.exit(main())
