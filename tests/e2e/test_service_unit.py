#!/usr/bin/env python3
"""The systemd units of the station without a screen and of the collector.

Run as: test_service_unit.py BUILD_DIR

systemd-analyze verify, where it exists, must accept the unit with not a
single warning (an unknown or misspelt key is only a warning to systemd,
and a sandbox key lost that way would go unnoticed). The unit's parts must
also agree with each other: the station records into its working directory,
which must be writable under ProtectSystem=strict, the device it is started
on must be allowed, and the rescue directory must be writable too and
outlive the unit's stop (no temporary, cache or runtime directory). Finally
the station accepts the unit's own command line and environment.

The sandbox: no network but a feed's broker (IPAddressDeny=any, and the
unit with a feed as its comments tell verifies too), the meter data
private to the service's user (UMask=0027, StateDirectoryMode=0750, the
station's month files then not readable by others), and a system call
filter that the station lives with: the station is traced through a run
with mdsim and a feed to a real broker, and every system call it makes
must be one the unit's SystemCallFilter lines allow (a call outside them
would kill it under systemd). `systemd-analyze security` gives the score,
printed, and it may not grow past what was measured (1.3).

The collector's unit is held to the same score. It writes nowhere, reads
its login files from /etc/mdcollect (its configuration directory, root's),
and reaches the broker and the database by TCP or unix sockets only; it is
traced through a run with a real broker, a real PostgreSQL and a station
publishing to it, and its system calls too must pass its unit's filter.

Both programs exit with code 2 on a command line they do not take, and
both units restart on a failure but not on that one: it would fail the
same way every 5 s for ever.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Broker, have_broker  # noqa: E402
from collect_harness import Collector, site_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from postgres_harness import Postgres, have_postgres  # noqa: E402
from tmux_util import check, find_descendant, report, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
CONTRIB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contrib")
# systemd-analyze security's exposure of the station's unit as measured
# (systemd 252), and the most the collector's may have; a change that
# loosens a sandbox shows here.
EXPOSURE_BOUND = 1.3
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7"]


def settings(text):
    """Every key of the [Service] section with all its values, in order."""
    found = {}
    section = None
    for line in text.split("\n"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line
            continue
        key, _, value = line.partition("=")
        if section == "[Service]":
            found.setdefault(key, []).append(value)
    return found


def analyze(text, program, *command):
    """systemd-analyze COMMAND on the unit text, the program where the unit starts it."""
    with tempfile.TemporaryDirectory(prefix="integ_unit_") as workdir:
        path = os.path.join(workdir, f"{program}.service")
        with open(path, "w") as f:
            f.write(text.replace(f"/usr/local/bin/{program}", os.path.join(BUILD, program)))
        return subprocess.run(["systemd-analyze", *command, path], capture_output=True, text=True, timeout=60)


def verify(text, program, what):
    result = analyze(text, program, "verify")
    output = (result.stdout + result.stderr).strip()
    check(result.returncode == 0 and output == "", f"systemd-analyze verify accepts {what}: {output!r}")


def with_feed(text):
    """The unit as its comments tell to give it a feed to a broker on this machine."""
    text = re.sub(r"^(ExecStart=\S+ --headless)", r"\1 --mqtt mqtt://localhost/plant", text, flags=re.M)
    return text.replace("IPAddressDeny=any\n", "IPAddressDeny=any\nIPAddressAllow=localhost\n")


def security(text, program):
    result = analyze(text, program, "security", "--offline=yes", "--no-pager")
    if "--offline" in result.stderr and "unrecognized" in result.stderr:
        print("skip: this systemd-analyze cannot score a unit file offline")
        return
    found = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", result.stdout)
    score = float(found.group(1)) if found else None
    print(f"systemd-analyze security {program}.service: exposure {score}")
    check(score is not None and score <= EXPOSURE_BOUND,
          f"{program}'s exposure stays at most {EXPOSURE_BOUND}: {score} {result.stderr.strip()!r}")


def restarts(unit, program):
    """Restarted on a failure, but not on a command line it does not take."""
    single = {key: values[-1] for key, values in unit.items()}
    check(single.get("Restart") == "on-failure", f"{program}'s unit restarts it on a failure")
    result = subprocess.run([os.path.join(BUILD, program), "--no-such-option"], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=10)
    check(result.returncode == 2 and "--no-such-option" in result.stderr,
          f"{program} ends with exit code 2 on a wrong command line: {result.returncode} {result.stderr!r}")
    check("2" in single.get("RestartPreventExitStatus", "").split(),
          f"and its unit does not restart it then: {single.get('RestartPreventExitStatus')!r}")


def consistent(unit):
    single = {key: values[-1] for key, values in unit.items()}
    workdir = single.get("WorkingDirectory", "")
    check(workdir.startswith("/var/lib/"), f"it works in a directory under /var/lib: {workdir}")
    state = ["/var/lib/" + d for d in single.get("StateDirectory", "").split()]
    check(workdir in state, "that directory is the unit's state directory (made for its user)")
    writable = " ".join(unit.get("ReadWritePaths", [])).split()
    check(single.get("ProtectSystem") == "strict" and workdir in writable,
          f"everything read-only but the data directory: {writable}")
    env = dict(v.split("=", 1) for values in unit.get("Environment", []) for v in values.split())
    rescue = env.get("MDSTATION_RESCUE_DIR", "")
    check((rescue in writable or rescue in state) and rescue != workdir,
          f"the rescue copies go to another writable directory: {rescue}")
    check(rescue in state and "CacheDirectory" not in unit and "RuntimeDirectory" not in unit,
          f"one that outlives the unit's stop, a state directory: {rescue}")
    words = single.get("ExecStart", "").split()
    check(words[1:2] == ["--headless"], f"it starts the station without a screen: {words}")
    devices = [w for w in words if w.startswith("/dev/")]
    allowed = [v.split()[0] for v in unit.get("DeviceAllow", [])]
    check(single.get("DevicePolicy") == "closed" and devices and all(d in allowed for d in devices),
          f"only its serial device is allowed: {devices} in {allowed}")
    check("dialout" in single.get("SupplementaryGroups", "").split() and single.get("User") not in (None, "root"),
          "a user of its own in the dialout group")
    for key, value in (("Restart", "on-failure"), ("NoNewPrivileges", "yes"), ("PrivateTmp", "yes"),
                       ("IPAddressDeny", "any"), ("ProtectProc", "invisible"), ("ProcSubset", "pid"),
                       ("RemoveIPC", "yes"), ("PrivateMounts", "yes"), ("UMask", "0027"),
                       ("StateDirectoryMode", "0750")):
        check(single.get(key) == value, f"{key}={value}")
    check("--mqtt" in words or "IPAddressAllow" not in unit,
          f"no address is allowed without a feed: {unit.get('IPAddressAllow')}")
    return words, env


def station_takes(words, env):
    """The unit's words on the station's command line: a device that is
    missing here ends it with exit code 1 and the reason, as it should."""
    args = [os.path.join(BUILD, "mdstation")] + [w for w in words[1:]]
    with tempfile.TemporaryDirectory(prefix="integ_unit_") as workdir:
        args = [a.replace("/dev/ttyUSB0", os.path.join(workdir, "ttyUSB0")) for a in args]
        result = subprocess.run(args, cwd=workdir, env=dict(os.environ, **env, JOURNAL_STREAM="0:0"),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=10)
    check(result.returncode == 1 and re.fullmatch(r"mdstation: COM1 \(.*ttyUSB0\): No such file or directory\n",
                                                  result.stderr),
          f"the station takes the unit's command line: {result.returncode} {result.stderr!r}")


def collector_consistent(unit):
    """The collector's unit: its own user, nothing writable, its files in
    its configuration directory, the network only by TCP and unix sockets."""
    single = {key: values[-1] for key, values in unit.items()}
    check(single.get("User") not in (None, "root") and "SupplementaryGroups" not in unit,
          "the collector runs as a user of its own, in no other group")
    writable = [key for key in ("ReadWritePaths", "StateDirectory", "CacheDirectory", "LogsDirectory",
                                "RuntimeDirectory") if key in unit]
    check(single.get("ProtectSystem") == "strict" and not writable, f"it writes nowhere: {writable}")
    check(single.get("ConfigurationDirectory") == "mdcollect", "/etc/mdcollect is its configuration directory")
    env = dict(v.split("=", 1) for values in unit.get("Environment", []) for v in values.split())
    words = single.get("ExecStart", "").split()
    read = [env.get("PGPASSFILE", "")]
    if "--mqtt-auth" in words[:-1]:
        read.append(words[words.index("--mqtt-auth") + 1])
    check(all(path.startswith("/etc/mdcollect/") for path in read), f"the files it reads are there: {read}")
    families = single.get("RestrictAddressFamilies", "").split()
    check(sorted(families) == ["AF_INET", "AF_INET6", "AF_UNIX"],
          f"its sockets are TCP and unix ones: {families}")
    for key, value in (("NoNewPrivileges", "yes"), ("PrivateTmp", "yes"), ("PrivateDevices", "yes"),
                       ("ProtectProc", "invisible"), ("ProcSubset", "pid"), ("PrivateMounts", "yes"),
                       ("RemoveIPC", "yes"), ("UMask", "0077")):
        check(single.get(key) == value, f"the collector's {key}={value}")


def stop_traced(tracer, program):
    """SIGTERM to the program, not to strace above it, as systemd would send
    it; the program's process id."""
    traced = find_descendant(tracer, program)
    check(traced is not None, f"{program} runs under strace")
    if traced is not None:
        os.kill(traced, signal.SIGTERM)
    return traced


def kill_left(traced):
    """strace killed above it leaves the program running (the station holding mdsim's line)."""
    if traced is not None:
        try:
            os.kill(traced, signal.SIGKILL)
        except ProcessLookupError:
            pass


def traced_calls(trace):
    """The names of the system calls in strace -f's output."""
    calls = set()
    with open(trace) as f:
        for line in f:
            m = re.match(r"\d+\s+([a-z_0-9]+)\(", line)
            if m:
                calls.add(m.group(1))
    return calls


def check_filter(calls, unit, program):
    refused = sorted(calls - allowed_calls(unit) - {"execve"})
    check(len(calls) > 20 and not refused,
          f"every system call of {program} passes its unit's filter ({len(calls)} used): {refused}")


def syscall_groups():
    """Every group of `systemd-analyze syscall-filter` with its members."""
    out = subprocess.run(["systemd-analyze", "syscall-filter", "--no-pager"], capture_output=True, text=True,
                         timeout=30, check=True).stdout
    groups, current = {}, None
    for line in out.split("\n"):
        word = line.strip()
        if not word or word.startswith("#"):
            continue
        if not line.startswith(" "):
            current = groups.setdefault(word, set())
        elif current is not None:
            current.add(word)
    return groups


def expand(words, groups):
    calls = set()
    for word in words:
        if word.startswith("@"):
            calls |= expand(groups.get(word, ()), groups)
        else:
            calls.add(word)
    return calls


def allowed_calls(unit):
    """What the SystemCallFilter lines let through: the allow lists, less the ~ lists."""
    groups = syscall_groups()
    allowed, denied = set(), set()
    for value in unit.get("SystemCallFilter", []):
        if value.startswith("~"):
            denied |= expand(value[1:].split(), groups)
        else:
            allowed |= expand(value.split(), groups)
    return allowed - denied


def traced_run(unit, env, workdir):
    """The system calls of the station through a run with mdsim and a feed
    to a real broker, under the unit's umask; and its month files' modes."""
    broker = Broker(workdir)
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    data = os.path.join(workdir, "data")
    os.mkdir(data, 0o750)
    trace = os.path.join(workdir, "trace")
    umask = int(unit["UMask"][-1], 8)
    station = None
    traced = None
    try:
        if not check(broker.started and sim.path is not None, "the broker and mdsim are up"):
            return None, {}
        old = os.umask(umask)
        station = HeadlessStation(BUILD, data, ["--mqtt", broker.url("unit"), sim.path], "../traced",
                                  prefix=("strace", "-f", "-qq", "-o", trace), env=env)
        os.umask(old)
        check(station.wait_line("feed connected", 20.0) is not None and
              wait_for(lambda: os.path.exists(os.path.join(data, "MAR2024.DAT")), 30.0),
              f"the traced station publishes and records: {station.lines()}")
        traced = stop_traced(station.proc.pid, "mdstation")
        check(station.exit_code(30.0) == 0, f"and ends on SIGTERM with exit code 0: {station.lines()[-2:]}")
        modes = {n: os.stat(os.path.join(data, n)).st_mode & 0o777 for n in os.listdir(data)}
    finally:
        if station is not None:
            station.close()
        kill_left(traced)
        sim.close()
        broker.close()
    return traced_calls(trace), modes


def sandboxed_run(unit, env):
    if shutil.which("strace") is None or not have_broker():
        print("skip: the traced run needs strace and mosquitto")
        return
    with tempfile.TemporaryDirectory(prefix="integ_unit_") as workdir:
        os.chmod(workdir, 0o755)  # the broker runs as a user of its own
        calls, modes = traced_run(unit, env, workdir)
    if calls is None:
        return
    check_filter(calls, unit, "the station")
    check(modes and all(mode & 0o007 == 0 for mode in modes.values()),
          f"under the unit's umask other users cannot read the meter data: "
          f"{ {n: oct(m) for n, m in modes.items()} }")


def collector_traced_run(workdir):
    """The collector's system calls while a station's records reach the
    database through the broker, and as it ends on SIGTERM."""
    pg = Postgres(workdir)
    broker = site_broker(workdir)
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    data = os.path.join(workdir, "data")
    os.mkdir(data)
    trace = os.path.join(workdir, "collect.trace")
    collector = station = None
    traced = None
    try:
        if not check(pg.started and broker.started and sim.path is not None,
                     "PostgreSQL, the broker and mdsim are up"):
            return None
        init = subprocess.run([os.path.join(BUILD, "mdcollect"), "--init"], env=pg.env(),
                              capture_output=True, text=True, timeout=60)
        check(init.returncode == 0, f"mdcollect --init: {init.stderr}")
        collector = Collector(BUILD, workdir, [broker.url("site")], pg.env(),
                              prefix=("strace", "-f", "-qq", "-o", trace))
        check(collector.wait_line("connected to the broker", 20.0) is not None,
              f"the traced collector connects: {collector.lines()}")
        station = HeadlessStation(BUILD, data, ["--mqtt", broker.url("site/unit"), sim.path])
        rows = lambda: int(pg.psql("SELECT count(*) FROM md_quarter")[0][0])  # noqa: E731
        check(wait_for(lambda: rows() > 0, 30.0), f"and writes a station's records: {collector.lines()}")
        traced = stop_traced(collector.proc.pid, "mdcollect")
        try:
            code = collector.proc.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"and ends on SIGTERM with exit code 0: {code} {collector.lines()[-2:]}")
    finally:
        if station is not None:
            station.close()
        if collector is not None:
            collector.close()
        kill_left(traced)
        sim.close()
        broker.close()
        pg.close()
    return traced_calls(trace)


def collector_sandboxed_run(unit):
    if shutil.which("strace") is None or not have_broker() or not have_postgres():
        print("skip: the collector's traced run needs strace, mosquitto and PostgreSQL")
        return
    with tempfile.TemporaryDirectory(prefix="integ_unit_") as workdir:
        os.chmod(workdir, 0o755)  # the broker and the database run as users of their own
        calls = collector_traced_run(workdir)
    if calls is not None:
        check_filter(calls, unit, "the collector")


def main():
    programs = ["mdstation"]
    if os.path.exists(os.path.join(BUILD, "mdcollect")):
        programs.append("mdcollect")
    else:
        print("skip: the collector's unit, as this build has no mdcollect")
    texts = {}
    for program in programs:
        with open(os.path.join(CONTRIB, f"{program}.service")) as f:
            texts[program] = f.read()
    units = {program: settings(text) for program, text in texts.items()}
    analyzer = shutil.which("systemd-analyze") is not None
    if not analyzer:
        print("skip: systemd-analyze is not installed")
    for program, text in texts.items():
        if analyzer:
            verify(text, program, f"{program}'s unit")
            security(text, program)
        restarts(units[program], program)
    if analyzer:
        verify(with_feed(texts["mdstation"]), "mdstation", "the station's unit with a feed")
    words, env = consistent(units["mdstation"])
    station_takes(words, env)
    if "mdcollect" in units:
        collector_consistent(units["mdcollect"])
    if analyzer:
        sandboxed_run(units["mdstation"], env)
        if "mdcollect" in units:
            collector_sandboxed_run(units["mdcollect"])
    return report()


if __name__ == "__main__":
    sys.exit(main())
