#!/usr/bin/env python3
"""CPU time and wake-ups of the idle toolkit demo in tmux over 30 seconds.

An idle program should wake only when a time-out it asked for expires (the
toolkit's loop asks for one pass a second when nothing asks for sooner) or
when input arrives, and use well under 0.2% of a core. The process's own
counters are read before and after: utime+stime from /proc/PID/stat, the
nanoseconds on the CPU from /proc/PID/schedstat, and the voluntary context
switches (each one a sleep that ended) from /proc/PID/status.

Run as: tv_idle_cpu.py BUILD_DIR [SECONDS]
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tmux_util import Session, have_tmux  # noqa: E402

LIMIT_PERCENT = 0.2


def counters(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)
    with open(f"/proc/{pid}/schedstat") as f:
        on_cpu_ns = int(f.read().split()[0])
    switches = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                switches = int(line.split()[1])
    return ticks, on_cpu_ns, switches


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    demo = os.path.join(build, "tvdemo")
    if not have_tmux():
        print("tv_idle_cpu: skipped: tmux is not installed")
        return 0
    if not os.path.exists(demo):
        print(f"tv_idle_cpu: {demo} is not built")
        return 1
    hz = os.sysconf("SC_CLK_TCK")
    with tempfile.TemporaryDirectory(prefix="tvterm-bench-") as workdir:
        with Session("tvterm-idle", [demo, os.path.join(workdir, "out")], cwd=workdir) as session:
            if not session.wait_for_text("Demo"):
                print("tv_idle_cpu: the demo did not start")
                return 1
            pid = session.program_pid("tvdemo")
            time.sleep(2.0)  # let the first screen and the first passes settle
            ticks0, ns0, sw0 = counters(pid)
            start = time.monotonic()
            time.sleep(seconds)
            ticks1, ns1, sw1 = counters(pid)
            elapsed = time.monotonic() - start
            session.send_keys("F10")
            session.exit_code(10)
    cpu_s = (ns1 - ns0) / 1e9
    percent = 100.0 * cpu_s / elapsed
    wakeups = sw1 - sw0
    print(f"tv_idle_cpu: {elapsed:.1f} s idle: {cpu_s * 1000:.2f} ms on the CPU ({percent:.4f}% of a core,"
          f" limit {LIMIT_PERCENT}%), utime+stime {ticks1 - ticks0} ticks of 1/{hz} s,"
          f" {wakeups} wake-ups ({wakeups / elapsed:.2f}/s)")
    if percent >= LIMIT_PERCENT:
        print("tv_idle_cpu: FAIL")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
