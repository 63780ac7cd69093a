#!/usr/bin/env python3
"""What the event log costs the station: its wake-ups a second and its peak
resident memory, with a regulator that changes its stage every few seconds
beside one that never does.

Run as: event_log_cost.py BUILD_DIR [SECONDS] [--every N]

Two headless stations, side by side, each on its own mdsim at real speed
with a script: "quiet" holds the stage and the load; "staged" changes the
stage every N seconds (5 by default), so that the station finds and
writes an event about every third poll. Both warn above a level. Once the
station has caught up with the regulator's records, the voluntary context
switches of its threads are counted over SECONDS (60 by default), and
VmHWM is read at the end. Goals: the staged station wakes at most 0.5 a
second more than the quiet one (an event is written with the poll that
found it: no wake-up of its own), its peak resident memory is within 5 MB,
and the event log adds at most 1 MB to it. Every figure goes through
figures.py; exit code 0 when every goal is met.
"""

import argparse
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from figures import begin, figure  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from link_wakeups import peak_kb, switches  # noqa: E402
from tmux_util import Simulator, end_on_sigterm, wait_for  # noqa: E402

SCRIPT = "event_log_cost"
ADDED_WAKEUPS_GOAL = 0.5
PEAK_GOAL_MB = 5.0
ADDED_PEAK_GOAL_MB = 1.0
# Long enough for the catch-up and the count at any sensible SECONDS.
SCRIPT_SECONDS = 3600


def script_text(every):
    lines = ["0 load 300"]
    if every:
        lines += [f"{t} stage {t // every % 3}" for t in range(0, SCRIPT_SECONDS, every)]
    return "\n".join(lines) + "\n"


def measure(build, workdir, every, seconds):
    """The case's figures as a dict, or the reason why there are none."""
    script = os.path.join(workdir, "load.script")
    with open(script, "w") as f:
        f.write(script_text(every))
    sim = Simulator(build, workdir, ["--keep-days", "1", "--seed", "7", "--verbose",
                                     "--script", script])
    station = None
    try:
        if sim.path is None:
            return "mdsim printed no line"
        station = HeadlessStation(build, workdir, [sim.path, "--warn-above", "250"], "events")
        if not wait_for(sim.caught_up, 180.0, 0.5):
            return "the station did not catch up"
        pid = station.proc.pid
        before, began = switches(pid), time.monotonic()
        time.sleep(seconds)
        took = time.monotonic() - began
        got = {"rate": (switches(pid) - before) / took, "peak": peak_kb(pid) / 1024}
        names = [n for n in os.listdir(workdir) if n.endswith(".EVT")]
        got["lines"] = sum(len(open(os.path.join(workdir, n)).readlines()) for n in names)
        return got
    finally:
        for part in (station, sim):
            if part is not None:
                part.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("seconds", nargs="?", type=float, default=60.0)
    parser.add_argument("--every", type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    begin(SCRIPT)
    end_on_sigterm()
    results = {}
    with tempfile.TemporaryDirectory(prefix="bench_events_") as top:
        def run(name, every):
            workdir = os.path.join(top, name)
            os.mkdir(workdir)
            results[name] = measure(build, workdir, every, options.seconds)
        threads = [threading.Thread(target=run, args=case)
                   for case in (("quiet", 0), ("staged", options.every))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    quiet, staged = results.get("quiet", "no result"), results.get("staged", "no result")
    if isinstance(quiet, str) or isinstance(staged, str):
        why = quiet if isinstance(quiet, str) else staged
        figure(SCRIPT, "wake-ups added by a stage change every few seconds", None, "",
               f"<= {ADDED_WAKEUPS_GOAL:g}/s", False, detail=why)
        figure(SCRIPT, "peak resident with the event log", None, "", f"<= {PEAK_GOAL_MB:g} MB",
               False, detail=why)
        return 1
    added = staged["rate"] - quiet["rate"]
    ok = figure(SCRIPT, f"wake-ups added by a stage change every {options.every} s", added, "/s",
                f"<= {ADDED_WAKEUPS_GOAL:g}/s", added <= ADDED_WAKEUPS_GOAL,
                detail=f"{staged['rate']:.2f}/s staged, {quiet['rate']:.2f}/s quiet, over "
                       f"{options.seconds:g} s; {staged['lines']} lines written staged, "
                       f"{quiet['lines']} quiet")
    ok = figure(SCRIPT, "peak resident with the event log", staged["peak"], "MB",
                f"<= {PEAK_GOAL_MB:g} MB", staged["peak"] <= PEAK_GOAL_MB) and ok
    added_peak = staged["peak"] - quiet["peak"]
    ok = figure(SCRIPT, "peak resident added by the events", added_peak, "MB",
                f"<= {ADDED_PEAK_GOAL_MB:g} MB", added_peak <= ADDED_PEAK_GOAL_MB,
                detail=f"{quiet['peak']:.2f} MB quiet") and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
