#!/usr/bin/env python3
"""A day in the life of the station, end to end, against the simulated
regulator on a fast clock (a minute a second).

Run as: test_day_in_the_life.py BUILD_DIR

The regulator starts on 31 March 2024 at 23:30 and still holds February's
last day; half a minute later its month changes while the station is still
fetching March. Along the way:
  - the live values follow the regulator's clock, across the month change;
  - February and March reach their files whole, and March is complete
    before April's first record is on disk; the days of March that the
    regulator drops at the month change, before the station could fetch
    them, are fillers;
  - F6 opens the evaluation on April, the month being collected, while
    polling goes on behind it; its days page, and the export is written
    with the month file's records;
  - Koniec goes back to the station and F8, pressed while drawn enabled,
    ends it with exit code 0;
  - every month file equals the simulator's records byte for byte.
The whole run takes a little over a minute.
"""

import os
import re
import signal
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import (  # noqa: E402
    cell_styles, check, KEYS, script_main, Simulator, StationPane, wait_for)
from test_offline_evaluator import expected_export  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-31 23:30", "--keep-days", "1", "--seed", "11",
            "--verbose"]
QUIET = ("env", "MDSTATION_SOUND=off")
RECORD = 6
# A month file holds its header and a record per quarter hour.
FEB_LENGTH = 29 * 96 + 1
MAR_LENGTH = 31 * 96 + 1
MONTHS = ["FEB2024.DAT", "MAR2024.DAT", "APR2024.DAT"]
FILLER = bytes([0x9F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF])
# The regulator's date and time at the top left of the main window.
REGULATOR_CLOCK = re.compile(r"^.\u2551  (\d\d\.\d\d\.\d{4} \d\d:\d\d) ")


def shows(station, text, seconds=5.0):
    return wait_for(lambda: any(text in row for row in station.screen()), seconds)


def regulator_clock(station):
    for row in station.screen():
        m = REGULATOR_CLOCK.match(row)
        if m:
            return m.group(1)
    return None


def lengths(directory):
    """Records (header included) in each month file of the directory."""
    return {n: os.path.getsize(os.path.join(directory, n)) // RECORD
            for n in os.listdir(directory) if n.endswith(".DAT")}


def read_month(path):
    with open(path, "rb") as f:
        data = f.read()
    index, _, kind2 = struct.unpack_from("<HHH", data)
    recs = [struct.unpack_from("<HHH", data, i) for i in range(RECORD, len(data), RECORD)]
    return index, kind2, recs


def fetch_across_month_end(workdir, station):
    """Watches the files and the live values until April's first record is
    on disk; returns the regulator clocks the main window showed."""
    clocks = []
    march_when_april_began = None
    deadline = time.time() + 100
    while time.time() < deadline:
        clock = regulator_clock(station)
        if clock and (not clocks or clocks[-1] != clock):
            clocks.append(clock)
        held = lengths(workdir)
        if held.get("APR2024.DAT", 0) > 1:
            march_when_april_began = held.get("MAR2024.DAT")
            break
        time.sleep(0.1)
    check(march_when_april_began is not None, f"April's records reach its file: {lengths(workdir)}")
    if march_when_april_began is not None:
        check(march_when_april_began == MAR_LENGTH,
              f"March is complete before April's first record ({march_when_april_began} records)")
    check(lengths(workdir).get("FEB2024.DAT") == FEB_LENGTH,
          f"February is complete: {lengths(workdir).get('FEB2024.DAT')} records")
    return clocks


def check_live_values(clocks):
    check(len(clocks) >= 5, f"the live values follow the regulator's clock: {clocks}")
    check(clocks and clocks[0].startswith("31.03.2024 23:"), f"first on 31 March: {clocks[:1]}")
    check(clocks and clocks[-1].startswith("01.04.2024 00:"), f"then on 1 April: {clocks[-1:]}")
    check(clocks == sorted(clocks, key=lambda c: (c[6:10], c[3:5], c[:2], c[11:])),
          "and never go back")


def open_month_being_collected(station):
    station.send("F6")
    # The status line names the evaluation too: wait for the dialog's year.
    if not check(wait_for(lambda: " 2024 " in station.screen()[7], 5.0),
                 "F6 opens the evaluation's dialog"):
        print("\n".join(station.screen()))
        return False
    check(" April " in station.screen()[10], f"on April, the month being collected: "
          f"{station.screen()[10]!r}")
    station.send("Enter")
    if not check(shows(station, "April 2024"), "Enter opens April's month view"):
        print("\n".join(station.screen()))
        return False
    return True


def last_shown_minute(station):
    found = None
    for row in station.screen():
        for m in re.finditer(r"(\d\d)\. (\d\d):(\d\d) ", row):
            found = max(found or (0, 0), (int(m.group(1)), int(m.group(2)) * 60 + int(m.group(3))))
    return found


def page_while_polling(workdir, station):
    """Pages the open month view until it shows a record that arrived after
    it opened; the link character shows the polling behind it."""
    _, _, recs = read_month(os.path.join(workdir, "APR2024.DAT"))
    minute = recs[0][0]
    first_row = f"{minute // 1440:02d}. {minute % 1440 // 60:02d}:{minute % 60:02d} "
    station.send("Home")
    check(shows(station, first_row), f"Home shows April's first record ({first_row})")
    chars = set()
    first = None
    grown = None
    deadline = time.time() + 40
    while time.time() < deadline and grown is None:
        chars.add(station.link_char())
        station.send("End")
        now = last_shown_minute(station)
        first = first or now
        if first and now and now > first:
            grown = now
        time.sleep(0.25)
    check(grown is not None, f"a new record reaches the open view ({first} -> {grown})")
    check(len(chars - {None}) >= 2, f"polling goes on behind it: {sorted(c for c in chars if c)}")


def export_month(workdir, station):
    station.send("e")
    if not check(shows(station, "Subor :"), "Export asks for the file name"):
        return
    check(shows(station, "APR2024.TXT"), "the proposed name is the month's")
    station.send("Enter")
    path = os.path.join(workdir, "APR2024.TXT")
    check(wait_for(lambda: not any("Subor :" in row for row in station.screen()), 5.0),
          "the name box closes")
    if not check(wait_for(lambda: os.path.exists(path), 5.0), "the export file is written"):
        return
    # The export ends with the last record the view had; the month file holds
    # at least those.
    with open(path, "rb") as f:
        written = f.read()
    rows = [line for line in written.split(b"\r\n") if re.match(rb"\d\d\. \d\d:\d\d ", line)]
    index, kind2, recs = read_month(os.path.join(workdir, "APR2024.DAT"))
    check(len(rows) >= 2 and len(rows) <= len(recs),
          f"the export holds April's records so far ({len(rows)} of {len(recs)} in the file)")
    expected = expected_export(index, recs[:len(rows)], kind2, [0])
    if not check(written == expected, "the export's lines are the month file's records"):
        print(f"written:  {written[:300]!r}\nexpected: {expected[:300]!r}")


def f8_enabled(station):
    rows = station.screen()
    status = cell_styles(station.pane.capture_styled())[24]
    f6, f8 = rows[24].find(" F6 "), rows[24].find(" F8 ")
    return rows[24].startswith(KEYS) and status[f6 + 1][1:] == status[f8 + 1][1:]


def quit_when_enabled(station):
    """F8 does nothing while a request leaves the line: press it while it is
    drawn like F6, and again if a request started meanwhile."""
    for _ in range(5):
        wait_for(lambda: f8_enabled(station), 5.0)
        station.send("F8")
        code = station.exit_code(3.0)
        if code is not None:
            return code
    return None


def dump_now(sim, dump, names):
    """The simulator's records of the months names, as it holds them now."""
    for stale in os.listdir(dump):
        os.remove(os.path.join(dump, stale))
    sim.send_signal(signal.SIGUSR2)
    # Each month file of a dump appears whole, by a rename.
    dumped = wait_for(lambda: sorted(os.listdir(dump)) == sorted(names), 5.0)
    check(dumped, f"the simulator dumps {names}: {sorted(os.listdir(dump))}")
    held = {}
    for name in names if dumped else ():
        with open(os.path.join(dump, name), "rb") as f:
            held[name] = f.read()
    return held


def differences(mine, late, early):
    """Positions where the station's month differs from the regulator's
    records, and how many records it kept that the regulator dropped later:
    a filler in the later dump is a position the regulator could no longer
    give, which the station holds as a filler too unless it fetched the
    record before (the earlier dump has it)."""
    if len(mine) != len(late):
        return [f"lengths {len(mine)} and {len(late)}"], 0
    wrong = []
    kept = 0
    for i in range(0, len(mine), RECORD):
        record, theirs = mine[i:i + RECORD], late[i:i + RECORD]
        if record == theirs:
            continue
        if theirs == FILLER and record == early[i:i + RECORD]:
            kept += 1
            continue
        wrong.append(f"record {i // RECORD}: {record.hex()} != {theirs.hex()}")
    return wrong, kept


def compare_with_regulator(workdir, early, late):
    names = sorted(n for n in os.listdir(workdir) if n.endswith(".DAT"))
    check(names == sorted(MONTHS), f"the station's month files: {names}")
    for name in names:
        with open(os.path.join(workdir, name), "rb") as f:
            mine = f.read()
        if name not in late and name not in early:
            continue
        wrong, kept = differences(mine, late.get(name, early.get(name)), early.get(name, b""))
        check(not wrong, f"{name} holds the regulator's records ({len(mine) // RECORD} records, "
              f"{kept} fetched before the regulator dropped them): {wrong[:3]}")


def run(workdir):
    dump = os.path.join(workdir, "dump")
    os.mkdir(dump)
    sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", dump])
    station = None
    try:
        if not check(sim.path is not None, f"mdsim gives its line: {sim.log_text()!r}"):
            return
        # Once April begins the regulator no longer holds February, and it
        # drops March's first records to make room for April's.
        early = dump_now(sim, dump, ["FEB2024.DAT", "MAR2024.DAT"])
        station = StationPane(BUILD, workdir, [sim.path], "day", prefix=QUIET, session_prefix="day")
        if not check(wait_for(station.link_char, 10.0) is not None, "the station's status line shows"):
            return
        check_live_values(fetch_across_month_end(workdir, station))

        if not open_month_being_collected(station):
            return
        page_while_polling(workdir, station)
        export_month(workdir, station)
        station.send("k")
        check(shows(station, "F6 Vyhodnotenie"), "Koniec goes back to the station")

        if not check(wait_for(sim.caught_up, 40.0), "the station catches up with the regulator"):
            print(sim.log_text()[-2000:])
            return
        late = dump_now(sim, dump, ["MAR2024.DAT", "APR2024.DAT"])
        code = quit_when_enabled(station)
        check(code == "0", f"F8 ends the station with exit code 0 (got {code})")
        check(station.stderr() == "", f"nothing on the station's stderr: {station.stderr()!r}")
        compare_with_regulator(workdir, early, late)
    finally:
        if station is not None:
            station.close()
        sim.close()


def timed_run(workdir):
    began = time.time()
    run(workdir)
    print(f"the day took {time.time() - began:.0f} s")


def main():
    return script_main(BUILD, timed_run, "integ_day_")


if __name__ == "__main__":
    sys.exit(main())
