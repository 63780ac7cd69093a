#!/usr/bin/env python3
"""What the station costs its terminal and its machine while it polls.

Run as: station_screen.py BUILD_DIR

mdstation polls mdsim (real-time clock) on a pseudo-terminal of 80 x 25
that this script owns and reads; a small screen model follows what the
station writes. Once the catch-up of the records is over:

- bytes per live exchange: everything written to the terminal from the
  read that turned the status line's link character to 'T' to the next
  such read (the live values of the main window, the status line, its
  clock); target: every exchange < 400;
- the same bytes against the least a terminal needs for the same screens:
  target at most 1.05 x, over all exchanges of the minute together. Each
  read of the terminal is one screen the station showed (it writes a
  screen at once), and each must be shown: the status line's 'T' and 'R'
  come and go within an exchange. The model, for every read: the cells
  whose character or attributes differ between the screen before and after
  it are written in reading order, starting from the cursor and attributes
  the station left. Each costs its UTF-8
  bytes; before it, the cheapest of the usual moves (CUP ESC[r;cH, CHA
  ESC[cG, VPA ESC[rd, CUU/CUD/CUF/CUB ESC[nA..D, carriage return,
  backspaces; a parameter of 1 left out) or rewriting the unchanged cells
  between the cursor and it in the same row; and an SGR only where its
  attributes differ from those in force, the shorter of changing what
  differs and a reset with what it sets. Every cell is one column wide; a
  line feed is left out (what it does depends on the line's ONLCR), and so
  is where the cursor ends;
- key to screen: F5 (Info dialog) and Esc (closing it) pressed at a random
  moment while an answer is received (link character 'R'), timed from the
  key's write to the moment the screen shows the change; target: the worst
  under 100 ms, the delay a user still takes for immediate;
- CPU: utime + stime of the station over the measuring window of a
  minute; target < 0.5 % of a core;
- wake-ups: the context switches of the station's threads over the same
  minute, per second (each return from a wait that blocked is one).

Every figure goes through figures.py. Exit code 0 when every target is met.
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
sys.path.insert(0, HERE)
from figures import begin, figure  # noqa: E402
from tmux_util import Simulator, cpu_seconds, end_on_sigterm, stop_process  # noqa: E402

SCRIPT = "station_screen"

SIM_ARGS = ["--rate", "1", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7",
            "--verbose"]
WINDOW_SECONDS = 60
KEY_TRIALS = 12
BYTES_TARGET = 400
RATIO_TARGET = 1.05
KEY_TARGET_MS = 100
CPU_TARGET_PERCENT = 0.5
F5 = b"\x1b[15~"
ESC = b"\x1b"
F8 = b"\x1b[19~"
INFO_TEXT = "Pocet spotrebicov"
LINK_COLUMN = 63  # the link character, in the bottom row, after "F8 Koniec │ "
CSI = re.compile(r"\x1b\[([0-9;?]*)([@-~])")


# The attribute slots an SGR sets, each held as the parameter text that set
# it (a colour as "31" or "38;5;208"), None where the default is in force.
FG, BG, INTENSITY, ITALIC, UNDERLINE, BLINK, REVERSE, HIDDEN = range(8)
PLAIN = (None,) * 8
SLOT_OF_ON = {"1": INTENSITY, "2": INTENSITY, "3": ITALIC, "4": UNDERLINE, "5": BLINK, "7": REVERSE,
              "8": HIDDEN}
SLOT_OF_OFF = {"22": INTENSITY, "23": ITALIC, "24": UNDERLINE, "25": BLINK, "27": REVERSE, "28": HIDDEN,
               "39": FG, "49": BG}
OFF_OF_SLOT = {slot: code for code, slot in SLOT_OF_OFF.items()}


def apply_sgr(attr, params):
    """The attributes after ESC [ params m with attr in force."""
    attr = list(attr)
    codes = params.split(";") if params else ["0"]
    i = 0
    while i < len(codes):
        code = codes[i] or "0"
        if code == "0":
            attr = list(PLAIN)
        elif code in SLOT_OF_ON:
            attr[SLOT_OF_ON[code]] = code
        elif code in SLOT_OF_OFF:
            attr[SLOT_OF_OFF[code]] = None
        elif code in ("38", "48"):
            length = 3 if i + 1 < len(codes) and codes[i + 1] == "5" else 5
            attr[FG if code == "38" else BG] = ";".join(codes[i:i + length])
            i += length - 1
        elif code.isdigit() and (30 <= int(code) <= 37 or 90 <= int(code) <= 97):
            attr[FG] = code
        elif code.isdigit() and (40 <= int(code) <= 47 or 100 <= int(code) <= 107):
            attr[BG] = code
        i += 1
    return tuple(attr)


class Screen:
    """Enough of a terminal to follow the station's output: cursor addressing
    and moves, carriage return, backspace, clears, and the attributes an SGR
    sets; every cell is one column wide. A cell is (character, attributes)."""

    def __init__(self, cols=80, rows=25):
        self.cols, self.rows = cols, rows
        self.attr = PLAIN
        self.grid = [[(" ", PLAIN)] * cols for _ in range(rows)]
        # x == cols: the last column was written, the next character wraps.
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
                self.x = max(0, min(self.x, self.cols - 1) - 1)
            elif ch == "\n":
                self.y = min(self.rows - 1, self.y + 1)
            elif ch >= " ":
                if self.x >= self.cols:
                    self.x, self.y = 0, min(self.rows - 1, self.y + 1)
                self.grid[self.y][self.x] = (ch, self.attr)
                self.x += 1
            i += 1

    def control(self, params, final):
        if final == "m":
            self.attr = apply_sgr(self.attr, params)
            return
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        n = numbers[0] if numbers and numbers[0] > 0 else 1
        x = min(self.x, self.cols - 1)
        if final in "Hf":
            col = numbers[1] if len(numbers) > 1 and numbers[1] > 0 else 1
            self.y, self.x = min(n, self.rows) - 1, min(col, self.cols) - 1
        elif final == "G":
            self.x = min(n, self.cols) - 1
        elif final == "d":
            self.y = min(n, self.rows) - 1
        elif final == "A":
            self.y = max(0, self.y - n)
        elif final == "B":
            self.y = min(self.rows - 1, self.y + n)
        elif final == "C":
            self.x = min(self.cols - 1, x + n)
        elif final == "D":
            self.x = max(0, x - n)
        elif final == "J" and numbers == [2]:
            self.grid = [[(" ", self.attr)] * self.cols for _ in range(self.rows)]

    def snapshot(self):
        return [row[:] for row in self.grid], self.x, self.y, self.attr

    def text(self):
        return "\n".join("".join(ch for ch, _ in row) for row in self.grid)

    def link_char(self):
        return self.grid[self.rows - 1][LINK_COLUMN][0]


def digits(n):
    return len(str(n))


def csi_move(n, one_is_default=True):
    """Bytes of ESC [ n X, n left out where it is 1."""
    return 3 + (0 if n == 1 and one_is_default else digits(n))


def cup(row, col):
    """ESC [ row ; col H, 1-based, each left out where it is 1."""
    row_part = 0 if row == 0 else digits(row + 1)
    return 3 + row_part if col == 0 else 4 + row_part + digits(col + 1)


def horizontal(x, col):
    """The fewest bytes from column x to col in the same row."""
    if x == col:
        return 0
    options = [csi_move(col + 1), 1 + (0 if col == 0 else min(csi_move(col), csi_move(col + 1)))]
    if col > x:
        options.append(csi_move(col - x))
    else:
        options += [x - col, csi_move(x - col)]
    return min(options)


def vertical(y, row):
    return 0 if y == row else min(csi_move(abs(row - y)), csi_move(row + 1))


def move_cost(screen, x, y, col, row):
    """The fewest bytes that take the cursor from (x, y) to (col, row)."""
    options = [cup(row, col)]
    if x >= screen.cols:
        # A wrap is pending: relative moves would start from the last column
        # on some terminals, a carriage return from the first on all.
        options.append(1 + vertical(y, row) + horizontal(0, col))
        if (col, row) == (0, y + 1) and row < screen.rows:
            options.append(0)
    else:
        options.append(vertical(y, row) + horizontal(x, col))
    return min(options)


def sgr_cost(now, wanted):
    """The fewest bytes of one SGR from the attributes now in force to wanted:
    changing only what differs, or a reset and what wanted sets."""
    if now == wanted:
        return 0
    changes = []
    for slot, (had, want) in enumerate(zip(now, wanted)):
        if had == want:
            continue
        if want is None:
            changes.append(OFF_OF_SLOT[slot])
            continue
        if slot == INTENSITY and had is not None:
            changes.append("22")  # bold and faint do not undo each other
        changes.append(want)
    if wanted == PLAIN:
        return 3  # ESC [ m
    fresh = ["0", *[want for want in wanted if want is not None]]
    return 3 + min(len(";".join(changes)), len(";".join(fresh)))


def cell_bytes(cell):
    return len(cell[0].encode())


def least_bytes(screen, before, after):
    """The fewest bytes that turn the screen of the snapshot before into the
    one after, the changed cells written in reading order."""
    grid0, x, y, attr = before
    grid1 = after[0]
    total = 0
    for row in range(screen.rows):
        for col in range(screen.cols):
            cell = grid1[row][col]
            if cell == grid0[row][col]:
                continue
            ways = [move_cost(screen, x, y, col, row) + sgr_cost(attr, cell[1])]
            if row == y and x < col:
                # Rewriting the unchanged cells up to this one may be cheaper.
                cost, now = 0, attr
                for between in grid1[row][x:col]:
                    cost += sgr_cost(now, between[1]) + cell_bytes(between)
                    now = between[1]
                ways.append(cost + sgr_cost(now, cell[1]))
            total += min(ways) + cell_bytes(cell)
            x, y, attr = col + 1, row, cell[1]
    return total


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
        # The least bytes a terminal needs for every screen the station has
        # shown so far: each read is one (the station writes a screen at once).
        self.least = 0
        # (time, bytes written, least bytes) before every read that turned the
        # link character to 'T': a request went out, an exchange begins.
        self.requests = []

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
                before = self.screen.snapshot()
                link = self.screen.link_char()
                self.screen.feed(data)
                if link != "T" and self.screen.link_char() == "T":
                    self.requests.append((now, self.written, self.least))
                self.written += len(data)
                self.least += least_bytes(self.screen, before, self.screen.snapshot())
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


def exchanges_written(station, began, ended):
    """(bytes written, least bytes a terminal needs) of every exchange within
    the window, each from the read that showed a 'T' to the next such read."""
    starts = [(written, least) for t, written, least in station.requests if began <= t <= ended]
    return [(w2 - w1, l2 - l1) for (w1, l1), (w2, l2) in zip(starts, starts[1:])]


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


def report_exchanges(exchanges):
    if not exchanges:
        return figure(SCRIPT, "bytes per live exchange, worst", None, "", f"< {BYTES_TARGET}", False,
                      detail="no exchange was seen on the status line")
    sizes = [written for written, _ in exchanges]
    ratios = [written / least for written, least in exchanges if least]
    met = figure(SCRIPT, "bytes per live exchange, worst", max(sizes), "bytes", f"< {BYTES_TARGET}",
                 max(sizes) < BYTES_TARGET, places=0,
                 detail=f"median {statistics.median(sizes):.0f} over {len(sizes)} exchanges")
    least = sum(least for _, least in exchanges)
    ratio = sum(sizes) / max(1, least)
    return figure(SCRIPT, "bytes per live exchange / least a terminal needs", ratio, "x",
                  f"<= {RATIO_TARGET:g} x", ratio <= RATIO_TARGET, places=3,
                  detail=f"{sum(sizes)} bytes written where {least} would do; per exchange median "
                         f"{statistics.median(ratios):.3f} x, worst {max(ratios):.3f} x") and met


def median_text(times):
    return f"{statistics.median(times):.1f} ms" if times else "none"


def report_keys(opened, closed, screen):
    both = opened + closed
    name = "key to screen while an answer arrives, worst"
    if not both:
        print("station_screen: no key press was answered on the screen; screen:")
        print(screen.text())
        return figure(SCRIPT, name, None, "", f"< {KEY_TARGET_MS:g} ms", False)
    return figure(SCRIPT, name, max(both), "ms", f"< {KEY_TARGET_MS:g} ms", max(both) < KEY_TARGET_MS,
                  places=1, detail=f"F5 median {median_text(opened)}, Esc median {median_text(closed)}, "
                                   f"{len(both)} presses")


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
        exchanges = exchanges_written(station, began, ended)

        opened, closed = key_latencies(station)

        ok = report_exchanges(exchanges)
        ok = report_keys(opened, closed, station.screen) and ok
        ok = figure(SCRIPT, "CPU while polling", cpu_percent, "% of a core",
                    f"< {CPU_TARGET_PERCENT:g} % of a core", cpu_percent < CPU_TARGET_PERCENT,
                    detail=f"over {ended - began:.0f} s") and ok
        print(f"station_screen: wake-ups while polling {wakeups:.1f} per second over "
              f"{ended - began:.0f} s (context switches of its threads)")
        return ok
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    begin(SCRIPT)
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="bench_station_screen_") as workdir:
        ok = run(build, workdir)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
