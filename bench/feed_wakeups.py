#!/usr/bin/env python3
"""How often the station wakes up, without the feed, with a healthy broker
and with a broker that accepts and never speaks.

Run as: feed_wakeups.py BUILD_DIR [SECONDS]

The headless station polls mdsim (real time); once it has caught up with the
regulator's records, the voluntary context switches of all its threads
(/proc/PID/task/*/status) are counted over SECONDS (60 by default). Printed:
wake-ups per second of the main thread and of the whole process for each
case. Exit code 0 when the feed adds at most 2 per second to the process
(that figure goes through figures.py).
"""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from broker_harness import Broker, have_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from test_mqtt_feed import SilentListener  # noqa: E402
from tmux_util import Simulator, end_on_sigterm, wait_for  # noqa: E402
sys.path.insert(0, HERE)
from figures import begin, figure, skipped  # noqa: E402

SCRIPT = "feed_wakeups"

SIM_ARGS = ["--start", "2024-03-01 00:05", "--keep-days", "1", "--seed", "7", "--verbose"]
ADDED_TARGET = 2.0


def switches(pid):
    """(main thread, all threads) voluntary context switches so far."""
    main, total = 0, 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    n = int(line.split()[1])
                    total += n
                    if task == str(pid):
                        main = n
    return main, total


def rate(pid, seconds):
    (m0, t0), began = switches(pid), time.monotonic()
    time.sleep(seconds)
    (m1, t1), took = switches(pid), time.monotonic() - began
    return (m1 - m0) / took, (t1 - t0) / took


def measure(build, workdir, name, seconds):
    os.mkdir(workdir)
    sim = Simulator(build, workdir, SIM_ARGS)
    broker = listener = station = None
    try:
        args = [sim.path]
        if name == "healthy":
            broker = Broker(workdir, "bench")
            args = ["--mqtt", broker.url("bench"), *args]
        elif name == "stuck":
            listener = SilentListener()
            args = ["--mqtt", f"mqtt://127.0.0.1:{listener.port}/stuck", *args]
        station = HeadlessStation(build, workdir, args, name)
        if not wait_for(sim.caught_up, 120.0):
            return None
        return rate(station.proc.pid, seconds)
    finally:
        for part in (station, broker, listener, sim):
            if part:
                part.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    begin(SCRIPT)
    if not have_broker():
        skipped(SCRIPT, "mosquitto is not installed")
        return 1
    end_on_sigterm()
    results = {}
    with tempfile.TemporaryDirectory(prefix="bench_wakeups_") as workdir:
        os.chmod(workdir, 0o755)
        for name in ("plain", "healthy", "stuck"):
            results[name] = measure(build, os.path.join(workdir, name), name, seconds)
    if any(r is None for r in results.values()):
        print("feed_wakeups: no figures", results)
        return 1
    for name, (main_rate, total) in results.items():
        print(f"feed_wakeups: {name:8s} main thread {main_rate:5.1f}/s, other threads {total - main_rate:4.1f}/s,"
              f" all threads {total:5.1f}/s over {seconds:.0f} s")
    plain = results["plain"][1]
    worst = max(results["healthy"][1], results["stuck"][1]) - plain
    met = figure(SCRIPT, "the feed adds, headless steady, healthy or silent broker", worst, "/s",
                 f"<= {ADDED_TARGET:g}/s", worst <= ADDED_TARGET, places=1)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
