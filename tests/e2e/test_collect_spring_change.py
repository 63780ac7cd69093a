#!/usr/bin/env python3
"""The spring clock change through the whole site: two headless stations on
two mdsim regulators that run an hour a second across last spring's change
(Europe/Bratislava), one whose clock keeps standard time all year and one
that follows daylight saving, each publishing to the site's broker, and the
collector writing PostgreSQL.

Afterwards the regulator's day of the change is in the database whole and
once: 96 quarter hours for the standard-time regulator (its day is 24 hours
of standard time), 92 for the local one (its day lost an hour), every end on
a quarter hour and holding the values of the record stamped for it, none in
md_conflict, and each station's rows equal to its month files as mdreport
reads them. mdsim's clock is far from the PC's, so no regulator-clock.txt
says its kind: the records alone tell it.

Run as: test_collect_spring_change.py BUILD_DIR
"""

import datetime
import os
import struct
import sys
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collect_harness import (  # noqa: E402
    Collector, database_rows, file_rows, init_site, run_with_database)
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ZONE = zoneinfo.ZoneInfo("Europe/Bratislava")
UTC = datetime.timezone.utc
NO_VALUE = 0xFFFF


def last_spring_change():
    """The last Sunday of March that is past: the day the zone's clocks go forward."""
    today = datetime.date.today()
    year = today.year if today > datetime.date(today.year, 3, 31) else today.year - 1
    day = datetime.date(year, 3, 31)
    return day - datetime.timedelta(days=(day.weekday() + 1) % 7)


CHANGE = last_spring_change()
# name, clock, quarter hours of the regulator's day of the change. The station fetches
# the whole month the regulator holds first (a few minutes at 1200 baud).
STATIONS = [("standard", "standard", 96), ("local", "local", 92)]
LOGINS = [name for name, _, _ in STATIONS] + ["mdcollect"]


def regulator_day(clock):
    """The instants the regulator's day of the change begins and ends."""
    begin = datetime.datetime.combine(CHANGE, datetime.time(), ZONE)
    end = begin + datetime.timedelta(days=1)
    if clock == "standard":
        offset = datetime.timedelta(hours=1)  # standard time here all year
        return (begin.replace(tzinfo=None) - offset).replace(tzinfo=UTC), \
            (end.replace(tzinfo=None) - offset).replace(tzinfo=UTC)
    return begin.astimezone(UTC), datetime.datetime.combine(
        CHANGE + datetime.timedelta(days=1), datetime.time(), ZONE).astimezone(UTC)


def rows_of_day(pg, station, clock):
    """(end, channel 1, channel 2) of the station's rows of the regulator's day of the change."""
    begin, end = regulator_day(clock)
    found = pg.psql("SELECT extract(epoch FROM quarter_end)::bigint, channel1, channel2 FROM md_quarter "
                    f"WHERE station = '{station}' AND quarter_end > to_timestamp({int(begin.timestamp())}) "
                    f"AND quarter_end <= to_timestamp({int(end.timestamp())}) ORDER BY quarter_end")
    return [(int(epoch), int(c1) if c1 else None, int(c2) if c2 else None) for epoch, c1, c2 in found]


def stamped_records(directory, clock):
    """The records of the day of the change at the ends their stamps stand
    for: the regulator's wall time less an hour (standard time), or the
    zone's local time. A clock read as the wrong kind moves every value past
    the skipped hour to another quarter hour, though the ends themselves may
    come out the same."""
    path = os.path.join(directory, f"MAR{CHANGE.year}.DAT")
    with open(path, "rb") as f:
        data = f.read()
    records = []
    words = struct.unpack("<%dH" % (len(data) // 2), data)
    for minute, v1, v2 in zip(words[3::3], words[4::3], words[5::3]):
        if minute // 1440 != CHANGE.day:
            continue
        wall = datetime.datetime.combine(CHANGE, datetime.time(minute % 1440 // 60, minute % 60))
        start = ((wall - datetime.timedelta(hours=1)).replace(tzinfo=UTC) if clock == "standard"
                 else wall.replace(tzinfo=ZONE).astimezone(UTC))
        records.append((int(start.timestamp()) + 900, None if v1 == NO_VALUE else v1,
                        None if v2 == NO_VALUE else v2))
    return records


def run_site(workdir, pg):
    env, broker, url = init_site(BUILD, workdir, pg, LOGINS)
    collector = Collector(BUILD, workdir, ["--mqtt-auth", broker.auth["mdcollect"], url], env)
    sims, stations, dirs = [], [], {}
    start = f"{CHANGE - datetime.timedelta(days=1):%Y-%m-%d} 22:00"
    try:
        check(collector.wait_line("connected to the broker", 15.0), f"the collector connects: {collector.lines()}")
        for name, clock, _ in STATIONS:
            d = os.path.join(workdir, name)
            os.mkdir(d)
            dirs[name] = d
            sim = Simulator(BUILD, d, ["--rate", "3600", "--start", start, "--clock", clock,
                                       "--keep-days", "3", "--seed", "5"])
            sims.append(sim)
            check(sim.path is not None, f"mdsim of {name} gives its line")
            stations.append(HeadlessStation(BUILD, d, ["--mqtt", f"{url}/{name}", "--mqtt-auth",
                                                       broker.auth[name], sim.path], name))
        for name, clock, quarters in STATIONS:
            check(wait_for(lambda: len(rows_of_day(pg, name, clock)) >= quarters, 300.0),
                  f"{name}: the day of the change reaches the database: "
                  f"{len(rows_of_day(pg, name, clock))} rows")
        for station in stations:
            station.close()
        for name, clock, quarters in STATIONS:
            # mdsim's clock is far from the PC's, so the station keeps no entry
            # of its kind: only the records can tell how it keeps time.
            check(not os.path.exists(os.path.join(dirs[name], "regulator-clock.txt")),
                  f"{name}: no regulator-clock.txt, the records alone tell the clock's kind")
            rows = rows_of_day(pg, name, clock)
            ends = [end for end, _, _ in rows]
            check(len(ends) == quarters, f"{name}: {quarters} quarter hours that day, not {len(ends)}")
            check(rows == stamped_records(dirs[name], clock),
                  f"{name}: each row ends when the regulator's stamp says, with that record's values")
            check(all(e % 900 == 0 for e in ends) and len(set(ends)) == len(ends),
                  f"{name}: every end on a quarter hour and once")
            check(not pg.psql(f"SELECT 1 FROM md_conflict WHERE station = '{name}'"),
                  f"{name}: nothing in md_conflict")
            files = file_rows(BUILD, dirs[name])
            rows = database_rows(pg, name)
            for month, records in files.items():
                check(rows.get(month) == records,
                      f"{name}: {month} in the database as its month file has it "
                      f"({len(rows.get(month, []))} rows, {len(records)} records)")
    finally:
        for station in stations:
            station.close()
        for sim in sims:
            sim.close()
        collector.close()
        broker.close()


if __name__ == "__main__":
    sys.exit(run_with_database("integ_spring_", run_site))
