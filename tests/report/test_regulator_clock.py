"""Every record's end as mdreport gives it, against the instants the month
files were made from: a table of months, each written as a regulator of one
kind stamps it (a clock that follows the zone's daylight saving, or one that
keeps standard time all year), in zones north and south of the equator, one
that counts leap seconds, and UTC. Python's zoneinfo makes the stamps; the
report must give back every instant, whether the regulator-clock file, the
--regulator-clock option or the records themselves say how it kept time, or
an entry the station wrote in the middle of a month it had stamped."""

import datetime
import json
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
from stamp_model import standard_offset  # noqa: E402
CODES = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
UTC = datetime.timezone.utc
QUARTER = datetime.timedelta(minutes=15)

# zone, year, month, clock, how the reader learns the clock, the day of a
# change and the quarter hours that day has on the regulator's own calendar.
# The months are past, so that the collector's import takes them too
# (tests/e2e/test_collect_regulator_clock.py runs the table through the feed
# and the import).
CASES = [
    ("Europe/Bratislava", 2026, 3, "local", "records", 29, 92),
    ("Europe/Bratislava", 2026, 3, "standard", "records", 29, 96),
    ("Europe/Bratislava", 2026, 10, "local", "records", 25, 100),
    ("Europe/Bratislava", 2026, 10, "standard", "option", 25, 96),
    ("Europe/Bratislava", 2026, 10, "standard", "file", 25, 96),
    ("Europe/Bratislava", 2026, 7, "standard", "file", 1, 96),
    # The station first saw the clock in the middle of the month it had stamped.
    ("Europe/Bratislava", 2026, 7, "standard", "seen", 1, 96),
    ("Australia/Sydney", 2026, 11, "standard", "seen", 1, 96),
    ("Australia/Sydney", 2026, 10, "local", "records", 4, 92),
    ("Australia/Sydney", 2026, 4, "local", "option", 5, 100),
    ("Australia/Sydney", 2026, 4, "standard", "file", 5, 96),
    # The C library here reads the right/ zones' daylight saving only as far as
    # their table goes: the spring change of 2026 is the last it knows, so their
    # months are from 2025.
    ("right/Europe/Bratislava", 2025, 3, "local", "records", 30, 92),
    ("right/Europe/Bratislava", 2025, 10, "standard", "option", 26, 96),
    ("right/Australia/Sydney", 2025, 4, "local", "records", 6, 100),
    ("UTC", 2026, 3, "local", "records", 29, 96),
]


def posix_zone(name):
    # zoneinfo knows nothing of leap seconds: a right/ zone's local times are its
    # posix twin's, and so must the report's be.
    return ZoneInfo(name[len("right/"):] if name.startswith("right/") else name)


def month_instants(year, month, zone, clock):
    """Every quarter hour's start that the regulator's month holds, with its stamp."""
    first = datetime.datetime(year, month, 1)
    after = datetime.datetime(year + month // 12, month % 12 + 1, 1)
    if clock == "local":
        start, end = (first.replace(tzinfo=zone).astimezone(UTC),
                      after.replace(tzinfo=zone).astimezone(UTC))
    else:
        def standard(wall):
            guess = wall.replace(tzinfo=UTC) - datetime.timedelta(hours=12)
            return wall.replace(tzinfo=UTC) - standard_offset(guess, zone)
        start, end = standard(first), standard(after)
    t = start
    while t < end:
        wall = (t.astimezone(zone).replace(tzinfo=None) if clock == "local"
                else (t + standard_offset(t - datetime.timedelta(hours=12), zone))
                .replace(tzinfo=None))
        yield t, (wall.day * 1440 + wall.hour * 60 + wall.minute)
        t += QUARTER


def iso(instant, zone):
    local = instant.astimezone(zone)
    minutes = int(local.utcoffset().total_seconds()) // 60
    sign = "-" if minutes < 0 else "+"
    return local.strftime("%Y-%m-%dT%H:%M:%S") + "%s%02d:%02d" % (sign, abs(minutes) // 60,
                                                                  abs(minutes) % 60)


def clock_file(directory, year, month, clock, via):
    """The regulator-clock.txt of a case: an entry from long before the month,
    or from its middle, as the station writes one at its first answer."""
    since = "2000-01-01" if via == "file" else f"{year}-{month:02d}-15"
    with open(os.path.join(directory, "regulator-clock.txt"), "w") as f:
        f.write("# the station's own words\n%sT10:00:00Z  %s  0\n" % (since, clock))


def write_month(path, year, month, stamps):
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", year * 12 + month - 1, 0, 0))
        for i, stamp in enumerate(stamps):
            f.write(struct.pack("<HHH", stamp, i % 500, i % 300))


def run(zone, *args):
    return subprocess.run([MDREPORT, *args], capture_output=True, env=dict(os.environ, TZ=zone))


class RegulatorClockTest(unittest.TestCase):
    def same_ends(self, got, want):
        # A month's lists are too long for unittest's diff: the first difference says it.
        if got != want:
            i = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                     min(len(got), len(want)))
            self.fail(f"end {i}: {got[i:i + 2]} instead of {want[i:i + 2]} "
                      f"({len(got)} ends, {len(want)} wanted)")

    def test_every_end_is_the_instant_the_regulator_stamped(self):
        for name, year, month, clock, via, day, quarters in CASES:
            with self.subTest(zone=name, month=f"{year}-{month:02d}", clock=clock, via=via), \
                    tempfile.TemporaryDirectory() as tmp:
                zone = posix_zone(name)
                rows = list(month_instants(year, month, zone, clock))
                stamps = [stamp for _, stamp in rows]
                self.assertEqual(sum(s // 1440 == day for s in stamps), quarters)
                path = os.path.join(tmp, CODES[3 * month - 3:3 * month] + str(year) + ".DAT")
                write_month(path, year, month, stamps)
                options = []
                if via == "option":
                    options = ["--regulator-clock", clock]
                    # The option a user gives is said once, the other word would be wrong.
                    wrong = "local" if clock == "standard" else "standard"
                    self.assertNotEqual(run(name, "csv", "--regulator-clock", wrong, path).stdout,
                                        run(name, "csv", *options, path).stdout)
                elif via in ("file", "seen"):
                    clock_file(tmp, year, month, clock, via)
                ends = [iso(start + QUARTER, zone) for start, _ in rows]
                csv = run(name, "csv", *options, path)
                self.assertEqual(csv.returncode, 0, csv.stderr)
                self.assertEqual(csv.stderr, b"")
                got = [line.split(",")[0] for line in csv.stdout.decode().splitlines()[1:]]
                self.same_ends(got, ends)
                lines = run(name, "json", *options, path).stdout.decode().splitlines()
                self.same_ends([json.loads(line)["end"] for line in lines], ends)
                utc = run(name, "json", "--utc", *options, path).stdout.decode().splitlines()
                self.same_ends([json.loads(line)["end"] for line in utc],
                               [(s + QUARTER).strftime("%Y-%m-%dT%H:%M:%SZ") for s, _ in rows])
                summary = json.loads(run(name, "summary", "--json", *options, path).stdout)
                figures = summary["months"][0]
                self.assertEqual((figures["expected"], figures["missing"], figures["to_come"]),
                                 (len(rows), 0, 0))

    def test_mdsim_is_either_kind_of_regulator(self):
        # Both changes of sim_year's zone, each month as mdsim holds it the
        # day after, with its clock told by nothing but its records.
        zone = ZoneInfo(sim_year.ZONE)
        for month, clock in ((3, "local"), (3, "standard"), (10, "local")):
            with self.subTest(month=month, clock=clock), tempfile.TemporaryDirectory() as tmp:
                sim_year.run_mdsim(BUILD, f"2027-{month + 1:02d}-01 00:05", tmp, "--keep-days", "31",
                                   "--clock", clock)
                path = os.path.join(tmp, sim_year.stem(2027, month) + ".DAT")
                rows = list(month_instants(2027, month, zone, clock))
                with open(path, "rb") as f:
                    data = f.read()
                stamps = [s for s in struct.unpack("<%dH" % (len(data) // 2), data)[3::3]
                          if s != 1439]
                # 31 days held are the whole month, the autumn day's 100 quarter hours too.
                self.assertEqual(stamps, [s for _, s in rows])
                ends = [iso(start + QUARTER, zone) for start, _ in rows]
                result = run(sim_year.ZONE, "csv", path)
                self.assertEqual(result.stderr, b"")
                self.same_ends([line.split(",")[0]
                                for line in result.stdout.decode().splitlines()[1:]], ends)

    def test_a_clock_file_line_that_cannot_be_read_is_named_once_and_skipped(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, month in (("JUN2026.DAT", 6), ("SEP2026.DAT", 9)):
                write_month(os.path.join(tmp, name), 2026, month, [1440 + 60])
            with open(os.path.join(tmp, "regulator-clock.txt"), "w") as f:
                f.write("# heading\n2000-01-01T00:00:00Z  standard  0\n"
                        "2026-06-15T00:00:00Z  summer  0\n"
                        "1999-01-01T00:00:00Z  local  0\n")
            result = run("Europe/Bratislava", "csv", tmp)
            self.assertEqual(result.returncode, 0, result.stderr)
            err = result.stderr.decode()
            for line in (3, 4):
                self.assertEqual(err.count(f"regulator-clock.txt:{line}: not an entry"), 1, err)
            self.assertEqual(len(err.splitlines()), 2, err)
            # The entry that could be read still holds: 01:00 standard time is 02:00 in summer.
            self.assertEqual([row.split(",")[0] for row in result.stdout.decode().splitlines()[1:]],
                             ["2026-06-01T02:15:00+02:00", "2026-09-01T02:15:00+02:00"])

    def test_a_record_out_of_order_is_named_once_and_given_no_end(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "JUN2027.DAT")
            # 01:00 twice on a day without a clock change, then 01:15.
            write_month(path, 2027, 6, [1440 + 60, 1440 + 60, 1440 + 75])
            result = run("Europe/Bratislava", "csv", path)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.decode().splitlines()[1:],
                             ["2027-06-01T01:15:00+02:00,0,0,0", "2027-06-01T01:30:00+02:00,2,2,0"])
            self.assertEqual(result.stderr.decode().count("record 2 (day 1 01:00)"), 1)


if __name__ == "__main__":
    unittest.main()
