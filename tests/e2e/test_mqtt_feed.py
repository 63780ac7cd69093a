#!/usr/bin/env python3
"""The live feed against a real broker, with the station without a screen.

Run as: test_mqtt_feed.py BUILD_DIR [SCENARIO...]

- mosquitto on a free loopback port, mdsim, the headless station with
  --mqtt and mosquitto_sub on its topics: status online, the live values as
  JSON whose regulator clock is the one mdsim answered with and whose share
  of the limit fits the average power, and the record topic equal to the
  month files' records (as mdreport reads them).
- The broker stops mid-run and starts again: the station keeps polling,
  logs the feed down and up, sends the records it kept, and its month files
  equal mdsim's. SIGTERM then says "offline".
- SIGKILL of the station: the broker says "offline" through the last will.
- A wrong password: logged once, nothing reaches the broker, and the
  station records as ever.
- A broker that is down for a whole run (SIGTERM, and SIGKILL): the month
  files get the records; once the broker is there, the next run sends every
  record of the month files, says at the start how many wait, and after a
  SIGKILL in the middle of that a third run sends the rest.
- A broker that accepts and never speaks: the link's exchanges keep their
  pace, and the keep-alive time-out is named as such.
- A broker whose ACL lets the station write all but its records: the
  acknowledgement file does not advance, one journal line names the
  refusal, and once the ACL is mended (SIGHUP) every record arrives.
- A broker whose ACL lets the station write its records and not its
  events (an ACL of before them): the records go on, the refusal is told
  once, and once the ACL lets them the events come, each once, in order.
- A broker that takes records and never acknowledges them: after the
  minute it is given the journal says so once and the station connects
  again; once a real broker has the port every record arrives and the
  acknowledgement file is complete.
- A prefix that is not UTF-8: refused at the start, or the failed last will
  and each kind of failed publish told once, without reconnecting.
- A name server that takes 4 s for every answer (in a network namespace
  of its own, where one can be made), for an mqtts:// broker: the exchanges
  keep their pace, and SIGTERM ends the station at once.
- On the screen: while the broker is not there the hint ends in "!MQTT"
  after the clock; once it is, the hint is the one without a feed.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Broker, Subscriber, have_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import (  # noqa: E402
    check, have_tmux, HINT, scenarios_main, Simulator, StationPane, wait_for)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7",
            "--limits", "400,250", "--verbose"]


MONTH_NAMES = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"


def month_rows(workdir):
    """The records of the month files as the feed should publish them: each
    a line of mdreport json, and the month file it lies in as its last member."""
    files = sorted((f for f in os.listdir(workdir) if f.endswith(".DAT")),
                   key=lambda n: (n[3:7], MONTH_NAMES.index(n[:3])))
    rows = []
    for name in files:
        month = f"{name[3:7]}-{MONTH_NAMES.index(name[:3]) // 3 + 1:02d}"
        out = subprocess.run([os.path.join(BUILD, "mdreport"), "json", name], cwd=workdir,
                             capture_output=True, text=True, timeout=30, check=True).stdout
        rows += [line[:-1] + f',"month":"{month}"}}' for line in out.split("\n") if line]
    return rows


def acknowledged(workdir):
    """The acknowledgement file's count per month ("MAR2024"), {} without one."""
    path = os.path.join(workdir, "mdstation-feed.ack")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {m[1]: int(m[2]) for m in re.finditer(r"^([A-Z]{3}[0-9]{4}) ([0-9]+)$", f.read(), re.M)}


def stored(workdir):
    """The records in each month file, fillers too, as the acknowledgement file counts them."""
    return {n[:-4]: os.path.getsize(os.path.join(workdir, n)) // 6 - 1
            for n in os.listdir(workdir) if re.fullmatch(r"[A-Z]{3}[0-9]{4}\.DAT", n)}


FILLER = (1439).to_bytes(2, "little") + b"\xff" * 4


def first_real(workdir):
    """The index of each month file's first record that is no filler (which
    is never published, and counts as delivered without a broker)."""
    first = {}
    for month in stored(workdir):
        with open(os.path.join(workdir, month + ".DAT"), "rb") as f:
            data = f.read()
        records = [data[i:i + 6] for i in range(6, len(data) - 5, 6)]
        first[month] = next((i + 1 for i, r in enumerate(records) if r != FILLER), len(records) + 1)
    return first


def first_seen(payloads):
    """At least once means a record may come twice after a reconnection."""
    seen, order = set(), []
    for p in payloads:
        if p not in seen:
            seen.add(p)
            order.append(p)
    return order


def check_live(sim, payloads):
    answered = {clock.strftime("%Y-%m-%dT%H:%M") for clock, kind, _, fault in sim.exchanges()
                if kind == 2 and fault == "none"}
    values = [json.loads(p) for p in payloads]
    check(values and all(v["clock"][:16] in answered for v in values),
          f"every live clock is one mdsim answered with ({len(values)} payloads)")
    check(all(v["tariff"] == "VT" and abs(v["percent"] - 100 * v["average_power"] / 400) < 1 for v in values),
          "the share of the limit is the average power over the VT limit of 400 kW")
    check(all(v["link"] == "*" and 0 < v["power"] < 1000 and v["max_vt"]["time"] for v in values),
          f"power, link and maximum are there: {values[-1] if values else None}")


def broker_restart(workdir, sim):
    broker = Broker(workdir, "open")
    check(broker.started, f"mosquitto listens on port {broker.port}")
    sub = Subscriber(broker, workdir, ["test/#", "homeassistant/#"])
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("test"), sim.path], "feed")
    try:
        check(sub.wait("test/status", lambda s: s[-1:] == ["online"], 15.0), "status online")
        check(sub.wait("homeassistant/sensor/test/power/config", seconds=5.0), "discovery of the power sensor")
        check(sub.wait("test/live", lambda live: len(live) >= 3, 15.0), "live values come")
        check(sub.wait("test/record", lambda r: len(r) >= 96, 30.0), "the previous month's last day comes")
        check_live(sim, sub.messages("test/live"))

        exchanges = len(sim.exchanges())
        broker.stop()
        check(station.wait_line("feed down", 10.0) is not None, "the broker's end is logged")
        check(wait_for(lambda: len(sim.exchanges()) >= exchanges + 6, 20.0), "the station keeps polling")
        check(broker.start(), "the broker starts again")
        check(station.wait_line("feed connected", 30.0, after=2) is not None,
              f"the station is back on the broker: {station.lines()}")
        # The current month's records, some of them fetched while the broker was away.
        check(wait_for(lambda: all(kind == 2 for _, kind, _, _ in sim.exchanges()[-3:]), 40.0),
              "the station has caught up with the regulator")
        rows = month_rows(workdir)
        check(sub.wait("test/record", lambda r: len(first_seen(r)) >= len(rows), 20.0),
              "every record reaches the subscriber")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM ends the station with exit code 0")
        check(sub.wait("test/status", lambda s: s[-1:] == ["offline"], 10.0), "and the status says offline")
        rows = month_rows(workdir)
        records = sub.messages("test/record")
        check(first_seen(records) == rows,
              f"the record topic equals the month files' records: {len(first_seen(records))} of {len(rows)},"
              f" {len(records) - len(first_seen(records))} sent twice")
    finally:
        station.close()
        sub.close()
        broker.close()
    sim.send_signal(signal.SIGUSR2)
    for name in ("FEB2024.DAT", "MAR2024.DAT"):
        dump = os.path.join(workdir, "dump", name)
        check(wait_for(lambda: os.path.exists(dump), 5.0), f"mdsim dumps {name}")
        with open(os.path.join(workdir, name), "rb") as a, open(dump, "rb") as b:
            mine, theirs = a.read(), b.read()
        check(theirs.startswith(mine) and len(theirs) - len(mine) <= 6,
              f"{name} holds mdsim's records though the broker went away ({len(mine)} of {len(theirs)} bytes)")


def killed(workdir, sim):
    broker = Broker(workdir, "will")
    check(broker.started, "a second mosquitto listens")
    sub = Subscriber(broker, workdir, ["kill/status"], "willsub")
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("kill"), sim.path], "killed")
    try:
        check(sub.wait("kill/status", lambda s: s[-1:] == ["online"], 15.0), "a second station is online")
        station.proc.kill()
        station.proc.wait(5)
        check(sub.wait("kill/status", lambda s: s[-1:] == ["offline"], 10.0),
              "SIGKILL: the broker says offline through the last will")
    finally:
        station.close()
        sub.close()
        broker.close()


def login_file(workdir, user, password):
    """A file for --mqtt-auth, readable by its owner only."""
    auth = os.path.join(workdir, "auth")
    with open(auth, "w") as f:
        f.write(f"{user}\n{password}\n")
    os.chmod(auth, 0o600)
    return auth


def wrong_password(workdir, sim):
    broker = Broker(workdir, "locked", users={"station": "right", "reader": "reader"})
    check(broker.started, "a mosquitto with passwords listens")
    sub = Subscriber(broker, workdir, ["locked/#"], "lockedsub", user="reader", password="reader")
    auth = login_file(workdir, "station", "wrong")
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("locked"), "--mqtt-auth", auth, sim.path],
                              "refused")
    try:
        refused = station.wait_line("feed down", 15.0)
        check(refused is not None and "not authorised" in refused, f"the refused login is logged: {refused}")
        check(station.wait_line("link online", 15.0) is not None, "the station's link comes online all the same")
        exchanges = len(sim.exchanges())
        check(wait_for(lambda: len(sim.exchanges()) >= exchanges + 4, 20.0), "and it polls")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM ends it with exit code 0")
        check(sub.messages() == [], f"nothing reached the broker: {sub.messages()[:3]}")
        check(station.lines()[-1] == "mdstation: stopped", "and nothing more is said about the feed")
        feb = os.path.join(workdir, "FEB2024.DAT")
        check(os.path.exists(feb) and os.path.getsize(feb) > 6 * 2700, "the month files are written")
        downs = [line for line in station.lines() if "feed down" in line]
        check(len(downs) == 1, f"the refusal is logged once, not at every retry: {downs}")
    finally:
        station.close()
        sub.close()
        broker.close()


def month_files_hold_records(workdir):
    return all(os.path.exists(os.path.join(workdir, n)) and os.path.getsize(os.path.join(workdir, n)) > 6 * 10
               for n in ("FEB2024.DAT", "MAR2024.DAT"))


def run_without_broker(workdir, sim, broker, name, kill):
    """A station on a broker that is not there, until the regulator's records are in the month files."""
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("down"), sim.path], name)
    try:
        check(wait_for(lambda: month_files_hold_records(workdir) and sim.caught_up(), 60.0),
              f"{name}: the records reach the month files while the broker is down")
        if kill:
            station.proc.kill()
            station.proc.wait(5)
        else:
            station.send_signal(signal.SIGTERM)
            check(station.exit_code(10.0) == 0, f"{name}: SIGTERM ends it with exit code 0")
            left = station.wait_line("records not acknowledged by the broker", 1.0)
            check(left is not None, f"{name}: the journal says how many records were not delivered: {left}")
    finally:
        station.close()


def records_survive_restarts(workdir, sim, kill):
    broker = Broker(workdir, "down")
    broker.stop()
    run_without_broker(workdir, sim, broker, "first", kill)
    check(broker.start(), "the broker starts")
    sub = Subscriber(broker, workdir, ["down/record", "probe"], "downsub")
    station = None
    try:
        check(sub.ready(broker, "probe"), "the subscriber is subscribed")
        station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("down"), sim.path], "second")
        waiting = station.wait_line("records of the month files wait for the broker", 10.0)
        check(waiting is not None, f"the start says how many records wait: {waiting}")
        if kill:
            # A crash in the middle of the delivery loses nothing either.
            check(sub.wait("down/record", lambda r: len(r) >= 20, 20.0), "the delivery has begun")
            station.proc.kill()
            station.proc.wait(5)
            station.close()
            station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("down"), sim.path], "third")
            check(station.wait_line("started", 30.0) is not None, f"a third station starts: {station.lines()}")
        check(wait_for(sim.caught_up, 60.0), "the station has caught up with the regulator")
        rows = month_rows(workdir)
        check(sub.wait("down/record", lambda r: len(first_seen(r)) >= len(rows), 30.0),
              f"the records of the month files reach the subscriber: {len(first_seen(sub.messages('down/record')))}"
              f" of {len(rows)}")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM ends it with exit code 0")
        rows = month_rows(workdir)
        records = sub.messages("down/record")
        check(first_seen(records) == rows,
              f"every record of the month files, in order: {len(first_seen(records))} of {len(rows)},"
              f" {len(records) - len(first_seen(records))} sent twice")
        ack_path = os.path.join(workdir, "mdstation-feed.ack")
        acks = open(ack_path).read() if os.path.exists(ack_path) else ""
        check("FEB2024 " in acks and "MAR2024 " in acks, f"the acknowledgement file names both months: {acks!r}")
    finally:
        if station:
            station.close()
        sub.close()
        broker.close()


def broker_down_for_a_run(workdir, sim):
    records_survive_restarts(workdir, sim, kill=False)


def killed_while_waiting(workdir, sim):
    records_survive_restarts(workdir, sim, kill=True)


class SilentListener:
    """Accepts connections and never says a word: a stuck broker."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.sock.settimeout(0.2)
        while not self.stop:
            try:
                self.held.append(self.sock.accept()[0])
            except OSError:
                pass

    def close(self):
        self.stop = True
        self.thread.join(2)
        for s in [*self.held, self.sock]:
            s.close()


def exchange_gaps(sim, seconds):
    """The longest wait, in seconds, between two exchanges mdsim logged within seconds."""
    seen, last, longest = len(sim.exchanges()), time.monotonic(), 0.0
    end = last + seconds
    while time.monotonic() < end:
        time.sleep(0.05)
        count = len(sim.exchanges())
        now = time.monotonic()
        if count != seen:
            seen, longest, last = count, max(longest, now - last), now
    return max(longest, time.monotonic() - last)


def paced_gap(sim, seconds=10.0):
    """The longest gap between exchanges of a station without any feed."""
    return exchange_gaps(sim, seconds)


def stuck_broker(workdir, sim):
    plain = HeadlessStation(BUILD, workdir, [sim.path], "plain")
    try:
        check(wait_for(sim.caught_up, 60.0), "a station without a feed catches up")
        usual = paced_gap(sim)
    finally:
        plain.close()
    listener = SilentListener()
    station = HeadlessStation(BUILD, workdir, ["--mqtt", f"mqtt://127.0.0.1:{listener.port}/stuck", sim.path],
                              "stuck")
    try:
        check(wait_for(lambda: listener.held, 10.0), "the station connects to the silent listener")
        gap = exchange_gaps(sim, 36.0)
        check(gap < usual + 1.0, f"the exchanges keep their pace: longest gap {gap:.2f} s, {usual:.2f} s without a feed")
        down = station.wait_line("feed down", 10.0)
        check(down is not None and "no answer from the broker within the keep-alive time" in down,
              f"the keep-alive time-out is named: {down}")
    finally:
        station.close()
        listener.close()


# Run inside a network and mount namespace of its own: a name server on the
# namespace's loopback that answers every question, but only after 4 s
# (127.0.0.1 for an A question, no address for any other).
SLOW_RESOLVER = """
set -e
ip link set lo up
printf 'nameserver 127.0.0.1\\noptions timeout:30 attempts:1\\n' > "$RESOLV"
mount --bind "$RESOLV" /etc/resolv.conf
python3 -c '
import os, socket, struct, threading, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
s.settimeout(0.5)
def answer(q, peer):
    time.sleep(4)
    end = 12
    while q[end]:
        end += q[end] + 1
    qtype = struct.unpack(">H", q[end + 1:end + 3])[0]
    found = b"\\xc0\\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton("127.0.0.1") if qtype == 1 else b""
    s.sendto(q[:2] + struct.pack(">HHHHH", 0x8180, 1, 1 if found else 0, 0, 0) + q[12:end + 5] + found, peer)
parent = os.getppid()
print("resolver listening", flush=True)
while os.getppid() == parent:
    try:
        threading.Thread(target=answer, args=s.recvfrom(512), daemon=True).start()
    except socket.timeout:
        pass
' >&2 &
sleep 0.5
exec "$@"
"""


def can_make_namespaces():
    return shutil.which("unshare") and shutil.which("ip") and subprocess.run(
        ["unshare", "-m", "-n", "true"], capture_output=True).returncode == 0


def slow_name_server(workdir, sim):
    if not can_make_namespaces():
        print("skip: no network namespace can be made here (needs root and unshare), no slow name server")
        return
    plain = HeadlessStation(BUILD, workdir, [sim.path], "plain")
    try:
        check(wait_for(sim.caught_up, 60.0), "a station without a feed catches up")
        usual = paced_gap(sim)
    finally:
        plain.close()
    station = HeadlessStation(BUILD, workdir, ["--mqtt", "mqtts://broker.invalid-test/slow", sim.path], "slow",
                              prefix=("unshare", "-m", "-n", "sh", "-c", SLOW_RESOLVER, "sh"),
                              env={"RESOLV": os.path.join(workdir, "resolv.conf")})
    try:
        check(station.wait_line("resolver listening", 10.0) is not None, f"the silent resolver runs: {station.lines()}")
        check(station.wait_line("link online", 15.0) is not None, "the link comes online while the name is looked up")
        gap = exchange_gaps(sim, 30.0)
        check(gap < usual + 1.0, f"the exchanges keep their pace: longest gap {gap:.2f} s, {usual:.2f} s without a feed")
        downs = [line for line in station.lines() if "feed down" in line]
        check(downs and "not found" not in downs[0], f"the slow name server answered: {downs[:1]}")
        began = time.monotonic()
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM ends it with exit code 0 all the same")
        check(time.monotonic() - began < 5.0, f"within {time.monotonic() - began:.1f} s")
    finally:
        station.close()


def bad_prefix(workdir, sim):
    """A prefix the library refuses (not UTF-8): refused at the start, or
    every failure told once, the station recording all the same."""
    broker = Broker(workdir, "bad")
    check(broker.started, "a mosquitto for the bad prefix listens")
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("caf\udce9"), sim.path], "bad")
    try:
        if station.exit_code(2.0) == 2:
            check(any("feed" in line and "UTF-8" in line for line in station.lines()),
                  f"refused at the start: {station.lines()}")
            return
        check(station.wait_line("link online", 15.0) is not None, "the station's link comes online")
        check(wait_for(lambda: month_files_hold_records(workdir), 60.0), "and it records")
        time.sleep(5)
        lines = station.lines()
        will = [line for line in lines if "no last will" in line]
        check(len(will) == 1 and "not valid UTF-8" in will[0], f"the failed last will is told once: {will}")
        failed = [line for line in lines if "cannot publish" in line]
        kinds = sorted(line.split(": ")[1].rsplit("/", 1)[1] for line in failed)
        check(kinds and len(kinds) == len(set(kinds)) and "record" in kinds,
              f"each kind of failed publish is told once, records too: {failed}")
        check(len([line for line in lines if "feed connected" in line]) == 1,
              "the connection is not begun again and again")
    finally:
        station.close()
        broker.close()


def screen_mark(workdir, sim):
    broker = Broker(workdir, "later")
    broker.stop()
    pane = StationPane(BUILD, workdir, ["--mqtt", broker.url("screen"), sim.path], "screen",
                       prefix=("env", "MDSTATION_SOUND=off"), session_prefix="mqtt")

    def status_row(marked):
        """The status line when its hint ends in the mark (or, with marked false, has none)."""
        rows = [row for row in pane.screen() if HINT.match(row)]
        if rows and rows[-1].endswith(" !MQTT") == marked and ("MQTT" in rows[-1]) == marked:
            return rows[-1]
        return None
    try:
        down = wait_for(lambda: status_row(True), 15.0)
        check(down is not None and len(down) == 80, f"without the broker the hint ends in !MQTT: {down!r}")
        check(broker.start(), "the broker starts")
        up = wait_for(lambda: status_row(False), 30.0)
        check(up is not None and HINT.fullmatch(up.rstrip()), f"once it is there the hint is as without a feed: {up!r}")
        check(pane.quit() == "0", "F8 ends the station")
        check("feed connected" in pane.stderr(), f"its stderr tells of the feed: {pane.stderr()!r}")
    finally:
        pane.close()
        broker.close()


def every_record_delivered(workdir, station, sub, topic, seconds):
    """Every record of the month files reaches the subscriber, and after
    SIGTERM the acknowledgement file counts them all."""
    rows = month_rows(workdir)
    check(sub.wait(topic, lambda r: len(first_seen(r)) >= len(rows), seconds),
          f"every record arrives: {len(first_seen(sub.messages(topic)))} of {len(rows)}")
    station.send_signal(signal.SIGTERM)
    check(station.exit_code(10.0) == 0, "SIGTERM ends it with exit code 0")
    check(first_seen(sub.messages(topic)) == month_rows(workdir), "the record topic equals the month files' records")
    check(acknowledged(workdir) == stored(workdir),
          f"the acknowledgement file is complete: {acknowledged(workdir)}, {stored(workdir)}")


def refused_records(workdir, sim):
    """The broker takes the station's login, status, live values and
    discovery, and refuses its records."""
    broker = Broker(workdir, "acl", users={"station": "station", "reader": "reader"},
                    acl=REFUSING_ACL)
    check(broker.started, "a mosquitto with an ACL listens")
    sub = Subscriber(broker, workdir, ["acl/#"], "aclsub", user="reader", password="reader")
    auth = login_file(workdir, "station", "station")
    # Without the file the feed's first run would count the month files as delivered.
    open(os.path.join(workdir, "mdstation-feed.ack"), "w").close()
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("acl"), "--mqtt-auth", auth, sim.path], "acl")
    try:
        check(sub.wait("acl/status", lambda s: s[-1:] == ["online"], 15.0), "the station is online on the broker")
        refusal = station.wait_line("refused a record", 30.0)
        check(refusal is not None and "acl/record" in refusal and "not authorised" in refusal,
              f"the journal names the refusal: {refusal}")
        check(wait_for(sim.caught_up, 60.0), "the station has caught up with the regulator")
        # Long enough for the acknowledgement file to be written (10 s after
        # a change at the most) and for a few tries on later connections.
        time.sleep(25.0)
        held = stored(workdir)
        check(held and all(held.values()), f"the month files hold records: {held}")
        acks, first = acknowledged(workdir), first_real(workdir)
        check(all(acks.get(m, 0) < first[m] for m in first),
              f"the acknowledgement file does not advance past the fillers: {acks}, first records {first}")
        lines = station.lines()
        refusals = [line for line in lines if "refused a record" in line]
        check(len(refusals) == 1, f"one journal line names the refusal: {refusals}")
        connected = [line for line in lines if "feed connected" in line or "feed down" in line]
        check(len(connected) == 1, f"the tries on later connections say nothing: {connected}")
        check(sub.messages("acl/record") == [], "no record reached the subscriber")
        check(sub.wait("acl/live", lambda live: len(live) >= 3, 5.0), "the live values go on")

        with open(os.path.join(broker.dir, "acl"), "w") as f:
            f.write(MENDED_ACL.strip() + "\n")
        broker.proc.send_signal(signal.SIGHUP)
        every_record_delivered(workdir, station, sub, "acl/record", 90.0)
    finally:
        station.close()
        sub.close()
        broker.close()


def refused_events(workdir, sim):
    """An ACL of before the events: the broker takes the records and refuses
    the events. The records go on; the events wait, told once, and come once
    the ACL lets them."""
    broker = Broker(workdir, "acl", users={"station": "station", "reader": "reader"}, acl=EVENTLESS_ACL)
    check(broker.started, "a mosquitto with an ACL listens")
    sub = Subscriber(broker, workdir, ["acl/#"], "aclsub", user="reader", password="reader")
    auth = login_file(workdir, "station", "station")
    start = int(time.time()) - 600
    with open(os.path.join(workdir, "JAN2027.EVT"), "w") as f:
        f.write("# mdstation events 1 (docs/event-log-format.md)\n")
        for i, (event, stage) in enumerate((("online", "0"), ("stage", "1"), ("stage", "2"))):
            at = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(start + 60 * i))
            f.write(f"{at} 2027-01-03T19:0{i} {event} {stage} VT 100 300 250 283 -\n")
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("acl"), "--mqtt-auth", auth, sim.path], "acl")
    try:
        refusal = station.wait_line("refused a message on acl/event", 30.0)
        check(refusal is not None and "not authorised" in refusal, f"the journal names the refusal: {refusal}")
        check(sub.wait("acl/record", lambda r: len(r) >= 20, 60.0),
              f"the records go on: {len(sub.messages('acl/record'))}")
        lines = station.lines()
        check(not any("refused a record" in line or "feed down" in line for line in lines),
              f"a refused event holds back no record and keeps the feed up: {lines[-5:]}")
        check(sub.messages("acl/event") == [], "no event reached the subscriber")
        with open(os.path.join(broker.dir, "acl"), "w") as f:
            f.write(EVENTLESS_ACL.replace("topic write acl/record", "topic write acl/record\ntopic write acl/event")
                    .strip() + "\n")
        broker.proc.send_signal(signal.SIGHUP)
        # Offered again a minute after they were refused. The station logs
        # events of its own meanwhile; the file's three are known by their clock.
        def written(messages):
            return [m for m in map(json.loads, messages)
                    if m["regulator_clock"].startswith("2027-01-03T19:0")]
        check(sub.wait("acl/event", lambda e: len(written(e)) >= 3, 90.0),
              f"once the ACL lets them the events come: {sub.messages('acl/event')}")
        events = [m["event"] for m in written(sub.messages("acl/event"))]
        check(events == ["online", "stage", "stage"], f"each event once, in order: {events}")
        refusals = [line for line in station.lines() if "refused a message on acl/event" in line]
        check(len(refusals) == 1, f"the refusal is told once: {refusals}")
    finally:
        station.close()
        sub.close()
        broker.close()


REFUSING_ACL = """
user station
topic write acl/status
topic write acl/live
topic write homeassistant/#
user reader
topic read #
"""
MENDED_ACL = REFUSING_ACL.replace("topic write acl/live", "topic write acl/live\ntopic write acl/record")
EVENTLESS_ACL = MENDED_ACL


class SilentBroker:
    """Just enough MQTT 5 to be connected to (CONNACK, and PINGRESP for the
    keep-alive); it takes every PUBLISH and acknowledges none."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.held = []
        self.records = 0
        self.stop = False
        self.threads = [threading.Thread(target=self.accept, daemon=True)]
        self.threads[0].start()

    def accept(self):
        while not self.stop:
            try:
                conn = self.sock.accept()[0]
            except OSError:
                continue
            self.held.append(conn)
            thread = threading.Thread(target=self.serve, args=(conn,), daemon=True)
            self.threads.append(thread)
            thread.start()

    @staticmethod
    def read(conn, size):
        data = b""
        while len(data) < size:
            more = conn.recv(size - len(data))
            if not more:
                raise OSError("closed")
            data += more
        return data

    def packet(self, conn):
        kind = self.read(conn, 1)[0] >> 4
        length, shift = 0, 0
        while True:
            byte = self.read(conn, 1)[0]
            length |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return kind, self.read(conn, length)

    def serve(self, conn):
        try:
            while not self.stop:
                kind, body = self.packet(conn)
                if kind == 1:  # CONNECT: accepted, no properties
                    conn.sendall(b"\x20\x03\x00\x00\x00")
                elif kind == 12:  # PINGREQ
                    conn.sendall(b"\xd0\x00")
                elif kind == 3 and body[2:2 + int.from_bytes(body[:2], "big")].endswith(b"/record"):
                    self.records += 1
                elif kind == 14:  # DISCONNECT
                    break
        except OSError:
            pass
        conn.close()

    def close(self):
        self.stop = True
        for s in [*self.held, self.sock]:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
        for thread in self.threads:
            thread.join(2)


def unacknowledged_records(workdir, sim):
    broker = Broker(workdir, "late")
    check(broker.started, "a mosquitto listens")
    sub = Subscriber(broker, workdir, ["late/record", "probe"], "latesub")
    check(sub.ready(broker, "probe"), "the subscriber is subscribed")
    # Its session outlives the broker's stop: what comes later is kept for it.
    broker.stop()
    fake = SilentBroker(broker.port)
    open(os.path.join(workdir, "mdstation-feed.ack"), "w").close()
    station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("late"), sim.path], "late")
    try:
        check(station.wait_line("feed connected", 30.0) is not None, "the station connects to the silent broker")
        check(wait_for(lambda: fake.records > 0, 60.0), "records go to it")
        began = time.monotonic()
        timeout = station.wait_line("has not acknowledged", 90.0)
        waited = time.monotonic() - began
        check(timeout is not None and "60 s" in timeout, f"the journal tells of the time-out: {timeout}")
        check(55.0 < waited < 70.0, f"a minute after the first record: {waited:.1f} s")
        check(wait_for(lambda: len(fake.held) >= 2, 20.0), "the station connects again")
        after = station.lines().index(timeout) if timeout else 0
        check(station.wait_line("feed connected", 10.0, after=after) is not None, "and says so")
        timeouts = [line for line in station.lines() if "has not acknowledged" in line]
        check(len(timeouts) == 1, f"the time-out is told once: {timeouts}")
        fake.close()
        check(broker.start(), "a real broker takes the port")
        check(wait_for(sim.caught_up, 60.0), "the station has caught up with the regulator")
        every_record_delivered(workdir, station, sub, "late/record", 60.0)
    finally:
        station.close()
        fake.close()
        sub.close()
        broker.close()


def with_simulator(run):
    """A scenario on an mdsim of its own; the first keeps mdsim's dumps."""
    def scenario(workdir):
        args = SIM_ARGS
        if run is broker_restart:
            os.mkdir(os.path.join(workdir, "dump"))
            args = [*SIM_ARGS, "--dump-dir", os.path.join(workdir, "dump")]
        sim = Simulator(BUILD, workdir, args)
        try:
            if check(sim.path is not None, "mdsim gives its line"):
                run(workdir, sim)
        finally:
            sim.close()
    return scenario


def screen_mark_if_tmux(workdir, sim):
    if have_tmux():
        screen_mark(workdir, sim)
    else:
        print("skip: no tmux, no screen station")


# Each runs alone in a directory of its own; ctest runs them side by side.
SCENARIOS = {run.__name__.removesuffix("_if_tmux"): with_simulator(run)
             for run in (broker_restart, killed, wrong_password, broker_down_for_a_run, killed_while_waiting,
                         stuck_broker, slow_name_server, bad_prefix, screen_mark_if_tmux, refused_records,
                         refused_events, unacknowledged_records)}


def main(names):
    if names != ["--list"] and not have_broker():
        print("skip: mosquitto, mosquitto_sub or mosquitto_passwd is not installed")
        return 0
    # Started as root, mosquitto reads its files in the scenario's directory as its own user.
    return scenarios_main(BUILD, SCENARIOS, names, "integ_mqtt_", tmux_needed=False, open_to_others=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[2:]))
