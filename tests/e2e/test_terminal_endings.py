#!/usr/bin/env python3
"""How the station and the toolkit's demo end when the terminal does: input
that is no terminal, a terminal that goes away under them, Ctrl+\\ and other
signals that kill. Each must leave the terminal as it found it, and none may
keep a CPU core busy.

Run as: test_terminal_endings.py BUILD_DIR
"""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import (  # noqa: E402
    check, cpu_seconds, find_descendant, have_tmux, report, Session, Simulator, wait_for)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
STATION = os.path.join(BUILD, "mdstation")
DEMO = os.path.join(BUILD, "tvdemo")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "3", "--verbose"]


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def modes_left_on(session):
    """The terminal modes that a program left switched on, by tmux's account."""
    left = [flag for flag in ("alternate_on", "mouse_any_flag", "mouse_standard_flag", "mouse_button_flag",
                              "keypad_cursor_flag", "keypad_flag") if session.pane(flag) != "0"]
    if session.pane("cursor_flag") != "1":
        left.append("cursor hidden")
    return left


def test_no_terminal(workdir):
    """Standard input or output that is no terminal, or a terminal that cannot
    place the cursor: one line on stderr, exit 1, at once."""
    cases = (("station-in", f"'{STATION}' 0 </dev/null", "standard input is not a terminal"),
             ("demo-in", f"'{DEMO}' out.txt </dev/null", "standard input is not a terminal"),
             ("station-out", f"'{STATION}' 0 >/dev/null", "standard output is not a terminal"),
             ("demo-dumb", f"TERM=dumb '{DEMO}' out.txt", "cannot place the cursor"))
    for name, command, reason in cases:
        err = os.path.join(workdir, f"{name}.err")
        started = time.time()
        with Session(f"ending-{name}", ["sh", "-c", f"{command} 2>'{err}'"], cwd=workdir) as session:
            code = session.exit_code(5)
            check(code == 1, f"{name}: exit code {code}, expected 1")
            check(time.time() - started < 4, f"{name}: took {time.time() - started:.1f} s to end")
            lines = read(err).splitlines()
            check(len(lines) == 1 and reason in lines[0], f"{name}: stderr {lines!r}, expected one line: {reason}")
            check(not modes_left_on(session), f"{name}: modes left on: {modes_left_on(session)}")


def test_terminal_gone(workdir):
    """The terminal goes away without a signal (the station is in a session
    of its own, so no hang-up signal reaches it): end of input is a hang-up,
    the month is written, exit 0, and no spinning meanwhile."""
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    try:
        if not check(sim.path is not None, f"mdsim prints its line: {sim.log_text()!r}"):
            return
        rc = os.path.join(workdir, "gone.rc")
        inner = f"MDSTATION_SOUND=off '{STATION}' '{sim.path}' 2>gone.err; echo $? > '{rc}'"
        session = Session("ending-gone", ["setsid", "sh", "-c", inner], cwd=workdir)
        try:
            if not check(session.wait_for_text("F8 Koniec"), "the station's status line shows"):
                return
            pid = wait_for(lambda: find_descendant(int(session.pane("pane_pid")), "mdstation"), 5.0)
            if not check(pid is not None, "the station's process is found"):
                return
            # February takes three records requests, March one; the request
            # after that one shows that its answer has been taken in.
            def march_fetched():
                kinds = [e[1] for e in sim.exchanges()]
                return kinds.count(3) >= 4 and kinds[-1] != 3
            fetched = wait_for(march_fetched, 45.0)
            check(fetched, "the station fetches records")
            before = cpu_seconds(pid)
        finally:
            session.kill()
        ended = wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 10.0)
        check(ended, "the station outlives its terminal")
        if not ended:
            used = cpu_seconds(pid) - before
            check(used < 0.5, f"the station without a terminal burns CPU ({used:.2f} s)")
            os.kill(pid, signal.SIGKILL)
            return
        check(wait_for(lambda: read(rc).strip(), 5.0) == "0", f"exit code {read(rc).strip()!r}, expected 0")
        month = os.path.join(workdir, "MAR2024.DAT")
        check(os.path.exists(month) and os.path.getsize(month) > 6, "the open month is written at the end")
    finally:
        sim.close()


def test_killing_signals(workdir):
    """Ctrl+\\ and other signals that kill: the terminal is given back first."""
    cases = (("demo-quit", [DEMO, "out.txt"], "tvdemo", "keys", 128 + signal.SIGQUIT),
             ("station-quit", [STATION, "0"], "mdstation", "keys", 128 + signal.SIGQUIT),
             ("station-usr1", [STATION, "0"], "mdstation", signal.SIGUSR1, 128 + signal.SIGUSR1),
             ("demo-segv", [DEMO, "out.txt"], "tvdemo", signal.SIGSEGV, 128 + signal.SIGSEGV))
    for name, argv, program, how, expected in cases:
        # No core files in the test's directory.
        command = "ulimit -c 0; exec " + " ".join(f"'{word}'" for word in argv)
        # The shell that records the exit code must outlive a typed Ctrl+\.
        with Session(f"ending-{name}", ["sh", "-c", command], cwd=workdir, before="trap : QUIT;") as session:
            if not check(session.wait_for(lambda: modes_left_on(session) and "▒" in "".join(session.capture())),
                         f"{name}: the program did not start:\n" + "\n".join(session.capture())):
                continue
            if how == "keys":
                session.send_keys("C-\\")
            else:
                pid = wait_for(lambda: find_descendant(int(session.pane("pane_pid")), program), 5.0)
                if not check(pid is not None, f"{name}: the process is found"):
                    continue
                os.kill(pid, how)
            code = session.exit_code(10)
            check(code == expected, f"{name}: exit code {code}, expected {expected}")
            check(not modes_left_on(session), f"{name}: modes left on: {modes_left_on(session)}")


def main():
    if not have_tmux():
        print("skipped: tmux is not installed")
        return 0
    for binary in (STATION, DEMO, os.path.join(BUILD, "mdsim")):
        if not os.access(binary, os.X_OK):
            print(f"FAIL: {binary} is not built")
            return 1
    with tempfile.TemporaryDirectory(prefix="ending-e2e-") as workdir:
        for test in (test_no_terminal, test_terminal_gone, test_killing_signals):
            print("--", test.__name__)
            test(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
