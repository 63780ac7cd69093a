#!/usr/bin/env python3
"""The station without a terminal, run as a service manager would run it.

Run as: test_headless_station.py BUILD_DIR

- It polls mdsim, logs its start and the link coming online, and SIGTERM in
  the middle of a records answer ends it with exit code 0, its month files
  a prefix of the simulator's records. Started again in the same directory
  it catches the previous month up, logs the month completed, and SIGINT
  ends it with files equal to the simulator's.
- A port that cannot be opened ends it at once: the reason in one line,
  exit code 1. Port 0 (the evaluator, which needs a screen) is refused.
"""

import os
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_harness import HeadlessStation  # noqa: E402
from station_harness import Simulator, end_on_sigterm, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "2", "--seed", "7",
            "--verbose"]
RECORD = 6
failures = []


def check(condition, message):
    print(("ok:   " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stray_files(workdir):
    """What is in the directory beyond the month files and the tests' own."""
    return [n for n in os.listdir(workdir)
            if n not in ("FEB2024.DAT", "MAR2024.DAT", "dump", "mdsim.log") and not n.endswith(".err")]


def caught_up(sim):
    """The last three exchanges asked for live data only."""
    done = sim.exchanges()
    return len(done) >= 3 and all(kind == 2 for _, kind, _, _ in done[-3:])


def records_answers(sim):
    return [e for e in sim.exchanges() if e[1] == 3 and e[2] > 8]


def stopped_in_a_fetch(workdir, sim):
    station = HeadlessStation(BUILD, workdir, [sim.path], "first")
    try:
        started = station.wait_line("started:", 5.0)
        check(started is not None and f"COM1 ({sim.path})" in started and workdir in started
              and "version " in started, f"the first line names port, device, directory, version: {started}")
        check(station.wait_line("link online", 15.0) is not None, "the link comes online")
        check(wait_for(lambda: records_answers(sim), 20.0), "a records answer is on its way")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM during the records answer ends it with exit code 0")
        lines = station.lines()
        check(lines[-2:] == ["mdstation: stopping on SIGTERM", "mdstation: stopped"],
              f"and its last lines say so: {lines[-2:]}")
    finally:
        station.close()
    sim.send_signal(signal.SIGUSR2)
    dump = os.path.join(workdir, "dump", "FEB2024.DAT")
    check(wait_for(lambda: os.path.exists(dump), 5.0), "the simulator dumps its records")
    mine, theirs = read(os.path.join(workdir, "FEB2024.DAT")), read(dump)
    check(len(mine) > RECORD and theirs.startswith(mine),
          f"the station's February ({len(mine)} bytes) is a prefix of the simulator's ({len(theirs)})")
    check(stray_files(workdir) == [], f"no temporary file is left: {stray_files(workdir)}")
    return len(mine)


def completed_again(workdir, sim, before):
    os.remove(os.path.join(workdir, "dump", "FEB2024.DAT"))
    station = HeadlessStation(BUILD, workdir, [sim.path], "second")
    try:
        completed = station.wait_line("month FEB2024.DAT completed", 40.0)
        check(completed is not None, f"the previous month is logged as completed: {station.lines()}")
        # The current month's records follow the previous month's.
        check(wait_for(lambda: caught_up(sim), 30.0), "then the current month's, then live data only")
        check(station.lines()[-1] == completed, f"with nothing more in the journal: {station.lines()}")
        station.send_signal(signal.SIGINT)
        check(station.exit_code(10.0) == 0, "SIGINT ends it with exit code 0")
        check(station.lines()[-2:] == ["mdstation: stopping on SIGINT", "mdstation: stopped"],
              f"last lines: {station.lines()[-2:]}")
    finally:
        station.close()
    sim.send_signal(signal.SIGUSR2)
    dump = os.path.join(workdir, "dump", "FEB2024.DAT")
    check(wait_for(lambda: os.path.exists(dump), 5.0), "the simulator dumps its records again")
    mine = read(os.path.join(workdir, "FEB2024.DAT"))
    check(mine == read(dump) and len(mine) > before,
          f"February is complete and equal to the simulator's: {len(mine)} bytes")
    march = read(os.path.join(workdir, "MAR2024.DAT"))
    check(read(os.path.join(workdir, "dump", "MAR2024.DAT")).startswith(march) and len(march) > 40 * RECORD,
          f"March holds the simulator's records: {len(march)} bytes")


def refused_ports(workdir):
    for args, code, text in ((["/dev/mdstation-no-such-device"], 1, "No such file or directory"),
                             (["0"], 2, "needs a port")):
        station = HeadlessStation(BUILD, workdir, args, "refused")
        try:
            check(station.exit_code(5.0) == code, f"{args}: exit code {code}")
            lines = station.lines()
            check(len(lines) == 1 and text in lines[0], f"{args}: one line that says why: {lines}")
        finally:
            station.close()


def main():
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="integ_headless_") as workdir:
        os.mkdir(os.path.join(workdir, "dump"))
        sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", os.path.join(workdir, "dump")])
        try:
            if check(sim.path is not None, "mdsim gives its line"):
                before = stopped_in_a_fetch(workdir, sim)
                completed_again(workdir, sim, before)
        finally:
            sim.close()
        refused_ports(workdir)
    print("FAILED:" if failures else "all passed", *failures, sep="\n  ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
