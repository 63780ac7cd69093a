#!/usr/bin/env python3
"""mdcollect bounds what it takes, against the real engines: a PostgreSQL of
the test's own (initdb, auto_explain logging every statement's plan) and
mosquitto, with publishers that send what no station would.

Run as: test_collect_bounds.py BUILD_DIR

- A batch's insert statement plans no partition but those of its own
  records, and the look-up of records that did not go in only those, with a
  hundred empty months in md_quarter beside them.
- Records that end before 2000 or more than a day after they came are
  refused, logged once as one kind, and make no partition.
- A payload over 64 KiB and an object of more members than the feed writes
  are refused and logged; a 12 MB one costs the collector no more than a
  few times its size; all are acknowledged: killed and started again, the
  collector is not handed them again and goes on storing records.
- A live message naming a past month's peak, or stamped in a past month,
  changes nothing in md_tariff_peak; one of the running month does.
- A month file with a record stamped 00:07: import and the feed store the
  same records and both refuse that one.
"""

import datetime
import json
import os
import re
import resource
import struct
import subprocess
import sys
import time
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collect_harness import Collector, database_rows, file_rows, run_with_database, site_broker  # noqa: E402
from tmux_util import check, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ZONE = zoneinfo.ZoneInfo("Europe/Bratislava")
EXPLAIN = ["session_preload_libraries = 'auto_explain'", "auto_explain.log_min_duration = 0",
           "auto_explain.log_format = 'json'"]
OLD_MONTHS = 100
BIG = 12 * 1024 * 1024
# The collector's address space beyond what it holds once connected, as a
# service's memory limit would have it: room for a few payloads of BIG.
HEADROOM = 8 * BIG


class Site:
    """The broker, the database and the collector, and the genuine records
    sent so far, each a quarter hour earlier than the one before."""

    def __init__(self, workdir, pg, broker):
        self.workdir, self.pg, self.broker = workdir, pg, broker
        now = datetime.datetime.now(ZONE).replace(second=0, microsecond=0)
        self.now = now.replace(minute=now.minute - now.minute % 15)
        self.genuine = []
        self.collector = None
        self.runs = 0

    def start_collector(self):
        self.runs += 1
        self.collector = Collector(BUILD, self.workdir, ["--client-id", "bounds", self.broker.url("site")],
                                   self.pg.env(), f"collect{self.runs}")
        if not self.collector.wait_line("connected to the broker", 15.0):
            return False
        limit = status_kib(self.collector.proc.pid, "VmSize") * 1024 + HEADROOM
        resource.prlimit(self.collector.proc.pid, resource.RLIMIT_AS, (limit, limit))
        return True

    def publish(self, topic, payload):
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.broker.port), "-q", "1",
                        "-t", topic, "-s"], input=payload.encode(), check=True, timeout=60)

    def stored(self, station, end):
        return self.pg.psql(f"SELECT count(*) FROM md_quarter WHERE station = '{station}' "
                            f"AND quarter_end = '{end.isoformat()}'") == [["1"]]

    def genuine_record(self, station="good", end=None):
        """Sends a record any station could; True once it is stored."""
        end = end or self.now - datetime.timedelta(minutes=15 * (len(self.genuine) + 1))
        self.genuine.append(end)
        self.publish(f"site/{station}/record", record(end))
        return wait_for(lambda: self.stored(station, end), 15.0)

    def ignored(self, kind):
        return [line for line in self.collector.lines() if f"ignored {kind}:" in line]


def record(end, more=""):
    return (f'{{"end":"{end.isoformat()}","channel1_kW":7,"channel2_kW":2,"difference_kW":5'
            f'{more}}}')


def live(clock, vt_power, vt_time):
    return json.dumps({"clock": clock.isoformat(), "period_seconds": None, "power": 1,
                       "average_power": 1, "percent": None, "stage": 0, "tariff": "VT",
                       "max_vt": {"power": vt_power, "time": vt_time.isoformat()},
                       "max_nt": {"power": None, "time": None}, "link": "*"})


def partition_of(end):
    """The partition of the station's month the quarter hour ending at end lies in."""
    return (end - datetime.timedelta(minutes=15)).astimezone(ZONE).strftime("md_quarter_%Y_%m")


def partitions(pg):
    return {name for (name,) in pg.psql("SELECT relname FROM pg_class WHERE relkind = 'r' AND relname ~ '^md_quarter_[0-9]{4}_[0-9]{2}$'")}


def statement_plans(pg, statement):
    """The partitions each logged plan of the collector's statement that holds statement names."""
    with open(pg.log, errors="replace") as f:
        text = f.read()
    decoder, plans = json.JSONDecoder(), []
    for found in re.finditer(r"plan:\s*", text):
        try:
            plan, _ = decoder.raw_decode(text, found.end())
        except ValueError:
            continue
        if statement in plan.get("Query Text", ""):
            plans.append(set(re.findall(r'"Relation Name": "(md_quarter_\d{4}_\d{2})"', json.dumps(plan))))
    return plans


def check_partitions_of_batch(site):
    months = [site.now.replace(day=1) - datetime.timedelta(days=3), site.now - datetime.timedelta(hours=2)]
    for end in months:
        check(site.genuine_record(end=end), f"a record ending {end} is stored")
    # The same record with other values: its look-up by key is a statement of its own.
    other = record(months[0]).replace('"channel1_kW":7', '"channel1_kW":8')
    site.publish("site/good/record", other.replace('"difference_kW":5', '"difference_kW":6'))
    check(site.collector.wait_line("came with other values", 15.0), "a record with other values is logged")
    # A record's neighbouring months are looked at too: its quarter hour may
    # be stored under one of them. That bound does not grow with the history.
    wanted = {partition_of(end + shift) for end in site.genuine
              for shift in (datetime.timedelta(days=-31), datetime.timedelta(0), datetime.timedelta(days=31))}
    inserts = statement_plans(site.pg, "INSERT INTO md_quarter (")
    lookups = statement_plans(site.pg, "INSERT INTO md_conflict (")
    named = set().union(*inserts, *lookups)
    check(inserts and all(p <= wanted for p in inserts),
          f"each of {len(inserts)} insert statements plans no partition but its batch's and their "
          f"neighbours' {sorted(wanted)}: "
          f"{sorted(named)[:6]} ({len(named)} in all)")
    check(lookups and all(p and p <= wanted for p in lookups),
          f"each of {len(lookups)} look-ups of records that did not go in plans only its batch's "
          f"partitions: {lookups}")


def check_one_row_per_instant(site):
    """The same quarter hour given in another offset names the month before: it is
    not stored a second time under that month."""
    end = site.now.replace(day=1, hour=0, minute=15, second=0, microsecond=0)
    check(site.genuine_record(end=end), f"a record ending {end} is stored")
    seen = len(site.collector.lines())
    site.publish("site/good/record", record(end.astimezone(datetime.timezone.utc)))
    check(site.collector.wait_line("is stored in the month of", 15.0, seen),
          "the same quarter hour in UTC, of the month before, is logged as stored in its month")
    rows = site.pg.psql(f"SELECT month FROM md_quarter WHERE station = 'good' AND quarter_end = '{end.isoformat()}'")
    check(rows == [[f"{end:%Y-%m-01}"]], f"and stored once, in its own month: {rows}")


def check_window(site):
    before = partitions(site.pg)
    outside = [datetime.datetime(2349, 6, 1, 0, 15, tzinfo=ZONE), site.now + datetime.timedelta(days=2),
               datetime.datetime(1999, 12, 31, 23, 45, tzinfo=ZONE), datetime.datetime(1980, 5, 1, tzinfo=ZONE)]
    for end in outside:
        site.publish("site/good/record", record(end))
    check(site.genuine_record(), "a genuine record after them is stored")
    check(len(site.ignored("a time outside the window")) == 1,
          f"records outside the window are logged once: {site.ignored('a time outside the window')}")
    check(not any(site.stored("good", end) for end in outside), "none of them is stored")
    check(partitions(site.pg) == before, f"and no partition is made for them: {partitions(site.pg) - before}")


def status_kib(pid, field):
    """A figure of /proc/PID/status; None once the process has ended."""
    try:
        with open(f"/proc/{pid}/status") as f:
            value = next((line.split()[1] for line in f if line.startswith(field + ":")), None)
    except FileNotFoundError:
        return None
    return int(value) if value else None


def check_size(site):
    padded = site.now - datetime.timedelta(days=10)
    crowded = padded - datetime.timedelta(minutes=15)
    site.publish("site/good/record", record(padded, ',"pad":"' + "x" * 70000 + '"'))
    # One member more than the largest object the feed writes (the live values, 12).
    site.publish("site/good/record", record(crowded, "".join(f',"m{i}":0' for i in range(9))))
    check(site.genuine_record(), "a genuine record after them is stored")
    check(len(site.ignored("a payload too large")) == 1, f"a payload over 64 KiB is logged: {site.collector.lines()[-3:]}")
    check(len(site.ignored("an object of too many members")) == 1, "an object of too many members is logged")
    check(not site.stored("good", padded) and not site.stored("good", crowded),
          f"neither is stored: {site.pg.psql('SELECT quarter_end FROM md_quarter ORDER BY 1')}")

    floor = status_kib(site.collector.proc.pid, "VmHWM")
    members = []
    size = 2
    while size < BIG:
        members.append(f'"k{len(members)}":0')
        size += len(members[-1]) + 1
    site.publish("site/good/record", "{" + ",".join(members) + "}")
    check(site.genuine_record(), "a genuine record after a 12 MB payload is stored")
    after = status_kib(site.collector.proc.pid, "VmHWM")
    grown = after - floor if after is not None else None
    print(f"peak resident memory {floor} KiB before a {BIG // 1024} KiB payload, {grown} KiB more after it")
    # libmosquitto's packet, its message and the session's copy of the payload are three.
    check(grown is not None and grown < 4 * BIG // 1024,
          f"the 12 MB payload costs less than four times its size: {grown} KiB")

    # Killed once what it read was committed: nothing refused comes again,
    # where one never acknowledged would end the collector at every start.
    time.sleep(2)
    site.collector.kill()
    site.collector.close()
    check(site.start_collector(), "the collector starts again")
    check(site.genuine_record(), "and goes on storing genuine records")
    check(not [line for line in site.collector.lines() if "ignored" in line],
          f"the refused payloads were acknowledged: none comes again: {site.collector.lines()}")


def tariff_peak(pg, month):
    return pg.psql(f"SELECT peak FROM md_tariff_peak WHERE station = 'good' AND tariff = 'VT' AND month = '{month}'")


def check_tariff_peaks(site):
    this_month = site.now.replace(day=1, hour=0, minute=0)
    past = (this_month - datetime.timedelta(days=10)).replace(hour=8, minute=15)
    past_month = past.strftime("%Y-%m-01")
    site.pg.psql(f"INSERT INTO md_tariff_peak VALUES ('good', '{past_month}', 'VT', 400, '{past.isoformat()}')")
    # Each with a record after it, so that each is committed before the next comes.
    site.publish("site/good/live", live(site.now, 65000, past))
    check(site.genuine_record(), "a record after a live message of a past month's peak is stored")
    site.publish("site/good/live", live(past + datetime.timedelta(hours=4), 65000, past + datetime.timedelta(hours=1)))
    check(site.genuine_record(), "a record after a live message stamped in a past month is stored")
    check(tariff_peak(site.pg, past_month) == [["400"]],
          f"the past month's VT peak is as it was: {tariff_peak(site.pg, past_month)}")
    running = max(this_month, site.now - datetime.timedelta(hours=1))
    site.publish("site/good/live", live(site.now, 321, running))
    month = this_month.strftime("%Y-%m-01")
    check(wait_for(lambda: tariff_peak(site.pg, month) == [["321"]], 10.0),
          f"the running month's peak is taken: {tariff_peak(site.pg, month)}")


def write_month_file(directory, month_start, stamps):
    """A month file of active channels; stamps are (day, hour, minute) of quarter starts."""
    index = month_start.year * 12 + month_start.month - 1
    name = month_start.strftime("%b").upper() + f"{month_start.year}.DAT"
    data = struct.pack("<3H", index, 0, 0)
    for i, (day, hour, minute) in enumerate(stamps):
        data += struct.pack("<3H", day * 1440 + hour * 60 + minute, 100 + i, 40)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def check_import_and_feed_agree(site):
    directory = os.path.join(site.workdir, "files")
    os.mkdir(directory)
    month_start = (site.now.replace(day=1) - datetime.timedelta(days=1)).replace(day=1)
    write_month_file(directory, month_start, [(2, 0, 0), (2, 0, 7), (2, 0, 15)])
    done = subprocess.run([os.path.join(BUILD, "mdcollect"), "import", "--station", "imp", directory],
                          env=site.pg.env(), capture_output=True, text=True, timeout=60)
    check(done.returncode == 1 and "refused a time that ends no quarter hour" in done.stderr
          and "3 records, 2 new, 1 refused" in done.stdout,
          f"import names the 00:07 record, stores the others and exits 1: {done.stdout} {done.stderr}")
    rows = [row for month in file_rows(BUILD, directory).values() for row in month]
    check(len(rows) == 3, f"mdreport gives the file's three records: {rows}")
    for row in rows:
        site.publish("site/feed/record", json.dumps(row))
    check(site.genuine_record(), "a genuine record after them is stored")
    check(len(site.ignored("a time that ends no quarter hour")) == 1, "the feed refuses the 00:07 record")
    imported, fed = database_rows(site.pg, "imp"), database_rows(site.pg, "feed")
    check(imported == fed and sum(len(r) for r in fed.values()) == 2,
          f"import and the feed store the same records: {imported} {fed}")


def run(workdir, pg):
    init = subprocess.run([os.path.join(BUILD, "mdcollect"), "--init"], env=pg.env(),
                          capture_output=True, text=True, timeout=60)
    check(init.returncode == 0, f"mdcollect --init: {init.stdout}{init.stderr}")
    pg.psql("SELECT md_quarter_partition((date '2005-01-01' + n * interval '1 month')::date) "
            f"FROM generate_series(0, {OLD_MONTHS - 1}) n")
    check(len(partitions(pg)) == OLD_MONTHS, f"{OLD_MONTHS} empty months are there first")
    broker = site_broker(workdir)
    check(broker.started, f"mosquitto listens on port {broker.port}")
    site = Site(workdir, pg, broker)
    try:
        check(site.start_collector(), "the collector connects")
        check_partitions_of_batch(site)
        check_one_row_per_instant(site)
        check_window(site)
        check_size(site)
        check_tariff_peaks(site)
        check_import_and_feed_agree(site)
        check(site.collector.stop() == 0, "SIGTERM ends the collector with exit code 0")
    finally:
        if site.collector:
            site.collector.close()
        broker.close()


def main():
    return run_with_database("integ_collect_bounds_", run, EXPLAIN)


if __name__ == "__main__":
    sys.exit(main())
