#!/usr/bin/env python3
"""The station in a real terminal: status line, disabled keys, F8, signals, usage.

Run as: test_frame_station.py BUILD_DIR
"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, cpu_seconds, KEYS, report, StationPane, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
STATION = os.path.join(BUILD, "mdstation")


def styles_of(line):
    """The SGR state of each printed character of a captured line."""
    state = {"fg": "d", "bg": "d", "bold": False}
    cells = []
    i = 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    state = {"fg": "d", "bg": "d", "bold": False}
                elif p == 1:
                    state["bold"] = True
                elif p == 22:
                    state["bold"] = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    state["fg"] = str(p)
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    state["bg"] = str(p)
                elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                    state["fg" if p == 38 else "bg"] = "c" + str(params[j + 2])
                    j += 2
                elif p == 39:
                    state["fg"] = "d"
                elif p == 49:
                    state["bg"] = "d"
                j += 1
            i += m.end()
            continue
        if line[i] == "\x1b":
            i += 1
            continue
        cells.append((line[i], tuple(sorted(state.items()))))
        i += 1
    return cells


def style_at(cells, text):
    printed = "".join(c for c, _ in cells)
    pos = printed.find(text)
    return cells[pos][1] if pos >= 0 else None


def test_usage():
    out = subprocess.run([STATION, "--help"], capture_output=True, text=True)
    check(out.returncode == 0, "--help exits 0")
    for word in ("KAV", "/dev/", "COM1", "--version"):
        check(word in out.stdout, f"usage names {word}")
    wrong = subprocess.run([STATION, "--hlep"], capture_output=True, text=True)
    check(wrong.returncode == 2 and "--hlep" in wrong.stderr and "KAV" in wrong.stderr and wrong.stdout == "",
          f"an unknown option prints the usage on stderr and exits 2: {wrong.returncode} {wrong.stderr!r}")
    version = subprocess.run([STATION, "--version"], capture_output=True, text=True)
    check(version.returncode == 0 and version.stdout.startswith("mdstation "),
          "--version prints the version")


def open_line():
    master, slave = os.openpty()
    path = os.ttyname(slave)
    os.close(slave)
    os.set_blocking(master, False)
    return master, path


def read_line(master):
    try:
        return os.read(master, 256)
    except (BlockingIOError, OSError):
        return b""


def test_status_line_and_f8(workdir):
    master, path = open_line()
    station = StationPane(BUILD, workdir, [path], "f8", session_prefix="frame-e2e")
    try:
        row = wait_for(lambda: next((r for r in station.screen() if r.startswith(KEYS)), None))
        if not check(row is not None, "status line with the five keys shows"):
            print("\n".join(station.screen()))
            return
        hint = re.match(re.escape(KEYS) + r"\u2502 ([?TRo])  (\d\d:\d\d:\d\d)", row)
        check(hint is not None, f"hint: link character, two blanks, clock: {row!r}")
        first_clock = hint.group(2) if hint else ""
        # The clock is the system's local time, not a second ahead of it.
        def clock_lag():
            before = time.time()
            shown = re.search(r"(\d\d):(\d\d):(\d\d)\s*$", station.screen()[24])
            after = time.time()
            if shown is None:
                return None
            seconds = int(shown.group(1)) * 3600 + int(shown.group(2)) * 60 + int(shown.group(3))
            local = [time.localtime(t) for t in (before, after)]
            low, high = (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec for lt in local)
            return None if high < low else (seconds - low, high - seconds)
        lag = clock_lag()
        check(lag is not None and lag[0] >= -1 and lag[1] >= 0,
              f"the clock shows the local time: {lag} (shown minus before, after minus shown)")
        def clock_moved():
            later = station.screen()[24]
            return later if later[len(KEYS):] != row[len(KEYS):] and first_clock not in later else None
        later = wait_for(clock_moved, 3.0)
        check(later is not None, f"the clock runs: {row!r} then {station.screen()[24]!r}")

        # F8 is off, and drawn so, while a request goes out (and, on a line
        # that nobody reads, until the request is given up): look until it is on.
        def key_styles():
            cells = styles_of(station.styled_row(24))
            return tuple(style_at(cells, t) for t in ("F5", "F6", "F7", "F8"))

        def f8_enabled():
            styles = key_styles()
            return styles if styles[1] is not None and styles[1] == styles[3] else None

        f5, f6, f7, f8 = wait_for(f8_enabled, 5.0) or key_styles()
        check(f5 is not None and f5 == f7, "F5 and F7 are drawn alike")
        check(f6 is not None and f6 == f8, "F6 and F8 are drawn alike between requests")
        check(f5 != f6, "F5 and F7 are drawn disabled, unlike F6 and F8")

        # The station opened the line itself and asks for the identification.
        sent = wait_for(lambda: read_line(master), 3.0)
        check(sent.startswith(bytes([0x02, 0x00, 0x00, 0x00])),
              f"the first request is sent on the line: {sent.hex()}")

        pid = station.station_pid()
        if check(pid is not None, "the station's process is found"):
            before = cpu_seconds(pid)
            time.sleep(3.0)
            used = cpu_seconds(pid) - before
            check(used < 0.3, f"waiting for the line costs almost no CPU ({used:.2f} s in 3 s)")

        station.send("F5")
        station.send("F7")
        time.sleep(0.5)
        check(station.exit_code(0.1) is None, "F5 and F7 do not end the station")

        # As a user would: press F8 while it is drawn enabled, again if a
        # request started meanwhile (it does nothing then).
        code = None
        for _ in range(5):
            wait_for(f8_enabled, 5.0)
            station.send("F8")
            code = station.exit_code(3.0)
            if code is not None:
                break
        check(code == "0", f"F8 ends the station with exit code 0 (got {code})")
        check(wait_for(lambda: station.pane_value("alternate_on") == "0", 3.0),
              "the terminal leaves the alternate screen")
        check(not any("Koniec" in r for r in station.screen()), "the screen is given back")
        check(station.stderr() == "", f"nothing on stderr: {station.stderr()!r}")
    finally:
        station.close()
        os.close(master)


def test_sigterm(workdir):
    master, path = open_line()
    station = StationPane(BUILD, workdir, [path], "term", session_prefix="frame-e2e")
    try:
        check(wait_for(lambda: any(r.startswith(KEYS) for r in station.screen())),
              "status line shows before the signal")
        pid = wait_for(station.station_pid, 3.0)
        if not check(pid is not None, "the station's process is found"):
            return
        os.kill(pid, 15)
        code = station.exit_code()
        check(code == "0", f"SIGTERM ends the station with exit code 0 (got {code})")
        check(wait_for(lambda: station.pane_value("alternate_on") == "0", 3.0),
              "the terminal is restored after SIGTERM")
    finally:
        station.close()
        os.close(master)


def test_unusable_device(workdir):
    missing = os.path.join(workdir, "no-such-device")
    station = StationPane(BUILD, workdir, [missing], "offline", session_prefix="frame-e2e")
    try:
        check(wait_for(lambda: any("?  " in r for r in station.screen())),
              "offline station shows its hint")
        check(not any("Koniec" in r for r in station.screen()), "offline: no status keys")
        pid = wait_for(station.station_pid, 3.0)
        if not check(pid is not None, "the offline station's process is found"):
            return
        os.kill(pid, 1)
        code = station.exit_code()
        check(code == "0", f"SIGHUP ends the offline station with exit code 0 (got {code})")
        err = station.stderr().strip()
        check(err.startswith(f"mdstation: COM1 ({missing}): ") and
              err.endswith(" - ran as offline evaluator") and "\n" not in err,
              f"one line on stderr names the device and the reason: {err!r}")
    finally:
        station.close()


def main():
    if subprocess.run(["tmux", "-V"], capture_output=True).returncode != 0:
        print("tmux is missing")
        return 1
    test_usage()
    with tempfile.TemporaryDirectory(prefix="frame_e2e_") as workdir:
        test_status_line_and_f8(workdir)
        test_sigterm(workdir)
        test_unusable_device(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
