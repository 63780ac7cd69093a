#!/usr/bin/env python3
"""The station where things go wrong around it, run as a user would.

Run as: test_reliability.py BUILD_DIR

- Two stations in one directory: the second linked station refuses to start
  with one line on stderr and exit code 1; the offline evaluator may still
  run beside the first.
- A line that hangs up: the station's device is a link to mdsim's
  pseudo-terminal; mdsim ends (its end of the line is gone), the link goes
  offline, a new mdsim starts and the link is pointed at its line, as a USB
  adapter that comes back behind its /dev/serial/by-id name. The station
  opens the path again by itself and talks to the new regulator.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_harness import Simulator, StationPane, end_on_sigterm, have_tmux, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7"]
QUIET = ("env", "MDSTATION_SOUND=off")
failures = []


def check(condition, message):
    print(("ok:   " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)
    return condition


def two_stations(workdir):
    first_sim = Simulator(BUILD, workdir, SIM_ARGS)
    second_sim = Simulator(BUILD, workdir, SIM_ARGS)
    panes = []
    try:
        first = StationPane(BUILD, workdir, [first_sim.path], "first", prefix=QUIET, session_prefix="rel")
        panes.append(first)
        check(wait_for(lambda: first.link_char() == "*", 15.0), "the first station talks to its regulator")
        second = StationPane(BUILD, workdir, [second_sim.path], "second", prefix=QUIET, session_prefix="rel")
        panes.append(second)
        check(second.exit_code(10.0) == "1", "a second linked station in the directory ends with exit code 1")
        lines = second.stderr().strip().split("\n")
        check(len(lines) == 1 and "another station" in lines[0], f"and says why in one line: {lines}")
        evaluator = StationPane(BUILD, workdir, ["0"], "offline", prefix=QUIET, session_prefix="rel")
        panes.append(evaluator)
        time.sleep(2.0)
        check(evaluator.exit_code(0.1) is None, "the offline evaluator runs beside the linked station")
        check(first.link_char() == "*", "the first station goes on")
        check(first.quit() == "0", "the first station ends on F8 with exit code 0")
    finally:
        for pane in panes:
            pane.close()
        first_sim.close()
        second_sim.close()


def replugged_line(workdir):
    link = os.path.join(workdir, "by-id-line")
    sims = [Simulator(BUILD, workdir, SIM_ARGS)]
    station = None
    try:
        os.symlink(sims[0].path, link)
        station = StationPane(BUILD, workdir, [link], "replug", prefix=QUIET, session_prefix="rel")
        check(wait_for(lambda: station.link_char() == "*", 15.0), "the station talks through the link")
        sims[0].close()
        check(wait_for(lambda: station.link_char() == "o", 15.0), "the hung-up line shows offline")
        sims.append(Simulator(BUILD, workdir, SIM_ARGS))
        os.remove(link)
        os.symlink(sims[1].path, link)
        check(wait_for(lambda: station.link_char() == "*", 20.0),
              f"the station opens the path again and talks to the new regulator ({station.link_char()})")
        check(station.quit() == "0", "F8 then ends it with exit code 0")
    finally:
        if station is not None:
            station.close()
        for sim in sims:
            sim.close()


def main():
    if not have_tmux():
        print("tmux is missing")
        return 1
    for binary in ("mdsim", "mdstation"):
        if not os.access(os.path.join(BUILD, binary), os.X_OK):
            print(f"{binary} is not built in {BUILD}")
            return 1
    end_on_sigterm()
    for scenario in (two_stations, replugged_line):
        with tempfile.TemporaryDirectory(prefix=f"integ_{scenario.__name__}_") as workdir:
            scenario(workdir)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
