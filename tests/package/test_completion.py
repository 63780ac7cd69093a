#!/usr/bin/env python3
"""Bash completion of mdstation, mdreport, mdsim and mdcollect, in a real bash.

Run as: test_completion.py BUILD_DIR

Each case sources the script, sets the words typed so far, calls the
program's completion function and compares what it offers.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contrib",
                      "completion", "mdstation.bash")
SKIP = 77


def offered(function, words, cwd):
    # Without bash-completion's own settings (it turns extglob on), as a
    # script sourced by itself.
    script = (f"shopt -u extglob; source {shlex.quote(SCRIPT)}; "
              f"COMP_WORDS=({' '.join(shlex.quote(w) for w in words)}); "
              f"COMP_CWORD={len(words) - 1}; {function}; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
    env = dict(os.environ, PATH=BUILD + os.pathsep + os.environ.get("PATH", ""))
    out = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, text=True, cwd=cwd,
                         env=env, timeout=30)
    check(out.stderr == "", f"{words}: no error from bash: {out.stderr!r}")
    return sorted(line for line in out.stdout.split("\n") if line)


COLLECT_WORDS = ["--client-id", "--end-session", "--help", "--init", "--live-history", "--mqtt-auth", "--mqtt-ca",
                 "--since", "--version", "mqtt://", "mqtts://"]


def check_collect_help(work):
    """Every option mdcollect's usage names is offered where it may stand."""
    program = os.path.join(BUILD, "mdcollect")
    if not os.path.exists(program):
        print("mdcollect is not built: its usage not compared")
        return
    usage = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30).stdout
    named = set(re.findall(r"--[a-z][a-z-]*", usage))
    check(named, f"mdcollect --help names its options: {usage!r}")
    serving = set(offered("_mdcollect", ["mdcollect", "--"], work))
    importing = set(offered("_mdcollect", ["mdcollect", "import", "--"], work))
    missing = named - serving - importing
    check(not missing, f"every option of mdcollect's usage is offered: {sorted(missing)} missing")


def main():
    if shutil.which("bash") is None:
        print("skip: bash is not installed")
        return SKIP
    with open(os.path.join(BUILD, "generated", "build_config.h")) as f:
        mqtt = "#define MD_HAVE_MQTT 1" in f.read()
    with tempfile.TemporaryDirectory(prefix="completion_") as work:
        for name in ("MAR2027.DAT", "feb2027.dat", "MAR2027.TXT", "notes", "jan2027.evt"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "archive"))
        cases = [
            ("_mdreport", ["mdreport", "s"], ["summary"]),
            ("_mdreport", ["mdreport", ""], ["--help", "--version", "csv", "events", "html",
                                              "json", "summary", "whatif"]),
            ("_mdreport", ["mdreport", "events", ""], ["archive", "jan2027.evt"]),
            ("_mdreport", ["mdreport", "events", "--"], ["--all", "--csv", "--json", "--utc"]),
            ("_mdreport", ["mdreport", "csv", ""], ["MAR2027.DAT", "archive", "feb2027.dat"]),
            ("_mdreport", ["mdreport", "summary", "--"],
             ["--csv", "--json", "--regulator-clock", "--utc"]),
            ("_mdreport", ["mdreport", "csv", "--regulator-clock", ""], ["local", "standard"]),
            ("_mdsim", ["mdsim", "--clock", ""], ["local", "standard"]),
            ("_mdreport", ["mdreport", "html", "--limit-vt", ""], []),
            ("_mdstation", ["mdstation", "K"], ["KAV"]),
            ("_mdstation", ["mdstation", "--mqtt-a"], ["--mqtt-auth"] if mqtt else []),
            ("_mdstation", ["mdstation", "--h"], ["--headless", "--help"]),
            ("_mdstation", ["mdstation", "--mqtt-ca", "MAR"], ["MAR2027.DAT", "MAR2027.TXT"]),
            ("_mdsim", ["mdsim", "--keep"], ["--keep-days"]),
            ("_mdcollect", ["mdcollect", ""], COLLECT_WORDS + ["gaps", "import"]),
            ("_mdcollect", ["mdcollect", "i"], ["import"]),
            ("_mdcollect", ["mdcollect", "--live-history", ""], COLLECT_WORDS),
            ("_mdcollect", ["mdcollect", "mq"], ["mqtt://", "mqtts://"]),
            ("_mdcollect", ["mdcollect", "--mqtt-auth", "MAR"], ["MAR2027.DAT", "MAR2027.TXT"]),
            ("_mdcollect", ["mdcollect", "--client-id", ""], []),
            ("_mdcollect", ["mdcollect", "--since", ""], []),
            ("_mdcollect", ["mdcollect", "import", "--"], ["--regulator-clock", "--station"]),
            ("_mdcollect", ["mdcollect", "import", "--station", ""], []),
            ("_mdcollect", ["mdcollect", "import", "--station", "hall1", ""],
             ["MAR2027.DAT", "archive", "feb2027.dat"]),
        ]
        for function, words, expected in cases:
            got = offered(function, words, work)
            check(got == sorted(expected), f"{' '.join(words)!r} offers {expected}: {got}")
        check_collect_help(work)
        words = offered("_mdstation", ["mdstation", ""], work)
        check({"1", "2", "3", "4", "0", "KAV", "\\*"} <= set(words), f"the station's words: {words}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
