#!/usr/bin/env python3
"""How long mdreport takes as a whole process on a year of full months.

Twelve month files of 3071 records each are written to a temporary
directory; `mdreport summary` over the directory and `mdreport csv` of all
twelve files each run several times, and the best wall-clock time is
printed against its budget (20 ms and 50 ms). Output goes to /dev/null, so
the figure is the program's own work, not the terminal's.

Run as: report_speed.py BUILD_DIR [RUNS]
"""

import calendar
import os
import struct
import subprocess
import sys
import tempfile
import time

SUMMARY_BUDGET_MS = 20
CSV_BUDGET_MS = 50


# A full file: the month's quarter hours behind the fillers that make up 3071.
def write_full_month(path, month_index, days):
    records = [struct.pack("<HHH", month_index, 0, 0)]
    records += [struct.pack("<HHH", 1439, 0xFFFF, 0xFFFF)] * (3071 - days * 96)
    for i in range(days * 96):
        day, quarter = divmod(i, 96)
        minute = (day + 1) * 1440 + quarter * 15
        records.append(struct.pack("<HHH", minute, 100 + i % 400, 50 + i % 100))
    with open(path, "wb") as f:
        f.write(b"".join(records))


def best_ms(argv, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        with open(os.devnull, "wb") as sink:
            code = subprocess.run(argv, stdout=sink, stderr=subprocess.PIPE).returncode
        elapsed = (time.perf_counter() - start) * 1000
        if code != 0:
            raise SystemExit(f"{argv[1]} failed with exit code {code}")
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    mdreport = os.path.join(build, "mdreport")
    codes = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for m in range(12):
            path = os.path.join(work, codes[3 * m:3 * m + 3] + "2027.DAT")
            write_full_month(path, 2027 * 12 + m, calendar.monthrange(2027, m + 1)[1])
            paths.append(path)
        summary = best_ms([mdreport, "summary", work], runs)
        csv = best_ms([mdreport, "csv", *paths], runs)
    print(f"mdreport summary of 12 full months: {summary:.1f} ms (budget {SUMMARY_BUDGET_MS} ms)")
    print(f"mdreport csv of 12 full months:     {csv:.1f} ms (budget {CSV_BUDGET_MS} ms)")


if __name__ == "__main__":
    main()
