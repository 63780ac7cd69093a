#!/usr/bin/env python3
"""The main window against the simulated regulator in a real terminal: the
live values fill in, the records of the month appear with the newest one
focused, Tab switches the channel, "-" and "+" page by days from the
keyboard and by clicks on the day buttons (which leave the focus on the
list), and F8 ends the station with exit code 0.

Run as: test_live_window.py BUILD_DIR

The regulator starts on 2 March 2024 at 02:00 and keeps nothing of
February, so the station fetches all of 1 March and the first records of
2 March. Its clock runs in real time, so no new record arrives during the
run to pull the focus back to the newest one.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import cell_styles, check, KEYS, script_main, Session, Simulator  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
STATION = os.path.join(BUILD, "mdstation")
SIM_ARGS = ["--start", "2024-03-02 02:00", "--keep-days", "0", "--seed", "5"]

# The window's frame starts at screen (1, 1): a control at window column c,
# row r stands at screen column c + 1, row r + 1.
CLOCK = (4, 4, 16)
PERIOD = (36, 4, 5)
CAPTION = (59, 4, 16)
AVERAGE = (23, 14, 5)
PERCENT = (35, 14, 4)
STAGE = (25, 16, 16)
MAX_VT = (23, 18, 5)
MAX_VT_TIME = (35, 18, 16)
MAX_NT_TIME = (35, 19, 16)
LIST_LEFT, LIST_TOP, LIST_ROWS, LIST_WIDTH = 58, 6, 12, 18
PREV_DAY_BUTTON = (60, 19)
NEXT_DAY_BUTTON = (69, 19)
STAMP = r"\d\d\.\d\d\.\d\d\d\d \d\d:\d\d"


def field(rows, place):
    x, y, width = place
    return rows[y][x:x + width] if y < len(rows) else ""


def list_rows(rows):
    return [rows[LIST_TOP + k][LIST_LEFT:LIST_LEFT + LIST_WIDTH] for k in range(LIST_ROWS)]


def focused_row(session):
    """The one list row drawn unlike the others (the focus), or None."""
    cells = cell_styles(session.capture_styled())
    styles = [cells[LIST_TOP + k][LIST_LEFT + 2][1:] for k in range(LIST_ROWS)]
    odd = [k for k, s in enumerate(styles) if styles.count(s) == 1]
    return odd[0] if len(odd) == 1 else None


def live_values_shown(rows):
    return (re.fullmatch(STAMP, field(rows, CLOCK)) and
            re.fullmatch(r"\d\d:\d\d", field(rows, PERIOD)) and
            re.fullmatch(r" *\d+", field(rows, AVERAGE)) and
            re.fullmatch(r" *\d+", field(rows, PERCENT)) and
            re.fullmatch(r" *\d+ {11}[VN]T", field(rows, STAGE)) and
            re.fullmatch(r" *\d+|\?{5}", field(rows, MAX_VT)) and
            re.fullmatch(STAMP, field(rows, MAX_VT_TIME)) and
            re.fullmatch(STAMP, field(rows, MAX_NT_TIME)))


def big_digits(rows):
    """The block cells of the power figures and of the unit beside them."""
    power = "".join(rows[y][2:42] for y in range(6, 14))
    unit = "".join(rows[y][42:58] for y in range(6, 14))
    return power.count("\u2588"), unit.count("\u2588")


def caption_is(session, text, timeout=5.0):
    return session.wait_for(lambda: field(session.capture(), CAPTION) == text, timeout)


def press_f8_when_enabled(session):
    """F8 does nothing while a request leaves the line: press it while it is
    drawn like F6, and again if a request started meanwhile."""
    def f8_enabled():
        rows = session.capture()
        status = cell_styles(session.capture_styled())[24]
        f6, f8 = rows[24].find(" F6 "), rows[24].find(" F8 ")
        return rows[24].startswith(KEYS) and status[f6 + 1][1:] == status[f8 + 1][1:]

    for _ in range(5):
        session.wait_for(f8_enabled, 5.0)
        session.send_keys("F8")
        code = session.exit_code(3.0)
        if code is not None:
            return code
    return None


def run(workdir):
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    if not check(sim.path is not None, "mdsim prints its line"):
        sim.close()
        return
    session = Session("live-window", [STATION, sim.path], cwd=workdir)
    try:
        if not check(session.wait_for(lambda: live_values_shown(session.capture()), 15.0),
                     "every live value shows in its place"):
            print("\n".join(session.capture()))
            return
        rows = session.capture()
        check(field(rows, CLOCK).startswith("02.03.2024 02:"), f"the regulator's clock: {rows[4]!r}")
        check(rows[4][30:35] == "Cas =", f"'Cas =' before the period: {rows[4]!r}")
        power, unit = big_digits(rows)
        check(power > 0 and unit > 0, f"the power and 'kW' in big figures: {power}, {unit} blocks")

        # All of 1 March and the first records of the 2nd: the list ends on
        # the newest one, focused, at the bottom of a list scrolled down to it.
        if not check(caption_is(session, "02.MAR2024  [ 1]", 30.0),
                     f"the caption names the newest day: {field(session.capture(), CAPTION)!r}"):
            print("\n".join(session.capture()))
            return
        newest = session.wait_for(lambda: focused_row(session) == LIST_ROWS - 1, 5.0)
        shown = list_rows(session.capture())
        check(newest, f"the newest record is focused on the list's last row: {shown}")
        check(all(re.fullmatch(r" \d\d:\d\d  *\d+ kW {3}", r) for r in shown),
              f"every row is a time and a channel 1 reading: {shown}")
        channel1 = shown

        session.send_keys("Tab")
        check(caption_is(session, "02.MAR2024  [ 2]"), "Tab switches the caption to channel 2")
        channel2 = list_rows(session.capture())
        check([r[:6] for r in channel2] == [r[:6] for r in channel1] and channel2 != channel1,
              f"Tab shows the same records' channel 2: {channel1} then {channel2}")

        session.send_keys("-")
        check(caption_is(session, "01.MAR2024  [ 2]"), "'-' focuses the previous day")
        session.send_keys("+")
        check(caption_is(session, "02.MAR2024  [ 2]"), "'+' focuses the next day")
        def on_first_of_day():
            k = focused_row(session)
            return k is not None and list_rows(session.capture())[k].startswith(" 00:")
        check(session.wait_for(on_first_of_day, 3.0),
              f"'+' lands on the day's first record: {list_rows(session.capture())}")

        session.click(*PREV_DAY_BUTTON)
        check(caption_is(session, "01.MAR2024  [ 2]"), "a click on '-Den' focuses the previous day")
        session.click(*NEXT_DAY_BUTTON)
        check(caption_is(session, "02.MAR2024  [ 2]"), "a click on '+Den' focuses the next day")
        # Tab reaches only the focused view: the list still has the focus.
        session.send_keys("Tab")
        check(caption_is(session, "02.MAR2024  [ 1]"), "after the clicks Tab still reaches the list")
        before = focused_row(session)
        session.send_keys("Down")
        check(before is not None and session.wait_for(lambda: focused_row(session) == before + 1, 3.0),
              f"after the clicks the arrow keys move in the list (from row {before})")

        code = press_f8_when_enabled(session)
        check(code == 0, f"F8 ends the station with exit code 0 (got {code})")
    finally:
        session.kill()
        sim.close()


def main():
    return script_main(BUILD, run, "live_window_")


if __name__ == "__main__":
    sys.exit(main())
