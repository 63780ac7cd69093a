#!/usr/bin/env python3
"""The station without a terminal, run as a service manager would run it.

Run as: test_headless_station.py BUILD_DIR [SCENARIO...] (--list names them)

- It polls mdsim, logs its start and the link coming online, and SIGTERM in
  the middle of a records answer ends it with exit code 0, its month files
  a prefix of the simulator's records. Started again in the same directory
  it catches the previous month up, logs the month completed, and SIGINT
  ends it with files equal to the simulator's.
- A data directory it may not write once it has started (it could not
  lock one it may not write from the start): the failure is logged once per month,
  the records are kept, and once the directory may be written the months
  are written again (logged) and equal the simulator's. Made read-only
  again, SIGTERM ends it with the months rescued to copies (exit code 1).
- Month files that are not what their names say (March's file holding
  February's header, February's with two stray bytes): each is named in one
  journal line, once, with what the station does; March's header stays as
  it was and its records count as March's, February's stray bytes are left
  out when it is written.
- A data directory it may write but not read (mode 0333): the directory
  cannot be synced after a rename, and that is said once per month; the
  months are written all the same, and SIGTERM ends it with exit code 0
  and no rescue copy.
- Two stations in read-only directories share a sticky rescue directory in
  which another user planted dangling links under the copies' names of the
  next three minutes; SIGTERM reaches both at once. Each copy takes a free
  name beside the links, holds its own station's records and is 0600.
- Under a service manager with no place for a copy but the service's own
  temporary directory: nothing is said to be saved, the months go to the
  journal as text, and mdstation --restore-journal makes the files again,
  beside what is there.
- A port that cannot be opened ends it at once: the reason in one line,
  exit code 1. Port 0 (the evaluator, which needs a screen) is refused.
"""

import os
import re
import signal
import stat
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, scenarios_main, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "2", "--seed", "7",
            "--verbose"]
RECORD = 6


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_if(path):
    return read(path) if os.path.exists(path) else b""


EVENT_FILE = re.compile(r"^[A-Z]{3}\d{4}\.EVT$")


def stray_files(workdir):
    """What is in the directory beyond the month files, the event log and the tests' own."""
    return [n for n in os.listdir(workdir)
            if n not in ("FEB2024.DAT", "MAR2024.DAT", "dump", "mdsim.log") and not n.endswith(".err")
            and not EVENT_FILE.match(n)]


def caught_up(sim):
    """The last three exchanges asked for live data only."""
    done = sim.exchanges()
    return len(done) >= 3 and all(kind == 2 for _, kind, _, _ in done[-3:])


def records_answers(sim):
    return [e for e in sim.exchanges() if e[1] == 3 and e[2] > 8]


def stopped_in_a_fetch(workdir, sim):
    station = HeadlessStation(BUILD, workdir, [sim.path], "first")
    try:
        started = station.wait_line("started:", 5.0)
        check(started is not None and f"COM1 ({sim.path})" in started and workdir in started
              and "version " in started, f"the first line names port, device, directory, version: {started}")
        check(station.wait_line("link online", 15.0) is not None, "the link comes online")
        check(wait_for(lambda: records_answers(sim), 20.0), "a records answer is on its way")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM during the records answer ends it with exit code 0")
        lines = station.lines()
        check(lines[-2:] == ["mdstation: stopping on SIGTERM", "mdstation: stopped"],
              f"and its last lines say so: {lines[-2:]}")
    finally:
        station.close()
    sim.send_signal(signal.SIGUSR2)
    dump = os.path.join(workdir, "dump", "FEB2024.DAT")
    check(wait_for(lambda: os.path.exists(dump), 5.0), "the simulator dumps its records")
    mine, theirs = read(os.path.join(workdir, "FEB2024.DAT")), read(dump)
    check(len(mine) > RECORD and theirs.startswith(mine),
          f"the station's February ({len(mine)} bytes) is a prefix of the simulator's ({len(theirs)})")
    check(stray_files(workdir) == [], f"no temporary file is left: {stray_files(workdir)}")
    return len(mine)


def completed_again(workdir, sim, before):
    os.remove(os.path.join(workdir, "dump", "FEB2024.DAT"))
    station = HeadlessStation(BUILD, workdir, [sim.path], "second")
    try:
        completed = station.wait_line("month FEB2024.DAT completed", 40.0)
        check(completed is not None, f"the previous month is logged as completed: {station.lines()}")
        # The current month's records follow the previous month's.
        check(wait_for(lambda: caught_up(sim), 30.0), "then the current month's, then live data only")
        check(station.lines()[-1] == completed, f"with nothing more in the journal: {station.lines()}")
        station.send_signal(signal.SIGINT)
        check(station.exit_code(10.0) == 0, "SIGINT ends it with exit code 0")
        check(station.lines()[-2:] == ["mdstation: stopping on SIGINT", "mdstation: stopped"],
              f"last lines: {station.lines()[-2:]}")
    finally:
        station.close()
    sim.send_signal(signal.SIGUSR2)
    dump = os.path.join(workdir, "dump", "FEB2024.DAT")
    check(wait_for(lambda: os.path.exists(dump), 5.0), "the simulator dumps its records again")
    mine = read(os.path.join(workdir, "FEB2024.DAT"))
    check(mine == read(dump) and len(mine) > before,
          f"February is complete and equal to the simulator's: {len(mine)} bytes")
    march = read(os.path.join(workdir, "MAR2024.DAT"))
    check(read(os.path.join(workdir, "dump", "MAR2024.DAT")).startswith(march) and len(march) > 40 * RECORD,
          f"March holds the simulator's records: {len(march)} bytes")


def as_other_user():
    """Root writes everywhere: the station then runs as nobody, so that a
    directory's mode means to it what it means to a service's user."""
    return ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()


def read_only_directory(workdir):
    data, rescue = os.path.join(workdir, "data"), os.path.join(workdir, "rescue")
    dump = os.path.join(workdir, "dump")
    for d in (workdir, data, rescue, dump):
        os.mkdir(d)
    os.chmod(workdir, 0o755)
    os.chmod(rescue, 0o777)
    os.chmod(data, 0o777)
    sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", dump])
    station = None
    try:
        if not check(sim.path is not None, "mdsim gives its line"):
            return
        os.chmod(sim.path, 0o666)
        station = HeadlessStation(BUILD, data, [sim.path], "../readonly", prefix=as_other_user(),
                                  env={"MDSTATION_RESCUE_DIR": rescue})
        # Its lock is taken before it says it has started, and the first
        # month is written only once records have come.
        check(station.wait_line("started", 10.0) is not None, f"the station starts: {station.lines()}")
        os.chmod(data, 0o555)
        failed = station.wait_line("cannot write FEB2024.DAT", 30.0)
        check(failed is not None and "Permission denied" in failed and "the records are kept" in failed,
              f"the failed write is logged with its reason: {failed}")
        check(station.wait_line("month FEB2024.DAT completed", 30.0) is not None,
              f"the month is completed all the same: {station.lines()}")
        check(station.wait_line("cannot write MAR2024.DAT", 30.0) is not None, "and March cannot be written either")
        check(wait_for(lambda: caught_up(sim), 30.0), "the station catches up with the regulator meanwhile")
        check(sum("cannot write FEB2024.DAT" in line for line in station.lines()) == 1,
              "a failure is logged once, not at every retry")
        os.chmod(data, 0o777)
        for name in ("FEB2024.DAT", "MAR2024.DAT"):
            check(station.wait_line(f"{name} written again", 30.0) is not None, f"{name} written again is logged")
        sim.send_signal(signal.SIGUSR2)
        check(wait_for(lambda: os.path.exists(os.path.join(dump, "FEB2024.DAT")), 5.0), "mdsim dumps its records")
        check(read(os.path.join(data, "FEB2024.DAT")) == read(os.path.join(dump, "FEB2024.DAT")),
              "February is complete: no record was dropped while the directory was read-only")
        os.chmod(data, 0o555)
        # The next quarter hour's record cannot reach March's file now.
        check(station.wait_line("cannot write MAR2024.DAT", 60.0, after=len(station.lines())) is not None,
              "a new record that cannot be written is logged again")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(20.0) == 1, "SIGTERM ends it; exit code 1, as a month is not in its own file")
        lines = station.lines()
        copies = os.listdir(rescue)
        check(any("MAR2024.DAT" in line and rescue in line for line in lines) and lines[-1].startswith(
            "mdstation: stopped"), f"the journal says where the month's records went: {lines[-3:]}")
        os.remove(os.path.join(dump, "MAR2024.DAT"))
        sim.send_signal(signal.SIGUSR2)
        check(wait_for(lambda: os.path.exists(os.path.join(dump, "MAR2024.DAT")), 5.0), "mdsim dumps again")
        copy = os.path.join(rescue, copies[0]) if len(copies) == 1 else None
        check(copy is not None and read(os.path.join(dump, "MAR2024.DAT")).startswith(read(copy))
              and len(read(copy)) > len(read(os.path.join(data, "MAR2024.DAT"))),
              f"the rescue copy holds the records the file could not take: {copies}")
    finally:
        os.chmod(data, 0o777)
        if station is not None:
            station.close()
        sim.close()


def own_simulator(workdir, name, seed):
    """An mdsim in a directory of its own (its log has a fixed name), its
    line open to the other user, its records dumped into name/dump."""
    home, args = os.path.join(workdir, name), list(SIM_ARGS)
    args[args.index("--seed") + 1] = str(seed)
    dump = os.path.join(home, "dump")
    os.makedirs(dump)
    os.chmod(home, 0o755)
    sim = Simulator(BUILD, home, [*args, "--dump-dir", dump])
    if sim.path is not None:
        os.chmod(sim.path, 0o666)
    return sim, dump


def dumped(sim, dump, name="MAR2024.DAT"):
    """The simulator's records of a month, dumped afresh."""
    path = os.path.join(dump, name)
    if os.path.exists(path):
        os.remove(path)
    sim.send_signal(signal.SIGUSR2)
    if not wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 5.0):
        return b""
    time.sleep(0.2)
    return read(path)


def data_directory(workdir, mode):
    data = os.path.join(workdir, "data")
    os.mkdir(data)
    os.chmod(data, mode)
    return data


def unreadable_directory(workdir):
    os.mkdir(workdir)
    os.chmod(workdir, 0o755)
    sim, dump = own_simulator(workdir, "sim", 7)
    rescue = os.path.join(workdir, "rescue")
    os.mkdir(rescue)
    os.chmod(rescue, 0o777)
    data = data_directory(workdir, 0o333)
    station = None
    try:
        if not check(sim.path is not None, "mdsim gives its line"):
            return
        station = HeadlessStation(BUILD, data, [sim.path], "../unreadable", prefix=as_other_user(),
                                  env={"MDSTATION_RESCUE_DIR": rescue})
        said = station.wait_line("MAR2024.DAT written, but its directory could not be synced", 40.0)
        check(said is not None and "Permission denied" in said,
              f"a write whose directory cannot be synced is said to be a write: {said}")
        check(wait_for(lambda: caught_up(sim), 40.0), "the station catches up with the regulator")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(20.0) == 0, "SIGTERM ends it with exit code 0: every month is written")
        lines = station.lines()
        check(not [line for line in lines if "cannot write" in line or "rescued" in line],
              f"no write is reported failed, nothing rescued: {lines}")
        check(sum("MAR2024.DAT written, but" in line for line in lines) == 1,
              "said once for the month, not at every write")
        check(os.listdir(rescue) == [], f"no rescue copy: {os.listdir(rescue)}")
        march = read(os.path.join(data, "MAR2024.DAT"))
        theirs = dumped(sim, dump)
        check(len(march) > 40 * RECORD and theirs.startswith(march),
              f"March holds the simulator's records: {len(march)} of {len(theirs)} bytes")
        check(read(os.path.join(data, "FEB2024.DAT")) == dumped(sim, dump, "FEB2024.DAT"),
              "February is complete")
    finally:
        if station is not None:
            station.close()
        sim.close()


COPY = re.compile(r"MAR2024\.DAT; its \d+ records are saved in (\S+), to be moved to ")


def two_stations_one_rescue_directory(workdir):
    os.mkdir(workdir)
    os.chmod(workdir, 0o755)
    rescue = os.path.join(workdir, "rescue")
    os.mkdir(rescue)
    os.chmod(rescue, 0o1777)
    started = time.time()
    planted = [time.strftime("MAR2024.DAT.rescued-%Y%m%d-%H%M%S", time.localtime(started + s))
               for s in range(180)]
    for name in planted:
        os.symlink("/nonexistent/" + name, os.path.join(rescue, name))
    sims, stations = [], []
    try:
        for name, seed in (("a", 7), ("b", 11)):
            sim, dump = own_simulator(workdir, name, seed)
            sims.append((sim, dump))
            if not check(sim.path is not None, f"mdsim {name} gives its line"):
                return
            data = data_directory(os.path.join(workdir, name), 0o777)
            stations.append(HeadlessStation(
                BUILD, data, [sim.path], f"../{name}", prefix=as_other_user(),
                env={"MDSTATION_RESCUE_DIR": rescue, "HOME": "/nonexistent", "TMPDIR": "/nonexistent"}))
            # A linked station starts only where it can lock; read-only comes after.
            check(stations[-1].wait_line("started", 10.0) is not None, f"station {name} starts")
            os.chmod(data, 0o555)
        for station, (sim, _) in zip(stations, sims):
            check(station.wait_line("cannot write MAR2024.DAT", 40.0) is not None,
                  "each station cannot write March")
            check(wait_for(lambda: caught_up(sim), 40.0), "and holds the regulator's records")
        for station in stations:
            station.send_signal(signal.SIGTERM)
        codes = [station.exit_code(20.0) for station in stations]
        check(codes == [1, 1], f"both end with exit code 1: {codes}")
        copies = []
        for station, (sim, dump) in zip(stations, sims):
            found = [m.group(1) for m in map(COPY.search, station.lines()) if m]
            if not check(len(found) == 1, f"its journal names one copy of March: {station.lines()[-4:]}"):
                continue
            copy = found[0]
            copies.append(copy)
            mine, theirs = read_if(copy), dumped(sim, dump)
            check(os.path.dirname(copy) == rescue and os.path.basename(copy) not in planted,
                  f"the copy is in the rescue directory under a name beside the links: {copy}")
            check(len(mine) > RECORD and theirs.startswith(mine),
                  f"{os.path.basename(copy)} holds this station's records ({len(mine)} bytes)")
            check(stat.S_IMODE(os.lstat(copy).st_mode) == 0o600, f"{copy} is 0600")
        check(len(set(copies)) == 2, f"two copies, not one over the other: {copies}")
        check(all(os.path.islink(os.path.join(rescue, name)) for name in planted),
              "every planted link is still there, none followed")
        seconds = {re.search(r"rescued-(\d+-\d+)", c).group(1) for c in copies}
        print(f"note: the copies were made in {len(seconds)} second(s): {sorted(seconds)}")
    finally:
        for station in stations:
            station.close()
        for sim, _ in sims:
            sim.close()


def restore(journal, directory, from_stdin=False):
    args = [os.path.join(BUILD, "mdstation"), "--restore-journal"]
    if from_stdin:
        with open(journal) as f:
            return subprocess.run(args, cwd=directory, stdin=f, capture_output=True, text=True, timeout=10)
    return subprocess.run([*args, journal], cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=10)


def nowhere_to_rescue(workdir):
    os.mkdir(workdir)
    os.chmod(workdir, 0o755)
    sim, dump = own_simulator(workdir, "sim", 7)
    data = data_directory(workdir, 0o777)
    private_tmp = os.path.join(workdir, "private-tmp")
    os.mkdir(private_tmp)
    os.chmod(private_tmp, 0o777)
    station = None
    try:
        if not check(sim.path is not None, "mdsim gives its line"):
            return
        station = HeadlessStation(
            BUILD, data, [sim.path], "../nowhere", prefix=as_other_user(),
            env={"INVOCATION_ID": "0123456789abcdef", "HOME": "/nonexistent", "TMPDIR": private_tmp,
                 "MDSTATION_RESCUE_DIR": os.path.join(workdir, "missing")})
        check(station.wait_line("started", 10.0) is not None, "the station starts")
        os.chmod(data, 0o555)
        check(station.wait_line("cannot write MAR2024.DAT", 40.0) is not None, "March cannot be written")
        check(wait_for(lambda: caught_up(sim), 40.0), "the station holds the regulator's records")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(20.0) == 1, "SIGTERM ends it with exit code 1")
        lines = station.lines()
        said = [line for line in lines if f"could not write {data}/MAR2024.DAT nor a copy" in line]
        check(len(said) == 1 and "records follow as text" in said[0] and "--restore-journal" in said[0],
              f"the journal says where the records are: {said}")
        check(not [line for line in lines if "saved" in line], "and never that they are saved")
        check(os.listdir(private_tmp) == [],
              f"nothing went to the service's own /tmp: {os.listdir(private_tmp)}")
        theirs = dumped(sim, dump)
        back = os.path.join(workdir, "restored")
        os.mkdir(back)
        result = restore(station.err_path, back)
        check(result.returncode == 0 and all(f"wrote {name} (" in result.stdout
                                             for name in ("MAR2024.DAT", "FEB2024.DAT")),
              f"--restore-journal writes the months: {result.returncode} {result.stdout!r} {result.stderr!r}")
        march = read_if(os.path.join(back, "MAR2024.DAT"))
        check(len(march) > RECORD and theirs.startswith(march),
              f"the restored March holds the station's records ({len(march)} bytes)")
        again = restore(station.err_path, back, from_stdin=True)
        check(again.returncode == 0 and "wrote MAR2024.DAT.restored (" in again.stdout,
              f"from standard input again: beside the first, never over it: {again.stdout!r} {again.stderr!r}")
        check(read_if(os.path.join(back, "MAR2024.DAT")) == march and
              read_if(os.path.join(back, "MAR2024.DAT.restored")) == march, "both hold the same records")
    finally:
        if station is not None:
            station.close()
        sim.close()


def foreign_month_files(workdir):
    os.mkdir(workdir)
    dump = os.path.join(workdir, "dump")
    os.mkdir(dump)
    feb, mar = 2024 * 12 + 1, 2024 * 12 + 2
    march = struct.pack("<HHH", feb, 0, 0) + b"".join(
        struct.pack("<HHH", 1440 + 15 * (k + 1), 10 + k, 20 + k) for k in range(10))
    february = struct.pack("<HHH", feb, 0, 0) + b"\x55\x55"
    with open(os.path.join(workdir, "MAR2024.DAT"), "wb") as f:
        f.write(march)
    with open(os.path.join(workdir, "FEB2024.DAT"), "wb") as f:
        f.write(february)
    sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", dump])
    station = None
    try:
        if not check(sim.path is not None, "mdsim gives its line"):
            return
        station = HeadlessStation(BUILD, workdir, [sim.path], "foreign")
        named = station.wait_line("MAR2024.DAT: its header is for FEB2024, not MAR2024", 15.0)
        check(named is not None and "keeps the file and its header as they are" in named
              and "takes its 10 records as MAR2024's" in named,
              f"March's file is named with what the station does: {named}")
        stray = station.wait_line("FEB2024.DAT: wrong size: 8 bytes", 15.0)
        check(stray is not None and "leaves the 2 bytes out when it writes the month" in stray,
              f"February's stray bytes are named with what the station does: {stray}")
        check(station.wait_line("month FEB2024.DAT completed", 40.0) is not None, "February is completed")
        check(wait_for(lambda: caught_up(sim), 30.0), "the station catches up with the regulator")
        lines = station.lines()
        check([sum(f"{name}: " in line for line in lines) for name in ("MAR2024.DAT", "FEB2024.DAT")] == [1, 1],
              f"each file is named once: {lines}")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(10.0) == 0, "SIGTERM ends it with exit code 0")
        kept = read(os.path.join(workdir, "MAR2024.DAT"))
        check(kept.startswith(march) and len(kept) > len(march) and len(kept) % RECORD == 0,
              f"March's header and records stay, new ones follow them: {len(kept)} bytes")
        february_now = read(os.path.join(workdir, "FEB2024.DAT"))
        check(len(february_now) % RECORD == 0 and february_now[:RECORD] == february[:RECORD]
              and len(february_now) > RECORD, f"February is whole records now: {len(february_now)} bytes")
    finally:
        if station is not None:
            station.close()
        sim.close()


def refused_ports(workdir):
    for args, code, text in ((["/dev/mdstation-no-such-device"], 1, "No such file or directory"),
                             (["0"], 2, "needs a port")):
        station = HeadlessStation(BUILD, workdir, args, "refused")
        try:
            check(station.exit_code(5.0) == code, f"{args}: exit code {code}")
            lines = station.lines()
            check(len(lines) == 1 and text in lines[0], f"{args}: one line that says why: {lines}")
        finally:
            station.close()


def restarted_in_a_fetch(workdir):
    os.mkdir(os.path.join(workdir, "dump"))
    sim = Simulator(BUILD, workdir, [*SIM_ARGS, "--dump-dir", os.path.join(workdir, "dump")])
    try:
        if check(sim.path is not None, "mdsim gives its line"):
            before = stopped_in_a_fetch(workdir, sim)
            completed_again(workdir, sim, before)
    finally:
        sim.close()


# Each runs alone in a directory of its own; ctest runs them side by side.
SCENARIOS = {
    "restarted_in_a_fetch": restarted_in_a_fetch,
    "read_only_directory": lambda workdir: read_only_directory(os.path.join(workdir, "readonly")),
    "unreadable_directory": lambda workdir: unreadable_directory(os.path.join(workdir, "unreadable")),
    "two_stations_one_rescue_directory":
        lambda workdir: two_stations_one_rescue_directory(os.path.join(workdir, "shared")),
    "nowhere_to_rescue": lambda workdir: nowhere_to_rescue(os.path.join(workdir, "nowhere")),
    "foreign_month_files": lambda workdir: foreign_month_files(os.path.join(workdir, "foreign")),
    "refused_ports": refused_ports,
}


def main(names):
    # The read-only runs start their stations as another user.
    return scenarios_main(BUILD, SCENARIOS, names, "integ_headless_", tmux_needed=False,
                          open_to_others=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[2:]))
