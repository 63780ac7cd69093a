#!/usr/bin/env python3
"""A soak of the whole station against mdsim across a month end, with line
faults, a silence, an orderly stop in the middle of a records fetch and a
hard kill; then the month files are compared with the regulator's records.

Run as: soak_month_end.py BUILD_DIR [--seconds N] [--rate R] [--start TIME]

Main run (about 3 minutes by default): mdsim's clock runs R times real time
from shortly before the end of January 2027 and keeps two days of its
previous month, so the station first completes December's last two days
(after fillers for the positions the regulator has lost), then January
ends under it and becomes the previous month, and February starts. Some
answers are dropped, garbled, refused or sent with a wrong length, and the
regulator falls silent long enough for three time-outs, so the link goes
offline ('o') and must come back ('*'). During a records answer the station
gets SIGTERM and is started again; later it gets SIGKILL and is started
again. Meanwhile the script samples the status line, the station's CPU
time and VmRSS, and counts its system calls with strace for 10 s.

The regulator's records are known exactly: mdsim writes what it holds on
SIGUSR2, every two seconds, and the records depend only on the seed and
the time. A month file of the station is right when every position holds
the regulator's record, or a filler for a position the regulator no longer
held when the station came to it.

Final run: with a fast clock the station is always a few records behind,
so the exact comparison is made the way the end-to-end test makes it: a new
mdsim, with the same seed and a clock at 60 times real time, starts where
the first one stopped (its records are the same, as they depend on the
time alone); the restarted station fetches what it lacks; once two
live-data exchanges in a row fall in one quarter hour, the simulator dumps
and F8 ends the station. Its files must then hold exactly the regulator's
records, to the byte.

Exit code 0 only when every check held. --seconds 1500 crosses two month
ends (January and February) at the default rate.
"""

import argparse
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from tmux_util import (EXCHANGE, Simulator, StationPane, cpu_seconds, end_on_sigterm, have_tmux,  # noqa: E402
                       tmux, wait_for)

RECORD = 6
MAX_RECORDS = 3071
FILLER = bytes([0x9F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF])
MONTHS = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"
TEMP_PREFIX = ".mdstation-tmp-"
# About one answer in seven goes wrong; seed 50 brings every kind of fault
# within the first ninety answers.
FAULTS = ["--drop", "4", "--garble", "4", "--refuse", "4", "--badlen", "4"]
SEED = "50"
SILENCE_AT, SILENCE_FOR = 110, 6
TERM_AFTER, KILL_AT = 50, 90
RESTART_PAUSE = 4.0      # mdsim lets go of a station it has not heard for 3 s
SAVE_WINDOW = 10.0       # the station writes a changed month within 10 s
CPU_LIMIT_PERCENT = 1.0
RSS_GROWTH_LIMIT_KB = 256
WAKEUPS_PER_SECOND_LIMIT = 400
RECOVERY_SECONDS = 15.0  # longest stretch without '*' outside the silence

failures = []


def check(condition, message):
    print(("ok:   " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)
    return condition


# ---------------------------------------------------------------- month files

def month_index(name):
    """'JAN2027.DAT' -> year * 12 + month - 1."""
    return int(name[3:7]) * 12 + MONTHS.index(name[:3]) // 3


def month_files(directory):
    return sorted(n for n in os.listdir(directory) if re.fullmatch(r"[A-Z]{3}\d{4}\.DAT", n))


def records_of(data):
    return [data[i:i + RECORD] for i in range(RECORD, len(data) - len(data) % RECORD, RECORD)]


def image_problems(name, data):
    """What makes data not a whole month image the station may have written."""
    problems = []
    if len(data) % RECORD or not RECORD <= len(data) <= RECORD * (MAX_RECORDS + 1):
        problems.append(f"{name}: {len(data)} bytes is no whole image")
    if len(data) >= RECORD:
        header = (month_index(name)).to_bytes(2, "little") + bytes(4)
        if data[:RECORD] != header:
            problems.append(f"{name}: header {data[:RECORD].hex()}, expected {header.hex()}")
    for pos, rec in enumerate(records_of(data)):
        if rec == FILLER:
            continue
        minute = int.from_bytes(rec[:2], "little")
        if not (1 <= minute // 1440 <= 31 and minute % 15 == 0):
            problems.append(f"{name}: record {pos} stamped {minute}")
            break
    return problems


def check_images(directory, when):
    names = month_files(directory)
    problems = [p for n in names for p in image_problems(n, open(os.path.join(directory, n), "rb").read())]
    check(not problems and names, f"{when}: month files {names} are whole images {problems[:3]}")


def real_records(directory):
    return sum(sum(1 for r in records_of(open(os.path.join(directory, n), "rb").read()) if r != FILLER)
               for n in month_files(directory))


class Reference:
    """The regulator's records as its dumps showed them over the run."""

    def __init__(self):
        self.records = {}   # file name -> {position: record}
        self.first = {}     # file name -> first position held in the latest dump
        self.length = {}    # file name -> records in the latest dump that had the month
        self.conflicts = []

    def add_dump(self, directory):
        for name in month_files(directory):
            data = open(os.path.join(directory, name), "rb").read()
            held = self.records.setdefault(name, {})
            recs = records_of(data)
            first = next((i for i, r in enumerate(recs) if r != FILLER), len(recs))
            self.first[name] = first
            self.length[name] = len(recs)
            for pos in range(first, len(recs)):
                if held.setdefault(pos, recs[pos]) != recs[pos] and len(self.conflicts) < 5:
                    self.conflicts.append(f"{name} record {pos}: {held[pos].hex()} then {recs[pos].hex()}")

    def problems(self, name, data, whole):
        """Positions where the station's file differs from the regulator's records."""
        if name not in self.records:
            return [f"{name}: a month the regulator never reported"]
        held, found = self.records[name], []
        recs = records_of(data)
        for pos, rec in enumerate(recs):
            if rec == FILLER and pos < self.first[name]:
                continue
            if held.get(pos) != rec:
                want = held[pos].hex() if pos in held else "nothing"
                found.append(f"{name} record {pos}: {rec.hex()}, the regulator's {want}")
                if len(found) >= 3:
                    break
        if whole and len(recs) != self.length[name]:
            found.append(f"{name}: {len(recs)} records, the regulator's {self.length[name]}")
        return found


# ---------------------------------------------------------------- watching

def rss_kb(pid, field="VmRSS:"):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Watch:
    """Samples the status line, the process and the simulator's log."""

    def __init__(self, sim):
        self.sim = sim
        self.lines_seen = 0
        self.exchanges = []     # (real time, regulator clock, kind, bytes, fault)
        self.chars = []         # (real time, link character or None)
        self.rss = {}           # station name -> [(real time, kB)]
        self.peak = {}          # station name -> its VmHWM when last seen, kB
        self.last_dump = 0.0
        self.stops = []         # real times at which a station was ended

    def poll_log(self):
        lines = self.sim.log_text().split("\n")
        now = time.time()
        for line in lines[self.lines_seen:-1]:
            m = EXCHANGE.match(line)
            if m:
                clock = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S")
                self.exchanges.append((now, clock, int(m.group(2)), int(m.group(3)), m.group(4)))
        self.lines_seen = max(self.lines_seen, len(lines) - 1)

    def sample(self, station, reference, dump):
        now = time.time()
        self.poll_log()
        self.chars.append((now, station.link_char()))
        pid = station.station_pid()
        kb = rss_kb(pid) if pid else None
        if kb is not None:
            self.rss.setdefault(station.name, []).append((now, kb))
        peak = rss_kb(pid, "VmHWM:") if pid else None
        if peak is not None:
            self.peak[station.name] = peak
        if now - self.last_dump >= 2.0:
            reference.add_dump(dump)
            self.sim.send_signal(signal.SIGUSR2)
            self.last_dump = now

    def records_received(self, before):
        """Records in good records answers wholly sent before a moment, to a
        station that was still there to take all of it."""
        total = 0
        for stamp, _, kind, size, fault in self.exchanges:
            # The log line comes when the request arrives; the answer follows
            # 30 ms later at 10 bits a byte.
            end = stamp + 0.03 + size / 120
            cut = any(stamp <= stop < end for stop in self.stops)
            if kind == 3 and fault == "none" and end < before and not cut:
                total += (size - 3) // RECORD
        return total


def run_for(seconds, watch, station, reference, dump, until=None):
    end = time.time() + seconds
    while time.time() < end:
        watch.sample(station, reference, dump)
        if until is not None and until():
            return True
        time.sleep(0.25)
    return False


def start_station(build, workdir, path, name):
    station = StationPane(build, workdir, [path], name, prefix=("env", "MDSTATION_SOUND=off"),
                          session_prefix="soak")
    shown = wait_for(lambda: station.station_pid() and station.link_char(), 10.0)
    check(bool(shown), f"{name}: the station starts and shows its status line")
    return station


def stop_pane(station):
    station.close()
    time.sleep(RESTART_PAUSE)


def syscalls(pid, seconds=10):
    """(all calls, wake-ups) over a window, by strace -c; None without strace."""
    if shutil.which("strace") is None:
        return None
    out = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-c", "-f", "-p", str(pid)],
                         capture_output=True, text=True).stderr
    calls, wakeups = None, 0
    for line in out.split("\n"):
        parts = line.split()
        if len(parts) >= 5 and parts[-1] == "total":
            calls = int(parts[3])
        elif len(parts) >= 5 and parts[-1] in ("poll", "ppoll", "select", "pselect6", "epoll_wait",
                                                "epoll_pwait", "nanosleep", "clock_nanosleep"):
            wakeups += int(parts[3])
    return (calls, wakeups) if calls is not None else None


# ---------------------------------------------------------------- the runs

def cpu_check(station, began, cpu_began, label):
    pid = station.station_pid()
    if pid is None or not os.path.exists(f"/proc/{pid}"):
        return
    wall = time.time() - began
    used = cpu_seconds(pid) - cpu_began
    percent = 100 * used / wall if wall > 0 else 0
    check(percent < CPU_LIMIT_PERCENT,
          f"{label}: station CPU {used:.2f} s in {wall:.0f} s = {percent:.2f}% of a core "
          f"(limit {CPU_LIMIT_PERCENT}%)")


def rss_check(samples, label):
    if len(samples) < 40:
        return
    third = len(samples) // 3
    early = max(kb for _, kb in samples[third // 2:third])
    late = max(kb for _, kb in samples[2 * third:])
    check(late - early <= RSS_GROWTH_LIMIT_KB,
          f"{label}: VmRSS {early} kB early, {late} kB late (growth limit {RSS_GROWTH_LIMIT_KB} kB)")


def link_char_checks(chars, exchanges, silence_began):
    shown = [c for _, c in chars if c]
    check(set(shown) <= set("?TR*aslo"), f"link characters seen: {''.join(sorted(set(shown)))}")
    silence_ended = silence_began + SILENCE_FOR
    # 'o' shows for one tick only (the next request follows a tick after the
    # time-out), so the offline link is seen by the identification that the
    # station asks for again, and by the configuration that follows it.
    seen_o = any(c == "o" for t, c in chars if silence_began <= t)
    asked = [t for t, _, kind, _, _ in exchanges if kind == 0 and silence_began <= t <= silence_ended + 3]
    check(bool(asked), f"the silence puts the link offline: identification asked again "
          f"({len(asked)} time(s); 'o' {'seen' if seen_o else 'not caught'} on the status line)")
    configured = [t for t, _, kind, _, fault in exchanges if kind == 1 and fault == "none" and t > silence_ended]
    back = [t for t, c in chars if c == "*" and t > silence_ended]
    check(bool(configured and back), "after going offline the station reads the configuration again "
          f"and shows '*'{f' ({back[0] - silence_ended:.1f} s after the silence)' if back else ''}")
    # Every stretch without '*' ends within the recovery time, except the silence's.
    stretches, since = [], None
    for t, c in chars:
        if c == "*":
            if since is not None:
                stretches.append((since, t))
            since = None
        elif c is not None and since is None:
            since = t
    outside = [b - a for a, b in stretches if b < silence_began or a > silence_ended]
    longest = max(outside, default=0.0)
    check(longest <= RECOVERY_SECONDS,
          f"outside the silence '*' comes back within {RECOVERY_SECONDS:.0f} s "
          f"(longest {longest:.1f} s of {len(outside)} stretches)")
    faults = sorted(set(c for c in shown if c in "asl"))
    print(f"info: fault characters seen: {''.join(faults) or 'none'}")


def term_mid_fetch(build, workdir, sim, watch, station, reference, dump):
    """SIGTERM while a records answer is on the line; the files keep what came."""
    start_count = len(watch.exchanges)

    def long_answer_under_way():
        for stamp, _, kind, size, fault in watch.exchanges[start_count:]:
            if kind == 3 and size > 200 and fault == "none" and time.time() - stamp < 0.6:
                return True
        return False

    if not check(run_for(40, watch, station, reference, dump, until=long_answer_under_way),
                 "a long records answer to interrupt comes"):
        return station
    time.sleep(0.4)
    moment = time.time()
    pid = station.station_pid()
    os.kill(pid, signal.SIGTERM)
    watch.stops.append(moment)
    code = station.exit_code(10)
    check(code == "0", f"SIGTERM during a records answer ends the station with exit code 0 (got {code})")
    check(station.stderr() == "", f"nothing on stderr after SIGTERM: {station.stderr()!r}")
    check_images(workdir, "after SIGTERM")
    watch.poll_log()
    on_disk, received = real_records(workdir), watch.records_received(moment)
    check(on_disk == received, f"after SIGTERM the files hold every record received: "
          f"{on_disk} on disk, {received} received in whole answers")
    stop_pane(station)
    return start_station(build, workdir, sim.path, "soak2")


def kill_mid_run(build, workdir, sim, watch, station):
    """SIGKILL: the files are whole images missing at most the last 10 s."""
    watch.poll_log()
    moment = time.time()
    os.kill(station.station_pid(), signal.SIGKILL)
    watch.stops.append(moment)
    wait_for(lambda: station.exit_code(0.1) is not None, 5.0)
    check_images(workdir, "after SIGKILL")
    # An answer is written within the save window after it has come in whole.
    saved_by_then = watch.records_received(moment - SAVE_WINDOW - 1.0)
    received = watch.records_received(moment)
    on_disk = real_records(workdir)
    check(saved_by_then <= on_disk <= received,
          f"after SIGKILL the files hold what came more than {SAVE_WINDOW:.0f} s before: "
          f"{saved_by_then} <= {on_disk} on disk <= {received} received")
    stop_pane(station)
    station = start_station(build, workdir, sim.path, "soak3")
    temps = wait_for(lambda: not [n for n in os.listdir(workdir) if n.startswith(TEMP_PREFIX)], 5.0)
    check(bool(temps), "no temporary file of the killed station is left after the restart")
    return station, received - on_disk


def main_run(args, build, workdir, reference, dump):
    sim_args = ["--rate", str(args.rate), "--start", args.start, "--keep-days", "2", "--seed", SEED,
                "--verbose", "--dump-dir", dump, *FAULTS,
                "--silence-at", str(SILENCE_AT), "--silence", str(SILENCE_FOR)]
    sim = Simulator(build, workdir, sim_args)
    stations = []
    try:
        if not check(sim.path is not None, f"mdsim prints its line: {sim.log_text()!r}"):
            return None
        began = sim.started
        watch = Watch(sim)
        station = start_station(build, workdir, sim.path, "soak1")
        stations.append(station)
        run_for(max(0, TERM_AFTER - (time.time() - began)), watch, station, reference, dump)
        station = term_mid_fetch(build, workdir, sim, watch, station, reference, dump)
        stations.append(station)
        run_for(max(0, KILL_AT - (time.time() - began)), watch, station, reference, dump)
        station, lost = kill_mid_run(build, workdir, sim, watch, station)
        stations.append(station)
        print(f"info: the kill lost {lost} record(s) the station had received")

        measure_from, cpu_from = time.time(), cpu_seconds(station.station_pid())
        run_for(max(0, SILENCE_AT + SILENCE_FOR + 10 - (time.time() - began)), watch, station,
                reference, dump)
        counted = syscalls(station.station_pid())
        if counted is None:
            print("info: strace is not there; system calls not counted")
        else:
            calls, wakeups = counted
            check(wakeups / 10 <= WAKEUPS_PER_SECOND_LIMIT,
                  f"system calls in 10 s: {calls}, wake-ups {wakeups} = {wakeups / 10:.0f}/s "
                  f"(limit {WAKEUPS_PER_SECOND_LIMIT}/s)")
        run_for(max(0, args.seconds - (time.time() - began)), watch, station, reference, dump)
        cpu_check(station, measure_from, cpu_from, "main run after the restarts")
        rss_check(watch.rss.get(station.name, []), "main run after the restarts")
        watch.sample(station, reference, dump)
        peaks = ", ".join(f"{name} {kb} kB" for name, kb in sorted(watch.peak.items()))
        print(f"soak: peak resident memory of the station (VmHWM) over {time.time() - began:.0f} s: "
              f"{peaks}")
        link_char_checks(watch.chars, watch.exchanges, began + SILENCE_AT)

        code = station.quit()
        check(code == "0", f"F8 ends the station with exit code 0 (got {code})")
        check(station.stderr() == "", f"nothing on the station's stderr: {station.stderr()!r}")
        watch.poll_log()
        last = watch.exchanges[-1] if watch.exchanges else None
        check_images(workdir, "after F8")
        reference.add_dump(dump)
        sim.close()
        reference.add_dump(dump)
        for name in month_files(workdir):
            data = open(os.path.join(workdir, name), "rb").read()
            problems = reference.problems(name, data, whole=False)
            check(not problems, f"after the main run {name} holds the regulator's records "
                  f"({len(data) // RECORD - 1} records, regulator {reference.length.get(name)}) {problems}")
        faults = {}
        for _, _, _, _, fault in watch.exchanges:
            faults[fault] = faults.get(fault, 0) + 1
        print(f"info: exchanges {len(watch.exchanges)}, by fault {faults}")
        for fault in ("drop", "garble", "refuse", "badlen", "silence"):
            check(faults.get(fault, 0) > 0, f"the run had answers with the fault {fault}")
        # Where the regulator's clock stood when the station stopped, for the final run.
        if last is None:
            return None
        return last[1] + datetime.timedelta(seconds=(time.time() - last[0]) * args.rate)
    finally:
        for s in stations:
            s.close()
        sim.close()


def settled(sim):
    """Two live-data exchanges in a row in one quarter hour, early in it."""
    done = sim.exchanges()
    if len(done) < 2:
        return False
    (t1, k1, _, f1), (t2, k2, _, f2) = done[-2], done[-1]
    quarter = lambda t: t.replace(minute=t.minute // 15 * 15, second=0)  # noqa: E731
    return k1 == k2 == 2 and f1 == f2 == "none" and quarter(t1) == quarter(t2) and t2.minute % 15 <= 9


def final_run(build, workdir, reference, regulator_clock):
    start = (regulator_clock + datetime.timedelta(minutes=2)).strftime("%Y-%m-%d %H:%M")
    dump = os.path.join(workdir, "dump2")
    os.mkdir(dump)
    logs = os.path.join(workdir, "final-sim")
    os.mkdir(logs)
    sim = Simulator(build, logs, ["--rate", "60", "--start", start, "--keep-days", "2",
                                     "--seed", SEED, "--verbose", "--dump-dir", dump])
    station = None
    try:
        if not check(sim.path is not None, "the second mdsim prints its line"):
            return
        before = {n: os.path.getsize(os.path.join(workdir, n)) // RECORD - 1 for n in month_files(workdir)}
        station = start_station(build, workdir, sim.path, "soak4")
        if not check(wait_for(lambda: settled(sim), 90.0), f"from {start} the station catches up"):
            print(sim.log_text()[-1500:])
            return
        sim.send_signal(signal.SIGUSR2)
        code = station.quit()
        check(code == "0", f"F8 ends the restarted station with exit code 0 (got {code})")
        if not check(wait_for(lambda: month_files(dump), 5.0), "the second mdsim writes its dump"):
            return
        time.sleep(0.3)
        snapshot = os.path.join(workdir, "snapshot2")
        shutil.copytree(dump, snapshot)
        fetched = sum(1 for _, kind, _, fault in sim.exchanges() if kind == 3 and fault == "none")
        print(f"info: the restarted station made {fetched} records exchange(s); counts before: {before}")
        reference.add_dump(snapshot)
        check(not reference.conflicts, f"both simulators agree on every record {reference.conflicts}")
        check_images(workdir, "at the end")
        for name in month_files(snapshot):
            mine = open(os.path.join(workdir, name), "rb").read() if os.path.exists(
                os.path.join(workdir, name)) else b""
            theirs = open(os.path.join(snapshot, name), "rb").read()
            if mine == theirs:
                check(True, f"{name} equals the simulator's dump byte for byte ({len(mine)} bytes)")
                continue
            problems = reference.problems(name, mine, whole=True) if mine else [f"{name} is missing"]
            kept = sum(1 for p, r in enumerate(records_of(mine)) if r != FILLER and
                       records_of(theirs)[p] == FILLER) if len(mine) == len(theirs) else 0
            check(not problems, f"{name} equals the dump but for {kept} record(s) the station "
                  f"fetched before the regulator let them go {problems}")
        for name in month_files(workdir):
            if name in month_files(snapshot):
                continue
            data = open(os.path.join(workdir, name), "rb").read()
            problems = reference.problems(name, data, whole=True)
            check(not problems, f"{name}, no longer held by the regulator, holds all it had "
                  f"({len(data) // RECORD - 1} records) {problems}")
    finally:
        if station is not None:
            station.close()
        sim.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=180, help="length of the main run")
    parser.add_argument("--rate", type=int, default=1800, help="simulated seconds per second")
    parser.add_argument("--start", default="2027-01-31 00:00", help="the regulator's clock at start")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not have_tmux():
        print("soak: tmux is missing")
        return 1
    for binary in ("mdsim", "mdstation"):
        if not os.access(os.path.join(build, binary), os.X_OK):
            print(f"soak: {binary} is not built in {build}")
            return 1
    args.seconds = max(args.seconds, SILENCE_AT + SILENCE_FOR + 40)
    end_on_sigterm()
    began = time.time()
    with tempfile.TemporaryDirectory(prefix="soak_month_end_") as workdir:
        reference = Reference()
        dump = os.path.join(workdir, "dump")
        os.mkdir(dump)
        clock = main_run(args, build, workdir, reference, dump)
        if clock is not None:
            final_run(build, workdir, reference, clock)
        if failures and os.environ.get("SOAK_KEEP"):
            kept = shutil.copytree(workdir, workdir + "-kept")
            print(f"soak: files kept in {kept}")
    print(f"soak: {time.time() - began:.0f} s in all")
    if failures:
        print(f"soak: {len(failures)} check(s) failed")
        return 1
    print("soak: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
