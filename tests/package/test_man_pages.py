#!/usr/bin/env python3
"""The man pages: they render without a warning and cover every option.

Run as: test_man_pages.py BUILD_DIR

Every option and word a program's own usage text offers must appear in its
page, so that a new option without documentation fails here.
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
MAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "man")
PROGRAMS = ("mdstation", "mdreport", "mdsim",
            *(("mdcollect",) if os.path.exists(os.path.join(BUILD, "mdcollect")) else ()))
# The sections every page has.
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO")


def rendered(page):
    out = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", page], capture_output=True,
                         text=True, timeout=60)
    return out.stdout


def usage_options(program):
    out = subprocess.run([os.path.join(BUILD, program), "--help"], capture_output=True, text=True,
                         timeout=10)
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", out.stdout))


def check_page(program):
    page = os.path.join(MAN, f"{program}.1")
    if not check(os.path.exists(page), f"{page} exists"):
        return
    if shutil.which("groff"):
        out = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True,
                             timeout=60)
        check(out.returncode == 0 and out.stderr == "", f"{program}.1 renders without a warning: {out.stderr}")
        text = rendered(page)
        # groff's hyphen in a rendered page is U+2010 or "-".
        text = text.replace("\u2010", "-").replace("\u2212", "-")
        for section in SECTIONS:
            check(re.search(rf"^{section}$", text, re.M), f"{program}.1 has the section {section}")
        for option in sorted(usage_options(program)):
            check(option in text, f"{program}.1 documents {option}")
    else:
        print("skip: groff is not installed")


def main():
    for program in PROGRAMS:
        check_page(program)
    with open(os.path.join(MAN, "mdstation.1")) as f:
        station = f.read()
    for variable in ("MDSTATION_SOUND", "MDSTATION_RESCUE_DIR", "TZ"):
        check(variable in station, f"mdstation.1 names {variable}")
    for topic in ("/live", "/record", "/status", "homeassistant/"):
        check(topic in station, f"mdstation.1 documents the topic {topic}")
    with open(os.path.join(MAN, "mdreport.1")) as f:
        reportpage = f.read()
    for command in ("csv", "json", "summary", "html", "whatif"):
        check(re.search(rf"^\.B(?:R)? (?:mdreport )?{command}\b", reportpage, re.M),
              f"mdreport.1 describes {command}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
