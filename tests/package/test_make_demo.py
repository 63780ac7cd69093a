#!/usr/bin/env python3
"""`make demo` builds the programs the demo runs and nothing else.

Run as: test_make_demo.py BUILD_DIR

make's dry run (-n) prints what `make demo` would do in a build directory
of its own; every build it asks CMake for names its targets, and together
they are the programs tests/e2e/demo.sh starts.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SKIP = 77


def main():
    if shutil.which("make") is None:
        print("skip: make is not installed")
        return SKIP
    with open(os.path.join(SOURCE, "tests", "e2e", "demo.sh")) as f:
        started = set(re.search(r"^for binary in ([\w ]+); do$", f.read(), re.M).group(1).split())
    with tempfile.TemporaryDirectory(prefix="make_demo_") as build:
        out = subprocess.run(["make", "-n", "-C", SOURCE, "demo", f"BUILD={build}"],
                             capture_output=True, text=True, timeout=60)
    builds = [line for line in out.stdout.splitlines() if line.startswith("cmake --build")]
    targets = set()
    for line in builds:
        named = re.search(r"--target ([\w ]+)$", line)
        check(named, f"the build names its targets: {line!r}")
        targets |= set(named.group(1).split()) if named else set()
    check(out.returncode == 0 and builds, f"make -n demo builds: {out.stdout} {out.stderr}")
    check(targets == started, f"it builds what demo.sh starts, {sorted(started)}: {sorted(targets)}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
