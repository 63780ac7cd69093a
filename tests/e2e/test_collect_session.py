#!/usr/bin/env python3
"""The collector's session with the broker and its outages, against a real
mosquitto (docs/collector.md's recipe of logins and ACL unless a scenario needs
another) and a PostgreSQL of the test's own.

Run as: test_collect_session.py BUILD_DIR [SCENARIO...]

- refused: a broker that refuses the subscription (mosquitto's dynamic
  security, which checks subscriptions; its acl_file grants them and
  delivers nothing): one line naming the filter and the reason, exit code 3.
- taken_over: a second collector with the same client id; the first says so
  once and ends with exit code 3, no reconnecting, its journal small; the
  second keeps the session.
- default_ids: two collectors of one host on other prefixes, both with the
  default client id, both keep their sessions.
- two_collectors: two collectors with their own ids on one prefix, each
  stopped for a while as the other goes on; the rows equal the month files,
  each once.
- database_outages: a database that refuses batches (read-only), twice:
  each refusal and each end of it is said.
- refused_in_burst: a burst of records of which one, in the third of the
  batches read before an acknowledgement, is refused by the database: the
  collector keeps retrying, and once the refusal ends every record is stored
  once; then the same with the collector killed while refused: all of the
  burst comes again from the broker.
- retained: a station's retained live values, delivered again at the
  collector's next start, do not make its md_live row fresh.
- end_session: --end-session ends a retired collector's session: what was
  published for it before and after is not kept for it.
"""

import datetime
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collect_harness import (  # noqa: E402
    Collector, database_rows, engines_missing, file_rows, last_month_start, publish, site_broker)
from headless_harness import HeadlessStation  # noqa: E402
from postgres_harness import Postgres  # noqa: E402
from tmux_util import check, scenarios_main, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
DYNSEC = "/usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so"
# Taken over, or a subscription refused: not to be restarted at once.
BROKER_ENDED = 3


def database(workdir):
    pg = Postgres(workdir)
    check(pg.started, f"PostgreSQL listens on port {pg.port}")
    init = subprocess.run([os.path.join(BUILD, "mdcollect"), "--init"], env=pg.env(),
                          capture_output=True, text=True, timeout=60)
    check(init.returncode == 0, f"mdcollect --init: {init.stdout}{init.stderr}")
    return pg


def exit_code(collector, seconds):
    try:
        return collector.proc.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


def record(minutes_ago, channel1=100, channel2=40):
    """A record of a quarter hour that ended lately, as the feed writes one."""
    now = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
    end = now - datetime.timedelta(minutes=now.minute % 15 + minutes_ago // 15 * 15)
    return json.dumps({"end": end.isoformat(), "channel1_kW": channel1, "channel2_kW": channel2,
                       "difference_kW": channel1 - channel2})


def live(power):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    return json.dumps({"clock": now.isoformat(), "period_seconds": 225, "power": power,
                       "average_power": power, "percent": 48, "stage": 0, "tariff": "VT",
                       "max_vt": {"power": None, "time": None}, "max_nt": {"power": None, "time": None},
                       "link": "*"})


def stored(pg, station):
    return int(pg.psql(f"SELECT count(*) FROM md_quarter WHERE station = '{station}'")[0][0])


class Site:
    """A database, the recipe's broker with the given logins and a collector's login."""

    def __init__(self, workdir, logins=()):
        self.workdir = workdir
        self.pg = database(workdir)
        self.broker = site_broker(workdir, logins=["mdcollect", *logins])
        check(self.broker.started, f"mosquitto listens on port {self.broker.port}")
        self.url = f"mqtt://127.0.0.1:{self.broker.port}/site"
        self.collectors = []

    def collector(self, name, *args, url=None):
        c = Collector(BUILD, self.workdir, ["--mqtt-auth", self.broker.auth["mdcollect"], *args,
                                            url or self.url], self.pg.env(), name)
        self.collectors.append(c)
        return c

    def close(self):
        for c in self.collectors:
            c.close()
        self.broker.close()
        self.pg.close()


def refused(workdir):
    if not os.path.exists(DYNSEC):
        print(f"skip: no {DYNSEC}")
        return
    pg = database(workdir)
    # Anonymous clients may connect; no role lets them subscribe.
    os.makedirs(os.path.join(workdir, "broker"))
    rules = os.path.join(workdir, "broker", "dynsec.json")
    with open(rules, "w") as f:
        json.dump({"defaultACLAccess": {"publishClientSend": False, "publishClientReceive": True,
                                        "subscribe": False, "unsubscribe": True},
                   "clients": [], "groups": [], "roles": []}, f)
    broker = site_broker(workdir, extra=[f"plugin {DYNSEC}", f"plugin_opt_config_file {rules}"])
    collector = Collector(BUILD, workdir, [f"mqtt://127.0.0.1:{broker.port}/site"], pg.env())
    try:
        check(broker.started, f"mosquitto listens on port {broker.port}")
        code = exit_code(collector, 20.0)
        said = [line for line in collector.lines() if "refused" in line]
        check(code == BROKER_ENDED, f"a refused subscription ends the collector with exit code 3: {code}")
        check(len(said) == 1 and "site/#" in said[0] and "authorized" in said[0],
              f"one line names the filter and the reason: {collector.lines()}")
    finally:
        collector.close()
        broker.close()
        pg.close()


def taken_over(workdir):
    site = Site(workdir)
    try:
        first = site.collector("first", "--client-id", "shared")
        check(first.wait_line("connected to the broker", 15.0), "the first collector connects")
        second = site.collector("second", "--client-id", "shared")
        check(second.wait_line("connected to the broker", 15.0), "the second one connects")
        code = exit_code(first, 15.0)
        check(code == BROKER_ENDED, f"the first ends with exit code 3: {code}")
        said = [line for line in first.lines() if "another client" in line]
        check(len(said) == 1 and "shared" in said[0] and said[0].endswith("; ending"),
              f"and says so once: {first.lines()}")
        # mosquitto 2.0.11 closes a session taken over without saying so: the
        # two may take it from each other a few times before the first sees it.
        seen = len(second.lines())
        time.sleep(5)
        check(second.proc.poll() is None and not second.wait_line("another client", 0.1) and
              not second.wait_line("unavailable", 0.1, seen) and
              any(w in second.lines()[-1] for w in ("connected to the broker", "broker back")),
              f"the second keeps the session: {second.lines()}")
        check(os.path.getsize(first.err_path) < 2000, f"the first's journal is short: {first.lines()}")
    finally:
        site.close()


def default_ids(workdir):
    site = Site(workdir)
    try:
        url = site.url.rsplit("/", 1)[0]
        one = site.collector("one", url=f"{url}/site")
        other = site.collector("other", url=f"{url}/site/hall")
        for c in (one, other):
            check(c.wait_line("connected to the broker", 15.0), "each collector connects")
        time.sleep(5)
        ids = [c.wait_line("connected to the broker", 0.1).rsplit(" as ", 1)[-1] for c in (one, other)]
        check(ids[0] != ids[1] and all(i.startswith("mdcollect-") for i in ids), f"their ids differ: {ids}")
        for c in (one, other):
            check(c.proc.poll() is None and
                  not any(w in line for line in c.lines() for w in ("took over", "unavailable", "back")),
                  f"and each keeps its session: {c.lines()}")
    finally:
        site.close()


def two_collectors(workdir):
    site = Site(workdir, ["hall"])
    directory = os.path.join(workdir, "hall")
    os.mkdir(directory)
    sim = Simulator(BUILD, directory, ["--rate", "300", "--start", f"{last_month_start():%Y-%m-%d} 01:00",
                                        "--keep-days", "1"])
    station = None
    try:
        a = site.collector("a", "--client-id", "collect-a")
        b = site.collector("b", "--client-id", "collect-b")
        for c in (a, b):
            check(c.wait_line("connected to the broker", 15.0), "both collectors connect")
        check(sim.path is not None, "mdsim gives its line")
        station = HeadlessStation(BUILD, directory, ["--mqtt", f"{site.url}/hall", "--mqtt-auth",
                                                     site.broker.auth["hall"], sim.path], "hall")
        check(wait_for(lambda: stored(site.pg, "hall") > 40, 120.0), "the catch-up is stored")

        def goes_on_without(c, name):
            check(c.stop() == 0, f"collector {name} stops")
            before = stored(site.pg, "hall")
            check(wait_for(lambda: stored(site.pg, "hall") > before + 2, 60.0),
                  f"the other goes on writing while {name} is away")

        goes_on_without(a, "a")
        a = site.collector("a2", "--client-id", "collect-a")
        check(a.wait_line("connected to the broker", 15.0), "collector a is back")
        goes_on_without(b, "b")
        station.close()
        files = file_rows(BUILD, directory)
        check(wait_for(lambda: database_rows(site.pg, "hall") == files, 120.0),
              "the rows equal the month files record for record")
        ends = [r["end"] for rows in files.values() for r in rows]
        check(len(ends) == len(set(ends)) == stored(site.pg, "hall"), f"each once: {len(ends)} records")
        check(not site.pg.psql("SELECT 1 FROM md_conflict"), "and nothing came with other values")
    finally:
        if station:
            station.close()
        sim.close()
        site.close()


def read_only(pg, on):
    pg.psql(f"ALTER SYSTEM SET default_transaction_read_only = {'on' if on else 'off'}")
    pg.psql("SELECT pg_reload_conf()")


def database_outages(workdir):
    site = Site(workdir, ["hall"])
    try:
        collector = site.collector("collect")
        check(collector.wait_line("connected to the broker", 15.0), "the collector connects")
        for outage in (1, 2):
            read_only(site.pg, True)
            before = stored(site.pg, "hall")
            check(publish(site.broker, "hall", "site/hall/record", record(15 * outage)), "a record goes out")
            check(wait_for(lambda: sum("refused a batch" in line for line in collector.lines()) == outage, 15.0),
                  f"outage {outage} is said: {collector.lines()}")
            read_only(site.pg, False)
            check(wait_for(lambda: sum(line.endswith("database back") for line in collector.lines()) == outage,
                           40.0), f"and its end: {collector.lines()}")
            check(wait_for(lambda: stored(site.pg, "hall") == before + 1, 10.0), "the record is stored after it")
    finally:
        site.close()


BURST = 16000
# In the third batch of 5000: stored while the fourth is read.
REFUSED_AT = 12500


def publish_burst(broker, login, last_end, count):
    """count records of login's station, a quarter hour apart, ending at last_end."""
    lines = "".join(json.dumps({"end": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(last_end - 900 * (count - 1 - i))),
                                "channel1_kW": i % 500, "channel2_kW": 10, "difference_kW": i % 500 - 10}) + "\n"
                    for i in range(count))
    done = subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1", "-u", login,
                           "-P", broker.passwords[login], "-t", f"site/{login}/record", "-l"],
                          input=lines, capture_output=True, text=True, timeout=120)
    return done.returncode == 0


def refuse_record(pg, station, end):
    """A trigger that makes the database refuse every batch holding that record."""
    pg.psql("CREATE TABLE IF NOT EXISTS refused (station text, quarter_end timestamptz)")
    pg.psql("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF EXISTS (SELECT 1 FROM refused r WHERE r.station = NEW.station AND r.quarter_end = NEW.quarter_end) "
            "THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; END $$")
    pg.psql("CREATE OR REPLACE TRIGGER refuse BEFORE INSERT ON md_quarter FOR EACH ROW EXECUTE FUNCTION refuse()")
    pg.psql(f"INSERT INTO refused VALUES ('{station}', to_timestamp({end}))")


def refused_in_burst(workdir):
    site = Site(workdir, ["hall"])
    try:
        now_quarter = int(time.time()) // 900 * 900
        for phase, killed in ((1, False), (2, True)):
            last_end = now_quarter - 900 * BURST * (phase - 1) - 900
            collector = site.collector(f"collect{phase}")
            check(collector.wait_line("connected to the broker", 15.0), "the collector connects")
            check(collector.stop() == 0, "and stops; the broker keeps what comes for it")
            refuse_record(site.pg, "hall", last_end - 900 * (BURST - 1 - REFUSED_AT))
            check(publish_burst(site.broker, "hall", last_end, BURST), f"a burst of {BURST} records goes out")
            collector = site.collector(f"collect{phase}b")
            check(collector.wait_line("refused a batch", 60.0), f"the refusal is said: {collector.lines()}")
            held = stored(site.pg, "hall")
            check(held < BURST * phase, f"the refused batch is not stored: {held}")
            if killed:
                collector.kill()
            site.pg.psql("DELETE FROM refused")
            if killed:
                collector = site.collector(f"collect{phase}c")
            check(wait_for(lambda: stored(site.pg, "hall") == BURST * phase, 90.0),
                  f"then every record is stored: {stored(site.pg, 'hall')} of {BURST * phase}")
            check(not site.pg.psql("SELECT 1 FROM md_conflict"), "each once, nothing with other values")
            check(collector.stop() == 0, "the collector stops")
    finally:
        site.close()


def received(pg, station):
    rows = pg.psql(f"SELECT extract(epoch FROM received) FROM md_live WHERE station = '{station}'")
    return float(rows[0][0]) if rows else None


def retained(workdir):
    site = Site(workdir, ["ghost", "fresh"])
    try:
        collector = site.collector("collect")
        check(collector.wait_line("connected to the broker", 15.0), "the collector connects")
        check(publish(site.broker, "ghost", "site/ghost/live", live(123), retain=True),
              "a station's live values go out retained")
        check(wait_for(lambda: received(site.pg, "ghost"), 10.0), "and are stored as they come")
        heard = received(site.pg, "ghost")
        time.sleep(2)
        check(collector.stop() == 0, "the collector stops")
        collector = site.collector("collect2")
        check(collector.wait_line("connected to the broker", 15.0), "and starts again")
        check(publish(site.broker, "fresh", "site/fresh/live", live(5)), "another station's live values")
        check(wait_for(lambda: received(site.pg, "fresh"), 10.0), "are stored as they come")
        time.sleep(1.5)
        check(received(site.pg, "ghost") == heard,
              f"the retained ones the broker gives again keep the time they came: "
              f"{heard} {received(site.pg, 'ghost')}")
    finally:
        site.close()


def end_session(workdir):
    site = Site(workdir, ["late", "probe"])
    try:
        retired = site.collector("retired", "--client-id", "retired")
        check(retired.wait_line("connected to the broker", 15.0), "the collector connects")
        check(retired.stop() == 0, "and stops; the broker keeps its session")
        check(publish(site.broker, "late", "site/late/record", record(15)), "a record while it is away")
        end = subprocess.run([os.path.join(BUILD, "mdcollect"), "--end-session", "--client-id", "retired",
                              "--mqtt-auth", site.broker.auth["mdcollect"], site.url],
                             capture_output=True, text=True, timeout=30)
        check(end.returncode == 0 and "is ended" in end.stderr,
              f"--end-session ends its session: {end.returncode} {end.stderr}")
        check(publish(site.broker, "late", "site/late/record", record(30)), "a record after that")
        again = site.collector("again", "--client-id", "retired")
        check(again.wait_line("connected to the broker", 15.0), "a collector of that id starts anew")
        check(publish(site.broker, "probe", "site/probe/record", record(15)), "a record of another station")
        check(wait_for(lambda: stored(site.pg, "probe") == 1, 15.0), "comes to it")
        check(stored(site.pg, "late") == 0, "and nothing was kept for the ended session")
    finally:
        site.close()


SCENARIOS = {scenario.__name__: scenario
             for scenario in (refused, taken_over, default_ids, two_collectors, database_outages,
                              refused_in_burst, retained, end_session)}


def main(names):
    missing = engines_missing()
    if missing and names != ["--list"]:
        print(f"skip: {missing}")
        return 0
    os.environ["TZ"] = "Europe/Bratislava"
    return scenarios_main(BUILD, SCENARIOS, names, "integ_collect_session_", tmux_needed=False,
                          open_to_others=True, binaries=("mdcollect", "mdsim", "mdstation", "mdreport"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[2:]))
