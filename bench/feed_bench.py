#!/usr/bin/env python3
"""The live feed's cost and delay, with the station without a screen.

Run as: feed_bench.py BUILD_DIR

mdsim (real time) and the station talk through a relay on a pseudo-terminal
of its own, which notes when the last byte of each live-data answer passes.
First the station polls without a feed for 30 s, then with --mqtt to a
mosquitto on a free loopback port for a minute, once it has caught up with
the regulator's records. Printed: the station's CPU use (utime + stime from
/proc) without and with the feed (target with the feed < 0.5 % of a core),
and the median and the maximum of the delay from the answer's last byte to
the live values' arrival at a subscriber (target < 20 ms). Exit code 0 when
both targets are met. The figures go through figures.py.
"""

import os
import pty
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from broker_harness import Broker, have_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import Simulator, end_on_sigterm, wait_for  # noqa: E402
sys.path.insert(0, HERE)
from figures import begin, figure, skipped  # noqa: E402

SCRIPT = "feed_bench"

SIM_ARGS = ["--start", "2024-03-01 00:05", "--keep-days", "1", "--seed", "7", "--verbose"]
CPU_TARGET_PERCENT = 0.5
DELAY_TARGET_MS = 20.0
LIVE_KIND = 2


class Relay:
    """Copies bytes between mdsim's line and a pseudo-terminal of its own,
    and keeps the time at which the last byte of each live answer went on."""

    def __init__(self, sim_path):
        self.sim = os.open(sim_path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.sim)
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.live_ends = []
        self.stop = False
        self.request = bytearray()
        self.kind = None
        self.expected = None
        self.received = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def from_station(self, data):
        # A request: length byte, status, kind, ... checksum.
        self.request += data
        if len(self.request) >= 3 and len(self.request) >= self.request[0] + 2:
            self.kind = self.request[2]
            self.request = bytearray()
            self.expected, self.received = None, 0

    def from_regulator(self, data, now):
        for b in data:
            if self.expected is None:
                self.expected = b + 2
            self.received += 1
            if self.received == self.expected:
                if self.kind == LIVE_KIND:
                    self.live_ends.append(now)
                self.expected, self.received = None, 0

    def run(self):
        while not self.stop:
            ready, _, _ = select.select([self.sim, self.master], [], [], 0.2)
            for fd in ready:
                try:
                    data = os.read(fd, 512)
                except OSError:
                    continue
                now = time.monotonic()
                if fd == self.sim:
                    os.write(self.master, data)
                    self.from_regulator(data, now)
                else:
                    os.write(self.sim, data)
                    self.from_station(data)

    def close(self):
        self.stop = True
        self.thread.join(2)
        for fd in (self.sim, self.master, self.slave):
            os.close(fd)


def caught_up(sim):
    done = sim.exchanges()
    return len(done) >= 3 and all(kind == LIVE_KIND for _, kind, _, _ in done[-3:])


def cpu_percent(station, seconds):
    began, used = time.time(), station.cpu_seconds()
    time.sleep(seconds)
    return 100 * (station.cpu_seconds() - used) / (time.time() - began)


def without_feed(build, workdir, relay, sim):
    station = HeadlessStation(build, workdir, [relay.path], "plain")
    try:
        if not wait_for(lambda: caught_up(sim), 60.0):
            print("feed_bench: the station without the feed did not catch up:", station.lines())
            return None
        return cpu_percent(station, 30)
    finally:
        station.close()


def with_feed(build, workdir, relay, sim):
    broker = Broker(workdir, "bench")
    sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", "bench/live"],
                           stdout=subprocess.PIPE, text=True)
    arrivals = []

    def read():
        for _ in sub.stdout:
            arrivals.append(time.monotonic())
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    station = HeadlessStation(build, workdir, ["--mqtt", broker.url("bench"), relay.path], "feed")
    try:
        if not wait_for(lambda: caught_up(sim), 60.0) or not station.wait_line("feed connected", 10.0):
            print("feed_bench: the station with the feed did not catch up:", station.lines())
            return None, []
        start = time.monotonic()
        percent = cpu_percent(station, 60)
        delays = []
        for end in [t for t in relay.live_ends if t >= start]:
            later = [a for a in arrivals if a >= end]
            if later and later[0] - end < 1.0:
                delays.append(1000 * (later[0] - end))
        return percent, delays
    finally:
        station.close()
        sub.terminate()
        sub.wait(5)
        broker.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    begin(SCRIPT)
    if not have_broker():
        skipped(SCRIPT, "mosquitto is not installed")
        return 1
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="bench_feed_") as workdir:
        os.chmod(workdir, 0o755)
        results = []
        for name, run in (("plain", without_feed), ("feed", with_feed)):
            rundir = os.path.join(workdir, name)
            os.mkdir(rundir)
            sim = Simulator(build, rundir, SIM_ARGS)
            relay = Relay(sim.path) if sim.path else None
            try:
                results.append(run(build, rundir, relay, sim) if relay else None)
            finally:
                if relay:
                    relay.close()
                sim.close()
    plain, (feed, delays) = results[0], results[1] if results[1] else (None, [])
    if plain is None or feed is None or not delays:
        print("feed_bench: no figures")
        return 1
    median, worst = statistics.median(delays), max(delays)
    cpu_met = figure(SCRIPT, "CPU headless with the feed", feed, "% of a core",
                     f"< {CPU_TARGET_PERCENT:g} % of a core", feed < CPU_TARGET_PERCENT,
                     detail=f"{plain:.2f} % without the feed")
    delay_met = figure(SCRIPT, "live answer to subscriber, worst", worst, "ms", f"< {DELAY_TARGET_MS:g} ms",
                       median < DELAY_TARGET_MS and worst < DELAY_TARGET_MS, places=1,
                       detail=f"median {median:.1f} ms over {len(delays)} answers in a minute")
    return 0 if cpu_met and delay_met else 1


if __name__ == "__main__":
    sys.exit(main())
