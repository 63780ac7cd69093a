#!/usr/bin/env python3
"""The Debian package: made, installed, used, purged, and nothing of its own
left behind but its users: Debian keeps a package's system users at purge,
as a file that one owns may be anywhere. An account of the same name that
was there before the package is not taken over unless it is a system
account without a login, and then not without a word.

Run as: test_deb.py BUILD_DIR

It changes the system (dpkg installs the package and its postinst makes the
services' users), so it runs only as root, and only where neither the package
nor its users exist yet; it purges the package on every path. Exit code 77 is
a skip.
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
COLLECT_USER = "mdcollect"
# The directories the package and its services make, removed at purge
# unless a file is left in them.
DATA_DIR = "/var/lib/mdstation"
OLD_RESCUE_DIR = "/var/cache/mdstation"
COLLECT_CONFIG_DIR = "/etc/mdcollect"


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
    for name in (USER, COLLECT_USER):
        if exists_user(name) or exists_group(name):
            return f"a user or group {name} exists already"
    for path in (DATA_DIR, OLD_RESCUE_DIR, COLLECT_CONFIG_DIR):
        if os.path.lexists(path):
            return f"{path} exists already"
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
    found = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
    check(not found, f"lintian reports no error and no warning: {found}")


def has_collector(deb):
    return "./usr/bin/mdcollect\n" in run("dpkg-deb", "-c", deb).stdout.replace(" ", "\n")


def users(deb):
    return [USER, COLLECT_USER] if has_collector(deb) else [USER]


def verify_unit(unit):
    if shutil.which("systemd-analyze"):
        out = run("systemd-analyze", "verify", unit)
        output = (out.stdout + out.stderr).strip()
        check(out.returncode == 0 and output == "", f"systemd-analyze verify {unit}: {output!r}")


def check_collector_installed(expected_version):
    out = run("/usr/bin/mdcollect", "--version")
    check(out.returncode == 0 and out.stdout == f"mdcollect {expected_version}\n",
          f"mdcollect --version: {out.stdout!r} {out.stderr!r}")
    unit = "/usr/lib/systemd/system/mdcollect.service"
    with open(unit) as f:
        check("ExecStart=/usr/bin/mdcollect " in f.read(),
              "the collector's unit starts the installed program")
    verify_unit(unit)
    check(not glob.glob("/etc/systemd/system/*.wants/mdcollect.service"),
          "the collector's unit is not enabled")
    check(exists_user(COLLECT_USER) and exists_group(COLLECT_USER),
          "the collector's user and group exist")
    if exists_user(COLLECT_USER):
        entry = pwd.getpwnam(COLLECT_USER)
        check(entry.pw_shell == "/usr/sbin/nologin",
              f"the collector's user logs in nowhere: {entry}")
        groups = run("id", "-nG", COLLECT_USER).stdout.split()
        check(groups == [COLLECT_USER], f"the collector's user is in no other group: {groups}")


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
    verify_unit(unit)
    check(not glob.glob("/etc/systemd/system/*.wants/mdstation.service"), "the unit is not enabled")
    check(exists_user(USER), "the service's user exists")
    if exists_user(USER):
        groups = run("id", "-nG", USER).stdout.split()
        check("dialout" in groups, f"the service's user is in dialout: {groups}")
        check(pwd.getpwnam(USER).pw_dir == "/var/lib/mdstation", "its home is the data directory")


def account(name):
    """The account's entry and groups, to tell that nothing changed it."""
    entry = pwd.getpwnam(name)
    return entry, sorted(run("id", "-nG", name).stdout.split())


def check_purged(files, accounts, left):
    status = run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout
    check(not status.startswith("install") and "config-files" not in status,
          f"the package is gone: {status!r}")
    stale = [f for f in files if os.path.lexists(f) and not os.path.isdir(f)]
    check(not stale, f"no file of the package is left: {stale}")
    for name, before in accounts.items():
        check(exists_user(name) and exists_group(name) and account(name) == before,
              f"{name}'s user and group stay as they were: {before}")
    check(all(os.path.exists(f) for f in left), f"the files the services and their administrator made stay: {left}")
    for path in (DATA_DIR, OLD_RESCUE_DIR, COLLECT_CONFIG_DIR):
        if not any(f.startswith(path + "/") for f in left):
            check(not os.path.exists(path), f"{path} is not left")


def make(path, owner, group, directory=False):
    """A file or directory as a running service or its administrator makes it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if directory:
        os.mkdir(path, 0o750)
    else:
        with open(path, "w") as f:
            f.write("kept\n")
    os.chown(path, pwd.getpwnam(owner).pw_uid, grp.getgrnam(group).gr_gid)
    return path


def leave_empty_directories(names):
    # The unit's state directories, made on its first start; and the cache
    # directory the first package's unit had for its rescue copies.
    make(os.path.join(DATA_DIR, "rescue"), USER, USER, directory=True)
    make(OLD_RESCUE_DIR, USER, USER, directory=True)
    return []


def leave_owned_files(names):
    make(os.path.join(DATA_DIR, "rescue"), USER, USER, directory=True)
    left = [make(os.path.join(DATA_DIR, "rescue", "MAR2027.DAT.rescued-20270401-0000"), USER, USER)]
    if COLLECT_USER in names:
        left.append(make(os.path.join(COLLECT_CONFIG_DIR, "pgpass"), COLLECT_USER, COLLECT_USER))
    return left


def leave_old_and_group_files(names):
    make(OLD_RESCUE_DIR, USER, USER, directory=True)
    left = [make(os.path.join(OLD_RESCUE_DIR, "MAR2027.DAT.rescued-20270401-0000"), USER, USER)]
    if COLLECT_USER in names:
        left.append(make(os.path.join(COLLECT_CONFIG_DIR, "broker.auth"), "root", COLLECT_USER))
    return left


def leave_nothing(names):
    return []


def remake_users_without_sysusers(names):
    """Where systemd-sysusers is missing, the postinst makes the same users with adduser."""
    for name in names:
        run("userdel", name)
        if exists_group(name):
            run("groupdel", name)
    check(not any(exists_user(n) or exists_group(n) for n in names),
          f"{names} removed for a new start")
    with tempfile.TemporaryDirectory(prefix="no_sysusers_") as path:
        for directory in ("/usr/sbin", "/usr/bin", "/sbin", "/bin"):
            for entry in os.listdir(directory):
                link = os.path.join(path, entry)
                if entry != "systemd-sysusers" and not os.path.lexists(link):
                    os.symlink(os.path.join(directory, entry), link)
        out = run("sh", f"/var/lib/dpkg/info/{PACKAGE}.postinst", "configure",
                  env=dict(os.environ, PATH=path))
        # The users adduser makes are the package's own as well: no word of another account.
        check(out.returncode == 0 and out.stdout + out.stderr == "",
              f"the postinst without systemd-sysusers: {out.stdout}{out.stderr}")
    check_installed(version())
    if COLLECT_USER in names:
        check_collector_installed(version())
    return []


def no_accounts(names):
    return {}


def persons_accounts(names):
    """Accounts of the services' names that people log in with, made before the package."""
    for name in names:
        run("useradd", "--user-group", "--no-create-home", "--shell", "/bin/sh", name)
    return {name: account(name) for name in names if exists_user(name)}


def system_accounts(names):
    """System accounts of the services' names without a login, made before the package."""
    for name in names:
        home = DATA_DIR if name == USER else "/"
        run("useradd", "--system", "--user-group", "--no-create-home", "--home-dir", home,
            "--shell", "/usr/sbin/nologin", name)
    return {name: account(name) for name in names if exists_user(name)}


def check_persons_accounts_kept(names, output, before):
    for name, was in before.items():
        check(f"an account {name} exists already (uid {was[0].pw_uid}, shell /bin/sh)" in output,
              f"installing says that the account {name} is left as it is: {output!r}")
        check(account(name) == was, f"and it is: {was} became {account(name)}")


def check_system_accounts_taken(names, output, before):
    check(f"the existing system account {USER} (uid {before[USER][0].pw_uid}) becomes the service's "
          "user, and is put in dialout" in output, f"installing says which account it takes: {output!r}")
    check_installed(version())
    if COLLECT_USER in names:
        check(f"the existing system account {COLLECT_USER} " in output, f"the collector's too: {output!r}")
        check_collector_installed(version())


def check_made(names, output, before):
    check("exists already" not in output and "existing system account" not in output,
          f"installing names no account that was there: {output!r}")
    check_installed(version())
    if COLLECT_USER in names:
        check_collector_installed(version())


# The accounts there before the package and what installing does with them,
# and what the services and their administrator leave.
CYCLES = [
    ("empty directories", no_accounts, check_made, leave_empty_directories),
    ("a rescue copy and the collector's password file", no_accounts, check_made, leave_owned_files),
    ("an older rescue copy and a login file of the collector's group", no_accounts, check_made,
     leave_old_and_group_files),
    ("the users made again by adduser", no_accounts, check_made, remake_users_without_sysusers),
    ("persons' accounts of the services' names, there before", persons_accounts,
     check_persons_accounts_kept, leave_nothing),
    ("system accounts of the services' names, there before", system_accounts,
     check_system_accounts_taken, leave_nothing),
]


def install_use_purge(deb, names, before, check_accounts, leave):
    files, left = [], []
    accounts = before(names)
    try:
        out = run("dpkg", "-i", deb, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if check(out.returncode == 0, f"dpkg -i installs it: {out.stdout}{out.stderr}"):
            files = run("dpkg", "-L", PACKAGE).stdout.split("\n")
            check_accounts(names, out.stdout + out.stderr, accounts)
            left = leave(names)
    finally:
        # Purging changes no account, whoever made it.
        accounts = {name: account(name) for name in names if exists_user(name)}
        out = run("dpkg", "--purge", PACKAGE)
        check(out.returncode == 0, f"dpkg --purge removes it: {out.stderr}")
    if files:
        check(set(accounts) == set(names), f"every service has its user: {sorted(accounts)}")
        check_purged([f for f in files if f], accounts, left)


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
        names = users(deb)
        for what, before, check_accounts, leave in CYCLES:
            print(f"installed, used and purged: {what}")
            try:
                install_use_purge(deb, names, before, check_accounts, leave)
            finally:
                leave_no_trace(names)
    return report()


def leave_no_trace(names):
    """What the test or a failed purge left (the test started without them) goes."""
    for path in (DATA_DIR, OLD_RESCUE_DIR, COLLECT_CONFIG_DIR):
        shutil.rmtree(path, ignore_errors=True)
    for name in names:
        if exists_user(name):
            run("userdel", name)
        if exists_group(name):
            run("groupdel", name)


if __name__ == "__main__":
    sys.exit(main())
