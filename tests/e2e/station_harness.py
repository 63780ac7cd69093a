"""The station and the simulator as whole processes, for the end-to-end test
and the link benchmarks: mdsim on its pseudo-terminal, mdstation in a tmux
pane of 80 x 25, the status line's link character, and clean-up on every
path (the test and the benchmarks call close() from finally blocks).
"""

import datetime
import os
import re
import select
import signal
import subprocess
import time

KEYS = " Tab Meranie  F5 Info  F6 Vyhodnotenie  F7 Zaznam  F8 Koniec "
# The hint after the keys: separator, link character, two blanks, clock.
HINT = re.compile(re.escape(KEYS) + "\u2502 (.)  \\d\\d:\\d\\d:\\d\\d")
# One line per exchange of `mdsim --verbose`.
EXCHANGE = re.compile(r"^mdsim (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) kind (\d+): (\d+) bytes, fault (\S+)")

TICKS_PER_SECOND = 1193180 / 65536


def wait_for(predicate, seconds=10.0, step=0.1):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def tmux(*args, capture=False):
    result = subprocess.run(["tmux", *args], capture_output=True, text=True)
    return result.stdout if capture else result.returncode


def have_tmux():
    return subprocess.run(["tmux", "-V"], capture_output=True).returncode == 0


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
        if comm == name:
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

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


class StationPane:
    """mdstation in a tmux session of its own; its exit code lands in a file.

    prefix is put before the station's command line (for example strace);
    session_prefix starts the tmux session's name, so that runs keep apart.
    """

    def __init__(self, build, workdir, args, name, prefix=(), session_prefix="integ"):
        self.name = name
        self.session = f"{session_prefix}-{name}-{os.getpid()}"
        self.rc_file = os.path.join(workdir, f"{name}.rc")
        self.err_file = os.path.join(workdir, f"{name}.err")
        words = [*prefix, os.path.join(build, "mdstation"), *args]
        quoted = " ".join("'" + w + "'" for w in words)
        command = (f"cd '{workdir}' && {quoted} 2>'{self.err_file}';"
                   f" echo $? > '{self.rc_file}'; sleep 600")
        self.pid = None
        tmux("kill-session", "-t", self.session)
        # The screen's characters depend on the locale: the tests expect UTF-8.
        tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25",
             "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", command)

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.session, capture=True).split("\n")

    def link_char(self):
        """The status line's link character, None while the status line is not shown."""
        for row in reversed(self.screen()):
            m = HINT.match(row)
            if m:
                return m.group(1)
        return None

    def styled_row(self, row):
        """One row of the screen with its SGR colour sequences."""
        lines = tmux("capture-pane", "-p", "-e", "-t", self.session, capture=True).split("\n")
        return lines[row] if row < len(lines) else ""

    def send(self, *keys):
        tmux("send-keys", "-t", self.session, *keys)

    def pane_value(self, name):
        """A tmux format variable of the pane, e.g. alternate_on."""
        return tmux("display-message", "-p", "-t", self.session, "#{" + name + "}",
                    capture=True).strip()

    def station_pid(self):
        if self.pid is None:
            shell = self.pane_value("pane_pid")
            if shell.isdigit():
                self.pid = find_descendant(int(shell), "mdstation")
        return self.pid

    def exit_code(self, seconds=10.0):
        def read():
            if os.path.exists(self.rc_file):
                return open(self.rc_file).read().strip() or None
            return None
        return wait_for(read, seconds)

    def quit(self, tries=6):
        """F8 until the station ends; None when it does not.

        F8 is refused while a request is on the line (about 30 to 80 ms of
        each exchange), as the station must not end with the line sending.
        """
        for _ in range(tries):
            self.send("F8")
            code = self.exit_code(1.5)
            if code is not None:
                return code
        return None

    def stderr(self):
        return open(self.err_file).read() if os.path.exists(self.err_file) else ""

    def close(self):
        pid = self.pid
        tmux("kill-session", "-t", self.session)
        # A station that outlives its terminal gets the hang-up; make sure.
        if pid is not None and wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 5.0) is False:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
