#!/usr/bin/env python3
"""mdcollect against the real engines: a PostgreSQL of the test's own
(initdb in a temporary directory, its own port on 127.0.0.1), mosquitto,
three headless stations on three mdsim regulators whose clocks run fast,
and the collector. The broker runs docs/collector.md's recipe: each station its
own login that may write only under its own prefix, the collector a login
that reads only.

Run as: test_collect.py BUILD_DIR

- The collector takes the stations' catch-up and their new records; the
  broker restarts; PostgreSQL stops for longer than one and a half of the
  broker's keep-alives, the broker connection stays, the collector is killed
  (SIGKILL) while it holds records it could not commit, PostgreSQL and the
  collector start again.
- A burst of records already stored (the same and with other values) and
  new ones: the new are stored, the stored kept, nothing refused.
- A station that publishes under another's prefix is refused by the broker
  and changes nothing in the database.
- Bad payloads (not JSON, a time that ends no quarter hour, a value out of
  range, a topic of no station) are logged once per kind and never stored.
- At the end each station's table equals its month files (mdreport json)
  record for record, nothing twice; the site's coincident-peak view equals
  the figure computed here from the files; the live values are there, one
  row per station; SIGTERM ends the collector with exit code 0.
- mdcollect import of a station's files: into the same station nothing
  changes, into a new one the same rows come, and a second run adds none.
"""

import datetime
import json
import os
import subprocess
import sys
import time
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collect_harness import (  # noqa: E402
    Collector, coincident_peaks, database_rows, file_rows, init_site, last_month_start, publish,
    run_with_database)
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
# Five simulated minutes a second: a quarter hour every three seconds. The
# regulator holds the last day of a month and the next one's first hours, so
# the records span two months; both are past, since the collector takes no
# record from much later than its own clock.
NEW_MONTH = last_month_start()
OLD_MONTH = (NEW_MONTH - datetime.timedelta(days=1)).replace(day=1)
SIM_ARGS = ["--rate", "300", "--start", f"{NEW_MONTH:%Y-%m-%d} 01:00", "--keep-days", "1", "--verbose"]
STATIONS = [("feeder1", "1", "400,250"), ("feeder2", "2", "300,200"), ("feeder3", "3", "500,300")]
# The bad inputs come from a login of their own, which the ACL lets write under site/intruder.
LOGINS = [name for name, _, _ in STATIONS] + ["intruder", "mdcollect"]
# More than one and a half of the collector's keep-alive (30 s): the broker
# would end a connection that said nothing for that long.
HOLD_SECONDS = 62

BAD = [("site/intruder/record", "{not json", "not the feed's JSON"),
       ("site/intruder/record", '{"end":"2027-04-01T00:20:00+02:00","channel1_kW":1,"channel2_kW":1,'
                                '"difference_kW":0}', "a time that ends no quarter hour"),
       ("site/intruder/record", '{"end":"2027-04-01T00:15:00+02:00","channel1_kW":70000,'
                                '"channel2_kW":1,"difference_kW":69999}', "a value out of range"),
       ("site/intruder/x/y", "{}", "a topic of no known station")]


def count_rows(pg):
    return {s: int(n) for s, n in pg.psql("SELECT station, count(*) FROM md_quarter GROUP BY station")}


def publish_bad(broker):
    for topic, payload, _ in BAD + BAD:
        check(publish(broker, "intruder", topic, payload), f"the broker takes {topic} from its login")


def all_files_in_database(pg, dirs):
    return all(sum(len(r) for r in file_rows(BUILD, d).values()) == count_rows(pg).get(name, 0)
               for name, d in dirs.items())


def check_tables(pg, dirs):
    station_rows = []
    for name, directory in dirs.items():
        files = file_rows(BUILD, directory)
        stored = database_rows(pg, name)
        station_rows.append(files)
        total = sum(len(r) for r in files.values())
        check(stored == files, f"{name}: the table equals the month files record for record "
                               f"({sum(len(r) for r in stored.values())} rows, {total} records)")
        ends = [r["end"] for rows in files.values() for r in rows]
        check(len(ends) == len(set(ends)) and total > 96, f"{name}: {total} records, each once")
    return station_rows


def check_coincident(pg, station_rows):
    expected = coincident_peaks(station_rows)
    view = pg.psql("SELECT month, coincident_peak, extract(epoch FROM quarter_end)::bigint, "
                   "sum_of_peaks, diversity, stations FROM md_coincident_peak WHERE site = 'plant' "
                   "ORDER BY month")
    got = {m: (int(c), int(e), int(s), int(d), int(n)) for m, c, e, s, d, n in view}
    check(len(expected) == 2, f"the records span two months: {sorted(expected)}")
    for month, (best, first, peaks) in expected.items():
        want = (best, int(first.timestamp()), peaks, peaks - best, 3)
        check(got.get(month) == want,
              f"{month}: the coincident peak, its quarter hour, the sum of the peaks and the "
              f"diversity are {want}: {got.get(month)}")


def check_other_values(pg, broker, collector, dirs):
    """A record that comes again with other values: kept as stored, logged once."""
    files = file_rows(BUILD, dirs["feeder1"])
    first = files[f"{NEW_MONTH:%Y-%m-01}"][0]
    changed = dict(first, channel1_kW=first["channel1_kW"] + 1, difference_kW=first["difference_kW"] + 1)
    for _ in range(2):
        check(publish(broker, "feeder1", "site/feeder1/record", json.dumps(changed)),
              "the broker takes feeder1's record from feeder1's login")
    check(collector.wait_line("came with other values", 10.0), "other values for a stored record are logged")
    time.sleep(1)
    check(sum("came with other values" in line for line in collector.lines()) == 1, "once")
    check(database_rows(pg, "feeder1") == files, "and the stored record stays as it was")


def check_mixed_burst(pg, broker, collector, dirs):
    """One burst of records already stored, the same and with other values,
    and new ones: the new are stored, the stored stay, nothing is refused."""
    name, month = "feeder3", f"{NEW_MONTH:%Y-%m-01}"
    files = file_rows(BUILD, dirs[name])
    same, other = files[month][:2]
    changed = dict(other, channel1_kW=other["channel1_kW"] + 3, difference_kW=other["difference_kW"] + 3)
    zone = zoneinfo.ZoneInfo(os.environ.get("TZ", "UTC"))
    last = int(datetime.datetime.fromisoformat(files[month][-1]["end"]).timestamp())
    new = [dict(same, end=datetime.datetime.fromtimestamp(last + 900 * k, zone).isoformat()) for k in (1, 2)]
    seen = len(collector.lines())
    burst = "".join(json.dumps(r) + "\n" for r in (new[0], same, changed, new[1]))
    done = subprocess.run(["mosquitto_pub", "-V", "mqttv5", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                           "-u", name, "-P", broker.passwords[name], "-t", f"site/{name}/record", "-l"],
                          input=burst, capture_output=True, text=True, timeout=10)
    check(done.returncode == 0, f"the broker takes the burst: {done.stderr}")
    want = dict(files, **{month: files[month] + new})
    check(wait_for(lambda: database_rows(pg, name) == want, 10.0),
          f"the new records of a burst with repeats are stored, the stored ones kept: "
          f"{database_rows(pg, name).get(month, [])[-3:]}")
    check(collector.wait_line("came with other values", 5.0, seen) and
          not any("refused" in line for line in collector.lines()[seen:]),
          f"the other values are logged and no batch is refused: {collector.lines()[seen:]}")


def check_impostor(pg, broker, collector, dirs):
    """feeder2 publishing under feeder1's prefix: refused by the broker, nothing stored."""
    files = file_rows(BUILD, dirs["feeder1"])
    first = files[f"{NEW_MONTH:%Y-%m-01}"][0]
    forged = dict(first, channel1_kW=first["channel1_kW"] + 7, difference_kW=first["difference_kW"] + 7)
    seen = len(collector.lines())
    check(not publish(broker, "feeder2", "site/feeder1/record", json.dumps(forged)),
          "the broker refuses feeder2's record under feeder1's prefix")
    check(not publish(broker, "feeder2", "site/feeder1/live", "{}", retain=True),
          "and its live values there")
    time.sleep(2)
    check(database_rows(pg, "feeder1") == files and
          not pg.psql("SELECT 1 FROM md_conflict WHERE station = 'feeder1'") and
          not any("came with other values" in line for line in collector.lines()[seen:]),
          "the impostor changes nothing in the database")


def check_import(pg, dirs, env):
    name, directory = next(iter(dirs.items()))
    before = database_rows(pg, name)
    run = [os.path.join(BUILD, "mdcollect"), "import", "--station"]
    again = subprocess.run([*run, name, directory], env=env, capture_output=True, text=True, timeout=60)
    check(again.returncode == 0 and " 0 new" in again.stdout,
          f"import into the station changes nothing: {again.stdout} {again.stderr}")
    check(database_rows(pg, name) == before, "and its rows are as they were")
    for attempt, new in ((1, "imported"), (2, "imported")):
        done = subprocess.run([*run, new, directory], env=env, capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"import {attempt} exits 0: {done.stderr}")
        if attempt == 2:
            check(" 0 new" in done.stdout, f"a second import adds nothing: {done.stdout}")
    check(database_rows(pg, "imported") == before, "imported files give the same rows as the feed")
    # An archived month: its partition detached, its records are not taken again.
    pg.psql(f"ALTER TABLE md_quarter DETACH PARTITION md_quarter_{OLD_MONTH:%Y_%m}")
    late = subprocess.run([*run, "late", directory], env=env, capture_output=True, text=True, timeout=60)
    kept = pg.psql(f"SELECT count(*) FROM md_quarter WHERE station = 'late' AND month < '{NEW_MONTH}'")
    check(late.returncode == 0 and f"{OLD_MONTH:%Y-%m} are not stored" in late.stderr and kept == [["0"]],
          f"records of a detached month are left out and said so: {late.stderr[-300:]} {kept}")
    check(pg.psql("SELECT count(*) FROM md_quarter WHERE station = 'late'")[0][0] ==
          pg.psql(f"SELECT count(*) FROM md_quarter WHERE station = '{name}'")[0][0],
          "and those of the month still attached are stored")


def run_site(workdir, pg):
    env, broker, url = init_site(BUILD, workdir, pg, LOGINS)
    login = ["--mqtt-auth", broker.auth["mdcollect"]]
    sims, stations, dirs = [], [], {}
    collector = Collector(BUILD, workdir, [*login, url], env)
    try:
        check(collector.wait_line("connected to the broker", 15.0), f"the collector connects: {collector.lines()}")
        for name, seed, limits in STATIONS:
            d = os.path.join(workdir, name)
            os.mkdir(d)
            dirs[name] = d
            sim = Simulator(BUILD, d, [*SIM_ARGS, "--seed", seed, "--limits", limits])
            sims.append(sim)
            check(sim.path is not None, f"mdsim of {name} gives its line")
            stations.append(HeadlessStation(BUILD, d, ["--mqtt", f"{url}/{name}", "--mqtt-auth",
                                                       broker.auth[name], sim.path], name))
        check(wait_for(lambda: len(count_rows(pg)) == 3 and min(count_rows(pg).values()) > 40, 60.0),
              f"the three stations' catch-up reaches the database: {count_rows(pg)}")
        publish_bad(broker)

        seen = len(collector.lines())
        broker.stop()
        check(collector.wait_line("unavailable", 15.0, seen), "the broker's end is logged")
        time.sleep(2)
        check(broker.start(), "the broker starts again")
        check(collector.wait_line("broker back", 40.0, seen),
              f"the collector is back on the broker: {collector.lines()[seen:]}")

        # Killed while it holds what it read from the broker and could not
        # commit: all of that must come again from the broker.
        seen = len(collector.lines())
        held = count_rows(pg)
        pg.stop()
        check(collector.wait_line("database unavailable", 20.0, seen), "the database's end is logged")
        time.sleep(HOLD_SECONDS)
        with open(broker.log_path, errors="replace") as f:
            timeouts = [line for line in f if "exceeded timeout" in line]
        check(not timeouts and not any("broker" in line and "unavailable" in line
                                       for line in collector.lines()[seen:]),
              f"the broker connection stays while the database is away for {HOLD_SECONDS} s: "
              f"{timeouts} {collector.lines()[seen:]}")
        collector.kill()
        check(pg.start(), "PostgreSQL starts again")
        check(count_rows(pg) == held, "nothing was written while the database was away")
        time.sleep(3)
        collector.close()
        collector = Collector(BUILD, workdir, ["--live-history", *login, url], env, "collect2")
        check(collector.wait_line("connected to the broker", 15.0), "the collector starts again after SIGKILL")
        back = count_rows(pg)
        check(wait_for(lambda: all(n > back[k] + 2 for k, n in count_rows(pg).items()), 60.0),
              f"new records come after the database is back: {back}, {count_rows(pg)}")
        for s in stations:
            s.close()
        check(wait_for(lambda: all_files_in_database(pg, dirs), 60.0),
              f"every record reaches the database: {count_rows(pg)}")
        time.sleep(2)

        pg.psql("INSERT INTO md_site_station (site, station) VALUES "
                "('plant', 'feeder1'), ('plant', 'feeder2'), ('plant', 'feeder3')")
        check_coincident(pg, check_tables(pg, dirs))
        check_impostor(pg, broker, collector, dirs)
        check_other_values(pg, broker, collector, dirs)
        check_mixed_burst(pg, broker, collector, dirs)

        with open(os.path.join(workdir, "collect.err")) as f:
            lines = f.read().split("\n")
        check(all(sum(kind in line for line in lines) == 1 for _, _, kind in BAD),
              "each kind of bad input is logged once: " + "; ".join(l for l in lines if "ignored" in l))
        check(not pg.psql("SELECT 1 FROM md_station WHERE station = 'intruder'"), "bad input is never stored")
        live = pg.psql("SELECT station, power FROM md_live ORDER BY station")
        check([s for s, _ in live] == [n for n, _, _ in STATIONS], f"one row of live values per station: {live}")
        history = pg.psql("SELECT count(DISTINCT station), count(*) FROM md_live_history")
        check(history and history[0][0] == "3" and int(history[0][1]) > 3, f"--live-history keeps them: {history}")
        check(collector.stop() == 0 and collector.wait_line("stopped", 5.0), "SIGTERM ends the collector with exit code 0")
        check_import(pg, dirs, env)
    finally:
        collector.close()
        for s in stations:
            s.close()
        for sim in sims:
            sim.close()
        broker.close()


def main():
    return run_with_database("integ_collect_", run_site)


if __name__ == "__main__":
    sys.exit(main())
