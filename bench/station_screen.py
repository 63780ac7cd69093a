#!/usr/bin/env python3
"""What the station costs its terminal and its machine while it polls.

Run as: station_screen.py BUILD_DIR

mdstation polls mdsim (real-time clock) on a pseudo-terminal of 80 x 25
that this script owns and reads; a small screen model follows what the
station writes. Once the catch-up of the records is over:

- bytes per exchange: everything written to the terminal from one 'T' of
  the status line's link character to the next (the live values of the
  main window, the status line, its clock); target: every exchange < 400;
- key to screen: F5 (Info dialog) and Esc (closing it) pressed at a random
  moment while an answer is received (link character 'R'), timed from the
  key's write to the moment the screen shows the change; the median and
  the worst of them are printed;
- CPU: utime + stime of the station over the measuring window of a
  minute; target < 0.5 % of a core;
- wake-ups: the context switches of the station's threads over the same
  minute, per second (each return from a wait that blocked is one).

Exit code 0 when every target is met.
"""

import codecs
import fcntl
import os
import random
import re
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from tmux_util import Simulator, cpu_seconds, end_on_sigterm, stop_process  # noqa: E402

SIM_ARGS = ["--rate", "1", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7",
            "--verbose"]
WINDOW_SECONDS = 60
KEY_TRIALS = 12
BYTES_TARGET = 400
CPU_TARGET_PERCENT = 0.5
F5 = b"\x1b[15~"
ESC = b"\x1b"
F8 = b"\x1b[19~"
INFO_TEXT = "Pocet spotrebicov"
LINK_COLUMN = 63  # the link character, in the bottom row, after "F8 Koniec │ "
CSI = re.compile(r"\x1b\[([0-9;?]*)([@-~])")


class Screen:
    """Enough of a terminal to follow the station's output: cursor addressing,
    column moves, carriage return, backspace, clears; attributes are ignored."""

    def __init__(self, cols=80, rows=25):
        self.cols, self.rows = cols, rows
        self.grid = [[" "] * cols for _ in range(rows)]
        self.x = self.y = 0
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.rest = ""

    def feed(self, data):
        text = self.rest + self.decoder.decode(data)
        self.rest = ""
        i = 0
        while i < len(text):
            ch = text[i]
            if ch == "\x1b":
                if i + 1 >= len(text):
                    self.rest = text[i:]
                    return
                if text[i + 1] == "[":
                    m = CSI.match(text, i)
                    if m is None:
                        self.rest = text[i:]
                        return
                    self.control(m.group(1), m.group(2))
                    i = m.end()
                    continue
                if text[i + 1] in "()":
                    if i + 2 >= len(text):
                        self.rest = text[i:]
                        return
                    i += 3
                    continue
                i += 2
                continue
            if ch == "\r":
                self.x = 0
            elif ch == "\b":
                self.x = max(0, self.x - 1)
            elif ch == "\n":
                self.y = min(self.rows - 1, self.y + 1)
            elif ch >= " ":
                if self.x >= self.cols:
                    self.x, self.y = 0, min(self.rows - 1, self.y + 1)
                self.grid[self.y][self.x] = ch
                self.x += 1
            i += 1

    def control(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        if final in "Hf":
            row = numbers[0] if numbers and numbers[0] > 0 else 1
            col = numbers[1] if len(numbers) > 1 and numbers[1] > 0 else 1
            self.y, self.x = min(row, self.rows) - 1, min(col, self.cols) - 1
        elif final == "G":
            self.x = min(numbers[0] if numbers and numbers[0] > 0 else 1, self.cols) - 1
        elif final == "J" and numbers == [2]:
            self.grid = [[" "] * self.cols for _ in range(self.rows)]

    def text(self):
        return "\n".join("".join(row) for row in self.grid)

    def link_char(self):
        return self.grid[self.rows - 1][LINK_COLUMN]


class Station:
    def __init__(self, build, workdir, device):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   MDSTATION_SOUND="off")

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([os.path.join(build, "mdstation"), device], stdin=slave,
                                     stdout=slave, stderr=slave, env=env, cwd=workdir,
                                     preexec_fn=own_terminal, close_fds=True)
        os.close(slave)
        self.screen = Screen()
        self.written = 0
        # (time, link character) at every change of the link character
        self.links = []
        # (time, bytes written so far) after every read
        self.reads = []

    def pump(self, seconds, until=None):
        """Reads for up to seconds; returns the time at which until() became true."""
        deadline = time.time() + seconds
        while True:
            left = deadline - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.master], [], [], min(left, 0.05))
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return None
                now = time.time()
                before = self.screen.link_char()
                self.screen.feed(data)
                self.written += len(data)
                self.reads.append((now, self.written))
                if self.screen.link_char() != before:
                    self.links.append((now, self.screen.link_char()))
                if until is not None and until():
                    return now
            elif until is not None and until():
                return time.time()

    def press(self, key):
        os.write(self.master, key)
        return time.time()

    def close(self):
        if self.proc.poll() is None:
            os.write(self.master, F8)
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                stop_process(self.proc)
        os.close(self.master)


def context_switches(pid):
    """Voluntary and forced context switches of all the process's threads."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def caught_up(sim):
    """True once the last six exchanges were live data and no record was missing."""
    kinds = [kind for _, kind, _, _ in sim.exchanges()]
    return len(kinds) >= 8 and 3 in kinds and all(k == 2 for k in kinds[-6:])


def bytes_per_exchange(station, began, ended):
    """Bytes written from each 'T' to the next within the window."""
    starts = [t for t, c in station.links if c == "T" and began <= t <= ended]
    sizes = []
    for first, second in zip(starts, starts[1:]):
        at_first = max((w for t, w in station.reads if t <= first), default=0)
        # The read that showed the next 'T' carries that exchange's first bytes.
        at_second = max((w for t, w in station.reads if t < second), default=0)
        sizes.append(at_second - at_first)
    return sizes


def key_latencies(station):
    opened, closed = [], []
    for _ in range(KEY_TRIALS):
        if station.pump(5, lambda: station.screen.link_char() == "R") is None:
            break
        station.pump(random.uniform(0.02, 0.25))
        receiving = station.screen.link_char() == "R"
        sent = station.press(F5)
        shown = station.pump(3, lambda: INFO_TEXT in station.screen.text())
        if shown is None:
            break
        if receiving:
            opened.append(1000 * (shown - sent))
        station.pump(random.uniform(0.3, 0.9))
        if station.pump(5, lambda: station.screen.link_char() == "R") is None:
            break
        station.pump(random.uniform(0.02, 0.25))
        receiving = station.screen.link_char() == "R"
        sent = station.press(ESC)
        gone = station.pump(3, lambda: INFO_TEXT not in station.screen.text())
        if gone is None:
            break
        if receiving:
            closed.append(1000 * (gone - sent))
        station.pump(random.uniform(0.3, 0.9))
    return opened, closed


def run(build, workdir):
    sim = Simulator(build, workdir, SIM_ARGS)
    station = None
    try:
        if sim.path is None:
            print("station_screen: mdsim printed no line:", sim.log_text())
            return False
        station = Station(build, workdir, sim.path)
        if station.pump(90, lambda: caught_up(sim)) is None:
            print("station_screen: the catch-up did not end; screen:")
            print(station.screen.text())
            return False
        station.pump(2)

        pid = station.proc.pid
        began, cpu_before, switches_before = time.time(), cpu_seconds(pid), context_switches(pid)
        station.pump(WINDOW_SECONDS)
        ended = time.time()
        cpu_percent = 100 * (cpu_seconds(pid) - cpu_before) / (ended - began)
        wakeups = (context_switches(pid) - switches_before) / (ended - began)
        sizes = bytes_per_exchange(station, began, ended)

        opened, closed = key_latencies(station)
        both = opened + closed

        ok = True
        if sizes:
            met = max(sizes) < BYTES_TARGET
            ok = ok and met
            print(f"station_screen: bytes per exchange over {len(sizes)} exchanges: median "
                  f"{statistics.median(sizes):.0f}, worst {max(sizes)} (target < {BYTES_TARGET}): "
                  f"{'OK' if met else 'MISSED'}")
        else:
            ok = False
            print("station_screen: no exchange was seen on the status line")
        if both:
            print(f"station_screen: key to screen while an answer arrives: F5 median "
                  f"{statistics.median(opened) if opened else float('nan'):.1f} ms, Esc median "
                  f"{statistics.median(closed) if closed else float('nan'):.1f} ms, worst "
                  f"{max(both):.1f} ms over {len(both)} presses")
        else:
            ok = False
            print("station_screen: no key press was answered on the screen; screen:")
            print(station.screen.text())
        met = cpu_percent < CPU_TARGET_PERCENT
        ok = ok and met
        print(f"station_screen: CPU while polling {cpu_percent:.2f}% of a core over "
              f"{ended - began:.0f} s (target < {CPU_TARGET_PERCENT}%): {'OK' if met else 'MISSED'}")
        print(f"station_screen: wake-ups while polling {wakeups:.1f} per second over "
              f"{ended - began:.0f} s (context switches of its threads)")
        return ok
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="bench_station_screen_") as workdir:
        ok = run(build, workdir)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
