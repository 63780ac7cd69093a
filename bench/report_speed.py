#!/usr/bin/env python3
"""How long mdreport takes as a whole process on a year of full months.

Twelve month files of 3071 records each are written to a temporary
directory. `mdreport csv` and `mdreport json` of all twelve files and
`mdreport summary` of the directory run RUNS times each, in turns with `cat`
of the same files, and the median wall-clock time is printed beside its
goal: csv and json a third of what they took before the rows were written
through one buffer (BEFORE_MS, measured the same way on this machine), the
summary 20 ms; csv and json also as a multiple of `cat`. Then `mdreport
html`, its best time against 100 ms, the page's size against 2 MB and,
where Chromium is installed, the first contentful paint of the page as the
browser itself times it (headless, over its DevTools pipe). Last, a year
with the station's event logs beside its month files (a busy regulator:
a quarter line every quarter hour, three sheds a day, a warning): the
summary's extra time over the same months without their logs, in the
same turns, against 20 ms, and the HTML page with its stage strips against
the same 100 ms and 2 MB. Output goes to
/dev/null, so the figure is the program's own work, not the terminal's.
Every figure goes through figures.py, which marks one past its goal; the
run still finishes.

Run as: report_speed.py BUILD_DIR [RUNS]
With REPORT_SPEED_BEFORE naming an older mdreport, that one is timed in the
same turns and its medians replace BEFORE_MS.
"""

import calendar
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from figures import begin, figure  # noqa: E402

SCRIPT = "report_speed"
SUMMARY_BUDGET_MS = 20
# csv and json before their rows went through one buffer: the median of 21
# runs of this script on the build machine (the issue saw 26 to 44 ms).
BEFORE_MS = {"csv": 42.0, "json": 50.0}
SPEED_UP = 3
HTML_BUDGET_MS = 100
HTML_BUDGET_BYTES = 2 * 1000 * 1000
PAINT_RUNS = 5
EVENT_LOG_BUDGET_MS = 20
# Months gone by, so that their logs count in full and not only up to now.
LOGGED_YEAR = 2025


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


def write_event_log(path, year, month):
    """A month of the log as a busy regulator leaves it: a quarter line every
    quarter hour, three sheds a day (to stage 1, then 2, back to 0) and a
    warning before the first."""
    heading = ("# mdstation events 1 (docs/event-log-format.md)\n# pc_time regulator_clock event "
               "stage tariff period_seconds power average_power projected level\n")
    lines = [heading]
    start = calendar.timegm((year, month, 1, 0, 0, 0))
    for day in range(calendar.monthrange(year, month)[1]):
        stage = 0
        for quarter in range(96):
            at = start + day * 86400 + quarter * 900
            events = [(0, "quarter", "-")]
            if quarter % 32 == 8:
                events += [(60, "warning-above", "400"), (120, "stage", None)]
                stage = 1
            elif quarter % 32 in (9, 10):
                events.append((300, "stage", None))
                stage = 2 if stage == 1 else 0
            for offset, kind, level in events:
                t = time.gmtime(at + offset)
                lines.append(f"{time.strftime('%Y-%m-%dT%H:%M:%SZ', t)} "
                             f"{time.strftime('%Y-%m-%dT%H:%M', t)} {kind} {stage} VT "
                             f"{offset} 410 380 420 {level or '-'}\n")
    with open(path, "w") as f:
        f.write("".join(lines))


def run_ms(argv):
    start = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        code = subprocess.run(argv, stdout=sink, stderr=subprocess.PIPE).returncode
    elapsed = (time.perf_counter() - start) * 1000
    if code != 0:
        raise SystemExit(f"{' '.join(argv[:2])} failed with exit code {code}")
    return elapsed


def best_ms(argv, runs):
    return min(run_ms(argv) for _ in range(runs))


def median_ms(commands, runs):
    """The median of each named command, the commands run in turns so that
    a busy moment of the machine falls on all of them alike."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            times[name].append(run_ms(argv))
    return {name: statistics.median(t) for name, t in times.items()}


class DevToolsPipe:
    """Chromium driven over --remote-debugging-pipe: JSON messages ended by NUL
    on the browser's file descriptors 3 (commands) and 4 (answers, events)."""

    def __init__(self):
        to_browser, self.commands = os.pipe()
        self.answers, from_browser = os.pipe()
        self.profile = tempfile.TemporaryDirectory()

        def wire():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        self.browser = subprocess.Popen(
            [shutil.which("chromium"), "--headless", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-pipe", "--user-data-dir=" + self.profile.name, "--no-first-run"],
            pass_fds=(3, 4, to_browser, from_browser), preexec_fn=wire,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.answers, 65536)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.read()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def wait_event(self, method, session, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[i]
                    return event
            self.events.append(self.read())
        raise RuntimeError("no " + method)

    def close(self):
        self.browser.terminate()
        self.browser.wait(timeout=30)
        os.close(self.commands)
        os.close(self.answers)
        self.profile.cleanup()


# The page's first contentful paint in ms after its navigation began, as
# Chromium's paint timing gives it; the best of PAINT_RUNS fresh tabs.
def first_paint_ms(page):
    browser = DevToolsPipe()
    try:
        best = None
        for _ in range(PAINT_RUNS):
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget",
                                   {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Page.enable", session=session)
            browser.call("Page.navigate", {"url": "file://" + page}, session)
            browser.wait_event("Page.loadEventFired", session)
            paint = None
            for _ in range(100):
                value = browser.call("Runtime.evaluate", {
                    "expression": "(performance.getEntriesByName('first-contentful-paint')[0]"
                                  " || {}).startTime", "returnByValue": True},
                    session)["result"].get("value")
                if value is not None:
                    paint = value
                    break
                time.sleep(0.05)
            browser.call("Target.closeTarget", {"targetId": target})
            if paint is not None:
                best = paint if best is None else min(best, paint)
        return best
    finally:
        browser.close()


def page_size(argv):
    return len(subprocess.run(argv, capture_output=True, check=True).stdout)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    begin(SCRIPT)
    mdreport = os.path.join(build, "mdreport")
    codes = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for m in range(12):
            path = os.path.join(work, codes[3 * m:3 * m + 3] + "2027.DAT")
            write_full_month(path, 2027 * 12 + m, calendar.monthrange(2027, m + 1)[1])
            paths.append(path)
        commands = {"cat": ["cat", *paths], "csv": [mdreport, "csv", *paths],
                    "json": [mdreport, "json", *paths], "summary": [mdreport, "summary", work]}
        before = os.environ.get("REPORT_SPEED_BEFORE")
        if before:
            commands["csv before"] = [before, "csv", *paths]
            commands["json before"] = [before, "json", *paths]
        medians = median_ms(commands, runs)
        html_argv = [mdreport, "html", "--limit-vt", "400", "--limit-nt", "250", "--price", "40",
                     work]
        html = best_ms(html_argv, runs)
        page = os.path.join(work, "report.html")
        with open(page, "wb") as f:
            f.write(subprocess.run(html_argv, capture_output=True, check=True).stdout)
        size = os.path.getsize(page)
        paint = first_paint_ms(page) if shutil.which("chromium") else None
        logged, unlogged = os.path.join(work, "logged"), os.path.join(work, "unlogged")
        for directory in (logged, unlogged):
            os.mkdir(directory)
            for m in range(12):
                stem = codes[3 * m:3 * m + 3] + str(LOGGED_YEAR)
                write_full_month(os.path.join(directory, stem + ".DAT"), LOGGED_YEAR * 12 + m,
                                 calendar.monthrange(LOGGED_YEAR, m + 1)[1])
                if directory == logged:
                    write_event_log(os.path.join(directory, stem + ".EVT"), LOGGED_YEAR, m + 1)
        logs = median_ms({"without": [mdreport, "summary", unlogged],
                          "with": [mdreport, "summary", logged]}, runs)
        logged_html = best_ms([mdreport, "html", logged], runs)
        logged_size = len(subprocess.run([mdreport, "html", logged], capture_output=True,
                                         check=True).stdout)
    print(f"mdreport of 12 full months, the median of {runs} runs (cat of the files: "
          f"{medians['cat']:.1f} ms):")
    for report in ("csv", "json"):
        took = medians[report]
        was = medians.get(report + " before", BEFORE_MS[report])
        goal = was / SPEED_UP
        figure(SCRIPT, f"{report} of a year", took, "ms", f"<= {goal:.1f} ms", took <= goal, places=1,
               detail=f"{SPEED_UP} x faster than {was:.1f} ms: {was / took:.1f} x; "
                      f"{took / medians['cat']:.1f} x cat")
    summary = medians["summary"]
    figure(SCRIPT, "summary of a year", summary, "ms", f"<= {SUMMARY_BUDGET_MS} ms",
           summary <= SUMMARY_BUDGET_MS, places=1)
    figure(SCRIPT, "html of a year, best", html, "ms", f"<= {HTML_BUDGET_MS} ms", html <= HTML_BUDGET_MS,
           places=1)
    figure(SCRIPT, "html page of a year", size / 1e6, "MB", f"<= {HTML_BUDGET_BYTES / 1e6:g} MB",
           size <= HTML_BUDGET_BYTES)
    extra = logs["with"] - logs["without"]
    figure(SCRIPT, "summary of a year, extra for its event logs", extra, "ms",
           f"<= {EVENT_LOG_BUDGET_MS} ms", extra <= EVENT_LOG_BUDGET_MS, places=1,
           detail=f"{logs['with']:.1f} ms against {logs['without']:.1f} ms without them")
    figure(SCRIPT, "html of a year with event logs, best", logged_html, "ms",
           f"<= {HTML_BUDGET_MS} ms", logged_html <= HTML_BUDGET_MS, places=1)
    figure(SCRIPT, "html page of a year with event logs", logged_size / 1e6, "MB",
           f"<= {HTML_BUDGET_BYTES / 1e6:g} MB", logged_size <= HTML_BUDGET_BYTES)
    if paint is None:
        print("first paint of that page in Chromium: not measured (chromium not installed)")
    else:
        print(f"first paint of that page in Chromium: {paint:.0f} ms (headless, best of {PAINT_RUNS})")


if __name__ == "__main__":
    main()
