#!/usr/bin/env python3
"""How many bytes one changed 5-character label costs on the terminal.

Runs the toolkit demo on a pseudo-terminal owned by this script, lets it
draw its first screen, then presses F2 (which switches a label between
"Alpha" and "Omega") several times and counts what the program writes after
each press. The goal: fewer than 100 bytes per change.

Run as: tv_label_bytes.py BUILD_DIR
"""

import fcntl
import os
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

LIMIT = 100
PRESSES = 6
F2 = b"\x1bOQ"
F10 = b"\x1b[21~"


def read_until_quiet(fd, quiet=0.5, limit=10.0):
    data = b""
    deadline = time.time() + limit
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    demo = os.path.join(build, "tvdemo")
    if not os.path.exists(demo):
        print(f"tv_label_bytes: {demo} is not built")
        return 1
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    with tempfile.TemporaryDirectory(prefix="tvterm-bench-") as workdir:
        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        child = subprocess.Popen([demo, os.path.join(workdir, "out")], stdin=slave, stdout=slave,
                                 stderr=slave, env=env, preexec_fn=own_terminal, close_fds=True)
        os.close(slave)
        first = read_until_quiet(master, quiet=1.0)
        sizes = []
        for _ in range(PRESSES):
            os.write(master, F2)
            sizes.append(len(read_until_quiet(master)))
        sample = None
        os.write(master, F2)
        sample = read_until_quiet(master)
        os.write(master, F10)
        read_until_quiet(master)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        os.close(master)
    worst = max(sizes)
    print(f"tv_label_bytes: first screen {len(first)} bytes; one 5-character label change:"
          f" {sizes} bytes (worst {worst}, limit {LIMIT})")
    print(f"tv_label_bytes: a change as written: {sample!r}")
    if worst >= LIMIT or min(sizes) == 0:
        print("tv_label_bytes: FAIL" + (" (nothing was written: the key did not arrive)" if min(sizes) == 0 else ""))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
