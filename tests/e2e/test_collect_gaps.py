#!/usr/bin/env python3
"""What the collector counts as missing when nothing comes at all, against a
real PostgreSQL and a collector on a real broker (which keeps md_station's
completeness up from md_gap every little while).

Each case is a station of a site of its own with one day of records of the
past month in md_quarter, written by hand as the collector would have
stored them, and its live values as they last came: a station still
talking is complete; one that went silent three hours ago, or one whose
summaries never came, has a gap from its newest record on, and its month
is not complete.

Run as: test_collect_gaps.py BUILD_DIR
"""

import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collect_harness import Collector, init_site, last_month_start, run_with_database  # noqa: E402
from tmux_util import check, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
DAY = last_month_start() + datetime.timedelta(days=9)
FIRST = f"{DAY:%Y-%m-%d} 00:15"
LAST = f"{DAY + datetime.timedelta(days=1):%Y-%m-%d} 00:00"
MONTH = f"{DAY:%Y-%m}-01"

# name: (summary sent, how long ago its last live values came, the gap from
# the quarter hour after its newest record: quarters, or 0 for none).
# The live clock is 20 minutes past the newest record: three hours later
# the station's running quarter hour would be the 13th after it, so the 12
# before it are missing.
CASES = {
    "talking": (True, "0 seconds", 0),
    "silent": (True, "3 hours", 12),
    "unsummed": (False, "3 hours", 12),
}


def plant(pg, name, summed, ago):
    pg.psql(f"""
      INSERT INTO md_station (station) VALUES ('{name}');
      SELECT md_quarter_partition('{MONTH}');
      INSERT INTO md_quarter (station, quarter_end, month, channel1, channel2, reactive1, reactive2)
      SELECT '{name}', e, '{MONTH}', 100, 3, false, false
        FROM generate_series(timestamptz '{FIRST}', timestamptz '{LAST}', interval '15 minutes') e;
      INSERT INTO md_live (station, received, clock, power, average_power, stage, link)
      VALUES ('{name}', now() - interval '{ago}', timestamptz '{LAST}' + interval '20 minutes',
              100, 100, 0, 'ok');
      INSERT INTO md_site_station (site, station) VALUES ('site-{name}', '{name}');""")
    if summed:
        pg.psql("INSERT INTO md_month_summary (station, month, records, first_end, last_end) "
                f"VALUES ('{name}', '{MONTH}', 96, '{FIRST}', '{LAST}')")


def gap_of(pg, name):
    rows = pg.psql(f"SELECT from_end = timestamptz '{LAST}' + interval '15 minutes', quarters "
                   f"FROM md_gap WHERE station = '{name}'")
    return [(r[0], int(r[1])) for r in rows]


def run(workdir, pg):
    env, broker, url = init_site(BUILD, workdir, pg, ["mdcollect"])
    collector = Collector(BUILD, workdir, ["--mqtt-auth", broker.auth["mdcollect"], url], env)
    try:
        check(collector.wait_line("connected to the broker", 15.0), f"the collector connects: {collector.lines()}")
        for name, (summed, ago, _) in CASES.items():
            plant(pg, name, summed, ago)
        for name, (summed, _, quarters) in CASES.items():
            expected = [("t", quarters)] if quarters else []
            check(gap_of(pg, name) == expected,
                  f"{name}: md_gap {pg.psql(f'SELECT * FROM md_gap WHERE station = {name!r}')}, "
                  f"expected a gap of {quarters} from the quarter hour after its newest record")
            # The collector looks every 10 s; the completeness it keeps follows.
            want = ["1" if quarters else "0", LAST if summed else ""]
            seen = wait_for(lambda: pg.psql(
                f"SELECT open_gaps, coalesce(to_char(complete_to, 'YYYY-MM-DD HH24:MI'), '') "
                f"FROM md_station WHERE station = '{name}'") == [want], 40.0)
            check(seen, f"{name}: md_station says {want}: "
                        f"{pg.psql(f'SELECT * FROM md_station WHERE station = {name!r}')}")
            complete = pg.psql(f"SELECT complete FROM md_coincident_peak WHERE site = 'site-{name}'")
            check(complete == [["f" if quarters else "t"]],
                  f"{name}: md_coincident_peak's month complete only without a gap: {complete}")
    finally:
        collector.close()
        broker.close()


def main():
    return run_with_database("integ_gaps_", run)


if __name__ == "__main__":
    sys.exit(main())
