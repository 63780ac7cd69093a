#!/usr/bin/env python3
"""The programs build with only a compiler, CMake and ncurses.

Run as: test_minimal_build.py BUILD_DIR

A build tree of its own leaves out everything optional (libmosquitto,
ALSA, GoogleTest, Google Benchmark, pkg-config), as on a machine that has
none of them, builds the three programs, and checks that the station
without a feed says so: --mqtt is refused in one line with exit code 2, and
--help does not offer it.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LEFT_OUT = ("ALSA", "GTest", "benchmark", "PkgConfig")


def main():
    with tempfile.TemporaryDirectory(prefix="minimal_build_") as build:
        configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMD_WERROR=ON"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        configure += [f"-DCMAKE_DISABLE_FIND_PACKAGE_{p}=ON" for p in LEFT_OUT]
        out = subprocess.run(configure, capture_output=True, text=True, timeout=300)
        if not check(out.returncode == 0, f"it configures: {out.stdout[-1500:]}{out.stderr[-1500:]}"):
            return report()
        check("libmosquitto not found: the MQTT feed is left out" in out.stdout,
              "the configuration says that the feed is left out")
        out = subprocess.run(["cmake", "--build", build, "-j", "4", "--target", "mdstation", "mdreport",
                              "mdsim"], capture_output=True, text=True, timeout=1200)
        if not check(out.returncode == 0, f"the programs build: {out.stdout[-3000:]}"):
            return report()
        station = os.path.join(build, "mdstation")
        for args in (["--mqtt", "mqtt://localhost/x"], ["--headless", "/dev/null", "--mqtt=mqtt://h"],
                     ["--mqtt-auth", "/dev/null"]):
            run = subprocess.run([station] + args, capture_output=True, text=True, timeout=10)
            lines = run.stderr.splitlines()
            check(run.returncode == 2 and len(lines) == 1 and "this build has no MQTT feed" in lines[0],
                  f"{args}: one line, exit code 2: {run.returncode} {run.stderr!r}")
        usage = subprocess.run([station, "--help"], capture_output=True, text=True, timeout=10)
        check(usage.returncode == 0 and "--headless" in usage.stdout and "mqtt" not in usage.stdout,
              f"--help offers no feed: {usage.stdout!r}")
        for program in ("mdstation", "mdreport", "mdsim"):
            run = subprocess.run([os.path.join(build, program), "--version"], capture_output=True,
                                 text=True, timeout=10)
            check(run.returncode == 0 and run.stdout.startswith(program + " "),
                  f"{program} --version: {run.stdout!r}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
