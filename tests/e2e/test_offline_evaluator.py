#!/usr/bin/env python3
"""The evaluation in a real terminal.

Offline (`mdstation 0`) over a directory of month files: choose year, month
and channels, page the days, export and compare the file byte for byte with
what the month files hold, leave with "Koniec" and exit code 0. A port that
cannot be opened explains itself on the screen first. Against mdsim, F6
opens the month being collected while polling goes on, and its records keep
arriving in the open month view.

Run as: test_offline_evaluator.py BUILD_DIR
"""

import os
import re
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, have_tmux, report, Session, Simulator, StationPane, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")

NAMES = ["", "Januar", "Februar", "Marec", "April", "Maj", "Jun", "Jul", "August", "September",
         "Oktober", "November", "December"]
CODES = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
REACTIVE = 0xFFFF
MISSING = 0xFFFF
FILLER = (1439, MISSING, MISSING)


def month_index(year, month):
    return year * 12 + month - 1


def file_name(index):
    return f"{CODES[3 * (index % 12):3 * (index % 12) + 3]}{index // 12:04d}"


def write_month(directory, index, recs, kind2=0):
    data = struct.pack("<HHH", index, 0, kind2)
    data += b"".join(struct.pack("<HHH", *r) for r in recs)
    with open(os.path.join(directory, file_name(index) + ".DAT"), "wb") as f:
        f.write(data)


def quarters(days):
    """Every quarter hour of the days, the last of each stamped 00:00 of the next day."""
    recs = []
    for day in range(1, days + 1):
        for q in range(1, 97):
            minute = day * 1440 + q * 15 if q < 96 else (day + 1) * 1440
            recs.append((minute, 100 + q, 20 + q % 9 if q % 40 else MISSING))
    return recs


def reading(value):
    return "?????" if value == MISSING else f"{value:5d}"


def expected_export(index, recs, kind2, channels):
    """The export file as a reader of the station's files would write it."""
    units = ["kW  ", "kVAr" if kind2 == REACTIVE else "kW  ", "kW  "]
    heads = ["  Meranie[1]", "  Meranie[2]", "  ={[1]-[2]}"]
    lines = [f"{NAMES[index % 12 + 1]} {index // 12:04d}", "",
             "Den Cas  " + "".join(heads[c] for c in channels)]
    last = 0
    for minute, v1, v2 in recs:
        day, t = minute // 1440, minute % 1440
        if day == 0:
            continue
        if day != last:
            lines.append("")
            last = day
        diff = MISSING if v1 == MISSING or v2 > v1 else v1 - v2
        values = [v1, v2, diff]
        lines.append(f"{day:02d}. {t // 60:02d}:{t % 60:02d}" +
                     "".join(f"  {reading(values[c])} {units[c]}" for c in channels))
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def shows(station, text, seconds=5.0):
    return wait_for(lambda: any(text in row for row in station.screen()), seconds)


def row_with(station, pattern):
    for row in station.screen():
        if re.search(pattern, row):
            return row
    return None


def test_offline(workdir):
    march = month_index(2024, 3)
    # Positions the regulator could no longer deliver lead the month.
    recs = [FILLER, FILLER] + quarters(3)
    write_month(workdir, march, recs)
    write_month(workdir, month_index(2024, 7), quarters(1), REACTIVE)
    station = StationPane(BUILD, workdir, ["0"], "offline-eval", session_prefix="eval-e2e")
    try:
        if not check(shows(station, "Vyhodnotenie"), "offline: the evaluation opens at once"):
            return
        check(not shows(station, "ran as offline", 0.5), "a plain 0 shows no port message")
        # The PC's year has no files here; the year list steps back to 2024.
        year_row = 7
        for _ in range(40):
            shown = station.screen()[year_row]
            if "2024" in shown:
                break
            station.send("Left")
            wait_for(lambda: station.screen()[year_row] != shown, 1.0, step=0.02)
        check(shows(station, "Marec", 2.0), "2024 offers Marec first")
        station.send("M-m")
        station.send("Right")
        check(shows(station, " Jul ", 2.0), "then Jul")
        station.send("Left")
        check(shows(station, " Marec ", 2.0), "and back to Marec")
        station.send("M-e")
        station.send("Down")
        station.send("Space")  # channel 2 too
        station.send("Enter")
        if not check(shows(station, "Marec 2024"), "the month view of March opens"):
            return
        check(shows(station, "Den Cas    Meranie[1]  Meranie[2]"), "two channels side by side")
        check(row_with(station, r"00\. 23:59  \?\?\?\?\? kW    \?\?\?\?\? kW   \u2502 01\. ")
              is not None, "two list columns, the fillers first")
        station.send("+")
        check(shows(station, "01. 00:15    101 kW       21 kW"), "+Den pages to day 1")
        station.send("+")
        check(shows(station, "02. 00:00"), "+Den pages to day 2")
        station.send("+")
        check(shows(station, "03. 00:00"), "+Den again to day 3")
        station.send("-")
        check(shows(station, "02. 23:45"), "-Den back to the last record of day 2")

        station.send("e")
        if not check(shows(station, "Subor :"), "Export asks for the file name"):
            return
        check(shows(station, "MAR2024.TXT"), "the proposed name is the month's")
        station.send("Enter")
        path = os.path.join(workdir, "MAR2024.TXT")
        check(wait_for(lambda: os.path.exists(path), 5.0), "the export file is written")
        expected = expected_export(march, recs, 0, [0, 1])

        def written_now():
            with open(path, "rb") as f:
                return f.read()
        wait_for(lambda: written_now() == expected, 3.0, step=0.05)
        written = written_now()
        check(written == expected,
              f"the export holds the month's records byte for byte ({len(written)} bytes)")
        station.send("e")
        shows(station, "Subor :")
        station.send("Enter")
        check(shows(station, "Subor MAR2024.TXT existuje !"), "a second export asks first")
        station.send("M-z")
        check(shows(station, "Subor :"), "not overwriting asks for another name")
        station.send("-l", "MAR2024.DAT")  # typing replaces the proposal
        station.send("Enter")
        check(shows(station, "Do mesacneho suboru nemozno exportovat !"),
              "the month file itself is refused")
        station.send("Enter")
        check(shows(station, "Subor :"), "and the name box comes back")
        station.send("Escape")
        # A key right after Esc would be read as Alt and that key.
        check(wait_for(lambda: not any("Subor :" in r for r in station.screen()), 3.0),
              "Esc leaves the name box for the month view")

        station.send("k")
        code = station.exit_code()
        check(code == "0", f"Koniec ends the offline evaluator with exit code 0 (got {code})")
        check(station.stderr() == "", f"nothing on stderr: {station.stderr()!r}")
        with open(os.path.join(workdir, "MAR2024.DAT"), "rb") as f:
            check(len(f.read()) == 6 * (len(recs) + 1), "the month file is as it was")
    finally:
        station.close()


def test_port_that_fails(workdir):
    missing = os.path.join(workdir, "no-such-device")
    station = StationPane(BUILD, workdir, [missing], "failed-port", session_prefix="eval-e2e")
    try:
        check(shows(station, f"COM1 ({missing}): zariadenie neexistuje"),
              "the port, its device and the reason in Slovak are on the screen")
        check(not shows(station, "No such file", 0.3), "the system's English text is not")
        check(not shows(station, "Vyhodnotenie", 0.3), "before the evaluation opens")
        station.send("Enter")
        check(shows(station, "Vyhodnotenie"), "then the evaluation opens")
        station.send("M-k")
        code = station.exit_code()
        check(code == "0", f"Koniec ends it with exit code 0 (got {code})")
        err = station.stderr().strip()
        check(err == f"mdstation: COM1 ({missing}): No such file or directory"
                     " - ran as offline evaluator", f"the stderr line follows: {err!r}")
    finally:
        station.close()


def last_shown_minute(station):
    """The day and time of the last record row on the screen (the list ends there)."""
    found = None
    for row in station.screen():
        for m in re.finditer(r"(\d\d)\. (\d\d):(\d\d) ", row):
            found = max(found or (0, 0), (int(m.group(1)), int(m.group(2)) * 60 + int(m.group(3))))
    return found


def test_with_regulator(workdir):
    sim = Simulator(BUILD, workdir, ["--rate", "60", "--start", "2024-03-01 10:00",
                                     "--keep-days", "1", "--seed", "3"])
    station = None
    try:
        if not check(sim.path is not None, "mdsim gives its line"):
            return
        station = StationPane(BUILD, workdir, [sim.path, "*"], "linked-eval",
                              session_prefix="eval-e2e")
        march = os.path.join(workdir, "MAR2024.DAT")
        # March's first records are fetched and in memory; the file follows
        # within seconds.
        check(wait_for(lambda: os.path.exists(march), 40.0), "the station collects March")
        # While February's last day is still being fetched, February is the
        # month being collected; March follows.
        def opens_on_march():
            station.send("F6")
            # The status line names the evaluation too: wait for the dialog's year.
            if not wait_for(lambda: " 2024 " in station.screen()[7], 3.0, step=0.05):
                return None
            screen = station.screen()
            if " 2024 " in screen[7] and " Marec " in screen[10]:
                return "Marec"
            month = screen[10][8:19].strip()
            station.send("Escape")
            wait_for(lambda: station.screen()[10] != screen[10], 3.0, step=0.05)
            return None if month == "Februar" else f"not {month}"
        opened = wait_for(opens_on_march, 40.0, step=0.1)
        if not check(opened == "Marec", f"F6 opens on the month being collected ({opened})"):
            return
        station.send("Enter")
        if not check(shows(station, "Marec 2024"), "the month view of March opens"):
            return
        # Opened the moment March became the month being collected, the view
        # may have no record to show yet.
        def last_after_end():
            station.send("End")
            return last_shown_minute(station)
        first = wait_for(last_after_end, 30.0, step=0.5)
        chars = set()
        grown = None
        # A record every 15 s of real time; a loaded machine may take longer.
        deadline = time.time() + 90
        while time.time() < deadline and grown is None:
            chars.add(station.link_char())
            station.send("End")
            now = last_shown_minute(station)
            if first and now and now > first:
                grown = now
            time.sleep(0.5)
        if not check(grown is not None,
                     f"new records reach the open month view ({first} -> {grown})"):
            print("\n".join(station.screen()))
        check(len(chars - {None}) >= 2, f"polling goes on behind it: {sorted(c for c in chars if c)}")
        station.send("k")
        check(shows(station, "F6 Vyhodnotenie"), "Koniec returns to the station")
        code = station.quit()
        check(code == "0", f"F8 then ends the station with exit code 0 (got {code})")
    finally:
        if station is not None:
            station.close()
        sim.close()


def test_short_screen(workdir):
    """At 80 x 24 the month view keeps its bottom frame whole: the buttons
    and their shadows stand a row higher; at 80 x 25 they stand where the
    screen was laid out for."""
    write_month(workdir, month_index(2024, 3), quarters(1))
    for height in (24, 25):
        with Session(f"eval-e2e-short-{height}", [os.path.join(BUILD, "mdstation"), "0"],
                     height=height, cwd=workdir) as pane:
            def screen_with(text):
                return wait_for(lambda: any(text in r for r in pane.capture()), 5.0)
            if not check(screen_with("Vyhodnotenie"), f"{height} rows: the evaluation opens"):
                continue
            for _ in range(40):
                if "2024" in pane.capture()[7]:
                    break
                shown = pane.capture()[7]
                pane.send_keys("Left")
                wait_for(lambda: pane.capture()[7] != shown, 1.0, step=0.02)
            pane.send_keys("Enter")
            if not check(screen_with("Marec 2024"), f"{height} rows: the month view opens"):
                continue
            rows = pane.capture()
            frame = height - 3
            check(rows[frame][1:79] == "\u255a" + "\u2550" * 76 + "\u255d",
                  f"{height} rows: the bottom frame is whole: {rows[frame]!r}")
            check("Subor" in rows[frame - 2] and "Koniec" in rows[frame - 2],
                  f"{height} rows: the buttons two rows above it: {rows[frame - 2]!r}")
            check(rows[frame - 1].count("\u2580") == 50,
                  f"{height} rows: their shadows between: {rows[frame - 1]!r}")
            pane.send_keys("Escape")
            check(wait_for(lambda: os.path.exists(pane.exit_file), 5.0),
                  f"{height} rows: Esc ends the offline evaluator")


def main():
    if not have_tmux():
        print("tmux is missing")
        return 1
    with tempfile.TemporaryDirectory(prefix="eval_e2e_") as workdir:
        test_offline(workdir)
    with tempfile.TemporaryDirectory(prefix="eval_e2e_") as workdir:
        test_port_that_fails(workdir)
    with tempfile.TemporaryDirectory(prefix="eval_e2e_") as workdir:
        test_with_regulator(workdir)
    with tempfile.TemporaryDirectory(prefix="eval_e2e_") as workdir:
        test_short_screen(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
