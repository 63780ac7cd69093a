#!/usr/bin/env python3
"""How long mdreport takes as a whole process on a year of full months.

Twelve month files of 3071 records each are written to a temporary
directory; `mdreport summary` over the directory, `mdreport csv` of all
twelve files and `mdreport html` of the directory each run several times,
and the best wall-clock time is printed against its budget (20, 50 and
100 ms). Output goes to /dev/null, so the figure is the program's own work,
not the terminal's. The HTML page's size is printed against its budget
(2 MB), and, where Chromium is installed, the first contentful paint of the
page as the browser itself times it (headless, over its DevTools pipe).

Run as: report_speed.py BUILD_DIR [RUNS]
"""

import calendar
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SUMMARY_BUDGET_MS = 20
CSV_BUDGET_MS = 50
HTML_BUDGET_MS = 100
HTML_BUDGET_BYTES = 2 * 1000 * 1000
PAINT_RUNS = 5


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
        html_argv = [mdreport, "html", "--limit-vt", "400", "--limit-nt", "250", "--price", "40",
                     work]
        html = best_ms(html_argv, runs)
        page = os.path.join(work, "report.html")
        with open(page, "wb") as f:
            f.write(subprocess.run(html_argv, capture_output=True, check=True).stdout)
        size = os.path.getsize(page)
        paint = first_paint_ms(page) if shutil.which("chromium") else None
    print(f"mdreport summary of 12 full months: {summary:.1f} ms (budget {SUMMARY_BUDGET_MS} ms)")
    print(f"mdreport csv of 12 full months:     {csv:.1f} ms (budget {CSV_BUDGET_MS} ms)")
    print(f"mdreport html of 12 full months:    {html:.1f} ms (budget {HTML_BUDGET_MS} ms), "
          f"{size / 1e6:.2f} MB (budget {HTML_BUDGET_BYTES / 1e6:.0f} MB)")
    if paint is None:
        print("first paint of that page in Chromium: not measured (chromium not installed)")
    else:
        print(f"first paint of that page in Chromium: {paint:.0f} ms (headless, best of {PAINT_RUNS})")


if __name__ == "__main__":
    main()
