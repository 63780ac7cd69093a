"""mdreport csv and json byte for byte against rows this test computes on its
own with Python's zoneinfo: a year that mdsim made and a year written here
with every hard case (both clock changes of several zones, the repeated
hour stored twice, stamps inside the skipped spring hour, fillers, missing
readings, a reactive channel, the
last quarter hour of the year), in local time and in UTC, in zones east and
west of Greenwich, one whose change is half an hour, and UTC itself."""

import calendar
import datetime
import functools
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from zoneinfo import ZoneInfo

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MDREPORT = os.path.join(BUILD, "mdreport")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sim_year  # noqa: E402
from stamp_model import starts_of  # noqa: E402

ZONES = ("Europe/Bratislava", "America/New_York", "Australia/Lord_Howe", "UTC")
CODES = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
NO_VALUE = 0xFFFF
REACTIVE = 0xFFFF
UTC = datetime.timezone.utc
QUARTER = datetime.timedelta(minutes=15)

# The wall times each zone's autumn change repeats in 2027 (day, first minute
# of the day repeated, minutes repeated); the month files below hold them twice.
REPEATED = {
    (2027, 4): [(4, 90, 30)],      # Lord Howe: 02:00 back to 01:30
    (2027, 10): [(31, 120, 60)],   # Bratislava: 03:00 back to 02:00
    (2027, 11): [(7, 60, 60)],     # New York: 02:00 back to 01:00
}


# ---- the hard year, written as month files ----

def month_records(year, month):
    """Fillers first, then every quarter hour of every day in order, the
    repeated hours twice."""
    records = [(1439, NO_VALUE, NO_VALUE)] * 3 + [(5, 1, 1)]
    repeats = REPEATED.get((year, month), [])
    days = calendar.monthrange(year, month)[1]
    for day in range(1, days + 1):
        for quarter in range(96):
            minute_of_day = quarter * 15
            records.append(value_record(day * 1440 + minute_of_day, len(records)))
            for repeat_day, first, length in repeats:
                if day == repeat_day and minute_of_day == first + length - 15:
                    for m in range(first, first + length, 15):
                        records.append(value_record(day * 1440 + m, len(records)))
    return records


def value_record(minute, i):
    value1 = NO_VALUE if i % 53 == 0 else (i * 37) % 500
    value2 = NO_VALUE if i % 71 == 0 else (i * 11) % 300
    return (minute, value1, value2)


def write_month(path, year, month, records, reactive2=False):
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", year * 12 + month - 1, 0, REACTIVE if reactive2 else 0))
        for record in records:
            f.write(struct.pack("<HHH", *record))


def make_hard_year(directory):
    paths = []
    for month in range(1, 13):
        path = os.path.join(directory, CODES[3 * month - 3:3 * month] + "2027.DAT")
        write_month(path, 2027, month, month_records(2027, month), reactive2=month == 11)
        paths.append(path)
    return paths


# ---- the rows, computed from the files without mdreport ----

def read_month(path):
    with open(path, "rb") as f:
        data = f.read()
    words = struct.unpack("<%dH" % (len(data) // 2), data)
    header = words[:3]
    records = [words[i:i + 3] for i in range(3, len(words), 3)]
    return header, records


def iso(instant, zone, utc):
    if utc:
        return instant.strftime("%Y-%m-%dT%H:%M:%SZ")
    local = instant.astimezone(zone)
    offset = int(local.utcoffset().total_seconds()) // 60
    sign = "-" if offset < 0 else "+"
    return local.strftime("%Y-%m-%dT%H:%M:%S") + "%s%02d:%02d" % (sign, abs(offset) // 60,
                                                                  abs(offset) % 60)


@functools.lru_cache(maxsize=None)
def rows_of(path, zone_name, utc):
    """(end text, channel 1, channel 2, difference or None, columns) per row."""
    header, records = read_month(path)
    year, month = header[0] // 12, header[0] % 12 + 1
    zone = ZoneInfo(zone_name)
    units = ["kVAr" if kind == REACTIVE else "kW" for kind in header[1:3]]
    difference = units == ["kW", "kW"]
    columns = ["channel1_" + units[0], "channel2_" + units[1]]
    if difference:
        columns.append("difference_kW")
    rows = []
    for (minute, value1, value2), start in zip(records, starts_of(year, month, records, zone)):
        if start is None:
            continue
        values = [None if v == NO_VALUE else v for v in (value1, value2)]
        if difference:
            both = values[0] is not None and values[1] is not None
            values.append(values[0] - values[1] if both else None)
        rows.append((iso(start + QUARTER, zone, utc), values))
    return columns, rows


def expected_csv(paths, zone, utc):
    lines = []
    for path in paths:
        columns, rows = rows_of(path, zone, utc)
        if not lines:
            lines.append(",".join(["end"] + columns))
        for end, values in rows:
            lines.append(",".join([end] + ["" if v is None else str(v) for v in values]))
    return "".join(line + "\r\n" for line in lines).encode()


def expected_json(paths, zone, utc):
    lines = []
    for path in paths:
        columns, rows = rows_of(path, zone, utc)
        for end, values in rows:
            fields = ['"end":"%s"' % end]
            fields += ['"%s":%s' % (c, "null" if v is None else v) for c, v in zip(columns, values)]
            lines.append("{" + ",".join(fields) + "}\n")
    return "".join(lines).encode()


def run(zone, *args):
    result = subprocess.run([MDREPORT, *args], capture_output=True,
                            env=dict(os.environ, TZ=zone))
    return result


class QuarterRowsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        hard = os.path.join(cls.tmp.name, "hard")
        simulated = os.path.join(cls.tmp.name, "simulated")
        os.mkdir(hard)
        os.mkdir(simulated)
        cls.hard = make_hard_year(hard)
        cls.simulated = sim_year.make_year(BUILD, simulated)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check(self, paths, report, expected, zone, utc):
        args = [report] + (["--utc"] if utc else []) + paths
        result = run(zone, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        want = expected(paths, zone, utc)
        if result.stdout != want:
            got, need = result.stdout.splitlines(), want.splitlines()
            first = next((i for i, (a, b) in enumerate(zip(got, need)) if a != b),
                         min(len(got), len(need)))
            self.fail(f"{zone} {args[:2]}: line {first + 1} differs: "
                      f"{got[first:first + 1]} instead of {need[first:first + 1]} "
                      f"({len(got)} lines, {len(need)} wanted)")

    def test_the_hard_year_in_every_zone(self):
        # One CSV takes one kind of channels: the month with a reactive channel 2 on its own.
        active = [p for p in self.hard if not p.endswith("NOV2027.DAT")]
        reactive = [p for p in self.hard if p.endswith("NOV2027.DAT")]
        for zone in ZONES:
            for utc in (False, True):
                with self.subTest(zone=zone, utc=utc):
                    self.check(active, "csv", expected_csv, zone, utc)
                    self.check(reactive, "csv", expected_csv, zone, utc)
                    self.check(self.hard, "json", expected_json, zone, utc)

    def test_the_simulated_year_where_it_was_recorded_and_elsewhere(self):
        active = [p for p in self.simulated if p[-11:-8] not in ("NOV", "DEC")]
        for zone in ("Europe/Bratislava", "America/New_York"):
            for utc in (False, True):
                with self.subTest(zone=zone, utc=utc):
                    self.check(active, "csv", expected_csv, zone, utc)
                    self.check(self.simulated[-2:], "csv", expected_csv, zone, utc)
                    self.check(self.simulated, "json", expected_json, zone, utc)

    def test_the_hard_year_holds_what_it_claims(self):
        # The generator's own fixture: without these the comparison above would prove little.
        _, october = rows_of(self.hard[9], "Europe/Bratislava", False)
        ends = [end for end, _ in october]
        self.assertIn("2027-10-31T02:15:00+02:00", ends)
        self.assertIn("2027-10-31T02:15:00+01:00", ends)
        _, march = rows_of(self.hard[2], "Europe/Bratislava", False)
        # Stamps inside the skipped hour: a standard-time clock, every stamp a distinct
        # quarter hour, in summer an hour later than it reads.
        ends = [end for end, _ in march]
        self.assertEqual(len(set(ends)), len(ends))
        self.assertEqual(len(ends), 31 * 96)
        self.assertIn("2027-03-28T04:15:00+02:00", ends)
        _, december = rows_of(self.hard[11], "Europe/Bratislava", True)
        self.assertEqual(december[-1][0], "2027-12-31T23:00:00Z")
        self.assertTrue(any(values[0] is None for _, values in december))


if __name__ == "__main__":
    unittest.main()
