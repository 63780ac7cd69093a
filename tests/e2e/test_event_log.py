#!/usr/bin/env python3
"""The event log of a station without a terminal, on mdsim with a script.

Run as: test_event_log.py BUILD_DIR [SCENARIO...] (--list names them)

- mdsim runs twenty times as fast with a script: stages 2, 1 and 0 in its
  first quarter hour, then a load that rises within the second far enough
  for the projection to pass the station's --warn-above level with minutes
  left, and falls back. The month's event file (named by the PC's month)
  has the stage changes, the warning and its clearing, and the journal has
  a line for each of the two.
- SIGKILL the station: the file is a valid prefix (every line reads, the
  last one ends), and holds every line it had a second before the kill.
  Started again, it appends: an `online` line after what was there, and the
  stage change that comes after it. SIGTERM ends it with a `stop` line.
"""

import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, scenarios_main, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
RATE = 20
LEVEL = 600
# Seconds of the regulator's time from mdsim's start, which is a quarter hour's start.
SCRIPT = """\
# the first quarter hour: the station comes online, then the regulator sheds
0 load 300
400 stage 2
500 stage 1
600 stage 0
# the second: a load that rises within it, and is switched off again
960 ramp 300 900 120
1400 load 100
# after the restart
1900 stage 3
"""

HEADING = "# mdstation events 1"
LINE = re.compile(
    r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) (\d{4}-\d\d-\d\dT\d\d:\d\d|-) ([a-z-]+)"
    r" (\d+|-) (VT|NT|-) (\d+|-) (\d+|-) (\d+|-) (\d+|-) (\d+|-)$")
KINDS = {"online", "offline", "month", "quarter", "stage", "tariff", "warning-above",
         "warning-peak", "cleared-above", "cleared-peak", "stop"}


def event_file(workdir):
    # The PC's local month names the file.
    return os.path.join(workdir, time.strftime("%b%Y").upper() + ".EVT")


def read_text(path):
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def events(text):
    """(kind, stage, level, period) of each event line; None where a line does not read."""
    found = []
    for line in text.split("\n")[:-1]:
        if line.startswith("#"):
            continue
        m = LINE.match(line)
        if not m or m.group(3) not in KINDS:
            return None
        found.append((m.group(3), m.group(4), m.group(10), m.group(6)))
    return found


def valid_prefix(text):
    return text.startswith(HEADING) and text.endswith("\n") and events(text) is not None


def kinds(text):
    return [e[0] for e in events(text) or []]


def start_simulator(workdir, start="2024-03-01 01:00"):
    """mdsim on SCRIPT from start (a quarter hour's start, the regulator's local time)."""
    script = os.path.join(workdir, "load.script")
    with open(script, "w") as f:
        f.write(SCRIPT)
    return Simulator(BUILD, workdir, ["--rate", str(RATE), "--start", start, "--keep-days", "0",
                                      "--script", script])


def station_args(sim):
    return [sim.path, "--warn-above", str(LEVEL)]


def check_warned_and_cleared(station, path):
    """The first quarter hour's stage changes and the second's warning and
    its clearing, in the file and the journal; the file's text."""
    cleared = wait_for(lambda: "cleared-above" in kinds(read_text(path)), 120.0)
    text = read_text(path)
    check(cleared, f"the projection's warning is cleared in the file: {text}")
    evs = events(text) or []
    stages = [e[1] for e in evs if e[0] == "stage"]
    check(stages[:3] == ["2", "1", "0"], f"the stage changes are there in order: {evs}")
    warnings = [e for e in evs if e[0] == "warning-above"]
    check(len(warnings) == 1 and warnings[0][2] == str(LEVEL) and
          900 - int(warnings[0][3]) >= 180,
          f"one warning of the level, with at least three minutes left: {warnings}")
    order = kinds(text)
    check("warning-above" in order and "cleared-above" in order and
          order.index("warning-above") < order.index("cleared-above"),
          f"the clearing comes after the warning: {order}")
    check(station.wait_line("warning: the quarter hour is heading for", 2.0) is not None and
          station.wait_line("warning cleared: the quarter hour is heading for", 2.0) is not None,
          f"the journal says the warning and its clearing: {station.lines()}")
    return text


def check_killed(station, path):
    """SIGKILL: what the file held a second before is all still there after
    it, in whole lines, without a stop line; the file's text after the kill."""
    before = read_text(path)
    time.sleep(1.0)
    station.proc.kill()
    station.proc.wait(10)
    killed = read_text(path)
    check(valid_prefix(killed), f"after SIGKILL the file is whole lines: {killed[-200:]!r}")
    check(killed.startswith(before), "nothing written before the last second is lost")
    check(kinds(killed)[-1] != "stop", "a killed station wrote no stop line")
    return killed


def check_appended_after_restart(station, path, killed):
    """Started again after the kill, the station appends: online first, then
    the script's stage 3."""
    check(station.wait_line("link online", 15.0) is not None, "the station comes online again")
    shed = wait_for(lambda: ("stage", "3") in [(e[0], e[1]) for e in events(
        read_text(path)[len(killed):]) or []], 60.0)
    after = read_text(path)
    check(shed, f"the stage change after the restart is appended: {after[len(killed):]}")
    check(after.startswith(killed) and after.count(HEADING) == 1,
          "the restart appends to the file, heading once")
    check(kinds(after[len(killed):])[:1] == ["online"],
          f"its first line is online, with the state: {after[len(killed):]}")


def check_stopped(station, path):
    station.send_signal(signal.SIGTERM)
    check(station.exit_code(10.0) == 0, "SIGTERM ends it with exit code 0")
    final = read_text(path)
    check(valid_prefix(final) and kinds(final)[-1] == "stop",
          f"and its last line is stop: {final[-120:]!r}")


def killed_and_restarted(workdir):
    sim = start_simulator(workdir)
    first = second = None
    path = event_file(workdir)
    try:
        if not check(sim.path is not None, f"mdsim gives its line: {sim.log_text()}"):
            return
        first = HeadlessStation(BUILD, workdir, station_args(sim), "first")
        check(first.wait_line("link online", 15.0) is not None, "the station comes online")
        check_warned_and_cleared(first, path)
        killed = check_killed(first, path)
        second = HeadlessStation(BUILD, workdir, station_args(sim), "second")
        check_appended_after_restart(second, path, killed)
        check_stopped(second, path)
    finally:
        for station in (first, second):
            if station is not None:
                station.close()
        sim.close()


SCENARIOS = {"killed_and_restarted": killed_and_restarted}


def main(names):
    return scenarios_main(BUILD, SCENARIOS, names, "integ_events_", tmux_needed=False)


if __name__ == "__main__":
    sys.exit(main(sys.argv[2:]))
