#!/usr/bin/env python3
"""The Debian package: made, installed, used, purged, and nothing left behind.

Run as: test_deb.py BUILD_DIR

It changes the system (dpkg installs the package and its postinst makes a
user), so it runs only as root, and only where neither the package nor its
user exists yet; it purges the package on every path. Exit code 77 is a skip.
"""

import glob
import os
import pwd
import grp
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SKIP = 77
PACKAGE = "mdstation"
USER = "mdstation"


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=300, **kwargs)


def skip_reason():
    if os.geteuid() != 0:
        return "not root: installing a package needs root"
    for tool in ("dpkg", "dpkg-deb", "cpack"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout.startswith("install"):
        return f"the package {PACKAGE} is installed on this machine already"
    if exists_user(USER) or exists_group(USER):
        return f"a user or group {USER} exists already"
    return None


def exists_user(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def exists_group(name):
    try:
        grp.getgrnam(name)
        return True
    except KeyError:
        return False


def version():
    with open(os.path.join(BUILD, "generated", "build_config.h")) as f:
        for line in f:
            if line.startswith("#define MDSTATION_VERSION"):
                return line.split('"')[1]
    raise RuntimeError("no version in build_config.h")


def make_deb(workdir):
    result = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                 "-B", workdir)
    debs = glob.glob(os.path.join(workdir, f"{PACKAGE}_*.deb"))
    check(result.returncode == 0 and len(debs) == 1, f"cpack makes one .deb: {result.stderr[-2000:]}")
    return debs[0] if debs else None


def check_control(deb):
    depends = run("dpkg-deb", "-f", deb, "Depends").stdout
    # Computed from the binaries: the C++ runtime and ncurses appear without
    # anybody having listed them.
    check("libstdc++6" in depends and "libncursesw6" in depends,
          f"the dependencies come from the binaries: {depends.strip()}")
    files = run("dpkg-deb", "-c", deb).stdout
    check("/usr/share/doc/mdstation/copyright" in files, "the licence is the copyright file")


def check_lintian(deb):
    if shutil.which("lintian") is None:
        print("lintian is not installed: not run")
        return
    result = run("lintian", "--allow-root", deb)
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(not errors, f"lintian reports no error: {errors}")


def check_installed(expected_version):
    for program in ("mdstation", "mdreport", "mdsim"):
        out = run(f"/usr/bin/{program}", "--version")
        check(out.returncode == 0 and out.stdout == f"{program} {expected_version}\n",
              f"{program} --version: {out.stdout!r} {out.stderr!r}")
    if shutil.which("man"):
        page = run("man", "-w", "mdstation").stdout.strip()
        check(page == "/usr/share/man/man1/mdstation.1.gz", f"man -w mdstation: {page!r}")
    unit = "/usr/lib/systemd/system/mdstation.service"
    with open(unit) as f:
        text = f.read()
    check("ExecStart=/usr/bin/mdstation " in text, "the unit starts the installed program")
    if shutil.which("systemd-analyze"):
        out = run("systemd-analyze", "verify", unit)
        output = (out.stdout + out.stderr).strip()
        check(out.returncode == 0 and output == "", f"systemd-analyze verify: {output!r}")
    check(not glob.glob("/etc/systemd/system/*.wants/mdstation.service"), "the unit is not enabled")
    check(exists_user(USER), "the service's user exists")
    if exists_user(USER):
        groups = run("id", "-nG", USER).stdout.split()
        check("dialout" in groups, f"the service's user is in dialout: {groups}")
        check(pwd.getpwnam(USER).pw_dir == "/var/lib/mdstation", "its home is the data directory")


def check_purged(files):
    status = run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout
    check(not status.startswith("install") and "config-files" not in status,
          f"the package is gone: {status!r}")
    left = [f for f in files if os.path.lexists(f) and not os.path.isdir(f)]
    check(not left, f"no file of the package is left: {left}")
    check(not exists_user(USER) and not exists_group(USER), "the service's user and group are gone")
    check(not os.path.exists("/var/lib/mdstation"), "no data directory is left")


def main():
    reason = skip_reason()
    if reason:
        print("skip:", reason)
        return SKIP
    with tempfile.TemporaryDirectory(prefix="deb_test_") as workdir:
        deb = make_deb(workdir)
        if deb is None:
            return report()
        check_control(deb)
        check_lintian(deb)
        files = []
        try:
            out = run("dpkg", "-i", deb, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
            if check(out.returncode == 0, f"dpkg -i installs it: {out.stdout}{out.stderr}"):
                files = run("dpkg", "-L", PACKAGE).stdout.split("\n")
                check_installed(version())
        finally:
            out = run("dpkg", "--purge", PACKAGE)
            check(out.returncode == 0, f"dpkg --purge removes it: {out.stderr}")
        if files:
            check_purged([f for f in files if f])
        leave_no_trace()
    return report()


def leave_no_trace():
    """Whatever a failed purge left (the test started without them) goes."""
    if exists_user(USER):
        run("userdel", USER)
    if exists_group(USER):
        run("groupdel", USER)
    if os.path.isdir("/var/lib/mdstation") and not os.listdir("/var/lib/mdstation"):
        os.rmdir("/var/lib/mdstation")


if __name__ == "__main__":
    sys.exit(main())
