#!/usr/bin/env python3
"""The station against the simulated regulator for a minute, then F8: the
month files hold exactly the regulator's records.

Run as: test_station_sim.py BUILD_DIR

The regulator starts on 1 March 2024 at 10:00 and keeps one day of February,
so the station first fills February's lost positions with fillers, fetches
its last 96 records and then March's first 40; its clock runs at 60 times
real time, so a new record appears every 15 s and the station fetches each
in turn. The comparison is made exact without racing the clock: the
simulator logs every exchange with its own time, and two live-data
exchanges in a row within one quarter hour mean that the station asked for
no records after the first, so it held everything the regulator had then.
At that moment the simulator dumps its records and F8 ends the station;
the next record is still at least five simulated minutes (5 s) away.
"""

import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, script_main, Simulator, StationPane, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7",
            "--verbose"]
RUN_SECONDS = 60
RECORD = 6
# February 2024 has 29 days; the regulator still holds its last one.
FEB_RECORDS = 29 * 96
FEB_FIRST = 28 * 96
FILLER = bytes([0x9F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF])


def month_files(directory):
    return sorted(n for n in os.listdir(directory) if n.endswith(".DAT"))


def first_difference(a, b):
    for i in range(0, min(len(a), len(b)), RECORD):
        if a[i:i + RECORD] != b[i:i + RECORD]:
            return f"record {i // RECORD}: {a[i:i + RECORD].hex()} != {b[i:i + RECORD].hex()}"
    return f"lengths {len(a)} and {len(b)}"


def watch_link_char(station, seconds):
    """The link character, sampled four times a second while the station runs."""
    seen = []
    end = time.time() + seconds
    while time.time() < end:
        seen.append(station.link_char())
        time.sleep(0.25)
    return seen


def check_link_chars(seen):
    shown = "".join(c or "-" for c in seen)
    answered = shown[shown.index("*"):] if "*" in shown else ""
    check(answered.count("*") >= 10, f"'*' between exchanges: {shown}")
    others = set(answered) - {"*", "T", "R"}
    check(not others, f"after the first good answer only '*', 'T' and 'R': {shown}")
    # Once caught up, an exchange is a live-data request and its answer
    # (about 0.5 s with the 2-tick wait) and the 21-tick poll interval after
    # it (about 1.15 s): '*' shows for some 70% of the time when it shows as
    # soon as the answer is in, and for well under half when it waits for
    # the next redraw of the clock.
    steady = shown[len(shown) // 2:]
    check(steady.count("*") >= 0.55 * len(steady),
          f"'*' in at least 55% of the samples once caught up: {steady}")


def check_files(workdir, snapshot):
    names = month_files(workdir)
    check(names == ["FEB2024.DAT", "MAR2024.DAT"], f"the station's month files: {names}")
    check(month_files(snapshot) == names, f"the simulator's months: {month_files(snapshot)}")
    for name in names:
        mine = open(os.path.join(workdir, name), "rb").read()
        theirs = open(os.path.join(snapshot, name), "rb").read()
        check(mine == theirs, f"{name} equals the simulator's records: {first_difference(mine, theirs)}")
    if "FEB2024.DAT" in names:
        feb = open(os.path.join(workdir, "FEB2024.DAT"), "rb").read()
        check(len(feb) == RECORD * (FEB_RECORDS + 1), f"February is complete: {len(feb)} bytes")
        body = feb[RECORD:]
        check(body[:FEB_FIRST * RECORD] == FILLER * FEB_FIRST, "February's lost positions are fillers")
        check(FILLER not in [body[i:i + RECORD] for i in range(FEB_FIRST * RECORD, len(body), RECORD)],
              "February's last day holds measurements")
    if "MAR2024.DAT" in names:
        count = os.path.getsize(os.path.join(workdir, "MAR2024.DAT")) // RECORD - 1
        # 40 records at the start and one per 15 s of the minute that followed.
        check(count >= 44, f"March holds the records made during the run: {count}")


def run(workdir):
    snapshot = os.path.join(workdir, "snapshot")
    dump = os.path.join(workdir, "dump")
    os.mkdir(dump)
    sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", dump])
    station = None
    try:
        if not check(sim.path is not None, f"mdsim prints its line: {sim.log_text()!r}"):
            return
        station = StationPane(BUILD, workdir, [sim.path], "sim", prefix=("env", "MDSTATION_SOUND=off"))
        if not check(wait_for(station.link_char, 10.0) is not None, "the station's status line shows"):
            print("\n".join(station.screen()))
            return
        check(station.station_pid() is not None, "the station's process is found")

        check_link_chars(watch_link_char(station, RUN_SECONDS))

        if not check(wait_for(sim.caught_up, 40.0), "the station catches up with the regulator"):
            print(sim.log_text()[-2000:])
            return
        sim.send_signal(signal.SIGUSR2)
        code = station.quit()
        check(code == "0", f"F8 ends the station with exit code 0 (got {code})")
        check(station.stderr() == "", f"nothing on the station's stderr: {station.stderr()!r}")
        # The dump at the simulator's exit would hold later records: keep this one.
        current = os.path.join(dump, "MAR2024.DAT")
        if not check(wait_for(lambda: os.path.exists(current), 5.0), "the simulator writes its dump"):
            return
        shutil.copytree(dump, snapshot)
        check_files(workdir, snapshot)
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    return script_main(BUILD, run, "integ_station_sim_")


if __name__ == "__main__":
    sys.exit(main())
