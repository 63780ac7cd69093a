#!/usr/bin/env python3
"""The station without a terminal, run as a service manager would run it.

Run as: test_headless_station.py BUILD_DIR

- It polls mdsim, logs its start and the link coming online, and SIGTERM in
  the middle of a records answer ends it with exit code 0, its month files
  a prefix of the simulator's records. Started again in the same directory
  it catches the previous month up, logs the month completed, and SIGINT
  ends it with files equal to the simulator's.
- A data directory it may not write once it has started (it could not
  lock one it may not write from the start): the failure is logged once per month,
  the records are kept, and once the directory may be written the months
  are written again (logged) and equal the simulator's. Made read-only
  again, SIGTERM ends it with the months rescued to copies (exit code 1).
- A port that cannot be opened ends it at once: the reason in one line,
  exit code 1. Port 0 (the evaluator, which needs a screen) is refused.
"""

import os
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, end_on_sigterm, report, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "2", "--seed", "7",
            "--verbose"]
RECORD = 6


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


def as_other_user():
    """Root writes everywhere: the station then runs as nobody, so that a
    directory's mode means to it what it means to a service's user."""
    return ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()


def read_only_directory(workdir):
    data, rescue = os.path.join(workdir, "data"), os.path.join(workdir, "rescue")
    dump = os.path.join(workdir, "dump")
    for d in (workdir, data, rescue, dump):
        os.mkdir(d)
    os.chmod(workdir, 0o755)
    os.chmod(rescue, 0o777)
    os.chmod(data, 0o777)
    sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", dump])
    station = None
    try:
        if not check(sim.path is not None, "mdsim gives its line"):
            return
        os.chmod(sim.path, 0o666)
        station = HeadlessStation(BUILD, data, [sim.path], "../readonly", prefix=as_other_user(),
                                  env={"MDSTATION_RESCUE_DIR": rescue})
        # Its lock is taken before it says it has started, and the first
        # month is written only once records have come.
        check(station.wait_line("started", 10.0) is not None, f"the station starts: {station.lines()}")
        os.chmod(data, 0o555)
        failed = station.wait_line("cannot write FEB2024.DAT", 30.0)
        check(failed is not None and "Permission denied" in failed and "the records are kept" in failed,
              f"the failed write is logged with its reason: {failed}")
        check(station.wait_line("month FEB2024.DAT completed", 30.0) is not None,
              f"the month is completed all the same: {station.lines()}")
        check(station.wait_line("cannot write MAR2024.DAT", 30.0) is not None, "and March cannot be written either")
        check(wait_for(lambda: caught_up(sim), 30.0), "the station catches up with the regulator meanwhile")
        check(sum("cannot write FEB2024.DAT" in line for line in station.lines()) == 1,
              "a failure is logged once, not at every retry")
        os.chmod(data, 0o777)
        for name in ("FEB2024.DAT", "MAR2024.DAT"):
            check(station.wait_line(f"{name} written again", 30.0) is not None, f"{name} written again is logged")
        sim.send_signal(signal.SIGUSR2)
        check(wait_for(lambda: os.path.exists(os.path.join(dump, "FEB2024.DAT")), 5.0), "mdsim dumps its records")
        check(read(os.path.join(data, "FEB2024.DAT")) == read(os.path.join(dump, "FEB2024.DAT")),
              "February is complete: no record was dropped while the directory was read-only")
        os.chmod(data, 0o555)
        # The next quarter hour's record cannot reach March's file now.
        check(station.wait_line("cannot write MAR2024.DAT", 60.0, after=len(station.lines())) is not None,
              "a new record that cannot be written is logged again")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(20.0) == 1, "SIGTERM ends it; exit code 1, as a month is not in its own file")
        lines = station.lines()
        copies = os.listdir(rescue)
        check(any("MAR2024.DAT" in line and rescue in line for line in lines) and lines[-1].startswith(
            "mdstation: stopped"), f"the journal says where the month's records went: {lines[-3:]}")
        os.remove(os.path.join(dump, "MAR2024.DAT"))
        sim.send_signal(signal.SIGUSR2)
        check(wait_for(lambda: os.path.exists(os.path.join(dump, "MAR2024.DAT")), 5.0), "mdsim dumps again")
        copy = os.path.join(rescue, copies[0]) if len(copies) == 1 else None
        check(copy is not None and read(os.path.join(dump, "MAR2024.DAT")).startswith(read(copy))
              and len(read(copy)) > len(read(os.path.join(data, "MAR2024.DAT"))),
              f"the rescue copy holds the records the file could not take: {copies}")
    finally:
        os.chmod(data, 0o777)
        if station is not None:
            station.close()
        sim.close()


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
        # Open to the other user the read-only run has.
        os.chmod(workdir, 0o755)
        os.mkdir(os.path.join(workdir, "dump"))
        sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", os.path.join(workdir, "dump")])
        try:
            if check(sim.path is not None, "mdsim gives its line"):
                before = stopped_in_a_fetch(workdir, sim)
                completed_again(workdir, sim, before)
        finally:
            sim.close()
        read_only_directory(os.path.join(workdir, "readonly"))
        refused_ports(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
