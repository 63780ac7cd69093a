"""A year of month files as the station would have them, made by mdsim: each
run of the simulated regulator starts at a given moment, holds its previous
month (all of it or only its last days) and its current month up to that
moment, and writes both as month files when it is stopped.

The year JAN2027 to DEC2027, in the zone Europe/Bratislava:
- JAN to SEP whole months (MAR has the spring clock change);
- OCT with only its last 20 days held (fillers before them) and, as the
  regulator's clock never repeats the autumn hour, four quarter hours missing;
- NOV whole and DEC up to the 20th at noon (the rest missing), both with a
  reactive channel 2.
"""

import os
import shutil
import signal
import subprocess
import tempfile

ZONE = "Europe/Bratislava"
CODES = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC"


def stem(year, month):
    return CODES[3 * (month - 1):3 * month] + str(year)


def run_mdsim(build, start, dump, *extra):
    """One run of mdsim: started, waited for until it names its line, stopped."""
    env = dict(os.environ, TZ=ZONE)
    sim = subprocess.Popen([os.path.join(build, "mdsim"), "--start", start, "--dump-dir", dump,
                            *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        if not sim.stdout.readline():
            raise RuntimeError("mdsim ended before naming its line: " + sim.stderr.read().decode())
        sim.send_signal(signal.SIGTERM)
        code = sim.wait(timeout=30)
    finally:
        if sim.poll() is None:
            sim.kill()
            sim.wait()
    if code != 0:
        raise RuntimeError(f"mdsim exited with {code}: {sim.stderr.read().decode()}")


def make_year(build, directory):
    """Writes JAN2027.DAT to DEC2027.DAT into directory; returns their paths."""
    runs = []
    for month in range(1, 10):
        nxt = f"2027-{month + 1:02d}-01 00:05"
        limits = "360,250" if 6 <= month <= 8 else "400,250"
        runs.append((nxt, [stem(2027, month)], ["--keep-days", "31", "--limits", limits,
                                               "--seed", str(month)]))
    runs.append(("2027-11-01 00:05", [stem(2027, 10)], ["--keep-days", "20", "--seed", "10"]))
    runs.append(("2027-12-20 12:00", [stem(2027, 11), stem(2027, 12)],
                 ["--keep-days", "31", "--channel-flags", "2", "--seed", "11"]))
    paths = []
    for start, keep, extra in runs:
        with tempfile.TemporaryDirectory() as dump:
            run_mdsim(build, start, dump, *extra)
            for name in keep:
                path = os.path.join(directory, name + ".DAT")
                shutil.copyfile(os.path.join(dump, name + ".DAT"), path)
                paths.append(path)
    return paths
