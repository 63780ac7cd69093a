#!/usr/bin/env python3
"""The kill test of the link and the store, at length.

Run as: link_kill.py BUILD_DIR [--kills N]

The unit test LinkKillTest runs the link and the month cache against the
simulated regulator in child processes and kills each with SIGKILL at a
random moment (50 times in `make test`); here it runs with 200 kills, or N.
After every kill each month file must be a whole image holding only the
regulator's records at their positions, and none that a station had taken
from an answer may be missing; after the last restart the current month
must hold the regulator's records exactly. Exit code 0 when all held.
"""

import argparse
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--kills", type=int, default=200)
    args = parser.parse_args()
    binary = os.path.join(args.build, "test_link")
    env = dict(os.environ, MD_LINK_KILLS=str(args.kills))
    result = subprocess.run([binary, "--gtest_filter=LinkKillTest.*"], env=env)
    print("link_kill:", "ok" if result.returncode == 0 else "FAILED")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
