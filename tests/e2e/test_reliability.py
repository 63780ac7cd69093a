#!/usr/bin/env python3
"""The station where things go wrong around it, run as a user would.

Run as: test_reliability.py BUILD_DIR [SCENARIO...] (--list names them)

- Two stations in one directory: the second linked station refuses to start
  with one line on stderr and exit code 1; the offline evaluator may still
  run beside the first.
- A directory that may be written but not read (mode 0333), with the
  stations run as an ordinary user: the second linked station there is
  refused too, and a linked station refuses to start in a directory where
  it cannot make its lock file (mode 0555), with one line and exit code 1.
- A line that hangs up: the station's device is a link to mdsim's
  pseudo-terminal; mdsim ends (its end of the line is gone), the link goes
  offline, a new mdsim starts and the link is pointed at its line, as a USB
  adapter that comes back behind its /dev/serial/by-id name. The station
  opens the path again by itself and talks to the new regulator.
- A full disk: the station records into a small tmpfs that is full. When
  February, completed, is released and cannot be written, "Chyba zapisu !"
  is asked, once, while the link and the live values go on (the minute of
  failed writes of a held month is timed in the frame's tests, on the fake
  clock); SIGTERM then ends the station within a few
  seconds, with exit code 1, the months written as rescue copies and
  stderr naming them. (Skipped where no tmpfs can be mounted.)
"""

import errno
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import (  # noqa: E402
    check, scenarios_main, Simulator, StationPane, wait_for)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7"]
QUIET = ("env", "MDSTATION_SOUND=off")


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
        wait_for(lambda: evaluator.exit_code(0) is not None or
                 any("Vyhodnotenie" in row for row in evaluator.screen()), 10.0)
        check(evaluator.exit_code(0.1) is None, "the offline evaluator runs beside the linked station")
        check(first.link_char() == "*", "the first station goes on")
        check(first.quit() == "0", "the first station ends on F8 with exit code 0")
    finally:
        for pane in panes:
            pane.close()
        first_sim.close()
        second_sim.close()


def as_other_user():
    """Root is let into a directory whatever its mode: the stations then run
    as nobody, so that the mode means to them what it means to a user."""
    return ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()


def unlockable_directories(workdir):
    os.chmod(workdir, 0o755)
    unreadable, read_only = os.path.join(workdir, "unreadable"), os.path.join(workdir, "read_only")
    os.mkdir(unreadable, 0o333)
    os.mkdir(read_only, 0o555)
    os.chmod(unreadable, 0o333)
    os.chmod(read_only, 0o555)
    sims = [Simulator(BUILD, workdir, SIM_ARGS) for _ in range(3)]
    stations = []
    try:
        if not check(all(sim.path is not None for sim in sims), "mdsim gives its lines"):
            return
        for sim in sims:
            os.chmod(sim.path, 0o666)

        def station(directory, sim, name):
            stations.append(HeadlessStation(BUILD, directory, [sim.path], f"../{name}", prefix=as_other_user()))
            return stations[-1]

        first = station(unreadable, sims[0], "first")
        check(first.wait_line("link online", 15.0) is not None, f"the first station records: {first.lines()}")
        for directory, sim, name, reason in ((unreadable, sims[1], "second", "another station"),
                                             (read_only, sims[2], "unlocked", "cannot lock this directory")):
            refused = station(directory, sim, name)
            check(refused.exit_code(10.0) == 1, f"{name}: a linked station there ends with exit code 1")
            lines = refused.lines()
            check(len(lines) == 1 and reason in lines[0], f"{name}: and says why in one line: {lines}")
        check(first.exit_code(0.1) is None, "the first station goes on")
        march = os.path.join(unreadable, "MAR2024.DAT")
        check(wait_for(lambda: os.path.exists(march), 20.0), "it writes its month files in the unreadable directory")
        first.send_signal(signal.SIGTERM)
        check(first.exit_code(30.0) is not None, "SIGTERM ends it")
        check(not os.path.exists(os.path.join(unreadable, "mdstation.lock")), "its lock file goes with it")
    finally:
        for s in stations:
            s.close()
        for sim in sims:
            sim.close()


def replugged_line(workdir):
    link = os.path.join(workdir, "by-id-line")
    sims = [Simulator(BUILD, workdir, SIM_ARGS)]
    station = None
    try:
        os.symlink(sims[0].path, link)
        station = StationPane(BUILD, workdir, [link], "replug", prefix=QUIET, session_prefix="rel")
        check(wait_for(lambda: station.link_char() == "*", 15.0), "the station talks through the link")
        # Unplugged, the adapter's by-id link goes first; the station, trying
        # the path again, then never opens a terminal that a test beside this
        # one has been given under the old number meanwhile.
        os.remove(link)
        os.symlink(os.path.join(workdir, "unplugged"), link)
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


def fill(directory):
    fd = os.open(os.path.join(directory, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError as e:
        if e.errno != errno.ENOSPC:
            raise
    finally:
        os.close(fd)


def question_rows(station):
    return sum(1 for row in station.screen() if "Chyba zapisu !" in row)


def live_clock(station):
    rows = [row for row in station.screen() if "Cas =" in row]
    return rows[0][:30] if rows else None


def full_disk(workdir):
    disk = os.path.join(workdir, "disk")
    rescue = os.path.join(workdir, "rescue")
    os.mkdir(disk)
    os.mkdir(rescue)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        print(f"skip: no tmpfs for the full disk ({mounted.stderr.strip()})")
        return
    sim = None
    station = None
    try:
        fill(disk)
        sim = Simulator(BUILD, workdir, SIM_ARGS)
        # The station records on the full disk; its exit code and stderr stay
        # outside it. Under a service manager a copy would not go to /tmp.
        prefix = ("env", "-u", "INVOCATION_ID", "MDSTATION_SOUND=off", f"MDSTATION_RESCUE_DIR={rescue}",
                  "sh", "-c", f'cd "{disk}" && exec "$@"', "sh")
        station = StationPane(BUILD, workdir, [sim.path], "full", prefix=prefix, session_prefix="rel")
        check(wait_for(lambda: station.link_char() == "*", 15.0), "the station talks on a full disk")
        check(wait_for(lambda: question_rows(station) > 0, 100.0), "the failed write is asked about")
        before = live_clock(station)
        time.sleep(10.0)
        check(question_rows(station) == 1, "the question is shown once and stays")
        check(live_clock(station) != before, f"live values go on under the question ({before})")
        check(not [n for n in os.listdir(disk) if n.endswith(".DAT")], "nothing reached the full disk")
        pid = station.station_pid()
        ended = None
        if check(pid is not None, "the station's process is found"):
            os.kill(pid, signal.SIGTERM)
            sent = time.time()
            code = station.exit_code(10.0)
            ended = time.time() - sent
            check(code == "1", f"SIGTERM ends it with exit code 1 (got {code} after {ended:.1f} s)")
            check(ended < 5.0, f"within a few seconds ({ended:.1f} s)")
        copies = sorted(os.listdir(rescue))
        check(any(c.startswith("MAR2024.DAT.rescued-") for c in copies), f"rescue copies: {copies}")
        for copy in copies:
            size = os.path.getsize(os.path.join(rescue, copy))
            if ".EVT.rescued-" in copy:
                # The month's events could not reach their file either: whole lines of it.
                with open(os.path.join(rescue, copy)) as f:
                    text = f.read()
                check(text.endswith("\n") and all(len(line.split(" ")) == 10
                                                   for line in text.splitlines()),
                      f"{copy} is whole event lines: {text[:200]!r}")
            else:
                check(size >= 6 and size % 6 == 0, f"{copy} is a whole image ({size} bytes)")
            check(copy in station.stderr(), f"stderr names {copy}")
        check(os.path.join(disk, "MAR2024.DAT") in station.stderr(), "and the month file it belongs in")
    finally:
        if station is not None:
            station.close()
        if sim is not None:
            sim.close()
        subprocess.run(["umount", disk])


# Each runs alone in a directory of its own; ctest runs them side by side.
SCENARIOS = {scenario.__name__: scenario
             for scenario in (two_stations, unlockable_directories, replugged_line, full_disk)}


def main(names):
    return scenarios_main(BUILD, SCENARIOS, names, "integ_")


if __name__ == "__main__":
    sys.exit(main(sys.argv[2:]))
