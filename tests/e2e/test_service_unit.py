#!/usr/bin/env python3
"""The systemd unit of the station without a screen.

Run as: test_service_unit.py BUILD_DIR

systemd-analyze verify, where it exists, must accept the unit with not a
single warning (an unknown or misspelt key is only a warning to systemd,
and a sandbox key lost that way would go unnoticed). The unit's parts must
also agree with each other: the station records into its working directory,
which must be writable under ProtectSystem=strict, the device it is started
on must be allowed, and the rescue directory must be writable too and
outlive the unit's stop (no temporary, cache or runtime directory). Finally
the station accepts the unit's own command line and environment.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, report  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
UNIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contrib", "mdstation.service")


def settings(text):
    """Every key of the [Service] section with all its values, in order."""
    found = {}
    section = None
    for line in text.split("\n"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line
            continue
        key, _, value = line.partition("=")
        if section == "[Service]":
            found.setdefault(key, []).append(value)
    return found


def verify(text):
    if shutil.which("systemd-analyze") is None:
        print("skip: systemd-analyze is not installed")
        return
    with tempfile.TemporaryDirectory(prefix="integ_unit_") as workdir:
        # The program must exist where the unit starts it.
        path = os.path.join(workdir, "mdstation.service")
        with open(path, "w") as f:
            f.write(text.replace("/usr/local/bin/mdstation", os.path.join(BUILD, "mdstation")))
        result = subprocess.run(["systemd-analyze", "verify", path], capture_output=True, text=True,
                                timeout=60)
    output = (result.stdout + result.stderr).strip()
    check(result.returncode == 0 and output == "", f"systemd-analyze verify accepts it: {output!r}")


def consistent(unit):
    single = {key: values[-1] for key, values in unit.items()}
    workdir = single.get("WorkingDirectory", "")
    check(workdir.startswith("/var/lib/"), f"it works in a directory under /var/lib: {workdir}")
    state = ["/var/lib/" + d for d in single.get("StateDirectory", "").split()]
    check(workdir in state, "that directory is the unit's state directory (made for its user)")
    writable = " ".join(unit.get("ReadWritePaths", [])).split()
    check(single.get("ProtectSystem") == "strict" and workdir in writable,
          f"everything read-only but the data directory: {writable}")
    env = dict(v.split("=", 1) for values in unit.get("Environment", []) for v in values.split())
    rescue = env.get("MDSTATION_RESCUE_DIR", "")
    check((rescue in writable or rescue in state) and rescue != workdir,
          f"the rescue copies go to another writable directory: {rescue}")
    check(rescue in state and "CacheDirectory" not in unit and "RuntimeDirectory" not in unit,
          f"one that outlives the unit's stop, a state directory: {rescue}")
    words = single.get("ExecStart", "").split()
    check(words[1:2] == ["--headless"], f"it starts the station without a screen: {words}")
    devices = [w for w in words if w.startswith("/dev/")]
    allowed = [v.split()[0] for v in unit.get("DeviceAllow", [])]
    check(single.get("DevicePolicy") == "closed" and devices and all(d in allowed for d in devices),
          f"only its serial device is allowed: {devices} in {allowed}")
    check("dialout" in single.get("SupplementaryGroups", "").split() and single.get("User") not in (None, "root"),
          "a user of its own in the dialout group")
    for key, value in (("Restart", "on-failure"), ("NoNewPrivileges", "yes"), ("PrivateTmp", "yes")):
        check(single.get(key) == value, f"{key}={value}")
    return words, env


def station_takes(words, env):
    """The unit's words on the station's command line: a device that is
    missing here ends it with exit code 1 and the reason, as it should."""
    args = [os.path.join(BUILD, "mdstation")] + [w for w in words[1:]]
    with tempfile.TemporaryDirectory(prefix="integ_unit_") as workdir:
        args = [a.replace("/dev/ttyUSB0", os.path.join(workdir, "ttyUSB0")) for a in args]
        result = subprocess.run(args, cwd=workdir, env=dict(os.environ, **env, JOURNAL_STREAM="0:0"),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=10)
    check(result.returncode == 1 and re.fullmatch(r"mdstation: COM1 \(.*ttyUSB0\): No such file or directory\n",
                                                  result.stderr),
          f"the station takes the unit's command line: {result.returncode} {result.stderr!r}")


def main():
    with open(UNIT) as f:
        text = f.read()
    verify(text)
    words, env = consistent(settings(text))
    station_takes(words, env)
    return report()


if __name__ == "__main__":
    sys.exit(main())
