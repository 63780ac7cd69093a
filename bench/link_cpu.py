#!/usr/bin/env python3
"""The station's CPU use while the link runs.

Run as: link_cpu.py BUILD_DIR

mdstation polls mdsim over a pseudo-terminal in a tmux pane of 80 x 25,
from an empty directory: the first half minute includes identification,
configuration, the fillers and records of the previous month and the
records of the current one, then live data once per exchange and a new
record every 15 s (the simulator's clock runs 60 times real time). The
station's utime + stime from /proc over 30 s must stay under 1% of a core
(the figure goes through figures.py). Exit code 0 when it does.
"""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from figures import begin, figure, skipped  # noqa: E402
from tmux_util import Simulator, StationPane, cpu_seconds, end_on_sigterm, have_tmux, wait_for  # noqa: E402

SCRIPT = "link_cpu"

SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7"]
WINDOW_SECONDS = 30
TARGET_PERCENT = 1.0


def run(build, workdir):
    sim = Simulator(build, workdir, SIM_ARGS)
    station = None
    try:
        if sim.path is None:
            print("link_cpu: mdsim printed no line:", sim.log_text())
            return False
        station = StationPane(build, workdir, [sim.path], "cpu", prefix=("env", "MDSTATION_SOUND=off"))
        pid = wait_for(station.station_pid, 5.0)
        if pid is None or wait_for(lambda: station.link_char() == "*", 10.0) is None:
            print("link_cpu: the station did not get a good answer; screen:")
            print("\n".join(station.screen()))
            return False
        began, station_before, sim_before = time.time(), cpu_seconds(pid), sim.cpu_seconds()
        time.sleep(WINDOW_SECONDS)
        wall = time.time() - began
        used = cpu_seconds(pid) - station_before
        sim_used = sim.cpu_seconds() - sim_before
        percent = 100 * used / wall
        char = station.link_char()
        # A station that stopped polling would use little CPU for no credit.
        polling = char in ("*", "T", "R")
        met = figure(SCRIPT, "CPU with the window, from the first answer", percent, "% of a core",
                     f"< {TARGET_PERCENT:g} % of a core, polling", percent < TARGET_PERCENT and polling,
                     detail=f"{used:.2f} s in {wall:.1f} s, link '{char}' at the end")
        print(f"link_cpu: (mdsim used {100 * sim_used / wall:.2f}% of a core meanwhile)")
        if station.quit() != "0":
            print("link_cpu: F8 did not end the station with exit code 0")
            met = False
        return met
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    begin(SCRIPT)
    if not have_tmux():
        skipped(SCRIPT, "tmux is missing")
        return 1
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="integ_link_cpu_") as workdir:
        ok = run(build, workdir)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
