"""The station without a terminal as a whole process, for the end-to-end
tests and the benchmarks: no tmux, no controlling terminal, stdin from
/dev/null, its journal lines on a file. close() is for finally blocks.
"""

import os
import signal
import subprocess

from tmux_util import cpu_seconds, wait_for


class HeadlessStation:
    def __init__(self, build, workdir, args, name="headless", prefix=(), env=None):
        self.err_path = os.path.join(workdir, f"{name}.err")
        self.err = open(self.err_path, "w")
        full_env = dict(os.environ, MDSTATION_SOUND="off")
        # The journal's own stamps are left out of its lines; tests read them plain.
        full_env["JOURNAL_STREAM"] = "0:0"
        # Not under a service manager unless a test says so: that changes
        # where a rescue copy may go.
        for name in ("INVOCATION_ID", "RUNTIME_DIRECTORY", "CACHE_DIRECTORY"):
            full_env.pop(name, None)
        full_env.update(env or {})
        self.proc = subprocess.Popen([*prefix, os.path.join(build, "mdstation"), "--headless", *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.err, cwd=workdir, env=full_env,
                                     start_new_session=True)

    def lines(self):
        # A journal line may carry bytes that are not UTF-8 (a bad option, say).
        with open(self.err_path, errors="replace") as f:
            return [line.rstrip("\n") for line in f]

    def wait_line(self, text, seconds=10.0, after=0):
        """The first journal line from index after that contains text, or None."""
        def find():
            for line in self.lines()[after:]:
                if text in line:
                    return line
            return None
        return wait_for(find, seconds)

    def send_signal(self, sig):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)

    def exit_code(self, seconds=10.0):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def cpu_seconds(self):
        return cpu_seconds(self.proc.pid)

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.err.close()
