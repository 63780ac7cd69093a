#!/usr/bin/env python3
"""The unit tests of everything that writes month files, each run from a fresh
directory of its own with a fresh TMPDIR, leave no file behind in either:
every month is written where its station's directory says, never relative
to the directory a test happens to be in when a destructor runs.

Run: python3 tests/store/no_files_left_test.py <build dir>
"""

import os
import subprocess
import sys
import tempfile

SUITES = ["store", "protocol", "link", "station", "headless", "frame", "display", "eval",
          "info", "feed"]


def left_in(directory):
    found = []
    for root, dirs, files in os.walk(directory):
        found += [os.path.relpath(os.path.join(root, name), directory) for name in dirs + files]
    return sorted(found)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    failures = []
    ran = 0
    for suite in SUITES:
        binary = os.path.join(build, "test_" + suite)
        if not os.path.exists(binary):
            continue  # a configuration without this folder, or without GoogleTest
        with tempfile.TemporaryDirectory() as cwd, tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, TMPDIR=tmp)
            result = subprocess.run([binary, "--gtest_brief=1"], cwd=cwd, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            ran += 1
            if result.returncode != 0:
                failures.append(f"test_{suite} failed:\n{result.stdout[-3000:]}")
            for where, directory in (("its directory", cwd), ("TMPDIR", tmp)):
                left = left_in(directory)
                if left:
                    failures.append(f"test_{suite} left in {where}: {', '.join(left[:20])}")
    if ran == 0:
        print("no unit-test binaries found in " + build)
        return 1
    for failure in failures:
        print(failure)
    print(f"{ran} suites run, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
