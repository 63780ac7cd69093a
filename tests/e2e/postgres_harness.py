"""A PostgreSQL server of the test's own for mdcollect's end-to-end test and
benchmark: initdb in a temporary directory, its own port on 127.0.0.1 and
its unix socket in that directory, started and stopped by the test. As
root the server runs as nobody (postgres refuses to run as root). env()
gives the libpq environment that reaches it. close() is for finally blocks.
"""

import os
import shutil
import socket
import subprocess

from tmux_util import wait_for

BIN = "/usr/lib/postgresql/15/bin"


def pg_bin(name):
    """The server's programs: Debian keeps them off the PATH."""
    found = shutil.which(name)
    if os.path.exists(os.path.join(BIN, name)):
        return os.path.join(BIN, name)
    return found


def have_postgres():
    return all(pg_bin(p) for p in ("initdb", "pg_ctl", "postgres")) and shutil.which("psql")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def as_server_user():
    """The command prefix that runs the server's programs: nobody when root."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


class Postgres:
    """extra is more lines of postgresql.conf."""

    def __init__(self, workdir, name="pg", extra=()):
        self.dir = os.path.join(workdir, name)
        self.data = os.path.join(self.dir, "data")
        os.makedirs(self.dir, exist_ok=True)
        if os.geteuid() == 0:
            os.chmod(workdir, 0o755)
            shutil.chown(self.dir, "nobody", "nogroup")
        self.log = os.path.join(self.dir, "server.log")
        subprocess.run([*as_server_user(), pg_bin("initdb"), "-D", self.data, "-U", "collect",
                        "--auth=trust", "-E", "UTF8", "--locale=C"],
                       check=True, capture_output=True, timeout=120)
        config = os.path.join(self.data, "postgresql.conf")
        with open(config) as f:
            base = f.read()
        # Tests run side by side: a port found free may be taken by another
        # test's server before this one listens on it; then take another.
        for _ in range(5):
            self.port = free_port()
            with open(config, "w") as f:
                f.write(base + f"listen_addresses = '127.0.0.1'\nport = {self.port}\n"
                        f"unix_socket_directories = '{self.dir}'\nfsync = on\n")
                f.write("".join(f"{line}\n" for line in extra))
            self.started = self.start()
            if self.started:
                break
            self.stop()
        if self.started:
            self.psql("CREATE DATABASE site", db="postgres")

    def start(self):
        """Whether this server runs and answers: pg_ctl waits for its own
        server, and the check goes through its own socket directory, which
        no other test's server answers on."""
        done = subprocess.run([*as_server_user(), pg_bin("pg_ctl"), "-D", self.data, "-l", self.log,
                               "-w", "-t", "60", "start"], capture_output=True, timeout=90)
        return done.returncode == 0 and wait_for(self.ready, 30.0)

    def stop(self):
        subprocess.run([*as_server_user(), pg_bin("pg_ctl"), "-D", self.data, "-m", "fast",
                        "-w", "-t", "60", "stop"], capture_output=True, timeout=90)

    def ready(self):
        env = dict(self.env(db="postgres"), PGHOST=self.dir)
        return subprocess.run(["psql", "-X", "-q", "-c", "SELECT 1"], env=env,
                              capture_output=True, timeout=10).returncode == 0

    def env(self, db="site"):
        """libpq's own variables: the collector reads nothing else."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
        env.update(PGHOST="127.0.0.1", PGPORT=str(self.port), PGUSER="collect", PGDATABASE=db,
                   PGCONNECT_TIMEOUT="5")
        return env

    def psql(self, sql, db="site"):
        """The rows of one query, fields split on tabs."""
        out = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                              "-c", sql], env=self.env(db), capture_output=True, text=True,
                             timeout=60, check=True).stdout
        return [line.split("\t") for line in out.split("\n") if line]

    def close(self):
        self.stop()
