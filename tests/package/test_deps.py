#!/usr/bin/env python3
"""tools/deps.sh: what `make demo` and `make test` install first.

Run as: test_deps.py BUILD_DIR

The script runs for real against stand-ins on PATH for dpkg-query (which
reports some packages missing), apt-get (which only records its arguments),
id and sudo, so that nothing is installed: as root it installs the missing
packages and says which; with a sudo that needs no password it goes through
sudo; without either it stops with the one apt-get line to run; with
nothing missing it does nothing.
"""

import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "deps.sh")
MISSING = ["tmux", "lintian"]


def stand_in(bindir, name, body):
    path = os.path.join(bindir, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, stat.S_IRWXU)


def run(what, uid, sudo, missing):
    with tempfile.TemporaryDirectory(prefix="deps_") as work:
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        log = os.path.join(work, "apt.log")
        cases = " | ".join(missing) if missing else "__none__"
        stand_in(bindir, "dpkg-query", f'case "$3" in {cases}) exit 1 ;; esac\n'
                 'printf "install ok installed"')
        stand_in(bindir, "apt-get", f'echo "$SUDO_RAN apt-get $*" >> {log}')
        stand_in(bindir, "id", f'[ "$1" = -u ] && echo {uid}')
        if sudo:
            stand_in(bindir, "sudo", '[ "$1" = -n ] && shift; [ "$1" = true ] && exit 0\n'
                     'SUDO_RAN=sudo; export SUDO_RAN; exec "$@"')
        env = dict(os.environ, PATH=bindir + os.pathsep + "/usr/bin:/bin")
        if not sudo:
            env["PATH"] = bindir + os.pathsep + no_sudo_path(work)
        out = subprocess.run(["sh", SCRIPT, what], capture_output=True, text=True, env=env, timeout=60)
        calls = open(log).read().splitlines() if os.path.exists(log) else []
        return out, calls


def no_sudo_path(work):
    """/usr/bin and /bin as seen without sudo: links to what the script uses."""
    tools = os.path.join(work, "tools")
    os.mkdir(tools)
    for name in ("sh", "grep", "printf", "cat", "echo", "c++", "cmake", "make", "true"):
        for d in ("/usr/bin", "/bin"):
            if os.path.exists(os.path.join(d, name)):
                os.symlink(os.path.join(d, name), os.path.join(tools, name))
                break
    return tools


def main():
    out, calls = run("test", 0, False, MISSING)
    check(out.returncode == 0, f"as root it succeeds: {out.stderr}")
    check("installing for the test: tmux lintian" in out.stdout, f"it says what it installs: {out.stdout!r}")
    check(any(c.split()[:1] == ["apt-get"] and c.endswith("install -y -qq --no-install-recommends tmux lintian")
              for c in calls), f"apt-get installs the missing ones: {calls}")

    out, calls = run("test", 1000, True, MISSING)
    check(out.returncode == 0 and calls and all(c.startswith("sudo apt-get") for c in calls),
          f"without root it goes through a sudo that asks no password: {calls} {out.stderr}")

    out, calls = run("test", 1000, False, MISSING)
    lines = [l for l in out.stderr.splitlines() if "apt-get" in l]
    check(out.returncode == 1 and not calls and lines == ["  sudo apt-get install -y tmux lintian"],
          f"without root or sudo it stops with the one line to run: {out.returncode} {out.stderr!r}")

    out, calls = run("test", 0, False, [])
    check(out.returncode == 0 and not calls and out.stdout == "", "nothing missing: nothing done")

    # The demo asks the machine, not dpkg: a compiler, CMake, make and
    # ncurses' headers from anywhere will do.
    out, calls = run("demo", 1000, False, ["cmake", "g++", "make", "libncurses-dev"])
    check(out.returncode == 0 and not calls, f"the demo takes the tools that are there: {out.stderr!r}")

    listed = subprocess.run(["sh", SCRIPT, "list", "test"], capture_output=True, text=True).stdout.split()
    for package in ("chromium", "poppler-utils", "lintian", "groff", "man-db", "systemd", "dpkg-dev",
                    "libmosquitto-dev", "mosquitto", "libgtest-dev", "tmux", "libpq-dev", "postgresql"):
        check(package in listed, f"the test list holds {package}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
