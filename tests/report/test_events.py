"""mdreport on the station's event log as a user runs it: `events` as a
table, CSV and JSON Lines on real files in a directory (months found in
order, a torn tail and bad lines named once), the stage figures of
`summary`, and the HTML strip under the heat map opened in headless
Chromium, its shapes found at the x of the quarter hours they cover.
Without Chromium the browser part is skipped, except in CI, where that is
a failure.

The fixture: September 2025 in Europe/Bratislava (UTC+2). August's last
line carries stage 1 into the month; a shed to stage 3 with a warning on
the 1st; a stop; the link back on the 10th at stage 2 (a rise seen across
the gap) and offline 40 minutes later. October's file has a bad line and a
torn last line.
"""

import csv
import datetime
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from zoneinfo import ZoneInfo

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MDREPORT = os.path.join(BUILD, "mdreport")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_browser import browse, near, need_chromium, read_png  # noqa: E402

ZONE_NAME = "Europe/Bratislava"
ZONE = ZoneInfo(ZONE_NAME)
UTC = datetime.timezone.utc
SVG_NS = "{http://www.w3.org/2000/svg}"
GAP_GREY = (0xd4, 0xd4, 0xd4)
HEADING = ("# mdstation events 1 (docs/event-log-format.md)\n"
           "# pc_time regulator_clock event stage tariff period_seconds power average_power "
           "projected level\n")


def event(utc, kind, stage="-", tariff="-", level="-", projected="-"):
    """A line as the station writes it; the regulator's clock is the local minute."""
    at = datetime.datetime.fromisoformat(utc).replace(tzinfo=UTC)
    clock = "-" if kind in ("offline", "stop") else at.astimezone(ZONE).strftime("%Y-%m-%dT%H:%M")
    values = "- - - -" if stage == "-" else "300 410 380 " + str(projected)
    return f"{at:%Y-%m-%dT%H:%M:%SZ} {clock} {kind} {stage} {tariff} {values} {level}\n"


AUGUST = [event("2025-08-31T21:45:00", "quarter", 1, "NT"),
          event("2025-08-31T21:55:00", "stage", 1, "NT")]
SEPTEMBER = [
    event("2025-08-31T22:00:01", "month", 1, "NT"),
    event("2025-08-31T22:10:00", "stage", 0, "NT"),
    event("2025-08-31T22:15:00", "quarter", 0, "NT"),
    event("2025-08-31T22:30:00", "stage", 3, "NT"),
    event("2025-08-31T22:40:00", "warning-above", 3, "NT", level=400, projected=430),
    event("2025-08-31T22:45:00", "quarter", 3, "NT"),
    event("2025-08-31T22:50:00", "stage", 0, "NT"),
    event("2025-08-31T22:55:00", "stop"),
    event("2025-09-10T08:00:00", "online", 2, "VT"),
    event("2025-09-10T08:15:00", "quarter", 2, "VT"),
    event("2025-09-10T08:20:00", "tariff", 2, "NT"),
    event("2025-09-10T08:30:00", "quarter", 2, "NT"),
    event("2025-09-10T08:40:00", "offline"),
]
OCTOBER = [event("2025-10-01T06:00:00", "online", 0, "VT"),
           "2025-10-01T06:00:00Z online\n",
           event("2025-10-01T06:15:00", "quarter", 0, "VT")]
OCTOBER_TORN = "2025-10-01T06:3"

# The figures of September worked out by hand from the lines above.
SECONDS = {"1": 600, "0": 1200 + 300, "3": 1200, "2": 2400}
MONTH_SECONDS = 30 * 86400


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def write_month(path, year, month, days):
    """A month file with one record a quarter hour over its first days."""
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", year * 12 + month - 1, 0, 0))
        for q in range(days * 96):
            f.write(struct.pack("<HHH", 1440 + q * 15, 100 + q % 40, 20))


def run(*args, lang="C.UTF-8"):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANGUAGE")}
    return subprocess.run([MDREPORT, *args], capture_output=True,
                          env=dict(env, TZ=ZONE_NAME, LANG=lang))


def local_iso(line):
    at = datetime.datetime.strptime(line.split()[0], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=UTC)
    return at.astimezone(ZONE).isoformat()


class EventsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = os.path.join(cls.tmp.name, "station")
        os.mkdir(cls.dir)
        write(os.path.join(cls.dir, "AUG2025.EVT"), HEADING + "".join(AUGUST))
        write(os.path.join(cls.dir, "SEP2025.EVT"), HEADING + "".join(SEPTEMBER))
        cls.october = os.path.join(cls.dir, "OCT2025.EVT")
        write(cls.october, HEADING + "".join(OCTOBER) + OCTOBER_TORN)
        write_month(os.path.join(cls.dir, "SEP2025.DAT"), 2025, 9, 12)
        # The same month file alone, for what a month without an event log prints.
        cls.bare = os.path.join(cls.tmp.name, "bare")
        os.mkdir(cls.bare)
        write_month(os.path.join(cls.bare, "SEP2025.DAT"), 2025, 9, 12)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def good_lines(self, every):
        lines = AUGUST + SEPTEMBER + [OCTOBER[0], OCTOBER[2]]
        return [l for l in lines if every or l.split()[2] != "quarter"]

    def assert_october_named_once(self, stderr):
        text = stderr.decode()
        self.assertEqual(text.count("OCT2025.EVT"), 2, text)
        self.assertIn("OCT2025.EVT: line 4 is not an event", text)
        self.assertIn("OCT2025.EVT: its last line was cut short", text)
        self.assertNotIn("SEP2025", text)

    def test_csv_lists_every_file_in_month_order_with_local_times(self):
        for every in (False, True):
            with self.subTest(every=every):
                result = run("events", "--csv", *(["--all"] if every else []), self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)  # the bad line
                self.assert_october_named_once(result.stderr)
                self.assertIn(b"\r\n", result.stdout)
                rows = list(csv.reader(io.StringIO(result.stdout.decode(), newline="")))
                self.assertEqual(rows[0], ["pc_time", "regulator_clock", "event", "stage",
                                           "tariff", "period_seconds", "power",
                                           "average_power", "projected", "level"])
                expected = []
                for line in self.good_lines(every):
                    fields = line.split()
                    expected.append([local_iso(line)] +
                                    [("" if f == "-" else f) for f in fields[1:]])
                self.assertEqual(rows[1:], expected)

    def test_json_lines_carry_numbers_texts_and_nulls(self):
        result = run("events", "--json", "--utc", self.dir)
        objects = [json.loads(l) for l in result.stdout.decode().splitlines()]
        self.assertEqual(len(objects), len(self.good_lines(False)))
        warning = next(o for o in objects if o["event"] == "warning-above")
        self.assertEqual(warning, {"pc_time": "2025-08-31T22:40:00Z",
                                   "regulator_clock": "2025-09-01T00:40", "event": "warning-above",
                                   "stage": 3, "tariff": "NT", "period_seconds": 300, "power": 410,
                                   "average_power": 380, "projected": 430, "level": 400})
        offline = next(o for o in objects if o["event"] == "offline")
        self.assertEqual([k for k, v in offline.items() if v is not None], ["pc_time", "event"])

    def test_table_for_people(self):
        result = run("events", os.path.join(self.dir, "SEP2025.EVT"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0].split()[:4], ["PC", "time", "regulator", "clock"])
        rows = [l.split() for l in lines[1:]]
        # Columns of fixed width: the event word after the two times.
        self.assertEqual([l[44:58].strip() for l in lines[1:]],
                         [l.split()[2] for l in self.good_lines(False) if l in SEPTEMBER])
        self.assertEqual(rows[5][:3], ["2025-09-01T00:55:00+02:00", "-", "stop"])
        self.assertEqual(rows[0][:3], ["2025-09-01T00:00:01+02:00", "2025-09-01", "00:00"])
        self.assertEqual(rows[3][3:], ["warning-above", "3", "NT", "300", "410", "380", "430",
                                       "400"])

    def test_a_torn_tail_alone_is_told_but_not_a_failure(self):
        torn = os.path.join(self.tmp.name, "NOV2025.EVT")
        write(torn, HEADING + event("2025-11-01T06:00:00", "online", 0, "VT") + "2025-11-01T06")
        result = run("events", torn)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"NOV2025.EVT: its last line was cut short", result.stderr)
        self.assertEqual(len(result.stdout.decode().splitlines()), 2)

    def test_paths_that_are_no_event_files(self):
        for args, message in (((self.bare,), "holds no event file"),
                              ((os.path.join(self.bare, "SEP2025.DAT"),), "not an event file name"),
                              ((os.path.join(self.dir, "DEC2025.EVT"),), "No such file")):
            with self.subTest(args=args):
                result = run("events", *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr.decode())
        self.assertEqual(run("events", "--all", "--csv", "--json", self.dir).returncode, 2)
        self.assertEqual(run("summary", "--all", self.dir).returncode, 2)

    def test_summary_json_has_the_months_stage_figures(self):
        result = run("summary", "--json", self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")  # the neighbours' faults are their own reports'
        month = json.loads(result.stdout)["months"][0]
        stages = month["stages"]
        self.assertEqual(stages["seconds"], SECONDS)
        self.assertEqual(stages["unknown_seconds"], MONTH_SECONDS - sum(SECONDS.values()))
        self.assertEqual(stages["sheds"], 2)  # 0 to 3, and 0 to 2 across the stop
        self.assertEqual(stages["longest_shed"], {"start": "2025-09-10T10:00:00+02:00",
                                                  "seconds": 2400})
        self.assertEqual(stages["warnings"], [{"time": "2025-09-01T00:40:00+02:00",
                                               "event": "warning-above", "level": 400,
                                               "projected": 430}])

    def test_a_files_faults_are_told_once_when_its_own_month_is_reported(self):
        october = os.path.join(self.dir, "OCT2025.DAT")
        write_month(october, 2025, 10, 1)
        try:
            # September, named first, reads October's first line before October's own turn.
            result = run("summary", os.path.join(self.dir, "SEP2025.DAT"), october)
        finally:
            os.remove(october)
        self.assertEqual(result.returncode, 1)
        self.assert_october_named_once(result.stderr)
        self.assertIn("OCT2025: 0 sheds", result.stdout.decode())

    def test_a_month_without_an_event_file_prints_as_before(self):
        for form in ((), ("--json",), ("--csv",)):
            with self.subTest(form=form):
                with_log = run("summary", *form, self.dir).stdout.decode()
                bare = run("summary", *form, self.bare).stdout.decode()
                self.assertNotIn('"stages"', bare)
                if form == ("--csv",):
                    self.assertEqual(with_log, bare)
                elif form == ():
                    # The figures follow the table, which stays as it was.
                    self.assertTrue(with_log.startswith(bare), with_log)
                    self.assertIn("SEP2025: 2 sheds, the longest 0:40:00 from 2025-09-10 10:00; "
                                  "1 warning", with_log)
                    self.assertIn("stage 3 0:20:00", with_log)

    # ---- the HTML ----

    def page(self, lang):
        result = run("html", self.dir, lang=lang)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode()

    def test_the_page_without_an_event_file_has_no_strip(self):
        page = run("html", self.bare).stdout.decode()
        self.assertNotIn('class="stages"', page)
        self.assertIn('class="stages"', self.page("C.UTF-8"))

    def test_the_figures_in_both_languages(self):
        need_chromium(self)
        for lang, words in (("C.UTF-8", ("stage 3", "2 sheds", "heading for 430 kW")),
                            ("sk_SK.UTF-8", ("stupeň 3", "2 odopnutia", "smeruje k 430 kW"))):
            with self.subTest(lang=lang):
                path = os.path.join(self.tmp.name, "figures.html")
                write(path, self.page(lang))
                dom = browse("--dump-dom", "file://" + path).decode()
                table = re.search(r'<table class="stages">.*?</table>', dom, re.S).group(0)
                cells = re.findall(r"<td>([^<]*)</td>", table)
                self.assertEqual(cells[cells.index("0:40:00") + 1].replace(",", "."), "0.1 %")
                for word in words:
                    self.assertIn(word, dom)

    def test_the_strip_lies_under_the_heat_map_at_the_quarter_hours_it_covers(self):
        need_chromium(self)
        svg = re.search(r'<svg[^>]*id="heat-SEP2025".*?</svg>', self.page("C.UTF-8"), re.S).group(0)
        root = ET.fromstring(svg)
        width, height = (int(float(v)) for v in root.get("viewBox").split()[2:])
        page = os.path.join(self.tmp.name, "heat.html")
        write(page, '<!DOCTYPE html><html><body style="margin:0;background:#fff">' +
              svg.replace("<svg ", '<svg width="%d" height="%d" ' % (width, height), 1) +
              "</body></html>")
        png = os.path.join(self.tmp.name, "heat.png")
        browse(f"--window-size={width},{height}", f"--screenshot={png}", "file://" + page)
        _, _, image = read_png(png)

        cells = next(g for g in root.iter(SVG_NS + "g") if g.get("class") == "cells")
        tx, ty, sx, sy = map(float, re.findall(r"[\d.]+", cells.get("transform")))
        rows = {int(re.match(r"(\d+)-(\d+)-(\d+)", r.find(SVG_NS + "title").text).group(3)):
                float(r.get("y")) + 3 for r in root.iter(SVG_NS + "rect")
                if r.get("class") == "strip-day"}
        self.assertGreater(min(rows.values()), ty + 30 * sy)  # under the heat map's last day
        strip = next(g for g in root.iter(SVG_NS + "g") if g.get("class") == "stages")
        legend = next(g for g in strip.iter(SVG_NS + "g") if g.get("class") == "legend")
        key = {t.text: r.get("fill")
               for r, t in zip(legend.iter(SVG_NS + "rect"), legend.iter(SVG_NS + "text"))}
        colour = {k: tuple(int(v[i:i + 2], 16) for i in (1, 3, 5)) for k, v in key.items() if v}

        def x_of(hour, minute):  # the heat map's x of a local time of day
            return tx + (hour * 4 + minute / 15) * sx

        def pixel(day, hour, minute):
            return image[int(rows[day])][int(x_of(hour, minute))]

        # The 1st: stage 1 to 00:10, 0 to 00:30, the shed at 3 to 00:50, then nothing known.
        self.assertTrue(near(pixel(1, 0, 5), colour["stage 1"], 12), pixel(1, 0, 5))
        self.assertTrue(near(pixel(1, 0, 20), colour["stage 0"], 12))
        self.assertTrue(near(pixel(1, 0, 40), colour["stage 3"], 12))
        self.assertTrue(near(pixel(1, 6, 0), GAP_GREY, 6))
        # The 10th: stage 2 from 10:00 to 10:40 local, grey on either side; its ends
        # where the heat map's quarter hours 40 and 42 2/3 begin.
        y = int(rows[10])
        inked = [x for x in range(width) if near(image[y][x], colour["stage 2"], 12)]
        self.assertAlmostEqual(min(inked), x_of(10, 0), delta=1.5)
        self.assertAlmostEqual(max(inked) + 1, x_of(10, 40), delta=1.5)
        self.assertTrue(near(pixel(10, 9, 50), GAP_GREY, 6))
        self.assertTrue(near(pixel(10, 11, 0), GAP_GREY, 6))


if __name__ == "__main__":
    unittest.main()
