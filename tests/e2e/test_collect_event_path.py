#!/usr/bin/env python3
"""The events' whole path in one run: a headless station finds them itself
on mdsim's script (test_event_log.py's), writes its event file, and its feed
takes them to the site's mosquitto (docs/collector.md's logins and ACL),
from which mdcollect stores them in a PostgreSQL of the test's own.

Run as: test_collect_event_path.py BUILD_DIR

- The event file: the stage changes, the warning and its clearing, a valid
  prefix after a SIGKILL, appended to after the restart, a stop at SIGTERM.
- mdreport events --json of the station's directory gives every line of
  the file, in order, with its values; mdreport summary gives the time at
  each stage by the file's duration rule (and as the script's stages last,
  within a poll or two), the sheds the file's stage rises count, and the
  warning.
- PREFIX/event: every line at least once, in the file's order, each with
  its line's values; projected_power of PREFIX/live is the formula of its
  own values.
- md_event holds every line once and md_stage_minutes follows the duration
  rule, after the station was killed and restarted and the collector too.
"""

import datetime
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Subscriber  # noqa: E402
from collect_harness import Collector, init_site, run_with_database  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from test_collect_events import (STATION, check_payloads, check_projection, check_stage_minutes,  # noqa: E402
                                 database_events, file_events, in_database, stage_minutes)
from test_event_log import (RATE, check_appended_after_restart, check_killed, check_stopped,  # noqa: E402
                            check_warned_and_cleared, event_file, start_simulator, station_args)
from tmux_util import check, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
LOGINS = [STATION, "mdcollect"]
POLL_SECONDS = 1.6
# The script's stages of the first quarter hour, in seconds of the
# regulator's time: mdsim runs RATE times as fast as the PC's clock.
SCRIPTED_STAGES = {2: 500 - 400, 1: 600 - 500}
VALUES = ("stage", "tariff", "period_seconds", "power", "average_power", "projected", "level")


def file_lines(path):
    """Each event line of the file as its ten fields, "-" as None, numbers as numbers."""
    found = []
    with open(path) as f:
        for text in f:
            if text.startswith("#") or not text.endswith("\n"):
                continue
            pc, clock, event, *values = text.split()
            fields = {"pc_time": pc, "regulator_clock": None if clock == "-" else clock, "event": event}
            for name, value in zip(VALUES, values):
                fields[name] = None if value == "-" else value if name == "tariff" else int(value)
            found.append(fields)
    return found


def mdreport(*args):
    done = subprocess.run([os.path.join(BUILD, "mdreport"), *args], capture_output=True, text=True,
                          timeout=60)
    check(done.returncode == 0, f"mdreport {' '.join(args)}: {done.stderr}")
    return done.stdout


def check_report_events(directory, path):
    listed = [json.loads(line) for line in mdreport("events", "--json", "--all", "--utc", directory).splitlines()]
    for e in listed:
        at = datetime.datetime.fromisoformat(e["pc_time"]).astimezone(datetime.timezone.utc)
        e["pc_time"] = f"{at:%Y-%m-%dT%H:%M:%SZ}"
    expected = file_lines(path)
    check(listed == expected, f"mdreport events --json lists every line of the file, in order, with its "
                              f"values: {len(listed)} events for {len(expected)} lines, "
                              f"first apart {next((p for p in zip(listed, expected) if p[0] != p[1]), None)}")


def shed_count(lines):
    """Every rise of the stage from one line that carries it to the next."""
    stages = [e["stage"] for e in lines if e["stage"] is not None]
    return sum(1 for before, after in zip(stages, stages[1:]) if after > before)


def check_report_summary(directory, path):
    month = datetime.date.today().strftime("%Y-%m-01")
    months = json.loads(mdreport("summary", "--json", "--utc", directory) or "{}").get("months", [])
    found = [m for m in months if "stages" in m]
    if not check(len(found) == 1, f"the summary has the stage figures of the month: {months}"):
        return
    stages = found[0]["stages"]
    rule = stage_minutes(file_events(path))
    seconds = {(month, int(s)): n for s, n in stages["seconds"].items()}
    check({k: round(n / 60, 2) for k, n in seconds.items() if n} == {k: n for k, n in rule.items() if n},
          f"the summary's time at each stage is the file's duration rule: {seconds} and {rule}")
    # Each end of a stage is found by a poll, and the file's times are whole seconds.
    slack = 2 * POLL_SECONDS + 2
    off = {s: n for s, n in stages["seconds"].items()
           if int(s) in SCRIPTED_STAGES and abs(n - SCRIPTED_STAGES[int(s)] / RATE) > slack}
    check(not off and all(str(s) in stages["seconds"] for s in SCRIPTED_STAGES),
          f"the stages last as the script has them, within a poll or two: {stages['seconds']}")
    lines = file_lines(path)
    check(stages["sheds"] == shed_count(lines) >= 2,
          f"the sheds are the file's rises of the stage: {stages['sheds']} for {shed_count(lines)} in "
          f"{[(e['pc_time'], e['event'], e['stage']) for e in lines]}")
    warned = [(e["pc_time"], e["event"], e["level"], e["projected"]) for e in lines if e["event"].startswith("warning")]
    said = [(f"{datetime.datetime.fromisoformat(w['time']).astimezone(datetime.timezone.utc):%Y-%m-%dT%H:%M:%SZ}",
             w["event"], w["level"], w["projected"]) for w in stages["warnings"]]
    check(said == warned and len(said) == 1, f"the summary names the warning of the file: {said} for {warned}")


def published_in_order(sub, path):
    """Whether the file's lines come on PREFIX/event in the file's order (a
    line sent again after a restart may come twice)."""
    sent = []
    for payload in sub.messages(f"site/{STATION}/event"):
        e = json.loads(payload)
        sent.append((int(datetime.datetime.fromisoformat(e["time"]).timestamp()), e["event"], e["level"]))
    wanted = [(e[0], e[1], e[8]) for e in file_events(path)]
    rest = iter(sent)
    return all(line in rest for line in wanted)


def run(workdir, pg):
    # The stations' zone, which run_with_database set, for this script's own local times too.
    time.tzset()
    env, broker, url = init_site(BUILD, workdir, pg, LOGINS)
    d = os.path.join(workdir, STATION)
    os.mkdir(d)
    path = event_file(d)
    # The regulator in the PC's month, from today's start, so that the summary pairs its month
    # file with the event file of the same month.
    sim = start_simulator(d, f"{datetime.date.today():%Y-%m-%d} 00:00")
    collector = Collector(BUILD, workdir, ["--mqtt-auth", broker.auth["mdcollect"], url], env)
    sub = Subscriber(broker, workdir, [f"site/{STATION}/event", f"site/{STATION}/live"], user="mdcollect",
                     password=broker.passwords["mdcollect"])
    args = ["--mqtt", f"{url}/{STATION}", "--mqtt-auth", broker.auth[STATION], *station_args(sim)]
    first = second = None
    try:
        if not check(sim.path and collector.wait_line("connected to the broker", 15.0),
                     f"mdsim and the collector are there: {sim.log_text()} {collector.lines()}"):
            return
        first = HeadlessStation(BUILD, d, args, "first")
        check(first.wait_line("link online", 15.0) is not None, "the station comes online")
        check_warned_and_cleared(first, path)
        check(wait_for(lambda: in_database(pg, path), 30.0),
              f"md_event holds every line the station found: {database_events(pg)}")

        collector.kill()
        collector.close()
        killed = check_killed(first, path)
        collector = Collector(BUILD, workdir, ["--mqtt-auth", broker.auth["mdcollect"], url], env, "collect2")
        check(collector.wait_line("connected to the broker", 15.0), f"the collector is back: {collector.lines()}")
        second = HeadlessStation(BUILD, d, args, "second")
        check_appended_after_restart(second, path, killed)
        check_stopped(second, path)

        check(wait_for(lambda: in_database(pg, path), 60.0),
              f"after the kills md_event holds every line once: {len(database_events(pg))} rows for "
              f"{len(file_events(path))} lines")
        check_stage_minutes(pg, path)
        check(published_in_order(sub, path), f"PREFIX/event has every line in the file's order: "
                                             f"{sub.messages(f'site/{STATION}/event')}")
        check_payloads(sub, path)
        check_projection(sub)
        check_report_events(d, path)
        check_report_summary(d, path)
    finally:
        for station in (first, second):
            if station is not None:
                station.close()
        sub.close()
        collector.close()
        sim.close()
        broker.close()


def main():
    return run_with_database("integ_event_path_", run)


if __name__ == "__main__":
    sys.exit(main())
