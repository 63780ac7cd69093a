#!/usr/bin/env python3
"""The main window's day list in a real terminal, against a simulated
regulator whose clock runs fast: paging back to the month's first record,
and the list jumping back to the newest record when one arrives while the
user looks at another day.

Run as: test_day_list.py BUILD_DIR

The regulator starts on 2 March 2024 at 00:40 with its clock at 60 times real
time and no previous month: March holds day 1's 96 quarter hours and day 2's
first records, and a new record comes every 15 s.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, script_main, Simulator, StationPane, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-02 00:40", "--keep-days", "0", "--seed", "3"]
CAPTION = re.compile(r"(\d\d\.|   )MAR2024  \[ ([12])\]")
ROW = re.compile(r"(\d\d):(\d\d) (.{5}) (kW  |kVAr)")


def caption(station):
    """(day text, channel) of the list's caption, or None."""
    for line in station.screen():
        m = CAPTION.search(line)
        if m:
            return m.group(1), m.group(2)
    return None


def rows(station):
    """(minute of the day, reading) of every row the list shows, top down.
    The rows stand in the caption's columns."""
    screen = station.screen()
    column = None
    for line in screen:
        m = CAPTION.search(line)
        if m:
            column = m.start()
            break
    found = []
    for line in screen if column is not None else []:
        m = ROW.match(line, column)
        if m:
            found.append((int(m.group(1)) * 60 + int(m.group(2)), m.group(3)))
    return found


def quarters_in_order(shown):
    minutes = [m for m, _ in shown]
    return all((b - a) % 1440 == 15 for a, b in zip(minutes, minutes[1:]))


def wait_caption(station, day, channel="1", seconds=5.0):
    return wait_for(lambda: caption(station) == (day, channel), seconds)


def run(workdir):
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    station = None
    try:
        if not check(sim.path is not None, f"mdsim prints its line: {sim.log_text()!r}"):
            return
        station = StationPane(BUILD, workdir, [sim.path], "daylist",
                              prefix=("env", "MDSTATION_SOUND=off"))
        if not check(wait_caption(station, "02.", seconds=30.0),
                     f"the caption names day 2 of March: {caption(station)}"):
            print("\n".join(station.screen()))
            return
        # The regulator's records take a few requests; the newest is focused at the bottom.
        wait_for(lambda: station.link_char() == "*" and len(rows(station)) == 12, 30.0)
        shown = rows(station)
        newest = shown[-1][0] if shown else None
        check(len(shown) == 12, f"twelve rows: {shown}")
        check(quarters_in_order(shown), f"the rows are consecutive quarter hours: {shown}")
        check(shown and shown[-1][0] < 12 * 60, f"the last row is a record of day 2: {shown}")
        check(any(m == 23 * 60 + 45 for m, _ in shown), f"day 1's last record is in view: {shown}")

        # A record comes every 15 s and pulls the focus to itself: page just
        # after one has come.
        def newest_row():
            shown = rows(station)
            return shown[-1][0] if shown else None
        arrived = wait_for(lambda: newest_row() not in (None, newest) and newest_row(), 20.0)
        check(arrived, f"a new record arrives within 20 s after {newest}: {rows(station)}")
        newest = arrived or newest

        # Back to the month's first record, which scrolls the list to its top.
        station.send("-")
        check(wait_caption(station, "01."), f"- goes to day 1: {caption(station)}")
        station.send("-")
        check(wait_for(lambda: rows(station) and rows(station)[0][0] <= 15, 5.0),
              f"- again goes to the month's first record, at the top: {rows(station)}")
        check(caption(station) == ("01.", "1"), f"still day 1: {caption(station)}")

        # The next record brings the list back to the newest one.
        check(wait_caption(station, "02.", seconds=20.0),
              f"the next record brings the caption back to day 2: {caption(station)}")
        shown = rows(station)
        check(shown and newest is not None and newest < shown[-1][0],
              f"a record newer than {newest} is the last row: {shown}")
        check(quarters_in_order(shown), f"the rows are consecutive quarter hours: {shown}")

        code = station.quit()
        check(code == "0", f"F8 ends the station with exit code 0 (got {code})")
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    return script_main(BUILD, run, "integ_day_list_")


if __name__ == "__main__":
    sys.exit(main())
