#!/usr/bin/env python3
"""The tests' broker is their own, even when tests run side by side.

Run as: test_broker_harness.py BUILD_DIR

A port found free may be taken by another test's broker before this one
listens on it. The second broker here is handed the first one's port: it
must not count the first one's answer as its own start, but listen on a
port of its own, and its own process must be the one that listens.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import broker_harness  # noqa: E402
from broker_harness import Broker, have_broker  # noqa: E402
from tmux_util import check, end_on_sigterm, report  # noqa: E402


def taken_port(workdir):
    first = Broker(workdir, "first")
    second = None
    free_port = broker_harness.free_port
    handed = iter([first.port])
    broker_harness.free_port = lambda: next(handed, None) or free_port()
    try:
        if not check(first.started, "the first broker starts"):
            return
        second = Broker(workdir, "second")
        check(second.started, "the second broker starts")
        check(second.port != first.port, f"on a port of its own: {second.port} and {first.port}")
        check(second.proc.poll() is None, "its own process runs")
        second.stop()
        check(broker_harness.port_open(first.port), "the first broker is left listening")
    finally:
        broker_harness.free_port = free_port
        if second is not None:
            second.close()
        first.close()


def main():
    if not have_broker():
        print("skip: mosquitto, mosquitto_sub or mosquitto_passwd is not installed")
        return 0
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="integ_broker_") as workdir:
        taken_port(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
