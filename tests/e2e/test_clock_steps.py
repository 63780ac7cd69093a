"""The system clock stepped while the station waits for answers: a headless
station on mdsim, under libfaketime, whose wall clock (and only it, as NTP
or an administrator sets it) jumps an hour back and forth while the
regulator has fallen silent. The station's time-outs must take as long as in
the same run without the steps before it says the link is offline: an
interval measured on the wall clock would end at the first step.

- floor: the silence with the wall clock left alone, timed;
- stepped: the same silence while the wall clock goes an hour back and
  forward every fifth of a second; it must take at least 80 % of the floor.
"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, scenarios_main, Simulator  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SILENCE_AT = 8
SIM_ARGS = ["--start", "2024-03-01 10:00", "--seed", "3", "--silence-at", str(SILENCE_AT),
            "--silence", "120"]


def seconds_to_offline(workdir, name, stepping):
    """From the regulator's silence to the station's "link offline"."""
    home = os.path.join(workdir, name)
    os.mkdir(home)
    offset = os.path.join(home, "faketime")
    with open(offset, "w") as f:
        f.write("+0\n")
    env = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": offset, "FAKETIME_NO_CACHE": "1",
           "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
    sim = Simulator(BUILD, home, SIM_ARGS)
    station = None
    done = threading.Event()

    def step_the_wall_clock():
        back = True
        while not done.wait(0.2):
            with open(offset + ".new", "w") as f:
                f.write("-1h\n" if back else "+0\n")
            os.replace(offset + ".new", offset)
            back = not back

    stepper = threading.Thread(target=step_the_wall_clock)
    try:
        if not check(sim.path is not None, f"{name}: mdsim gives its line"):
            return None
        station = HeadlessStation(BUILD, home, [sim.path], env=env)
        if not check(station.wait_line("link online", 10.0) is not None,
                     f"{name}: the link comes online: {station.lines()}"):
            return None
        silent = sim.started + SILENCE_AT
        time.sleep(max(0.0, silent - 1.0 - time.time()))
        if stepping:
            stepper.start()
        offline = station.wait_line("link offline", 30.0)
        took = time.time() - silent
        check(offline is not None, f"{name}: the silent regulator is found offline: {station.lines()}")
        return took if offline is not None else None
    finally:
        done.set()
        if stepper.is_alive():
            stepper.join()
        if station is not None:
            station.close()
        sim.close()


def scenario_steps(workdir):
    if not check(os.path.exists(FAKETIME), f"libfaketime is installed ({FAKETIME}; tools/deps.sh test)"):
        return
    floor = seconds_to_offline(workdir, "floor", stepping=False)
    stepped = seconds_to_offline(workdir, "stepped", stepping=True)
    if floor is None or stepped is None:
        return
    print(f"offline after {floor:.2f} s, with the wall clock stepping {stepped:.2f} s")
    check(floor > 1.5, f"the time-outs take their time ({floor:.2f} s)")
    check(stepped >= 0.8 * floor,
          f"no time-out ends early when the wall clock steps: {stepped:.2f} s against {floor:.2f} s")


SCENARIOS = {"steps": scenario_steps}


if __name__ == "__main__":
    sys.exit(scenarios_main(BUILD, SCENARIOS, sys.argv[2:], "integ_clock_", tmux_needed=False))
