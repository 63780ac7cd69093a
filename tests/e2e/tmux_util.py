"""Driving a program in tmux, for the end-to-end tests and measurements.

Each Session runs on a tmux server of its own (a private socket), so tests
never touch anybody's sessions and start from known options: the pane's
terminal type, a UTF-8 locale, a given size.

    from tmux_util import Session, have_tmux
    with Session("tvterm-demo", ["./tvdemo", "out.txt"], width=80, height=25) as s:
        s.wait_for_text("Demo")
        s.send_keys("Tab", "F2")
        s.click(10, 5)
        rows = s.capture()
"""

import os
import re
import shlex
import shutil
import subprocess
import time


def have_tmux():
    return shutil.which("tmux") is not None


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
        deadline = time.time() + timeout
        while True:
            value = predicate()
            if value or time.time() >= deadline:
                return value
            time.sleep(interval)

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
        out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", shell], capture_output=True,
                             text=True).stdout
        for line in out.split("\n"):
            parts = line.split()
            if len(parts) == 2 and parts[1] == name[:15]:
                return int(parts[0])
        return None
