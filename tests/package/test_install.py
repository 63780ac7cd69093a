#!/usr/bin/env python3
"""cmake --install: every file in its usual place under the prefix, DESTDIR
honoured, and the unit starting the program where this prefix put it.

Run as: test_install.py BUILD_DIR
"""

import gzip
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PREFIX = "/opt/mdstation-test"

EXPECTED = [
    "bin/mdstation", "bin/mdreport", "bin/mdsim",
    "share/man/man1/mdstation.1.gz", "share/man/man1/mdreport.1.gz", "share/man/man1/mdsim.1.gz",
    "lib/systemd/system/mdstation.service", "lib/sysusers.d/mdstation.conf",
    "share/bash-completion/completions/mdstation", "share/bash-completion/completions/mdreport",
    "share/bash-completion/completions/mdsim",
    "share/doc/mdstation/README.md", "share/doc/mdstation/copyright",
    "share/doc/mdstation/changelog.gz",
]
# The documents the README links to, beside it as in the source tree.
EXPECTED += [f"share/doc/mdstation/docs/{name}" for name in sorted(os.listdir(os.path.join(SOURCE, "docs")))
             if name.endswith((".md", ".png"))]
# The reports' Slovak catalogue is built where msgfmt is found.
if os.path.exists(os.path.join(BUILD, "locale", "sk", "LC_MESSAGES", "mdreport.mo")):
    EXPECTED += ["share/locale/sk/LC_MESSAGES/mdreport.mo"]
# The collector is built where libmosquitto and libpq are found.
if os.path.exists(os.path.join(BUILD, "mdcollect")):
    EXPECTED += ["bin/mdcollect", "share/man/man1/mdcollect.1.gz", "lib/systemd/system/mdcollect.service",
                 "lib/sysusers.d/mdcollect.conf", "share/mdstation/mdcollect-schema.sql",
                 "share/bash-completion/completions/mdcollect"]


def main():
    with tempfile.TemporaryDirectory(prefix="install_test_") as dest:
        out = subprocess.run(["cmake", "--install", BUILD, "--prefix", PREFIX], capture_output=True,
                             text=True, env=dict(os.environ, DESTDIR=dest), timeout=120)
        if not check(out.returncode == 0, f"cmake --install succeeds: {out.stderr}"):
            return report()
        root = os.path.join(dest, PREFIX.lstrip("/"))
        installed = sorted(os.path.relpath(os.path.join(d, f), root)
                           for d, _, files in os.walk(dest) for f in files)
        check(sorted(EXPECTED) == installed, f"exactly the expected files under DESTDIR/prefix: {installed}")
        check(not os.path.exists(PREFIX), "nothing outside DESTDIR")
        for program in ("mdstation", "mdreport", "mdsim"):
            check(os.access(os.path.join(root, "bin", program), os.X_OK), f"{program} is executable")
        with open(os.path.join(root, "lib/systemd/system/mdstation.service")) as f:
            unit = f.read()
        with open(os.path.join(SOURCE, "contrib/mdstation.service")) as f:
            shipped = f.read()
        check(f"\nExecStart={PREFIX}/bin/mdstation --headless " in unit,
              "the unit's ExecStart names the installed program")
        differ = [(a, b) for a, b in zip(shipped.split("\n"), unit.split("\n")) if a != b]
        check(len(differ) == 1 and differ[0][0].startswith("ExecStart="),
              f"only ExecStart differs from contrib/mdstation.service: {differ}")
        with open(os.path.join(root, "lib/sysusers.d/mdstation.conf")) as f:
            users = [line.split() for line in f if line.strip() and not line.startswith("#")]
        # systemd-sysusers reads the entry at boot too: a membership line would put
        # a person's account of the service's name in dialout. The unit gives it.
        check(any(u[:2] == ["u", "mdstation"] for u in users) and not any(u[0] == "m" for u in users),
              f"the service's user, in no group by the entry: {users}")
        check("\nSupplementaryGroups=dialout\n" in unit, "the unit gives the service dialout")
        # Without a feed it has no network to wait for.
        asks = [line for line in unit.split("\n") if line.startswith(("After=", "Wants=", "Requires="))]
        check(not any("network-online" in line for line in asks),
              f"the station's unit waits for no network: {asks}")
        with open(os.path.join(root, "share/doc/mdstation/copyright")) as f, \
             open(os.path.join(SOURCE, "LICENSE")) as g:
            licence = f.read()
            check(licence == g.read() and "Copyright (c) 2026 the mdstation authors" in licence
                  and "MIT License" in licence, "the licence is the copyright file")
        with gzip.open(os.path.join(root, "share/man/man1/mdstation.1.gz"), "rt") as f, \
             open(os.path.join(SOURCE, "man/mdstation.1")) as g:
            check(f.read() == g.read(), "the man page is installed whole")
        document = os.path.join(root, "share/doc/mdstation/docs/reliability.md")
        if check(os.path.exists(document), "the documents are installed beside the README"):
            with open(document) as f, open(os.path.join(SOURCE, "docs/reliability.md")) as g:
                check(f.read() == g.read(), "the documents are installed whole")
    return report()


if __name__ == "__main__":
    sys.exit(main())
