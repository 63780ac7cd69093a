#!/usr/bin/env python3
"""A site's chain against the real engines: two building brokers left at
mosquitto's defaults (no persistence, 1000 messages queued for a client
that is away), each bridged to a central broker that runs the site's recipe
with its logins and ACL; two headless stations per building on mdsim
regulators that hold ten days of the past month; one collector on the
central broker; a PostgreSQL of the test's own.

Run as: test_collect_chain.py BUILD_DIR

While the stations catch up their month:
- building A's bridge is cut (a TCP relay between it and the central broker
  closes) until building A's broker drops what it can no longer queue;
- PostgreSQL stops, and the central broker is killed (SIGKILL) while the
  collector cannot commit what it holds;
- building B's broker is restarted in order while the central broker is
  down, and forgets what it queued for its bridge.
The faults lose records (md_gap shows them), and within a bounded time after
the last fault every station's rows equal mdreport json of its files, each
record once, md_gap is empty and md_coincident_peak says the site's months
are complete. Then a day of one station's rows is deleted by hand: md_gap
and mdcollect gaps show it, and the station fills it again.
"""

import datetime
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Broker, free_port  # noqa: E402
from collect_harness import (  # noqa: E402
    SITE_ACL, Collector, database_rows, file_rows, last_month_start, run_with_database, site_broker)
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
# Ten days of the past month in each regulator: about a thousand records a
# station to catch up, more than building A's broker can queue for its bridge.
START = last_month_start() + datetime.timedelta(days=10)
SIM_ARGS = ["--rate", "300", "--start", f"{START:%Y-%m-%d} 01:00", "--keep-days", "1"]
BUILDINGS = {"A": [("a1", "1"), ("a2", "2")], "B": [("b1", "3"), ("b2", "4")]}
STATIONS = [name for stations in BUILDINGS.values() for name, _ in stations]
# The bridges' login on the central broker: it writes what the stations
# publish and reads the collector's requests for them.
BRIDGE_ACL = """
user bridge
topic write site/#
topic read site/+/resend
"""
# How long after the last fault the database must be whole.
WHOLE_SECONDS = 150


class Relay:
    """A TCP relay on loopback from port to target that can be cut (every
    connection closed, nothing accepted) and joined again."""

    def __init__(self, target):
        self.port = free_port()
        self.target = target
        self.lock = threading.Lock()
        self.sockets = []
        self.listener = None
        self.join()

    def join(self):
        self.listener = socket.create_server(("127.0.0.1", self.port), reuse_port=False)
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def cut(self):
        with self.lock:
            # shutdown wakes the thread that waits in accept().
            try:
                self.listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.listener.close()
            for s in self.sockets:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()
            self.sockets = []

    def _accept(self, listener):
        while True:
            try:
                inner, _ = listener.accept()
            except OSError:
                return
            # While the target is down (the central broker killed), refuse this
            # one connection as the target would, and go on accepting: the
            # bridge tries again.
            try:
                outer = socket.create_connection(("127.0.0.1", self.target), 5)
            except OSError:
                inner.close()
                continue
            # The timeout was for connecting: a bridge may be quiet for long.
            outer.settimeout(None)
            with self.lock:
                self.sockets += [inner, outer]
            for a, b in ((inner, outer), (outer, inner)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def building_broker(workdir, name, port, password):
    """mosquitto at its defaults for what it keeps, bridged to port."""
    return Broker(workdir, name, extra=[
        "persistence false",
        f"connection central-{name}", f"address 127.0.0.1:{port}",
        "remote_username bridge", f"remote_password {password}",
        f"remote_clientid bridge-{name}", "cleansession false", "restart_timeout 1 5",
        # The bridge's own state topic is not the site's: the ACL refuses it.
        "notifications false",
        "topic site/# out 1", "topic site/+/resend in 1"])


def count_rows(pg):
    return {s: int(n) for s, n in pg.psql("SELECT station, count(*) FROM md_quarter GROUP BY station")}


def gap_quarters(pg):
    found = pg.psql("SELECT coalesce(sum(quarters), 0) FROM md_gap")
    return int(found[0][0]) if found else -1


def whole(pg, dirs):
    """Every station's rows equal to its files, and no gap."""
    return all(database_rows(pg, name) == file_rows(BUILD, d) for name, d in dirs.items()) and \
        gap_quarters(pg) == 0


def log_has(broker, text):
    with open(broker.log_path, errors="replace") as f:
        return text in f.read()


def cut_bridge(relay, building):
    relay.cut()
    check(wait_for(lambda: log_has(building, "Outgoing messages are being dropped"), 90.0),
          "building A's broker drops what it cannot queue while its bridge is cut")
    relay.join()


def kill_central(pg, central, collector, buildings):
    seen = len(collector.lines())
    pg.stop()
    check(collector.wait_line("database unavailable", 20.0, seen), "the database's end is logged")
    time.sleep(5)
    central.proc.kill()
    central.proc.wait(10)
    # Building B queues for its bridge while the central broker is away, then
    # forgets it in an orderly restart.
    time.sleep(5)
    buildings["B"].stop()
    check(buildings["B"].start(), "building B's broker starts again, without persistence")
    check(central.start(), "the central broker starts again")
    check(pg.start(), "PostgreSQL starts again")


def plant_gap(pg, env, name, directory):
    """A day of name's rows deleted by hand: seen, printed and filled again."""
    day = START - datetime.timedelta(days=5)
    pg.psql(f"DELETE FROM md_quarter WHERE station = '{name}' AND quarter_end > '{day:%Y-%m-%d}' "
            f"AND quarter_end <= '{day:%Y-%m-%d}'::timestamptz + interval '1 day'")
    check(wait_for(lambda: gap_quarters(pg) == 96, 30.0),
          f"md_gap shows the day deleted by hand: {pg.psql('SELECT * FROM md_gap')}")
    printed = subprocess.run([os.path.join(BUILD, "mdcollect"), "gaps"], env=env, capture_output=True,
                             text=True, timeout=30)
    fields = printed.stdout.strip().split("\t")
    check(printed.returncode == 0 and fields[0] == name and fields[-1] == "96"
          and "1 gap" in printed.stderr, f"mdcollect gaps prints it: {printed.stdout} {printed.stderr}")
    check(wait_for(lambda: database_rows(pg, name) == file_rows(BUILD, directory) and
                   gap_quarters(pg) == 0, 90.0),
          f"the station sends the deleted day again: {gap_quarters(pg)} quarter hours missing")


def run_chain(workdir, pg):
    env = pg.env()
    init = subprocess.run([os.path.join(BUILD, "mdcollect"), "--init"], env=env,
                          capture_output=True, text=True, timeout=60)
    check(init.returncode == 0, f"mdcollect --init: {init.stdout}{init.stderr}")
    central = site_broker(workdir, "central", logins=["mdcollect", "bridge"],
                          acl=BRIDGE_ACL + SITE_ACL, extra=["autosave_interval 60"])
    check(central.started, f"the central broker listens on port {central.port}")
    relay = Relay(central.port)
    password = central.passwords["bridge"]
    buildings = {"A": building_broker(workdir, "building-a", relay.port, password),
                 "B": building_broker(workdir, "building-b", central.port, password)}
    check(all(b.started for b in buildings.values()), "the building brokers listen")
    collector = Collector(BUILD, workdir, ["--mqtt-auth", central.auth["mdcollect"],
                                           f"mqtt://127.0.0.1:{central.port}/site"], env)
    sims, stations, dirs = [], [], {}
    try:
        check(collector.wait_line("connected to the broker", 15.0), f"the collector connects: {collector.lines()}")
        for building, members in BUILDINGS.items():
            for name, seed in members:
                d = os.path.join(workdir, name)
                os.mkdir(d)
                dirs[name] = d
                sim = Simulator(BUILD, d, [*SIM_ARGS, "--seed", seed])
                sims.append(sim)
                check(sim.path is not None, f"mdsim of {name} gives its line")
                stations.append(HeadlessStation(
                    BUILD, d, ["--mqtt", buildings[building].url(f"site/{name}"), sim.path], name))
        check(wait_for(lambda: len(count_rows(pg)) == 4 and min(count_rows(pg).values()) > 50, 60.0),
              f"the four stations' catch-up reaches the database: {count_rows(pg)}")
        cut_bridge(relay, buildings["A"])
        kill_central(pg, central, collector, buildings)
        last_fault = time.time()
        check(collector.wait_line("broker back", 60.0), "the collector is back on the central broker")
        check(wait_for(lambda: gap_quarters(pg) > 0, 60.0),
              f"the faults lost records, and md_gap shows them: {pg.psql('SELECT * FROM md_gap')}")
        done = wait_for(lambda: whole(pg, dirs), WHOLE_SECONDS)
        took = time.time() - last_fault
        print(f"the database whole {took:.0f} s after the last fault (at most {WHOLE_SECONDS} s)")
        check(done, f"within {WHOLE_SECONDS} s of the last fault every station's rows equal its files "
                    f"and md_gap is empty ({took:.0f} s): {count_rows(pg)}, "
                    f"{pg.psql('SELECT * FROM md_gap')}")
        for name, d in dirs.items():
            ends = [r["end"] for rows in file_rows(BUILD, d).values() for r in rows]
            check(len(ends) == len(set(ends)) and len(ends) > 900, f"{name}: {len(ends)} records, each once")
        pg.psql("INSERT INTO md_site_station (site, station) VALUES " +
                ", ".join(f"('plant', '{name}')" for name in STATIONS))
        marked = wait_for(lambda: (rows := pg.psql(
            "SELECT bool_and(complete), min(site_stations) FROM md_coincident_peak WHERE site = 'plant'"))
            and rows[0] == ["t", "4"] and rows, 30.0)
        check(marked, "md_coincident_peak says the site's months are complete, of four stations: "
                      f"{pg.psql('SELECT * FROM md_coincident_peak')}")
        plant_gap(pg, env, "a1", dirs["a1"])
    finally:
        collector.close()
        for s in stations:
            s.close()
        for sim in sims:
            sim.close()
        for b in buildings.values():
            b.close()
        central.close()


def main():
    return run_with_database("integ_chain_", run_chain)


if __name__ == "__main__":
    sys.exit(main())
