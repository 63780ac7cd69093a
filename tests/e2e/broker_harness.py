"""A real MQTT broker and subscriber for the feed's end-to-end tests and
benchmarks: mosquitto on a free loopback port with a config file of its own,
mosquitto_sub writing "topic payload" lines to a file. close() is for
finally blocks.
"""

import os
import pwd
import shutil
import socket
import subprocess

from tmux_util import stop_process, wait_for


def have_broker():
    return all(shutil.which(p) for p in ("mosquitto", "mosquitto_sub", "mosquitto_passwd"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


def give_to_broker_user(directory):
    """Started as root, mosquitto runs as its own user: its files must be that user's."""
    if os.geteuid() != 0:
        return
    try:
        user = pwd.getpwnam("mosquitto")
    except KeyError:
        return
    for name in ["", *os.listdir(directory)]:
        os.chown(os.path.join(directory, name), user.pw_uid, user.pw_gid)


class Broker:
    """users maps names to passwords: without it anyone may connect. acl is
    the text of mosquitto's acl_file (lines such as "user NAME", "topic
    write PREFIX/#", "pattern write site/%u/#"): without it every client may
    read and write every topic. extra is more configuration lines."""

    def __init__(self, workdir, name="broker", users=None, acl=None, extra=()):
        self.dir = os.path.join(workdir, name)
        os.makedirs(self.dir, exist_ok=True)
        # Sessions and retained messages outlive a restart, as on a site's broker.
        lines = ["persistence true", f"persistence_location {self.dir}/"]
        if users:
            passwords = os.path.join(self.dir, "passwords")
            for i, (user, password) in enumerate(users.items()):
                subprocess.run(["mosquitto_passwd", "-b", *(["-c"] if i == 0 else []), passwords, user, password],
                               check=True, capture_output=True, timeout=10)
            os.chmod(passwords, 0o600)
            lines += ["allow_anonymous false", f"password_file {passwords}"]
        else:
            lines.append("allow_anonymous true")
        if acl is not None:
            acl_path = os.path.join(self.dir, "acl")
            with open(acl_path, "w") as f:
                f.write(acl.strip() + "\n")
            os.chmod(acl_path, 0o600)
            lines.append(f"acl_file {acl_path}")
        lines += list(extra)
        self.config = os.path.join(self.dir, "mosquitto.conf")
        self.log_path = os.path.join(self.dir, "mosquitto.log")
        self.log = open(self.log_path, "a")
        self.proc = None
        # Tests run side by side: a port found free may be taken by another
        # test's broker before this one listens on it; then take another.
        for _ in range(5):
            self.port = free_port()
            with open(self.config, "w") as f:
                f.write("\n".join([f"listener {self.port} 127.0.0.1", *lines]) + "\n")
            give_to_broker_user(self.dir)
            self.started = self.start()
            if self.started:
                break
            self.stop()

    def start(self):
        """Whether this broker listens: its own log says so, not merely the port
        answering, which another test's broker could do."""
        self.log.flush()
        offset = os.path.getsize(self.log_path)
        self.proc = subprocess.Popen(["mosquitto", "-c", self.config], stdout=self.log, stderr=self.log)

        def running():
            if self.proc.poll() is not None:
                return None
            with open(self.log_path, errors="replace") as f:
                f.seek(offset)
                return " running" in f.read() and port_open(self.port)
        wait_for(lambda: running() is not False, 10.0)
        return bool(running())

    def stop(self):
        stop_process(self.proc, 10.0)

    def url(self, prefix):
        return f"mqtt://127.0.0.1:{self.port}/{prefix}"

    def close(self):
        self.stop()
        self.log.close()


class Subscriber:
    """mosquitto_sub on the topics with a session the broker keeps (QoS 1), so
    that nothing published while it reconnects is lost to it."""

    def __init__(self, broker, workdir, topics, name="sub", user=None, password=None):
        self.path = os.path.join(workdir, f"{name}.txt")
        self.out = open(self.path, "w")
        auth = ["-u", user, "-P", password] if user else []
        self.proc = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port),
                                      *[w for t in topics for w in ("-t", t)], "-v", "-q", "1", "-c", "-i", f"{name}-{os.getpid()}", *auth],
                                     stdout=self.out, stderr=subprocess.STDOUT)

    def messages(self, topic=None):
        """(topic, payload) of every message so far, or the payloads of one topic.
        mosquitto_sub's output reaches the file in pieces of its buffer, so a
        last line without its newline is still being written and is left for
        the next look."""
        with open(self.path) as f:
            lines = [line[:-1].split(" ", 1) for line in f if line.endswith("\n") and " " in line]
        if topic is None:
            return [(t, p) for t, p in lines]
        return [p for t, p in lines if t == topic]

    def ready(self, broker, topic, seconds=10.0):
        """True once the subscription is in place: a message on topic (one of
        its own) has come through. Published before that, a message is not
        kept for this subscriber."""
        def came():
            subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", topic, "-q", "1",
                            "-m", "ready"], capture_output=True, timeout=5)
            return self.wait(topic, seconds=0.5)
        return wait_for(came, seconds)

    def wait(self, topic, predicate=lambda payloads: payloads, seconds=10.0):
        return wait_for(lambda: predicate(self.messages(topic)), seconds)

    def close(self):
        stop_process(self.proc)
        self.out.close()

