#!/usr/bin/env python3
"""How often the station wakes up while it polls, and how much memory it
took at its peak, with and without the live window.

Run as: link_wakeups.py BUILD_DIR [SECONDS] [CASE...]

Cases: screen-steady, screen-catchup, headless-steady, headless-catchup
(all four by default, run side by side). mdsim runs at real speed on a
pseudo-terminal. A steady case waits until the station holds every record
the regulator has and then counts; a catch-up case starts against a
regulator that keeps four weeks of records and counts from the first good
answer, while the records come in, then waits for the catch-up to end.
The voluntary context switches of all the station's threads
(/proc/PID/task/*/status) over SECONDS (60 by default) give the wake-ups
per second; VmHWM at the end is the peak resident memory. Exit code 0 when
every case stays within its goal (4 a second steady, 10 in a catch-up).
"""

import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import Simulator, StationPane, end_on_sigterm, have_tmux, wait_for  # noqa: E402

START = "2024-03-01 00:05"
GOALS = {"steady": 4.0, "catchup": 10.0}
CATCHUP_LIMIT_SECONDS = 400.0


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def start_station(build, workdir, front, sim_path):
    if front == "screen":
        pane = StationPane(build, workdir, [sim_path], "wakeups" + str(os.getpid()) + workdir[-4:],
                           prefix=("env", "MDSTATION_SOUND=off"))
        return pane, wait_for(pane.station_pid, 5.0)
    station = HeadlessStation(build, workdir, [sim_path], "wakeups")
    return station, station.proc.pid


def measure(build, workdir, case, seconds):
    front, phase = case.split("-")
    keep = "1" if phase == "steady" else "28"
    sim = Simulator(build, workdir, ["--start", START, "--keep-days", keep, "--seed", "7", "--verbose"])
    station = None
    try:
        station, pid = start_station(build, workdir, front, sim.path)
        if pid is None:
            return None
        ready = sim.caught_up if phase == "steady" else lambda: len(sim.exchanges()) >= 3
        if not wait_for(ready, 180.0, 0.5):
            return None
        before, began = switches(pid), time.monotonic()
        time.sleep(seconds)
        rate = (switches(pid) - before) / (time.monotonic() - began)
        if phase == "catchup":
            wait_for(sim.caught_up, CATCHUP_LIMIT_SECONDS, 1.0)
        return rate, peak_kb(pid)
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    cases = sys.argv[3:] or ["screen-steady", "screen-catchup", "headless-steady", "headless-catchup"]
    if any(c.startswith("screen") for c in cases) and not have_tmux():
        print("link_wakeups: tmux is missing")
        return 1
    end_on_sigterm()
    results = {}
    with tempfile.TemporaryDirectory(prefix="bench_wakeups_") as top:
        def run(case):
            workdir = os.path.join(top, case)
            os.mkdir(workdir)
            results[case] = measure(build, workdir, case, seconds)
        threads = [threading.Thread(target=run, args=(c,)) for c in cases]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    ok = True
    for case in cases:
        goal = GOALS[case.split("-")[1]]
        got = results.get(case)
        if got is None:
            print(f"link_wakeups: {case}: the station did not reach the measured phase")
            ok = False
            continue
        rate, peak = got
        met = rate <= goal
        ok = ok and met
        print(f"link_wakeups: {case}: {rate:.2f} wake-ups/s (goal <= {goal:g}) "
              f"{'OK' if met else 'MISSED'}; peak resident {peak / 1024:.2f} MB")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
