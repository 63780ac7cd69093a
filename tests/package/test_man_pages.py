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


def roff_text(arguments):
    """What a font macro's arguments print: quoted ones whole, joined by spaces."""
    words = [quoted or plain for quoted, plain in re.findall(r'"((?:[^"]|"")*)"|(\S+)', arguments)]
    text = " ".join(words).replace('""', '"')
    for escape, character in (("\\-", "-"), ("\\(dq", '"'), ("\\%", ""), ("\\&", ""), ("\\e", "\\")):
        text = text.replace(escape, character)
    return text


def examples(source):
    """The commands of a page's EXAMPLES (.B lines), as a user would type them."""
    section = source.split("\n.SH EXAMPLES\n", 1)[-1].split("\n.SH ", 1)[0]
    return [roff_text(line[3:]) for line in section.split("\n") if line.startswith(".B ")]


def unquoted_glob(command):
    """Whether the shell would expand a * or ? of the command as a file name pattern."""
    quote = None
    escaped = False
    for character in command:
        if escaped:
            escaped = False
        elif quote:
            quote = None if character == quote else quote
        elif character == "\\":
            escaped = True
        elif character in "'\"":
            quote = character
        elif character in "*?":
            return True
    return False


def check_examples(program, source, text):
    """A command pastes into a shell as it stands: on one line, meaning what it says."""
    lines = {line.strip() for line in text.split("\n")}
    for command in examples(source):
        check(command in lines, f"{program}.1 prints the example on one line as it is: {command!r}")
        check(not unquoted_glob(command), f"{program}.1's example expands no file names: {command!r}")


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
        with open(page) as f:
            check_examples(program, f.read(), text)
    else:
        print("skip: groff is not installed")


def main():
    for program in PROGRAMS:
        check_page(program)
    units = set()
    for page in os.listdir(MAN):
        with open(os.path.join(MAN, page)) as f:
            units |= set(re.findall(r"^\.I (/\S*systemd/system)/md\w+\.service$", f.read(), re.M))
    check(units == {"/lib/systemd/system"}, f"the pages name the package's one unit directory: {units}")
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
