#!/usr/bin/env python3
"""The programs build with only a compiler, CMake and ncurses.

Run as: test_minimal_build.py BUILD_DIR

A build tree of its own leaves out everything optional (libmosquitto,
ALSA, GoogleTest, Google Benchmark, pkg-config), as on a machine that has
none of them, and is configured with a PATH that holds no python3: only
CMake, the build tool and the compiler's own tools. It is configured as the
README says (no tests, GoogleTest not even looked for), builds the three
programs, and checks that the station without a feed says so: --mqtt is
refused in one line with exit code 2, and --help does not offer it. A second
tree, with the tests asked for, configures too and leaves the scripted tests
out in one line.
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
# What configuring and building run by name: the build tools and what the
# compiler driver runs itself.
TOOLS = ("cmake", "ctest", "ninja", "make", "sh", "as", "ld", "ar", "ranlib", "nm", "objdump", "strip")
NO_PYTHON = "python3 not found: the end-to-end tests and the other test scripts are left out"


def bin_without_python(folder):
    """A PATH of one folder with links to the tools and the compiler only."""
    os.makedirs(folder)
    compiler = shutil.which(os.environ.get("CXX", "c++"))
    for tool in TOOLS + ((os.path.basename(compiler),) if compiler else ()):
        found = shutil.which(tool)
        if found:
            os.symlink(found, os.path.join(folder, tool))
    return folder


def configure(source, build, path, *options):
    command = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMD_WERROR=ON"]
    if shutil.which("ninja", path=path):
        command += ["-G", "Ninja"]
    command += [f"-DCMAKE_DISABLE_FIND_PACKAGE_{p}=ON" for p in LEFT_OUT if p != "GTest"]
    command += list(options)
    return subprocess.run(command, capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, PATH=path))


def tests_of(build, path):
    run = subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True, text=True,
                         timeout=60, env=dict(os.environ, PATH=path))
    return run.stdout


def main():
    with tempfile.TemporaryDirectory(prefix="minimal_build_") as work:
        path = bin_without_python(os.path.join(work, "bin"))
        if not check(shutil.which("python3", path=path) is None, f"no python3 in {os.listdir(path)}"):
            return report()
        build = os.path.join(work, "build")
        out = configure(SOURCE, build, path)
        if not check(out.returncode == 0, f"it configures: {out.stdout[-1500:]}{out.stderr[-1500:]}"):
            return report()
        check("libmosquitto not found: the MQTT feed is left out" in out.stdout,
              "the configuration says that the feed is left out")
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
        check("GTest_DIR" not in cache and "GTEST_INCLUDE_DIR" not in cache,
              "without the tests GoogleTest is not looked for")
        check("Total Tests: 0" in tests_of(build, path), "without the tests none is there")

        with_tests = os.path.join(work, "with_tests")
        out = configure(SOURCE, with_tests, path, "-DMD_TESTS=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON")
        if check(out.returncode == 0, f"with the tests it configures: {out.stdout[-1500:]}{out.stderr[-1500:]}"):
            check(out.stdout.count(NO_PYTHON) == 1, f"one line says the scripts are left out: {out.stdout}")
            check("Total Tests: 0" in tests_of(with_tests, path), "no test needs python3 or GoogleTest")

        out = subprocess.run(["cmake", "--build", build, "-j", "4", "--target", "mdstation", "mdreport",
                              "mdsim"], capture_output=True, text=True, timeout=1200,
                             env=dict(os.environ, PATH=path))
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
