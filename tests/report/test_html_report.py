"""mdreport html and whatif on a year that mdsim made, checked as a reader
sees it: the page opened in headless Chromium, its DOM searched for the
figures this test computes on its own from the month files, each chart
photographed (not blank, the peak marker where the peak is), the page
printed to PDF (one page per month after the overview), and every SVG read
by an XML parser. Without Chromium the browser part is skipped, except in CI,
where that is a failure.
"""

import datetime
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib
from zoneinfo import ZoneInfo

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MDREPORT = os.path.join(BUILD, "mdreport")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sim_year  # noqa: E402
import stamp_model  # noqa: E402

ZONE = ZoneInfo(sim_year.ZONE)
UTC = datetime.timezone.utc
QUARTER = datetime.timedelta(minutes=15)
LIMIT_VT, LIMIT_NT, PRICE = 400, 250, 42.5
PEAK_RED = (0xd6, 0x27, 0x28)
GAP_GREY = (0xd4, 0xd4, 0xd4)
SVG_NS = "{http://www.w3.org/2000/svg}"


# ---- the figures, computed from the files without mdreport ----

def read_month(path):
    data = read(path)
    words = struct.unpack("<%dH" % (len(data) // 2), data)
    header, records = words[:3], [words[i:i + 3] for i in range(3, len(words), 3)]
    month = header[0] % 12 + 1
    year = header[0] // 12
    rows = []  # (start as UTC datetime, value1) of each record that holds a quarter hour
    fillers = 0
    for (minute, v1, _), start in zip(records, stamp_model.starts_of(year, month, records, ZONE)):
        if minute // 1440 == 0:
            fillers += 1
        elif start is not None:
            rows.append((start, None if v1 == 0xFFFF else v1))
    clock = stamp_model.clock_of(year, month, records, ZONE)
    expected = stamp_model.quarters_in_month(year, month, ZONE, clock)
    # A month not over yet (by the PC's clock or its last record) has the rest to come.
    horizon = max([datetime.datetime.now(UTC)] + [start + QUARTER for start, _ in rows])
    since = horizon - stamp_model.month_start(year, month, ZONE, clock)
    passed = min(expected, max(0, int(since.total_seconds()) // 900))
    return {"name": os.path.basename(path)[:7], "year": year, "month": month, "rows": rows,
            "records": len(rows), "fillers": fillers,
            "missing": max(0, passed - len(rows) - fillers), "expected": expected,
            "to_come": expected - passed,
            "kind2": header[2]}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def iso_end(start):
    return (start + datetime.timedelta(minutes=15)).astimezone(ZONE).isoformat()


def peak_of(month):
    best = None
    for start, value in month["rows"]:
        if value is not None and (best is None or value > best[1]):
            best = (start, value)
    return best


def what_if(months, limit):
    above = months_above = most = excess = 0
    for m in months:
        values = [v - limit for _, v in m["rows"] if v is not None and v > limit]
        above += len(values)
        months_above += bool(values)
        most = max([most] + values)
        excess += sum(values)
    return above, months_above, most, excess / 4


def limits_to_try(months, given):
    highest = max(peak_of(m)[1] for m in months)
    # Python's round() rounds halves to even; the report rounds them away from zero.
    tried = {int(highest * p / 100 + 0.5) for p in range(70, 101, 5)} | set(given)
    return sorted(tried, reverse=True)


# ---- the page as a tree, from the DOM Chromium built ----

class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children, self.text = tag, dict(attrs), parent, [], ""

    def all_text(self):
        return self.text + "".join(c.all_text() for c in self.children)

    def find_all(self, pred):
        for c in self.children:
            if pred(c):
                yield c
            yield from c.find_all(pred)

    def by_id(self, ident):
        return next(self.find_all(lambda n: n.attrs.get("id") == ident))

    def rows(self):
        return [[cell.all_text().strip() for cell in tr.children if cell.tag in ("td", "th")]
                for tr in self.find_all(lambda n: n.tag == "tr")]


class TreeBuilder(html.parser.HTMLParser):
    VOID = {"meta", "br", "img", "input", "link", "hr"}

    def __init__(self):
        super().__init__()
        self.root = self.at = Node("root", {}, None)

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        if tag not in self.VOID:
            self.at = node

    def handle_startendtag(self, tag, attrs):
        self.at.children.append(Node(tag, attrs, self.at))

    def handle_endtag(self, tag):
        at = self.at
        while at is not None and at.tag != tag:
            at = at.parent
        if at is not None and at.parent is not None:
            self.at = at.parent

    def handle_data(self, data):
        self.at.text += data


def parse_dom(text):
    builder = TreeBuilder()
    builder.feed(text)
    return builder.root


# ---- screenshots ----

def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def near(pixel, colour, tolerance=40):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, colour))


def chromium():
    return shutil.which("chromium")


def browse(*args):
    # A profile of its own, so that runs side by side do not share one.
    with tempfile.TemporaryDirectory() as profile:
        result = subprocess.run([chromium(), "--headless", "--no-sandbox", "--disable-gpu",
                                 "--hide-scrollbars", "--force-device-scale-factor=1",
                                 "--user-data-dir=" + profile, *args],
                                capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("chromium failed: " + result.stderr.decode(errors="replace")[-2000:])
    return result.stdout


def run(*args, lang="C.UTF-8"):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANGUAGE")}
    return subprocess.run([MDREPORT, *args], capture_output=True, env=dict(env, TZ=sim_year.ZONE, LANG=lang))


PO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "po", "sk.po")


def catalogue():
    """(msgid, msgstr) of each message of the Slovak catalogue, plural forms by their first."""
    with open(PO, encoding="utf-8") as f:
        text = f.read()
    pairs = []
    for entry in text.split("\n\n")[1:]:
        def field(name):
            m = re.search(r"^" + re.escape(name) + r' ((?:".*"\n?)+)', entry, re.M)
            return "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))) if m else None
        pairs.append((field("msgid"), field("msgstr") or field("msgstr[0]")))
    return pairs


def english_labels():
    """The words of the catalogue's English texts that Slovak says otherwise:
    the parts between format directives, three letters or more."""
    labels = set()
    for msgid, msgstr in catalogue():
        if msgid == msgstr:
            continue  # "limit" is a Slovak word too
        for part in re.split(r"%[-0-9.$]*(?:l|z)?[dsu]", msgid):
            part = part.strip(" ,.:;()*")
            if len(part) >= 3 and not re.fullmatch(r"[\d%\s-]*", part):
                labels.add(part)
    return labels


def people_time(start, lang):
    end = (start + datetime.timedelta(minutes=15)).astimezone(ZONE)
    if lang == "sk":
        return f"{end.day}. {end.month}. {end.year} {end.hour}:{end.minute:02d}"
    return end.strftime("%Y-%m-%d %H:%M")


def reader_text(node):
    """What a reader is shown: the text outside style sheets, and outside the
    month files' paths, which are the user's own names."""
    if node.tag in ("style", "small"):
        return ""
    return node.text + " ".join(reader_text(c) for c in node.children)


class HtmlReportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = os.path.join(cls.tmp.name, "months")
        os.mkdir(cls.dir)
        cls.paths = sim_year.make_year(BUILD, cls.dir)
        cls.months = [read_month(p) for p in cls.paths]
        cls.before = {p: read(p) for p in cls.paths}
        cls.pages, cls.reports = {}, {}
        for lang, locale in (("en", "C.UTF-8"), ("sk", "sk_SK.UTF-8")):
            result = run("html", "--limit-vt", str(LIMIT_VT), "--limit-nt", str(LIMIT_NT),
                         "--price", str(PRICE), cls.dir, lang=locale)
            cls.pages[lang] = result.stdout.decode()
            cls.reports[lang] = os.path.join(cls.tmp.name, f"report-{lang}.html")
            with open(cls.reports[lang], "w") as f:
                f.write(cls.pages[lang])
            if lang == "en":
                cls.code, cls.stderr = result.returncode, result.stderr
        cls.page, cls.report = cls.pages["en"], cls.reports["en"]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def need_chromium(self):
        if chromium():
            return
        if os.environ.get("CI") == "true":
            self.fail("chromium is not installed (bash .ci/run installs it)")
        self.skipTest("chromium is not installed")

    def test_the_fixture_has_what_the_report_must_cope_with(self):
        by_name = {m["name"]: m for m in self.months}
        self.assertEqual(len(self.months), 12)
        # mdsim keeps standard time: its March has stamps in the skipped hour, 96 a day.
        self.assertEqual(by_name["MAR2027"]["expected"], 31 * 96)
        self.assertGreater(by_name["OCT2027"]["fillers"], 0)
        self.assertEqual(by_name["OCT2027"]["missing"], 4)  # the repeated hour
        # December ends on the 20th: the rest missing, or still to come while it is not past.
        self.assertGreater(by_name["DEC2027"]["missing"] + by_name["DEC2027"]["to_come"], 0)
        self.assertEqual(by_name["NOV2027"]["kind2"], 0xFFFF)

    def test_the_page_stands_alone_and_its_svg_is_xml(self):
        self.assertEqual(self.code, 0, self.stderr)
        self.assertNotRegex(self.page, r"<script|<link|<img|@import|url\((?!#)|src=|https?://(?!www\.w3\.org/2000/svg)")
        charts = re.findall(r"<svg.*?</svg>", self.page, re.S)
        self.assertEqual(len(charts), 1 + 4 * 12)
        for chart in charts:
            root = ET.fromstring(chart)
            self.assertIsNotNone(root.find(SVG_NS + "title"), chart[:80])
        self.assertEqual(self.before, {p: read(p) for p in self.paths})

    def test_the_dom_holds_the_peaks_times_mean_and_what_if_figures(self):
        self.need_chromium()
        # The words of each language; the numbers with its decimal mark.
        words = {"en": ("quarter hours", "peak", "peak quarter hour ends", "unit", "."),
                 "sk": ("štvrťhodín", "maximum", "koniec štvrťhodiny maxima", "jednotka", ",")}
        for lang, (quarters, peak, ends, unit, mark) in words.items():
            with self.subTest(lang=lang):
                dom = parse_dom(browse("--dump-dom", "file://" + self.reports[lang]).decode())
                self.check_dom(dom, lang, quarters, peak, ends, unit, mark)

    def check_dom(self, dom, lang, quarters, peak, ends, unit, mark):
        def num(text):
            return text.replace(".", mark)
        html = next(dom.find_all(lambda n: n.tag == "html"))
        self.assertEqual(html.attrs.get("lang"), lang)
        sections = [n.attrs["id"] for n in dom.find_all(lambda n: n.tag == "section")]
        self.assertEqual(sections, ["overview"] + [m["name"] for m in reversed(self.months)])
        for m in self.months:
            start, value = peak_of(m)
            section = dom.by_id(m["name"])
            rows = section.rows()
            to_come = [str(m["to_come"])] if m["to_come"] else []
            self.assertEqual(rows[1][:4 + len(to_come)],
                             [str(m["records"]), str(m["fillers"]), str(m["missing"])] + to_come +
                             [f"{m['expected']} {quarters}"], m["name"])
            figures = {r[0]: r[1:] for r in rows[2:]}
            self.assertEqual(figures[peak][0], f"{value} kW", m["name"])
            self.assertEqual(figures[ends][0], people_time(start, lang), m["name"])
            self.assertEqual(figures[unit][1], "kVAr" if m["kind2"] == 0xFFFF else "kW")
            # The moment for programs stays ISO, beside the one for people.
            times = list(section.find_all(lambda n: n.tag == "time"))
            self.assertEqual(times[0].attrs["datetime"], iso_end(start), m["name"])
            self.assertEqual(times[0].all_text(), people_time(start, lang), m["name"])
        peaks = [peak_of(m)[1] for m in self.months]
        self.assertEqual(dom.by_id("peak-mean").all_text(), num(f"{sum(peaks) / 12:.1f}") + " kW")
        table = next(dom.find_all(lambda n: n.attrs.get("class") == "whatif")).rows()
        expected = []
        for limit in limits_to_try(self.months, [LIMIT_VT, LIMIT_NT]):
            above, months, most, energy = what_if(self.months, limit)
            tag = " (VT)" if limit == LIMIT_VT else " (NT)" if limit == LIMIT_NT else ""
            expected.append([f"{limit} kW{tag}", str(above), str(months), f"{most} kW",
                             num(f"{energy:.2f}") + " kWh", num(f"{limit * PRICE:.2f}") + " EUR"])
        self.assertEqual(table[1:], expected)
        text = reader_text(dom)
        if lang == "sk":
            self.assertIn("ä" if "ä" in text else "š", text)  # diacritics, not their ASCII stand-ins
            left = sorted(label for label in english_labels() if label in text)
            self.assertEqual(left, [], "English labels on the Slovak page")
        else:
            self.assertIn("quarter hour", text)
        # The NT limit lies below most of the year's peaks: the table must show it.
        self.assertGreater(what_if(self.months, LIMIT_NT)[0], 0)

    def chart_png(self, svg, name):
        """The chart alone at its own size, one pixel per unit of its viewBox."""
        root = ET.fromstring(svg)
        width, height = (int(float(v)) for v in root.get("viewBox").split()[2:])
        page = os.path.join(self.tmp.name, name + ".html")
        sized = svg.replace("<svg ", '<svg width="%d" height="%d" ' % (width, height), 1)
        with open(page, "w") as f:
            f.write('<!DOCTYPE html><html><body style="margin:0;background:#fff">' + sized +
                    "</body></html>")
        png = os.path.join(self.tmp.name, name + ".png")
        browse(f"--window-size={width},{height}", f"--screenshot={png}", "file://" + page)
        return root, read_png(png)

    def red_pixels(self, image):
        width, height, rows = image
        return [(x, y) for y in range(height) for x in range(width) if near(rows[y][x], PEAK_RED)]

    def assert_not_blank(self, image, name):
        width, height, rows = image
        inked = sum(1 for row in rows for p in row if p != (255, 255, 255))
        self.assertGreater(inked, width * height * 0.05, name)

    @staticmethod
    def axis_ticks(root, axis):
        group = next(g for g in root.iter(SVG_NS + "g") if g.get("class") == "axis " + axis)
        texts = [t for t in group.iter(SVG_NS + "text") if t.get("class") != "axis-title"]
        if axis == "x":
            return [(t.text, float(t.get("x"))) for t in texts]
        grid = [float(l.get("y1")) for l in group.iter(SVG_NS + "line") if l.get("class") == "grid"]
        return [(t.text, y) for t, y in zip(texts, grid)]

    def test_the_limits_labels_lie_where_no_data_is_drawn(self):
        """Each limit's label in each chart, in both languages: below the
        plot's bottom axis, so that no bar, curve or point lies under it."""
        for lang, page in self.pages.items():
            for svg in re.findall(r"<svg.*?</svg>", page, re.S):
                root = ET.fromstring(svg)
                axis = next((g for g in root.iter(SVG_NS + "g") if g.get("class") == "axis x"), None)
                if axis is None:
                    continue
                bottom = float(next(axis.iter(SVG_NS + "line")).get("y1"))
                title = max(float(t.get("y")) for t in axis.iter(SVG_NS + "text"))
                labels = [(t.text, float(t.get("y"))) for g in root.iter(SVG_NS + "g")
                          if g.get("class") in ("vt", "nt") for t in g.iter(SVG_NS + "text")]
                if root.get("id").startswith("heat"):
                    self.assertEqual(labels, [])
                    continue
                self.assertEqual(len(labels), 2, (lang, root.get("id")))
                for text, y in labels:
                    self.assertGreater(y - 12, title, (lang, root.get("id"), text))
                    self.assertGreater(y, bottom)
                    height = float(root.get("viewBox").split()[3])
                    self.assertLess(y, height, (lang, root.get("id"), text))

    def test_each_chart_is_drawn_and_marks_the_peak_where_it_is(self):
        self.need_chromium()
        for lang in ("en", "sk"):
            with self.subTest(lang=lang):
                self.check_charts(self.pages[lang], lang)

    def check_charts(self, page, lang):
        charts = {ET.fromstring(s).get("id"): s for s in re.findall(r"<svg.*?</svg>", page, re.S)}
        _, overview = self.chart_png(charts["monthly-peaks"], f"monthly-peaks-{lang}")
        self.assert_not_blank(overview, "monthly-peaks")
        for m in (x for x in self.months if x["name"] in ("MAR2027", "OCT2027", "DEC2027")):
            name = m["name"]
            start, value = peak_of(m)
            local = start.astimezone(ZONE)
            for kind in ("heat", "peakday", "duration", "daily"):
                root, image = self.chart_png(charts[f"{kind}-{name}"], f"{kind}-{name}-{lang}")
                self.assert_not_blank(image, f"{kind}-{name}")
                red = self.red_pixels(image)
                if kind == "duration":
                    continue
                self.assertTrue(red, f"no peak marker in {kind}-{name}")
                cx = sum(x for x, _ in red) / len(red)
                cy = sum(y for _, y in red) / len(red)
                if kind == "heat":
                    cells = next(g for g in root.iter(SVG_NS + "g") if g.get("class") == "cells")
                    tx, ty, sx, sy = map(float, re.findall(r"[\d.]+", cells.get("transform")))
                    column = local.hour * 4 + local.minute // 15
                    self.assertAlmostEqual(cx, tx + (column + 0.5) * sx, delta=2, msg=name)
                    self.assertAlmostEqual(cy, ty + (local.day - 0.5) * sy, delta=2, msg=name)
                    # Quarter hours without a reading (DEC after the 20th, the fillers of
                    # OCT before the 12th) are grey, not the dark end of the scale.
                    if name in ("OCT2027", "DEC2027"):
                        day = 5 if name == "OCT2027" else 25
                        pixel = image[2][int(ty + (day - 0.5) * sy)][int(tx + 40.5 * sx)]
                        self.assertTrue(near(pixel, GAP_GREY, 6), (name, pixel))
                    low = image[2][int(ty + (local.day - 0.5) * sy)][int(tx + 8.5 * sx)]  # 02:00
                    self.assertFalse(near(low, GAP_GREY, 30), (name, low))
                    continue
                ys = [(float(v.replace(",", ".")), y) for v, y in self.axis_ticks(root, "y")]
                per_unit = (ys[1][1] - ys[0][1]) / (ys[1][0] - ys[0][0])
                expected_y = ys[0][1] + (value - ys[0][0]) * per_unit
                xs = self.axis_ticks(root, "x")
                if kind == "peakday":
                    midnight = local.replace(hour=0, minute=0).astimezone(UTC)
                    hours = (start - midnight).total_seconds() / 3600 + 0.125
                    expected_x = xs[0][1] + hours / 3 * (xs[1][1] - xs[0][1])
                    self.assertAlmostEqual(cx, expected_x, delta=2.5, msg=name)
                    self.assertAlmostEqual(cy, expected_y, delta=2.5, msg=name)
                else:
                    day_width = (xs[1][1] - xs[0][1]) / (int(xs[1][0]) - int(xs[0][0]))
                    self.assertAlmostEqual(cx, xs[0][1] + (local.day - 1) * day_width, delta=2.5, msg=name)
                    self.assertAlmostEqual(min(y for _, y in red), expected_y, delta=2.5, msg=name)

    def test_the_legend_items_lie_side_by_side(self):
        """The monthly chart's legend as the browser lays it out, in both
        languages: each mark and label clear of the next, however long the
        translation."""
        self.need_chromium()
        script = ("<script>const boxes = [...document.querySelectorAll('.legend > *')]"
                  ".map(e => { const b = e.getBBox(); return [b.x, b.x + b.width]; });"
                  "document.body.insertAdjacentHTML('beforeend',"
                  "'<pre id=\"boxes\">' + JSON.stringify(boxes) + '</pre>');</script>")
        for lang, page in self.pages.items():
            svg = next(s for s in re.findall(r"<svg.*?</svg>", page, re.S)
                       if ET.fromstring(s).get("id") == "monthly-peaks")
            path = os.path.join(self.tmp.name, f"legend-{lang}.html")
            with open(path, "w", encoding="utf-8") as f:
                f.write('<!DOCTYPE html><html><body>' + svg + script + "</body></html>")
            dom = browse("--dump-dom", "file://" + path).decode()
            # The last match: the script's own text names the element too.
            boxes = json.loads(re.findall(r'<pre id="boxes">(.*?)</pre>', dom)[-1])
            self.assertEqual(len(boxes), 4, lang)  # the bar, its label, the line, its label
            for (_, right), (left, _) in zip(boxes, boxes[1:]):
                self.assertLess(right, left, (lang, boxes))
            width = float(ET.fromstring(svg).get("viewBox").split()[2])
            self.assertLess(boxes[-1][1], width, (lang, boxes))

    def test_printed_one_page_per_month_after_the_overview(self):
        self.need_chromium()
        pdf = os.path.join(self.tmp.name, "report.pdf")
        browse("--no-pdf-header-footer", f"--print-to-pdf={pdf}", "file://" + self.report)
        with open(pdf, "rb") as f:
            data = f.read()
        pages = len(re.findall(rb"/Type\s*/Page(?![a-zA-Z])", data))
        self.assertEqual(pages, 1 + len(self.months))

    def test_whatif_for_programs(self):
        doc = json.loads(run("whatif", "--limit", "300,350", "--limit=320", "--price", "40", "--json",
                             self.dir).stdout)
        self.assertEqual((doc["unit"], doc["months"]), ("kW", 12))
        self.assertEqual(doc["quarter_hours"], sum(m["records"] for m in self.months))
        rows = {r["limit"]: r for r in doc["limits"]}
        self.assertEqual([r["limit"] for r in doc["limits"]],
                         limits_to_try(self.months, [300, 320, 350]))
        for limit in (300, 320, 350):
            above, months, most, energy = what_if(self.months, limit)
            self.assertEqual((rows[limit]["quarter_hours_above"], rows[limit]["months_above"],
                              rows[limit]["most_above"], rows[limit]["given"]),
                             (above, months, most, True))
            self.assertAlmostEqual(rows[limit]["energy_above"], energy)
            self.assertAlmostEqual(rows[limit]["yearly_cost"], limit * 40)
        sheet = run("whatif", "--csv", "--limit", "300", self.dir).stdout.decode().split("\r\n")
        self.assertEqual(sheet[0].split(",")[:4], ["limit", "unit", "given", "quarter_hours_above"])
        self.assertIn(f"300,kW,yes,{what_if(self.months, 300)[0]},", sheet[1 + limits_to_try(self.months, [300]).index(300)])

    def test_a_bad_file_is_named_and_the_others_still_drawn(self):
        bad = os.path.join(self.tmp.name, "APR2026.DAT")
        with open(bad, "wb") as f:
            f.write(b"\x00" * 7)
        result = run("html", bad, self.paths[0])
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"APR2026.DAT: wrong size", result.stderr)
        self.assertIn('id="JAN2027"', result.stdout.decode())
        self.assertEqual(os.path.getsize(bad), 7)

    def test_command_line(self):
        usage = run("--help").stdout.decode()
        self.assertIn("mdreport html", usage)
        self.assertIn("mdreport whatif", usage)
        for args in (["html", "--limit-vt"], ["html", "--limit-vt", "abc"], ["html", "--limit", "300"],
                     ["whatif", "--limit", "300,,350"], ["whatif", "--limit-vt", "300"],
                     ["summary", "--price", "3"], ["html", "--json"], ["whatif", "--price", "-1"]):
            result = run(*args, self.dir)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(b"usage", result.stderr, args)


if __name__ == "__main__":
    unittest.main()
