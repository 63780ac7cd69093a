#!/usr/bin/env python3
"""The station where things go wrong around it, run as a user would.

Run as: test_reliability.py BUILD_DIR

- Two stations in one directory: the second linked station refuses to start
  with one line on stderr and exit code 1; the offline evaluator may still
  run beside the first.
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


def main():
    if not have_tmux():
        print("tmux is missing")
        return 1
    for binary in ("mdsim", "mdstation"):
        if not os.access(os.path.join(BUILD, binary), os.X_OK):
            print(f"{binary} is not built in {BUILD}")
            return 1
    end_on_sigterm()
    for scenario in (two_stations,):
        with tempfile.TemporaryDirectory(prefix=f"integ_{scenario.__name__}_") as workdir:
            scenario(workdir)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
