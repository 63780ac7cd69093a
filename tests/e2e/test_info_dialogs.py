#!/usr/bin/env python3
"""The Info and device-record dialogs in a real terminal against mdsim:
F5 shows the simulated regulator's identification and configuration, F7
fetches and lists its device records with their stamps, and the main window
behind both keeps following the regulator.

Run as: test_info_dialogs.py BUILD_DIR
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, have_tmux, HINT, report, Simulator, StationPane, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")

# The regulator's clock starts here; it was reset at the start of the
# previous month and configured a day and eight hours later.
START = "2026-03-10 12:07"
# The identification is bytes the regulator chose: an escape sequence, a line
# break and a bell among them must show as glyphs, never act on the terminal.
ID_TEXT = "RM-8 \x1b[2J\n\x07 skuska"
ID_SHOWN = "RM-8 \u2190[2J\u25d9\u2022 skuska"
STAMP = re.compile(r"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d)$")
ROW = re.compile(r"(\d\d:\d\d)   ( *\d+|\*\*\*) %   # (\d\d)$")


def cells(screen, row, col, width):
    line = screen[row] if row < len(screen) else ""
    return line[col:col + width].ljust(width)


def clock_of(screen):
    for row in reversed(screen):
        if HINT.match(row):
            return row[-8:]
    return None


def open_dialog(station, key, is_open, seconds=60.0):
    """Presses key until is_open(screen) holds: the dialogs' keys are off
    until the regulator's configuration has been read."""
    def opened():
        screen = station.screen()
        if is_open(screen):
            return screen
        station.send(key)
        return None
    return wait_for(opened, seconds, step=0.5)


def clock_runs_behind(station):
    first = clock_of(station.screen())
    later = wait_for(lambda: (lambda c: c if c and c != first else None)(clock_of(station.screen())), 5.0)
    return first is not None and later is not None


def main_clock(screen):
    """The regulator's clock at the main window's top left, None while covered."""
    text = cells(screen, 4, 4, 16)
    return text if STAMP.match(text) else None


def beside_info(screen):
    """What the Info dialog leaves of the main window: right of it and its shadow."""
    return [cells(screen, row, 46, 33) for row in range(2, 22)]


def quarter_stamp(text):
    m = STAMP.match(text)
    return m is not None and m.group(5) in ("00", "15", "30", "45") and m.group(3) == "2026"


def test_info(station):
    if not check(wait_for(lambda: main_clock(station.screen()), 30.0), "the main window shows the clock"):
        print("\n".join(station.screen()))
        return False
    screen = open_dialog(station, "F5", lambda s: "Reset" in cells(s, 6, 5, 36))
    if not check(screen is not None, "F5 opens the Info dialog once the configuration is read"):
        print("\n".join(station.screen()))
        return False
    expected = {
        4: ID_SHOWN.ljust(36),
        6: "Reset             : 01.02.2026 00:00",
        8: "Konfiguracia      : 02.02.2026 08:00",
        10: "Pocet regulacnych stupnov :     8   ",
        12: "Pocet spotrebicov         :    12   ",
        14: "Regulovany vykon       VT :   500 kW",
        15: "                       NT :   300 kW",
    }
    for row, text in expected.items():
        check(cells(screen, row, 5, 36) == text, f"Info row {row}: {cells(screen, row, 5, 36)!r} is {text!r}")
    check("OK" in cells(screen, 17, 19, 7), f"OK under the lines: {cells(screen, 17, 19, 7)!r}")
    check(clock_runs_behind(station), "the station goes on behind the Info dialog")
    # Records keep arriving in the day list beside the dialog.
    before = beside_info(screen)
    check(wait_for(lambda: beside_info(station.screen()) != before, 20.0),
          "the main window beside the Info dialog keeps changing")
    station.send("Escape")
    closed = wait_for(lambda: "Reset" not in cells(station.screen(), 6, 5, 36), 5.0)
    return check(closed, "Esc closes the Info dialog")


def stamp_row(screen):
    """The selector whose caption row carries a stamp, and the stamp."""
    for selector in range(4):
        text = cells(screen, 4 + selector, 34, 16)
        if text.strip():
            return selector, text
    return None, ""


def test_records(station):
    before = wait_for(lambda: main_clock(station.screen()), 5.0)
    try:
        records_dialog(station)
    finally:
        station.send("Escape")
    check(wait_for(lambda: "Interval" not in cells(station.screen(), 3, 9, 10), 5.0),
          "Esc closes the device-record dialog")
    # The dialog covered the main window; it went on following the regulator.
    after = wait_for(lambda: main_clock(station.screen()), 5.0)
    check(before is not None and after is not None and after != before,
          f"the main window's clock moved on behind the dialog: {before!r} then {after!r}")


def records_dialog(station):
    def listed(screen):
        selector, stamp = stamp_row(screen)
        return selector == 0 and quarter_stamp(stamp) and ROW.match(cells(screen, 10, 6, 20))

    screen = open_dialog(station, "F7", lambda s: "Interval" in cells(s, 3, 9, 10))
    if not check(screen is not None, "F7 opens the device-record dialog"):
        print("\n".join(station.screen()))
        return
    check(cells(screen, 9, 6, 23) == "Cas     Odber   Reg.   ", f"headings: {cells(screen, 9, 6, 23)!r}")
    # Nothing pressed: the running quarter hour is fetched by itself.
    screen = wait_for(lambda: (lambda s: s if listed(s) else None)(station.screen()), 20.0)
    if not check(screen is not None, "the running quarter hour is listed with its stamp"):
        print("\n".join(station.screen()))
        return
    _, stamp = stamp_row(screen)
    check(stamp.startswith("10.03.2026"), f"the stamp is of the regulator's day: {stamp!r}")

    # The last quarter hour by its hot key (Tab belongs to the status line),
    # then Zobrazit, the default button.
    station.send("M-p")
    station.send("Enter")

    def last_quarter():
        s = station.screen()
        selector, text = stamp_row(s)
        return s if selector == 1 and quarter_stamp(text) else None

    screen = wait_for(last_quarter, 20.0)
    if not check(screen is not None, "the last quarter hour is listed with its stamp on its own row"):
        print("\n".join(station.screen()))
        return
    # Sixty entries of 15 s: 33 on the first page, the last shown 08:15.
    check(cells(screen, 10, 6, 5) == "00:15" and cells(screen, 20, 52, 5) == "08:15",
          f"the first page runs 00:15 to 08:15: {cells(screen, 10, 6, 20)!r} {cells(screen, 20, 52, 20)!r}")
    check(clock_runs_behind(station), "the station goes on behind the device-record dialog")


def main():
    if not have_tmux():
        print("tmux is missing")
        return 1
    with tempfile.TemporaryDirectory(prefix="info_e2e_") as workdir:
        sim = Simulator(BUILD, workdir, ["--rate", "120", "--start", START, "--id-text", ID_TEXT,
                                         "--limits", "500,300"])
        station = None
        try:
            if not check(sim.path is not None, "mdsim prints its line"):
                return 1
            station = StationPane(BUILD, workdir, [sim.path], "info", session_prefix="info-e2e")
            if test_info(station):
                test_records(station)
            code = station.quit()
            check(code == "0", f"F8 ends the station with exit code 0 (got {code})")
        finally:
            if station is not None:
                station.close()
            sim.close()
    return report()


if __name__ == "__main__":
    sys.exit(main())
