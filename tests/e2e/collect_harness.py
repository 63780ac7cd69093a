"""mdcollect as a whole process for its end-to-end test and benchmark, the
site's broker it reads (keeping every message for a session that is away),
and the station's records both as the database holds them and as its month
files give them (mdreport json). close() is for finally blocks.
"""

import datetime
import json
import os
import re
import secrets
import signal
import subprocess
import tempfile
import zoneinfo

from broker_harness import Broker, have_broker
from postgres_harness import Postgres, have_postgres
from tmux_util import check, cpu_seconds, end_on_sigterm, report, wait_for

MONTHS = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"


def last_month_start():
    """The first day of last month: a simulated regulator that begins there at
    01:00 gives records the collector takes, none later than its own clock."""
    return (datetime.date.today().replace(day=1) - datetime.timedelta(days=1)).replace(day=1)


def engines_missing():
    """Why the collector's end-to-end tests cannot run here, or None."""
    if not have_broker():
        return "mosquitto or its clients are not installed"
    if not have_postgres():
        return "PostgreSQL's server programs are not installed"
    return None


# The ACL of docs/collector.md for the prefix site, as the tests run it: each station's
# login is its name and writes only its own topics, and reads its resend
# requests, which only the collector's login writes. A station also writes its Home Assistant
# discovery documents, under its prefix's node id (the prefix with "_" for "/").
SITE_ACL = """
pattern write site/%u/status
pattern write site/%u/live
pattern write site/%u/record
pattern write site/%u/event
pattern write site/%u/lost
pattern write site/%u/month
pattern write site/%u/+/+
pattern read site/%u/resend
pattern write homeassistant/sensor/site_%u/#
user mdcollect
topic read site/#
topic write site/+/resend
"""


def site_broker(workdir, name="broker", logins=(), acl=SITE_ACL, extra=()):
    """mosquitto as a site runs it for a collector: a session that is away
    keeps every message (mosquitto drops all but 1000 otherwise). With
    logins (names), only they may connect, each with a password of its own
    (broker.auth[name] is its --mqtt-auth file), under the ACL."""
    users = {login: secrets.token_hex(12) for login in logins}
    broker = Broker(workdir, name, users=users or None, acl=acl if users else None,
                    extra=["max_queued_messages 0", *extra])
    broker.auth = {}
    broker.passwords = users
    for login, password in users.items():
        path = os.path.join(workdir, f"{login}.auth")
        with open(path, "w") as f:
            f.write(f"{login}\n{password}\n")
        os.chmod(path, 0o600)
        broker.auth[login] = path
    return broker


def init_site(build, workdir, pg, logins):
    """The schema made (mdcollect --init) and the site's broker with logins:
    the database's environment, the broker and the site's URL."""
    env = pg.env()
    init = subprocess.run([os.path.join(build, "mdcollect"), "--init"], env=env,
                          capture_output=True, text=True, timeout=60)
    check(init.returncode == 0, f"mdcollect --init: {init.stdout}{init.stderr}")
    broker = site_broker(workdir, logins=logins)
    check(broker.started, f"mosquitto listens on port {broker.port}")
    return env, broker, f"mqtt://127.0.0.1:{broker.port}/site"


def publish(broker, login, topic, payload, retain=False):
    """mosquitto_pub as login, QoS 1, MQTT 5: whether the broker took it (a
    PUBACK that refuses says "not authorized")."""
    done = subprocess.run(["mosquitto_pub", "-V", "mqttv5", "-h", "127.0.0.1", "-p", str(broker.port),
                           "-q", "1", "-u", login, "-P", broker.passwords[login], "-t", topic,
                           "-m", payload, *(["-r"] if retain else [])],
                          capture_output=True, text=True, timeout=10)
    return done.returncode == 0 and "not authorized" not in done.stderr.lower()


def run_with_database(prefix, run, extra=()):
    """An end-to-end script's main: run(workdir, pg) with a PostgreSQL of its
    own (extra: more lines of its configuration) in the stations' time zone;
    a skip where the engines are not installed. The exit code."""
    missing = engines_missing()
    if missing:
        print(f"skip: {missing}")
        return 0
    end_on_sigterm()
    os.environ["TZ"] = "Europe/Bratislava"
    with tempfile.TemporaryDirectory(prefix=prefix) as workdir:
        os.chmod(workdir, 0o755)
        pg = Postgres(workdir, extra=extra)
        try:
            if check(pg.started, f"PostgreSQL listens on port {pg.port}"):
                run(workdir, pg)
        finally:
            pg.close()
    return report()


class Collector:
    def __init__(self, build, workdir, args, env, name="collect", prefix=()):
        self.err_path = os.path.join(workdir, f"{name}.err")
        self.err = open(self.err_path, "a")
        full_env = dict(env, JOURNAL_STREAM="0:0")
        self.proc = subprocess.Popen([*prefix, os.path.join(build, "mdcollect"), *args],
                                     stdin=subprocess.DEVNULL, stdout=self.err, stderr=self.err,
                                     cwd=workdir, env=full_env, start_new_session=True)

    def lines(self):
        with open(self.err_path) as f:
            return [line.rstrip("\n") for line in f]

    def wait_line(self, text, seconds=10.0, after=0):
        def find():
            return next((line for line in self.lines()[after:] if text in line), None)
        return wait_for(find, seconds)

    def kill(self):
        self.proc.kill()
        self.proc.wait(10)

    def stop(self, seconds=20.0):
        """SIGTERM; the exit code, or None when it did not end in time."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


# A month file's name; the station keeps files of its own beside them.
MONTH_FILE = re.compile(r"^[A-Z]{3}[0-9]{4}\.DAT$")


def month_key(name):
    return int(name[3:7]), MONTHS.index(name[:3].upper()) // 3


def file_rows(build, directory):
    """{month "YYYY-MM-01": [record as mdreport json gives it]} of a station's month files
    that hold records."""
    names = sorted((f for f in os.listdir(directory) if MONTH_FILE.match(f.upper())), key=month_key)
    rows = {}
    for name in names:
        out = subprocess.run([os.path.join(build, "mdreport"), "json", name], cwd=directory,
                             capture_output=True, text=True, timeout=60, check=True).stdout
        year, month = month_key(name)
        records = [json.loads(line) for line in out.split("\n") if line]
        # A month file the station made before its first record has no rows to compare.
        if records:
            rows[f"{year:04d}-{month + 1:02d}-01"] = records
    return rows


def database_rows(pg, station):
    """{month: [record as the feed writes it]} of a station's rows in md_quarter."""
    zone = zoneinfo.ZoneInfo(os.environ.get("TZ", "UTC"))
    found = pg.psql("SELECT month, extract(epoch FROM quarter_end)::bigint, channel1, channel2, "
                    "reactive1, reactive2 FROM md_quarter WHERE station = "
                    f"'{station}' ORDER BY quarter_end")
    rows = {}
    for month, epoch, c1, c2, r1, r2 in found:
        end = datetime.datetime.fromtimestamp(int(epoch), zone).isoformat()
        v1 = int(c1) if c1 else None
        v2 = int(c2) if c2 else None
        row = {"end": end, f"channel1_{'kVAr' if r1 == 't' else 'kW'}": v1,
               f"channel2_{'kVAr' if r2 == 't' else 'kW'}": v2}
        if r1 == "f" and r2 == "f":
            row["difference_kW"] = v1 - v2 if v1 is not None and v2 is not None else None
        rows.setdefault(month, []).append(row)
    return rows


def coincident_peaks(stations_rows):
    """{month: (highest sum of channel 1 in one quarter hour, its end, sum of the
    stations' own monthly peaks)} from each station's {month: rows}."""
    result = {}
    months = sorted({m for rows in stations_rows for m in rows})
    for month in months:
        sums, peaks = {}, 0
        for rows in stations_rows:
            values = [(r["end"], r.get("channel1_kW")) for r in rows.get(month, [])]
            values = [(end, v) for end, v in values if v is not None]
            if not values:
                continue
            peaks += max(v for _, v in values)
            for end, v in values:
                instant = datetime.datetime.fromisoformat(end)
                sums[instant] = sums.get(instant, 0) + v
        if sums:
            best = max(sums.values())
            first = min(t for t, s in sums.items() if s == best)
            result[month] = (best, first, peaks)
    return result
