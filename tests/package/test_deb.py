#!/usr/bin/env python3
"""The Debian package: built by dpkg-buildpackage and debhelper (tools/deb.sh),
installed, used, enabled, upgraded, purged, and nothing of its own left
behind but its users: Debian keeps a package's system users at purge, as a
file that one owns may be anywhere. An account of the same name that was
there before the package is not taken over unless it is a system account
without a login, and then not without a word.

Run as: test_deb.py BUILD_DIR

It changes the system (dpkg installs the package and its postinst makes the
services' users), so it runs only as root, and only where neither the package
nor its users exist yet; it purges the package on every path. Exit code 77 is
a skip.

The machine need not run systemd. Where the maintainer scripts would ask
systemd to start, restart or stop a unit, dpkg runs in a mount namespace of
its own that shows /run/systemd/system (systemd running) and lets services
be started (policy-rc.d), with a systemctl on PATH that answers that the
units run and records what it is asked. `systemctl enable` itself is the
real one: it makes its links offline.
"""

import glob
import hashlib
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
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# What `systemctl enable mdstation` makes, and deb-systemd-helper's record of it.
UNIT_LINKS = ("/etc/systemd/system/multi-user.target.wants/mdstation.service",
              "/var/lib/systemd/deb-systemd-helper-enabled/mdstation.service.dsh-also",
              "/var/lib/systemd/deb-systemd-helper-enabled/multi-user.target.wants/mdstation.service")


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=300, **kwargs)


def skip_reason():
    if os.geteuid() != 0:
        return "not root: installing a package needs root"
    for tool in ("dpkg", "dpkg-deb", "dpkg-buildpackage", "dh", "systemctl", "unshare"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if run("dpkg-query", "-W", "-f=${Status}", PACKAGE).stdout.startswith("install"):
        return f"the package {PACKAGE} is installed on this machine already"
    for name in (USER, COLLECT_USER):
        if exists_user(name) or exists_group(name):
            return f"a user or group {name} exists already"
    for path in (DATA_DIR, OLD_RESCUE_DIR, COLLECT_CONFIG_DIR, *UNIT_LINKS):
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


def make_deb(workdir, rebuilt_version=None):
    """The package as `make deb` builds it; with a version, built again as that version."""
    out = os.path.join(workdir, rebuilt_version or "first")
    args = [os.path.join(SOURCE, "tools", "deb.sh"), out] + ([rebuilt_version] if rebuilt_version else [])
    result = run(*args, env=dict(os.environ, DEB_BUILD_OPTIONS="parallel=6"))
    debs = glob.glob(os.path.join(out, f"{PACKAGE}_*.deb"))
    check(result.returncode == 0 and len(debs) == 1,
          f"tools/deb.sh makes one .deb: {result.stdout[-1000:]}{result.stderr[-2000:]}")
    return debs[0] if debs else None


def deb_version(deb):
    return run("dpkg-deb", "-f", deb, "Version").stdout.strip()


def check_control(deb):
    depends = run("dpkg-deb", "-f", deb, "Depends").stdout
    # Computed from the binaries: the C++ runtime and ncurses appear without
    # anybody having listed them.
    check("libstdc++6" in depends and "libncursesw6" in depends,
          f"the dependencies come from the binaries: {depends.strip()}")
    names = [d.split()[0] for d in depends.replace("|", ",").split(",") if d.strip()]
    check(len(names) == len(set(names)), f"no package is named twice: {depends.strip()}")
    # The station plays its tunes with ALSA where it is, and rings the bell where not.
    recommends = run("dpkg-deb", "-f", deb, "Recommends").stdout
    check("libasound2" not in names and "libasound2" in recommends,
          f"libasound2 is recommended, not a dependency: {depends.strip()} / {recommends.strip()}")
    files = run("dpkg-deb", "-c", deb).stdout
    check("/usr/share/doc/mdstation/copyright" in files, "the licence is the copyright file")


def check_lintian(deb):
    if shutil.which("lintian") is None:
        print("lintian is not installed: not run")
        return
    # Hardening tags are information only (-I shows them).
    result = run("lintian", "--allow-root", "-I", deb)
    found = [line for line in result.stdout.splitlines()
             if line.startswith(("E:", "W:")) or "hardening-" in line]
    check(result.returncode == 0 and not found,
          f"lintian reports no error, no warning and no hardening tag: {found} {result.stderr}")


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
    unit = "/lib/systemd/system/mdcollect.service"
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
    unit = "/lib/systemd/system/mdstation.service"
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


def remake_users(names):
    """The postinst makes the users again when they are gone (systemd-sysusers, a dependency)."""
    for name in names:
        run("userdel", name)
        if exists_group(name):
            run("groupdel", name)
    check(not any(exists_user(n) or exists_group(n) for n in names),
          f"{names} removed for a new start")
    out = run("sh", f"/var/lib/dpkg/info/{PACKAGE}.postinst", "configure")
    # The users it makes are the package's own: no word of another account.
    output = out.stdout + out.stderr
    check(out.returncode == 0 and "exists already" not in output and "existing system account" not in output,
          f"the postinst makes the users again: {output}")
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
    ("the users made again by the postinst", no_accounts, check_made, remake_users),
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


# systemd as the maintainer scripts meet it: every unit is enabled and runs;
# each request is recorded with the package's version at that moment.
FAKE_SYSTEMCTL = """#!/bin/sh
printf '%s | %s\\n' "$*" "$(dpkg-query -W -f='${{Version}}' {package} 2>/dev/null)" >> {log}
case " $* " in
  *" is-enabled "*) echo enabled ;;
  *" --version "*) echo "systemd 252 (252)" ;;
esac
exit 0
"""


def dpkg_under_systemd(workdir, *args):
    """dpkg as where systemd runs and services may be started; its result and systemctl's requests."""
    bindir = os.path.join(workdir, "systemd")
    os.makedirs(bindir, exist_ok=True)
    log = os.path.join(bindir, "requests")
    open(log, "w").close()
    for name, text in (("systemctl", FAKE_SYSTEMCTL.format(package=PACKAGE, log=log)),
                       ("policy-rc.d", "#!/bin/sh\nexit 0\n")):
        with open(os.path.join(bindir, name), "w") as f:
            f.write(text)
        os.chmod(os.path.join(bindir, name), 0o755)
    script = ('mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && '
              '{ [ ! -e /usr/sbin/policy-rc.d ] || mount --bind "$0" /usr/sbin/policy-rc.d; } && exec "$@"')
    out = run("unshare", "--mount", "--propagation", "private", "sh", "-c", script,
              os.path.join(bindir, "policy-rc.d"), "dpkg", *args,
              env=dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"],
                       DEBIAN_FRONTEND="noninteractive"))
    with open(log) as f:
        return out, [line.split(" | ") for line in f.read().splitlines()]


def dangling_unit_links():
    return {p for p in glob.glob("/etc/systemd/system/**", recursive=True)
            if os.path.islink(p) and not os.path.exists(p)}


def asked(requests, action):
    """The units systemctl was asked to ACTION, each with the package's version then."""
    units = []
    for request, when in requests:
        words = request.split()
        if action in words:
            units += [(unit, when) for unit in words[words.index(action) + 1:]]
    return units


def enable_upgrade_purge(first, rebuilt, names, workdir):
    """Installed, enabled, upgraded to a rebuilt package (the station restarted), removed, purged."""
    new = deb_version(rebuilt)
    dangling = dangling_unit_links()
    files, accounts = [], {}
    try:
        out, requests = dpkg_under_systemd(workdir, "-i", first)
        if not check(out.returncode == 0, f"dpkg -i installs it: {out.stdout}{out.stderr}"):
            return
        files = [f for f in run("dpkg", "-L", PACKAGE).stdout.split("\n") if f]
        check(requests and all(r[0] == "--system daemon-reload" for r in requests),
              f"installing reloads systemd and starts nothing: {requests}")
        out = run("systemctl", "enable", "mdstation")
        check(out.returncode == 0 and os.path.islink(UNIT_LINKS[0]),
              f"systemctl enable mdstation links the unit: {out.stderr}")

        out, requests = dpkg_under_systemd(workdir, "-i", rebuilt)
        check(out.returncode == 0, f"dpkg -i upgrades it: {out.stdout}{out.stderr}")
        check(("mdstation.service", new) in asked(requests, "try-restart"),
              f"the running station is restarted once {new} is in place: {requests}")
        check(not asked(requests, "stop") and not asked(requests, "start"),
              f"and runs on until then: {requests}")
        check(os.path.islink(UNIT_LINKS[0]), "the station stays enabled")
        files += [f for f in run("dpkg", "-L", PACKAGE).stdout.split("\n") if f]

        out, requests = dpkg_under_systemd(workdir, "--remove", PACKAGE)
        check(out.returncode == 0 and ("mdstation.service", new) in asked(requests, "stop"),
              f"removing it stops the station: {out.stderr} {requests}")
    finally:
        accounts = {name: account(name) for name in names if exists_user(name)}
        out = run("dpkg", "--purge", PACKAGE)
        check(out.returncode == 0, f"dpkg --purge removes it: {out.stderr}")
    left = [p for p in UNIT_LINKS if os.path.lexists(p)]
    check(not left and dangling_unit_links() <= dangling,
          f"the enabled unit leaves no link and no record: {left} {sorted(dangling_unit_links() - dangling)}")
    if files:
        check_purged(sorted(set(files)), accounts, [])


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
        rebuilt = make_deb(workdir, f"{deb_version(deb)}+rebuilt1")
        if rebuilt is not None:
            print("installed, enabled, upgraded, removed and purged")
            try:
                enable_upgrade_purge(deb, rebuilt, names, workdir)
            finally:
                leave_no_trace(names)
    return report()


def leave_no_trace(names):
    """What the test or a failed purge left (the test started without them) goes."""
    for path in (DATA_DIR, OLD_RESCUE_DIR, COLLECT_CONFIG_DIR):
        shutil.rmtree(path, ignore_errors=True)
    for path in UNIT_LINKS:
        if os.path.lexists(path):
            os.remove(path)
    for name in names:
        if exists_user(name):
            run("userdel", name)
        if exists_group(name):
            run("groupdel", name)


if __name__ == "__main__":
    sys.exit(main())
