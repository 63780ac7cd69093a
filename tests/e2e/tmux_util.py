"""Driving the programs in tmux, for the end-to-end tests and the measurements.

Each Session runs on a tmux server of its own (a private socket), so tests
never touch anybody's sessions and start from known options: the pane's
terminal type, a UTF-8 locale, a given size.

    from tmux_util import Session, have_tmux
    with Session("tvterm-demo", ["./tvdemo", "out.txt"], width=80, height=25) as s:
        s.wait_for_text("Demo")
        s.send_keys("Tab", "F2")
        s.click(10, 5)
        rows = s.capture()

For the station there is more: mdsim on its pseudo-terminal (Simulator),
mdstation in a pane of 80 x 25 with its exit code and stderr on files
(StationPane), the status line's link character, the CPU time a process
used, and clean-up on every path (tests and benchmarks call close() from
finally blocks).
"""

import datetime
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

KEYS = " Tab Meranie  F5 Info  F6 Vyhodnotenie  F7 Zaznam  F8 Koniec "
# The hint after the keys: separator, link character, two blanks, clock.
HINT = re.compile(re.escape(KEYS) + "\u2502 (.)  \\d\\d:\\d\\d:\\d\\d")
# One line per exchange of `mdsim --verbose`.
EXCHANGE = re.compile(r"^mdsim (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) kind (\d+): (\d+) bytes, fault (\S+)")

TICKS_PER_SECOND = 1193180 / 65536


# The checks of one test script: a failed one is printed at once, and report()
# gives the summary line and the script's exit code.
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def report():
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


def stop_process(proc, grace=5.0):
    """SIGTERM, and SIGKILL for a process that has not ended within grace seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def have_tmux():
    return shutil.which("tmux") is not None


def prerequisites_met(build, binaries, tmux_needed):
    """False, saying what is missing, without tmux (where it is needed) or a program of build."""
    if tmux_needed and not have_tmux():
        print("tmux is missing")
        return False
    for binary in binaries:
        if not os.access(os.path.join(build, binary), os.X_OK):
            print(f"{binary} is not built in {build}")
            return False
    return True


def script_main(build, run, prefix, binaries=("mdsim", "mdstation")):
    """The usual end-to-end script: tmux and the programs are there, a time-out
    of the test runner still runs the finally blocks, run(workdir) goes in a
    temporary directory of its own; the report gives the exit code."""
    if not prerequisites_met(build, binaries, tmux_needed=True):
        return 1
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix=prefix) as workdir:
        run(workdir)
    return report()


def scenarios_main(build, scenarios, names, prefix, tmux_needed=True, open_to_others=False,
                   binaries=("mdsim", "mdstation")):
    """A script of scenarios: every one, or those named after the build
    directory (--list names them, for ctest to run each as a test of its
    own), each in a temporary directory of its own, made open to other users
    where a scenario runs a program as one; the report gives the exit code."""
    if names == ["--list"]:
        print(";".join(scenarios))
        return 0
    unknown = [name for name in names if name not in scenarios]
    if unknown:
        print(f"no such scenario: {' '.join(unknown)}")
        return 2
    if not prerequisites_met(build, binaries, tmux_needed):
        return 1
    end_on_sigterm()
    for name in names or scenarios:
        with tempfile.TemporaryDirectory(prefix=f"{prefix}{name}_") as workdir:
            if open_to_others:
                os.chmod(workdir, 0o755)
            scenarios[name](workdir)
    return report()


def wait_for(predicate, seconds=10.0, step=0.1):
    """predicate's first true value within seconds; else its last value."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def tmux(*args, capture=False):
    """A command to the default tmux server (the Session's own are private)."""
    result = subprocess.run(["tmux", *args], capture_output=True, text=True)
    return result.stdout if capture else result.returncode


def end_on_sigterm():
    """A time-out of the test runner sends SIGTERM: let the finally blocks run."""
    def raise_exit(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, raise_exit)


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pid)],
                         capture_output=True, text=True).stdout
    found = []
    for line in out.split("\n"):
        parts = line.split()
        if len(parts) == 2:
            found.append((int(parts[0]), parts[1]))
    return found


def find_descendant(pid, name, depth=4):
    for child, comm in children(pid):
        if comm == name[:15]:
            return child
        if depth > 1:
            deeper = find_descendant(child, name, depth - 1)
            if deeper is not None:
                return deeper
    return None


def cpu_seconds(pid):
    """utime + stime of a process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # After the command's closing parenthesis, field 3 of the file is index 0.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pick_term():
    """The pane's terminal type: tmux's own if terminfo knows it."""
    for term in ("tmux-256color", "screen-256color"):
        if subprocess.run(["infocmp", term], capture_output=True).returncode == 0:
            return term
    return "screen"


def cell_styles(styled_rows):
    """Rows of (character, foreground, background) from a capture with SGR
    escapes; tmux writes an attribute only where it changes, across rows too,
    so the state carries on from row to row. Colours are the SGR numbers."""
    fg = bg = None
    screen = []
    for styled_row in styled_rows:
        cells = []
        i = 0
        while i < len(styled_row):
            match = re.match(r"\x1b\[([0-9;]*)m", styled_row[i:])
            if not match:
                cells.append((styled_row[i], fg, bg))
                i += 1
                continue
            codes = [int(code) for code in match.group(1).split(";") if code] or [0]
            j = 0
            while j < len(codes):
                code = codes[j]
                if code == 0:
                    fg = bg = None
                elif 30 <= code <= 37 or 90 <= code <= 97 or code == 39:
                    fg = code
                elif 40 <= code <= 47 or 100 <= code <= 107 or code == 49:
                    bg = code
                elif code in (38, 48) and j + 2 < len(codes) and codes[j + 1] == 5:
                    if code == 38:
                        fg = (5, codes[j + 2])
                    else:
                        bg = (5, codes[j + 2])
                    j += 2
                j += 1
            i += len(match.group(0))
        screen.append(cells)
    return screen


class Session:
    """One program in a detached tmux session of the given size.

    The command runs under a shell that, when the program ends, runs after,
    records the exit code in the file exit_file and then waits, so the pane stays for
    inspection until kill() (or the end of a with block)."""

    def __init__(self, name, argv, width=80, height=25, cwd=None, env=None, term=None, after="",
                 before=""):
        self.name = name
        self.socket = f"{name}-{os.getpid()}"
        self.width = width
        self.height = height
        self.term = term or pick_term()
        self.cwd = cwd or os.getcwd()
        self.exit_file = os.path.join(self.cwd, f".{self.socket}.exit")
        if os.path.exists(self.exit_file):
            os.remove(self.exit_file)
        quoted = " ".join(shlex.quote(a) for a in argv)
        # before: shell commands run first, e.g. "trap : QUIT" to keep the
        # shell alive through a signal typed at the program.
        # after: shell commands run once the program ended, e.g. to look at the tty.
        script = (f"{before} cd {shlex.quote(self.cwd)} && {quoted}; code=$?; {after}"
                  f" echo $code > {shlex.quote(self.exit_file)}; exec sleep 3600")
        environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        args = ["-f", "/dev/null", "new-session", "-d", "-s", name, "-x", str(width), "-y", str(height)]
        for key, value in environment.items():
            args += ["-e", f"{key}={value}"]
        args += ["sh", "-c", script]
        # default-terminal must be set before the pane exists: start the
        # server with an empty session list, set it, then make the session.
        self._tmux("-f", "/dev/null", "start-server", ";", "set-option", "-g", "default-terminal",
                   self.term, ";", "set-option", "-g", "exit-empty", "off", ";",
                   "set-option", "-g", "status", "off", ";", *args[2:])
        self._tmux("set-option", "-g", "exit-empty", "on")

    # ---- plumbing
    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def kill(self):
        self._tmux("kill-session", "-t", self.name, check=False)

    # ---- input
    def send_keys(self, *keys):
        """tmux key names: "Tab", "Enter", "Escape", "F2", "M-x", "Down", "BTab" ..."""
        self._tmux("send-keys", "-t", self.name, *keys)

    def send_text(self, text):
        """Bytes as they stand, for text and raw escape sequences."""
        self._tmux("send-keys", "-t", self.name, "-l", text)

    def click(self, x, y, button=0):
        """A press and a release at screen cell (x, y), counted from 0, as the
        X10 mouse report that tmux's terminal types describe; the program must
        have turned mouse reporting on."""
        self.send_text(f"\x1b[M{chr(32 + button)}{chr(33 + x)}{chr(33 + y)}")
        self.send_text(f"\x1b[M{chr(32 + 3)}{chr(33 + x)}{chr(33 + y)}")

    def wheel(self, x, y, notches):
        """Notches of the mouse wheel at screen cell (x, y): positive down, negative up."""
        code = 64 if notches < 0 else 65
        for _ in range(abs(notches)):
            self.send_text(f"\x1b[M{chr(32 + code)}{chr(33 + x)}{chr(33 + y)}")

    def drag(self, x0, y0, x1, y1, button=0):
        """Press at (x0, y0), move with the button held to (x1, y1), release."""
        self.send_text(f"\x1b[M{chr(32 + button)}{chr(33 + x0)}{chr(33 + y0)}")
        self.send_text(f"\x1b[M{chr(64 + button)}{chr(33 + x1)}{chr(33 + y1)}")
        self.send_text(f"\x1b[M{chr(32 + 3)}{chr(33 + x1)}{chr(33 + y1)}")

    # ---- output
    def capture(self):
        """The pane's rows as text."""
        out = self._tmux("capture-pane", "-p", "-t", self.name)
        rows = out.split("\n")
        return (rows + [""] * self.height)[: self.height]

    def capture_styled(self):
        """The pane's rows with their SGR attribute escapes."""
        out = self._tmux("capture-pane", "-p", "-e", "-t", self.name)
        return out.split("\n")[: self.height]

    def pane(self, variable):
        """A pane format variable, e.g. "alternate_on", "cursor_flag", "pane_pid"."""
        return self._tmux("display-message", "-p", "-t", self.name, "#{" + variable + "}").strip()

    def wait_for(self, predicate, timeout=10.0, interval=0.05):
        return wait_for(predicate, timeout, interval)

    def wait_for_text(self, text, timeout=10.0):
        """True once text shows anywhere in the pane."""
        return bool(self.wait_for(lambda: any(text in row for row in self.capture()), timeout))

    def exit_code(self, timeout=10.0):
        """The program's exit code once it ended, else None."""
        def read():
            try:
                with open(self.exit_file) as f:
                    value = f.read().strip()
                return value if value else None
            except FileNotFoundError:
                return None
        value = self.wait_for(read, timeout)
        if value is not None:
            os.remove(self.exit_file)
            return int(value)
        return None

    def program_pid(self, name):
        """The pid of the program called name running under the pane's shell."""
        shell = self.pane("pane_pid")
        return find_descendant(int(shell), name) if shell.isdigit() else None


class Simulator:
    """mdsim with its log on a file; it prints the station's line first."""

    def __init__(self, build, workdir, args):
        self.log_path = os.path.join(workdir, "mdsim.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([os.path.join(build, "mdsim"), *args],
                                     stdout=subprocess.PIPE, stderr=self.log, cwd=workdir)
        self.path = None
        ready, _, _ = select.select([self.proc.stdout], [], [], 5.0)
        if ready:
            self.path = self.proc.stdout.readline().decode().strip() or None
        self.started = time.time()

    def send_signal(self, sig):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)

    def log_text(self):
        with open(self.log_path) as f:
            return f.read()

    def exchanges(self):
        """(regulator clock, kind, answer bytes, fault) of every exchange so far."""
        found = []
        for line in self.log_text().split("\n"):
            m = EXCHANGE.match(line)
            if m:
                clock = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S")
                found.append((clock, int(m.group(2)), int(m.group(3)), m.group(4)))
        return found

    def caught_up(self):
        """True when the last two exchanges were live data in one quarter
        hour (so the station asked for no records after the first: it held
        all the regulator had), early enough in it that a dump taken now
        comes before the next record. Needs --verbose."""
        done = self.exchanges()
        if len(done) < 2:
            return False
        (t1, k1, _, f1), (t2, k2, _, f2) = done[-2], done[-1]
        same_quarter = (t1.replace(minute=t1.minute // 15 * 15, second=0) ==
                        t2.replace(minute=t2.minute // 15 * 15, second=0))
        return k1 == k2 == 2 and f1 == f2 == "none" and same_quarter and t2.minute % 15 <= 9

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def close(self):
        stop_process(self.proc)
        self.proc.stdout.close()
        self.log.close()


class StationPane:
    """mdstation in a tmux session of its own; its exit code and its stderr
    land in files of workdir.

    prefix is put before the station's command line (for example strace);
    session_prefix starts the session's name, so that runs keep apart.
    """

    def __init__(self, build, workdir, args, name, prefix=(), session_prefix="integ"):
        self.name = name
        self.session = f"{session_prefix}-{name}-{os.getpid()}"
        self.rc_file = os.path.join(workdir, f"{name}.rc")
        self.err_file = os.path.join(workdir, f"{name}.err")
        for stale in (self.rc_file, self.err_file):
            if os.path.exists(stale):
                os.remove(stale)
        words = [*prefix, os.path.join(build, "mdstation"), *args]
        quoted = " ".join(shlex.quote(w) for w in words)
        command = f"{quoted} 2>{shlex.quote(self.err_file)}; echo $? > {shlex.quote(self.rc_file)}"
        self.pid = None
        self.pane = Session(self.session, ["sh", "-c", command], cwd=workdir)

    def screen(self):
        return self.pane.capture()

    def link_char(self):
        """The status line's link character, None while the status line is not shown."""
        for row in reversed(self.screen()):
            m = HINT.match(row)
            if m:
                return m.group(1)
        return None

    def styled_row(self, row):
        """One row of the screen with its SGR colour sequences."""
        lines = self.pane.capture_styled()
        return lines[row] if row < len(lines) else ""

    def send(self, *keys):
        self.pane.send_keys(*keys)

    def pane_value(self, name):
        """A tmux format variable of the pane, e.g. alternate_on."""
        try:
            return self.pane.pane(name)
        except RuntimeError:
            return ""

    def station_pid(self):
        if self.pid is None:
            shell = self.pane_value("pane_pid")
            if shell.isdigit():
                self.pid = find_descendant(int(shell), "mdstation")
        return self.pid

    def exit_code(self, seconds=10.0):
        """The station's exit code as text once it ended, else None."""
        def read():
            if os.path.exists(self.rc_file):
                with open(self.rc_file) as f:
                    return f.read().strip() or None
            return None
        return wait_for(read, seconds)

    def quit(self, tries=6):
        """F8 until the station ends; None when it does not.

        F8 while a request is on the line takes effect once the request has
        left; pressing again covers a key that the pane lost.
        """
        for _ in range(tries):
            self.send("F8")
            code = self.exit_code(1.5)
            if code is not None:
                return code
        return None

    def stderr(self):
        if not os.path.exists(self.err_file):
            return ""
        with open(self.err_file) as f:
            return f.read()

    def close(self):
        pid = self.pid
        self.pane.kill()
        # A station that outlives its terminal gets the hang-up; make sure.
        if pid is not None and wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 5.0) is False:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
