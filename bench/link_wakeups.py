#!/usr/bin/env python3
"""How often the station wakes up while it polls, how much CPU it uses and
how much memory it took at its peak: with and without the live window, with
and without a healthy broker.

Run as: link_wakeups.py BUILD_DIR [SECONDS] [CASE...] [--memory-seconds N]

Cases: screen-steady, screen-catchup, headless-steady, headless-catchup,
the same four with -mqtt (the station feeds a mosquitto that this script
starts on a free loopback port), and memory, memory-mqtt; all by default,
run side by side. mdsim runs at real speed on a pseudo-terminal.

A steady case waits until the station holds every record the regulator has
and then counts; a catch-up case starts against a regulator that keeps four
weeks of records and counts from the first good answer, while the records
come in, then waits for the catch-up to end (three live-data exchanges in a
row: until then the station asks for records every other exchange). The voluntary context switches
of all the station's threads (/proc/PID/task/*/status) over SECONDS (60 by
default) give the wake-ups per second, utime + stime (/proc/PID/stat) over
the same seconds the CPU. Goals: 4 wake-ups a second steady, 10 in a
catch-up; a healthy broker adds at most 2 a second to its case without
one; CPU under 1 % of a core with the window (link_cpu.py's goal) and under
0.5 % without it (feed_bench.py's).

A memory case is the station with its window against a regulator that
keeps the whole of March, polling for N seconds (600 by default) from the
first good answer, and at least until the catch-up of the month has ended
(some 6 minutes at 1200 baud): the catch-up and steady polling after it.
VmHWM (/proc/PID/status) then is the peak resident memory: goal 5 MB
without the feed, 7 MB with it. The other cases print theirs too.

Every figure goes through figures.py. Exit code 0 when every goal is met.
"""

import argparse
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from broker_harness import Broker, have_broker  # noqa: E402
from figures import begin, figure, skipped  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import Simulator, StationPane, cpu_seconds, end_on_sigterm, have_tmux, wait_for  # noqa: E402

SCRIPT = "link_wakeups"
WAKEUP_GOALS = {"steady": 4.0, "catchup": 10.0}
BROKER_ADDS_GOAL = 2.0
CPU_GOALS = {"screen": 1.0, "headless": 0.5}
PEAK_GOALS_MB = {False: 5.0, True: 7.0}
# The regulator's clock and the days of its previous month it still keeps.
SIM_CLOCKS = {"steady": ("2024-03-01 00:05", "1"), "catchup": ("2024-03-01 00:05", "28"),
              "month": ("2024-04-01 00:05", "31")}
CATCHUP_LIMIT_SECONDS = 900.0
LIVE, RECORDS = 2, 3
# Set when the script is told to stop: every case then ends its wait and cleans up.
STOPPING = threading.Event()
CASES = [f"{front}-{phase}{feed}" for feed in ("", "-mqtt") for front in ("screen", "headless")
         for phase in ("steady", "catchup")] + ["memory", "memory-mqtt"]


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def wait_unless_stopping(predicate, seconds):
    """Whether predicate came true within seconds; False at once when the script is told to stop."""
    return bool(wait_for(lambda: STOPPING.is_set() or predicate(), seconds, 1.0)) and not STOPPING.is_set()


def catch_up_ended(sim):
    """Three live-data exchanges in a row since records were first fetched:
    while it catches up, the station asks for records every other exchange.
    (sim.caught_up() is for a moment early in a quarter hour; this is not.)"""
    kinds = [kind for _, kind, _, _ in sim.exchanges()]
    if RECORDS not in kinds:
        return False
    since = kinds[kinds.index(RECORDS):]
    return any(since[i:i + 3] == [LIVE] * 3 for i in range(len(since) - 2))


def parse_case(case):
    """(front, phase, with the feed) of a case's name."""
    words = case.split("-")
    mqtt = words[-1] == "mqtt"
    if words[0] == "memory":
        return "screen", "month", mqtt
    return words[0], words[1], mqtt


def start_station(build, workdir, front, args):
    if front == "screen":
        pane = StationPane(build, workdir, args, "wakeups-" + os.path.basename(workdir),
                           prefix=("env", "MDSTATION_SOUND=off"))
        return pane, wait_for(pane.station_pid, 5.0)
    station = HeadlessStation(build, workdir, args, "wakeups")
    return station, station.proc.pid


def measure(build, workdir, case, seconds):
    """The case's figures as a dict, or the reason why there are none."""
    front, phase, mqtt = parse_case(case)
    start, keep = SIM_CLOCKS[phase]
    sim = Simulator(build, workdir, ["--start", start, "--keep-days", keep, "--seed", "7", "--verbose"])
    broker = station = None
    try:
        if sim.path is None:
            return "mdsim printed no line"
        args = [sim.path]
        if mqtt:
            broker = Broker(workdir, "bench")
            if not broker.started:
                return "the broker did not start"
            args = ["--mqtt", broker.url("bench"), *args]
        station, pid = start_station(build, workdir, front, args)
        if pid is None:
            return "the station did not start"
        ready = sim.caught_up if phase == "steady" else lambda: len(sim.exchanges()) >= 3
        if not wait_for(ready, 180.0, 0.5):
            return "the station did not reach the measured phase"
        before, cpu_before, began = switches(pid), cpu_seconds(pid), time.monotonic()
        if STOPPING.wait(seconds):
            return "stopped"
        took = time.monotonic() - began
        got = {"rate": (switches(pid) - before) / took,
               "cpu": 100 * (cpu_seconds(pid) - cpu_before) / took, "caught_up": True}
        if phase != "steady":
            got["caught_up"] = wait_unless_stopping(lambda: catch_up_ended(sim), CATCHUP_LIMIT_SECONDS)
        got["polled"] = time.monotonic() - began
        got["peak"] = peak_kb(pid) / 1024
        return got
    finally:
        for part in (station, broker, sim):
            if part is not None:
                part.close()


def report_case(case, seconds, got):
    """The wake-ups and CPU figures of a polling case; whether both met their goals."""
    front, phase, mqtt = parse_case(case)
    goal = WAKEUP_GOALS[phase] + (BROKER_ADDS_GOAL if mqtt else 0)
    if isinstance(got, str):
        return figure(SCRIPT, f"wake-ups {case}", None, "", f"<= {goal:g}/s", False, detail=got)
    unended = "" if got["caught_up"] else f"; the catch-up did not end in {CATCHUP_LIMIT_SECONDS:g} s"
    rate_met = figure(SCRIPT, f"wake-ups {case}", got["rate"], "/s", f"<= {goal:g}/s",
                      got["rate"] <= goal,
                      detail=f"over {seconds:g} s; peak resident {got['peak']:.2f} MB" + unended)
    cpu_goal = CPU_GOALS[front]
    cpu_met = figure(SCRIPT, f"CPU {case}", got["cpu"], "% of a core", f"< {cpu_goal:g} % of a core",
                     got["cpu"] < cpu_goal, detail=f"over {seconds:g} s")
    return rate_met and cpu_met and got["caught_up"]


def report_broker(case, results):
    """How many wake-ups a second the broker adds to the case without one."""
    plain, fed = results.get(case), results.get(case + "-mqtt")
    if isinstance(plain, str) or isinstance(fed, str):
        return figure(SCRIPT, f"broker adds, {case}", None, "", f"<= {BROKER_ADDS_GOAL:g}/s", False,
                      detail="a case was not measured")
    added = fed["rate"] - plain["rate"]
    return figure(SCRIPT, f"broker adds, {case}", added, "/s", f"<= {BROKER_ADDS_GOAL:g}/s",
                  added <= BROKER_ADDS_GOAL)


def report_memory(case, memory_seconds, got):
    mqtt = parse_case(case)[2]
    goal = PEAK_GOALS_MB[mqtt]
    name = (f"peak resident, {'with' if mqtt else 'without'} --mqtt, "
            f"{memory_seconds:g} s of polling and a month's catch-up")
    if isinstance(got, str):
        return figure(SCRIPT, name, None, "", f"<= {goal:g} MB", False, detail=got)
    ended = "" if got["caught_up"] else f"; the catch-up did not end in {CATCHUP_LIMIT_SECONDS:g} s"
    met = got["peak"] <= goal and got["caught_up"]
    return figure(SCRIPT, name, got["peak"], "MB", f"<= {goal:g} MB", met,
                  detail=f"polled {got['polled']:.0f} s" + ended)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("seconds", nargs="?", type=float, default=60.0)
    parser.add_argument("cases", nargs="*", default=[])
    parser.add_argument("--memory-seconds", type=float, default=600.0)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    cases = options.cases or CASES
    unknown = [c for c in cases if c not in CASES]
    if unknown:
        parser.error(f"unknown case {unknown[0]}; the cases: {', '.join(CASES)}")
    begin(SCRIPT)
    if any(parse_case(c)[0] == "screen" for c in cases) and not have_tmux():
        skipped(SCRIPT, "tmux is missing")
        return 1
    if any(parse_case(c)[2] for c in cases) and not have_broker():
        skipped(SCRIPT, "mosquitto is not installed")
        return 1
    end_on_sigterm()
    results = {}
    with tempfile.TemporaryDirectory(prefix="bench_wakeups_") as top:
        # Started as root, mosquitto runs as its own user and must reach its directory.
        os.chmod(top, 0o755)

        def run(case):
            workdir = os.path.join(top, case)
            os.mkdir(workdir)
            seconds = options.memory_seconds if parse_case(case)[1] == "month" else options.seconds
            results[case] = measure(build, workdir, case, seconds)
        threads = [threading.Thread(target=run, args=(c,)) for c in cases]
        for t in threads:
            t.start()
        try:
            for t in threads:
                t.join()
        finally:
            # SIGTERM reaches the main thread only: the cases must be told.
            STOPPING.set()
            for t in threads:
                t.join()
    ok = True
    for case in cases:
        if parse_case(case)[1] == "month":
            ok = report_memory(case, options.memory_seconds, results.get(case, "no result")) and ok
        else:
            ok = report_case(case, options.seconds, results.get(case, "no result")) and ok
    for case in cases:
        if case.endswith("-mqtt") and parse_case(case)[1] != "month" and case[:-5] in cases:
            ok = report_broker(case[:-5], results) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
