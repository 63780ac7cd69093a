"""mdreport as a user runs it: real month files in a directory, its CSV read
back by Python's csv module, its JSON parsed, bad files named on stderr, and
the files left exactly as they were."""

import csv
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
MDREPORT = os.path.join(BUILD, "mdreport")


def month_index(year, month):
    return year * 12 + month - 1


def write_month(path, header, records, kind2=0):
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", header, 0, kind2))
        for r in records:
            f.write(struct.pack("<HHH", *r))


def at(day, hour, minute):
    return day * 1440 + hour * 60 + minute


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(*args, tz="Europe/Bratislava"):
    env = dict(os.environ, TZ=tz)
    return subprocess.run([MDREPORT, *args], capture_output=True, env=env)


class MdreportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.jan = os.path.join(self.dir, "JAN2027.DAT")
        write_month(self.jan, month_index(2027, 1),
                    [(at(1, 0, 0), 120, 30), (1439, 0xFFFF, 0xFFFF),
                     (at(1, 0, 15), 0xFFFF, 40), (at(2, 8, 0), 250, 250)])
        self.feb = os.path.join(self.dir, "FEB2027.DAT")
        write_month(self.feb, month_index(2027, 2), [(at(1, 0, 0), 90, 7)], kind2=0xFFFF)

    def tearDown(self):
        self.tmp.cleanup()

    def test_csv_reads_back_with_the_values_stored(self):
        result = run("csv", self.jan)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"\r\n", result.stdout)
        rows = list(csv.reader(io.StringIO(result.stdout.decode(), newline="")))
        self.assertEqual(rows, [
            ["end", "channel1_kW", "channel2_kW", "difference_kW"],
            ["2027-01-01T00:15:00+01:00", "120", "30", "90"],
            ["2027-01-01T00:30:00+01:00", "", "40", ""],
            ["2027-01-02T08:15:00+01:00", "250", "250", "0"],
        ])
        utc = list(csv.reader(io.StringIO(run("csv", "--utc", self.jan).stdout.decode())))
        self.assertEqual(utc[1][0], "2026-12-31T23:15:00Z")

    def test_json_lines_parse_and_a_reactive_channel_has_no_difference(self):
        result = run("json", self.jan, self.feb)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual(len(lines), 4)
        self.assertEqual(lines[1], {"end": "2027-01-01T00:30:00+01:00", "channel1_kW": None,
                                    "channel2_kW": 40, "difference_kW": None})
        self.assertEqual(lines[3], {"end": "2027-02-01T00:15:00+01:00", "channel1_kW": 90,
                                    "channel2_kVAr": 7})

    def test_summary_of_a_directory_oldest_first(self):
        result = run("summary", "--json", self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = json.loads(result.stdout)
        months = summary["months"]
        self.assertEqual([m["month"] for m in months], ["JAN2027", "FEB2027"])
        jan = months[0]
        # What has not ended yet of a month being recorded is still to come, not missing.
        self.assertEqual((jan["records"], jan["fillers"]), (3, 1))
        self.assertEqual(jan["missing"] + jan["to_come"], 31 * 96 - 4)
        self.assertEqual(jan["to_come"] == 0, time.time() >= 1801440000)  # FEB2027
        self.assertEqual(jan["channel1"]["peak"], 250)
        self.assertEqual(jan["channel1"]["peak_end"], "2027-01-02T08:15:00+01:00")
        self.assertAlmostEqual(jan["channel1"]["energy"], (120 + 250) / 4)
        self.assertEqual(months[1]["channel2"]["unit"], "kVAr")
        self.assertEqual(summary["peak_mean"]["months"], 2)
        self.assertAlmostEqual(summary["peak_mean"]["channel1_mean_peak"], (250 + 90) / 2)
        table = run("summary", self.dir).stdout.decode()
        self.assertIn("JAN2027", table)
        self.assertIn("170.0", table)
        sheet = list(csv.reader(io.StringIO(run("summary", "--csv", self.dir).stdout.decode())))
        self.assertEqual(sheet[1][0], "JAN2027")
        self.assertEqual(sheet[-1][7], "170.000")

    def test_records_of_a_directory_oldest_first(self):
        # By name DEC2026 and FEB2027 come before JAN2027.
        write_month(os.path.join(self.dir, "DEC2026.DAT"), month_index(2026, 12), [(at(31, 23, 0), 5, 5)])
        result = run("json", self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        ends = [json.loads(line)["end"] for line in result.stdout.decode().splitlines()]
        self.assertEqual(ends[0], "2026-12-31T23:15:00+01:00")
        self.assertEqual(ends[-1], "2027-02-01T00:15:00+01:00")
        self.assertEqual(ends, sorted(ends))

    def test_bad_files_are_named_and_the_good_ones_still_reported(self):
        bad = os.path.join(self.dir, "MAR2027.DAT")
        with open(bad, "wb") as f:
            f.write(b"\x01\x02\x03")
        before = {p: read(p) for p in (self.jan, self.feb, bad)}
        result = run("csv", self.jan, bad)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"MAR2027.DAT: wrong size", result.stderr)
        self.assertEqual(len(result.stdout.decode().splitlines()), 4)
        self.assertEqual(run("summary", self.dir).returncode, 1)
        self.assertEqual(before, {p: read(p) for p in before})

    def test_files_of_other_channel_kinds_do_not_share_one_csv(self):
        result = run("csv", self.jan, self.feb)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"FEB2027.DAT", result.stderr)

    def test_a_path_that_yields_no_month_file_is_an_error(self):
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        named_like_a_month = os.path.join(self.dir, "APR2027.DAT")
        os.mkdir(named_like_a_month)
        for args, said in ((["summary", empty], b"empty: a directory that holds no month file"),
                           (["csv", named_like_a_month], b"APR2027.DAT: a directory that holds no month file"),
                           (["summary", self.dir], b"APR2027.DAT: not a regular file")):
            result = run(*args)
            self.assertEqual(result.returncode, 1, args)
            self.assertIn(said, result.stderr, args)
        os.rmdir(named_like_a_month)

    def test_a_year_past_the_month_index_is_refused(self):
        late = os.path.join(self.dir, "JAN9999.DAT")
        write_month(late, month_index(2027, 1), [(at(1, 0, 0), 1, 1)])
        result = run("csv", late)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"JAN9999.DAT: the year 9999 is past 5460", result.stderr)
        self.assertEqual(result.stdout, b"")
        summary = run("summary", "--json", self.dir)
        self.assertEqual(summary.returncode, 1)
        self.assertIn(b"JAN9999.DAT: the year 9999", summary.stderr)
        months = [m["month"] for m in json.loads(summary.stdout)["months"]]
        self.assertEqual(months, ["JAN2027", "FEB2027"])

    def test_command_line(self):
        self.assertEqual(run("--help").returncode, 0)
        self.assertIn(b"usage: mdreport", run("--help").stdout)
        for args in (["--hlep"], [], ["csv"], ["table", self.jan], ["csv", "--json", self.jan]):
            result = run(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(b"usage", result.stderr)


if __name__ == "__main__":
    unittest.main()
