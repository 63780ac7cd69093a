#!/usr/bin/env python3
"""The link's pace on the wire: mdstation fetches 420 records from mdsim.

Run as: link_pace.py BUILD_DIR

A relay of ours sits on the line between the station and the simulator and
stamps every byte as it passes: the station's request bytes when it hands
them over, the simulator's answer bytes when their stop bit would arrive
(mdsim sends each at that moment, at 1200 baud). The station runs under
`strace -e ioctl` where strace is there, to see when it turns the line round
(RTS off); without strace that part is left out.

Targets, all from the regulator's side of the line:
  - between the last byte of an answer and the first byte of the next
    request: 23 ticks (the 21-tick poll interval and the 2-tick wait), +-1;
  - the line is receiving before the first byte of an answer that starts
    30 ms after the request, and no answer loses a byte (no request repeats);
  - fetching 420 records into an empty directory takes at most 2% longer
    than the exchanges need: request and answer bytes at 10 bits per byte at
    1200 baud, the regulator's 30 ms turn-round, 23 ticks between exchanges.
Exit code 0 when every target is met.
"""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from tmux_util import (TICKS_PER_SECOND, Simulator, StationPane, end_on_sigterm, have_tmux,  # noqa: E402
                       wait_for)

BAUD = 1200
BYTE_SECONDS = 10 / BAUD
TURN_ROUND = 0.030
PAUSE_TICKS = 23
# Four full days and nine hours of May: 4 x 96 + 36 quarter hours.
RECORDS = 420
SIM_ARGS = ["--rate", "1", "--start", "2024-05-05 09:00", "--keep-days", "0", "--seed", "3",
            "--delay", str(int(TURN_ROUND * 1000))]


class Relay(threading.Thread):
    """Passes bytes both ways between the station's pty and the simulator's."""

    def __init__(self, sim_path):
        super().__init__(daemon=True)
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.sim = os.open(sim_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.sim)
        self.events = []  # (wall-clock time, 'q' request or 'a' answer, byte)
        self.lock = threading.Lock()
        self.stopping = False

    def run(self):
        while not self.stopping:
            ready, _, _ = select.select([self.master, self.sim], [], [], 0.1)
            for fd in ready:
                try:
                    data = os.read(fd, 512)
                except OSError:
                    continue
                now = time.time()
                os.write(self.sim if fd == self.master else self.master, data)
                tag = "q" if fd == self.master else "a"
                with self.lock:
                    self.events.extend((now, tag, b) for b in data)

    def frames(self, tag):
        """The frames of one direction: (time of first byte, of last byte, bytes)."""
        with self.lock:
            stream = [(t, b) for t, d, b in self.events if d == tag]
        found = []
        i = 0
        while i < len(stream):
            total = stream[i][1] + 2
            if i + total > len(stream):
                break
            chunk = stream[i:i + total]
            found.append((chunk[0][0], chunk[-1][0], bytes(b for _, b in chunk)))
            i += total
        return found

    def close(self):
        self.stopping = True
        self.join(2)
        for fd in (self.master, self.slave, self.sim):
            os.close(fd)


def exchanges(relay):
    """Each request with the answer that followed it before the next request."""
    requests = relay.frames("q")
    answers = relay.frames("a")
    paired = []
    for i, (q_first, q_last, q) in enumerate(requests):
        following = requests[i + 1][0] if i + 1 < len(requests) else float("inf")
        answer = next((a for a in answers if q_first < a[0] < following), None)
        paired.append(((q_first, q_last, q), answer))
    return paired


def fetched_by(paired):
    """Index of the exchange whose answer brings the 420th record, or None."""
    total = 0
    for i, ((_, _, q), answer) in enumerate(paired):
        if q[2] == 3 and answer is not None and answer[2][1] == 0x80:
            total += (answer[2][0] - 1) // 6
            if total >= RECORDS:
                return i
    return None


def rts_off_times(trace_path):
    if not trace_path or not os.path.exists(trace_path):
        return []
    times = []
    for line in open(trace_path):
        m = re.match(r"^(?:\d+\s+)?(\d+\.\d+) ioctl\(\d+, TIOCMBIC", line)
        if m:
            times.append(float(m.group(1)))
    return times


def report(paired, last, rts_off):
    ok = True
    used = paired[:last + 1]
    gaps = [(used[i + 1][0][0] - used[i][1][1]) * TICKS_PER_SECOND for i in range(len(used) - 1)]
    bad_gaps = [g for g in gaps if abs(g - PAUSE_TICKS) > 1]
    print(f"link_pace: answer end to next request: {len(gaps)} gaps, min {min(gaps):.2f}, "
          f"mean {sum(gaps) / len(gaps):.2f}, max {max(gaps):.2f} ticks "
          f"(target {PAUSE_TICKS} +-1): {'OK' if not bad_gaps else 'MISSED'}")
    ok &= not bad_gaps

    kinds = [q[2] for (_, _, q), _ in used]
    repeats = sum(1 for i in range(1, len(used)) if used[i][0][2] == used[i - 1][0][2] and kinds[i] != 2)
    unanswered = sum(1 for _, a in used if a is None or a[2][1] != 0x80)
    sequence = "".join(str(k) for k in kinds)
    print(f"link_pace: requests by kind {sequence}; repeated {repeats}, unanswered {unanswered}: "
          f"{'OK' if repeats == 0 and unanswered == 0 else 'MISSED'}")
    ok &= repeats == 0 and unanswered == 0

    if rts_off:
        late = []
        margins = []
        for (q_first, _, q), answer in used:
            wire_free = q_first + len(q) * BYTE_SECONDS
            turned = next((t for t in rts_off if t > q_first), None)
            if turned is None or answer is None:
                continue
            late.append((turned - wire_free) * 1000)
            margins.append((answer[0] - turned) * 1000)
        lost = sum(1 for m in margins if m <= 0)
        print(f"link_pace: line turned to receiving {min(late):.1f} to {max(late):.1f} ms after "
              f"the request's last bit; first answer byte {min(margins):.1f} ms or more after that "
              f"(target > 0): {'OK' if margins and lost == 0 else 'MISSED'}")
        ok &= bool(margins) and lost == 0
    else:
        print("link_pace: no strace: the turn-round moment is not measured (no lost answer above)")

    measured = used[-1][1][1] - used[0][0][0]
    ideal = sum((len(q) + len(a[2])) * BYTE_SECONDS + TURN_ROUND for (_, _, q), a in used)
    ideal += (len(used) - 1) * PAUSE_TICKS / TICKS_PER_SECOND
    excess = (measured / ideal - 1) * 100
    print(f"link_pace: {RECORDS} records in {len(used)} exchanges: {measured:.3f} s on the wire, "
          f"ideal {ideal:.3f} s ({excess:+.2f}%, target <= +2%): {'OK' if excess <= 2 else 'MISSED'}")
    ok &= excess <= 2
    print(f"link_pace: records fetched per minute: {60 * RECORDS / measured:.0f}, the protocol's "
          f"most at {BAUD} baud {60 * RECORDS / ideal:.0f}")
    return ok


def run(build, workdir):
    sim = Simulator(build, workdir, SIM_ARGS + ["--dump-dir", os.path.join(workdir, "dump")])
    os.mkdir(os.path.join(workdir, "dump"))
    relay = station = None
    trace = os.path.join(workdir, "station.strace") if shutil.which("strace") else None
    try:
        if sim.path is None:
            print("link_pace: mdsim printed no line:", sim.log_text())
            return False
        relay = Relay(sim.path)
        relay.start()
        prefix = ("env", "MDSTATION_SOUND=off")
        if trace:
            prefix += ("strace", "-f", "-ttt", "--seccomp-bpf", "-e", "trace=ioctl", "-o", trace)
        station = StationPane(build, workdir, [relay.path], "pace", prefix=prefix)
        last = wait_for(lambda: fetched_by(exchanges(relay)), 120.0, 0.5)
        if last is None:
            print("link_pace: the station did not fetch the records; screen:")
            print("\n".join(station.screen()))
            return False
        # One more exchange, so that the answer of the last one is complete.
        wait_for(lambda: len(exchanges(relay)) > last + 1, 5.0)
        ok = report(exchanges(relay), last, rts_off_times(trace))
        code = station.quit()
        if code != "0":
            print(f"link_pace: F8 did not end the station (exit code {code})")
            ok = False
        return ok
    finally:
        if station is not None:
            station.close()
        if relay is not None:
            relay.close()
        sim.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if not have_tmux():
        print("link_pace: tmux is missing")
        return 1
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="integ_link_pace_") as workdir:
        ok = run(build, workdir)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
