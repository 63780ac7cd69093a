#!/usr/bin/env python3
"""The feed's options checked at start, run as a user would.

Run as: test_feed_options.py BUILD_DIR

- Every file the options name must be a regular file that can be read: a
  FIFO, a directory or a missing file as the CA file or the login file
  ends the station at once, with one line and exit code 2; it never waits
  on the FIFO (as the station with a screen, too: the check comes before
  the screen is taken).
- URLs no broker could take end it the same way: a prefix with a newline
  or another control character, invalid UTF-8, a leading $, a wildcard or
  topics longer than MQTT carries, an IPv6 address without its ], a second
  port, a port out of range, no host. The line stays one line.
- A login file that others may read: one warning line in the journal, and
  the station goes on and the feed reaches the broker.
- Without --mqtt the station that polls has loaded neither libmosquitto nor
  OpenSSL (nor the sound library, which waits for the first melody); with
  --mqtt and the feed up, libmosquitto is there.
"""

import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Broker, have_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, end_on_sigterm, report, Simulator  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
STATION = os.path.join(BUILD, "mdstation")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "7"]


def refused(args, reason, headless=True):
    """The station with args ends within seconds, exit code 2, one line with reason."""
    words = [STATION, *(["--headless"] if headless else []), *args, "/dev/mdstation-not-reached"]
    try:
        result = subprocess.run(words, stdin=subprocess.DEVNULL, capture_output=True, timeout=5,
                                env=dict(os.environ, MDSTATION_SOUND="off", JOURNAL_STREAM="0:0"))
    except subprocess.TimeoutExpired:
        check(False, f"{args!r:.120}: the station waits instead of refusing the start")
        return
    lines = result.stderr.decode(errors="replace").split("\n")
    check(result.returncode == 2 and len(lines) == 2 and lines[1] == "" and reason in lines[0],
          f"{args!r:.120}: exit code 2 and one line with {reason!r}: {result.returncode} {lines!r:.300}")


def files_named(workdir):
    fifo = os.path.join(workdir, "fifo")
    os.mkfifo(fifo)
    missing = os.path.join(workdir, "missing")
    for option, what in (("--mqtt-ca", "CA"), ("--mqtt-auth", "login")):
        url = "mqtts://127.0.0.1/x"
        refused(["--mqtt", url, option, fifo], f"the feed's {what} file {fifo}: not a regular file")
        refused(["--mqtt", url, option, workdir], f"the feed's {what} file {workdir}: not a regular file")
        refused(["--mqtt", url, option, missing], f"{missing}: No such file or directory")
    refused(["--mqtt", "mqtts://127.0.0.1/x", "--mqtt-ca", fifo], "not a regular file", headless=False)


def urls():
    for url, reason in ((b"mqtt://127.0.0.1/a\nb", b"control character"),
                        (b"mqtt://127.0.0.1/a\x1b[2Jb", b"control character"),
                        (b"mqtt://127.0.0.1/hala\xff", b"not valid UTF-8"),
                        (b"mqtt://127.0.0.1/$SYS/x", b"the broker's own"),
                        (b"mqtt://127.0.0.1/a/+/b", b"wildcards"),
                        (b"mqtt://127.0.0.1/" + b"p" * 65536, b"longer than 65535 bytes"),
                        (b"mqtt://[::1/x", b"no closing ]"),
                        (b"mqtt://h:1883:1883/x", b"no host name nor address"),
                        (b"mqtt://h:0/x", b"port"),
                        (b"mqtt://h:65536/x", b"port"),
                        (b"mqtt://:1883/x", b"names no broker")):
        refused([b"--mqtt", url], reason.decode())


FEED_LIBRARIES = ("libmosquitto.so", "libssl.so", "libcrypto.so")


def loaded_libraries(pid):
    """The file names of the shared objects mapped into process pid."""
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


def libraries_without_feed(workdir):
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    # The sound as a station without the setting has it, not off.
    station = HeadlessStation(BUILD, workdir, [sim.path or "/dev/mdstation-not-reached"], "nofeed",
                              env={"MDSTATION_SOUND": ""})
    try:
        if not check(sim.path is not None, "mdsim is up"):
            return
        check(station.wait_line("link online", 15.0) is not None, f"the station polls: {station.lines()}")
        loaded = loaded_libraries(station.proc.pid)
        unwanted = [name for name in loaded if name.startswith(FEED_LIBRARIES + ("libasound.so",))]
        check(not unwanted, f"without --mqtt no feed or sound library is loaded: {unwanted}")
        check(any(name.startswith("libc.so") for name in loaded), f"the maps are read: {sorted(loaded)}")
    finally:
        station.close()
        sim.close()


def readable_login(workdir):
    if not have_broker():
        print("skip: mosquitto is not installed")
        return
    auth = os.path.join(workdir, "auth")
    with open(auth, "w") as f:
        f.write("station\nsecret\n")
    os.chmod(auth, 0o644)
    broker = Broker(workdir, users={"station": "secret"})
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    station = None
    try:
        if not check(broker.started and sim.path is not None, "the broker and mdsim are up"):
            return
        station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url("open"), "--mqtt-auth", auth, sim.path],
                                  "readable")
        check(station.wait_line("feed connected", 15.0) is not None, f"the feed is used: {station.lines()}")
        check(station.wait_line("link online", 15.0) is not None, "the station records")
        check(any(name.startswith("libmosquitto.so") for name in loaded_libraries(station.proc.pid)),
              "with --mqtt the feed's library is loaded")
        warnings = [line for line in station.lines() if "can be read by other users" in line]
        check(len(warnings) == 1 and auth in warnings[0], f"one warning names the login file: {station.lines()}")
        station.send_signal(signal.SIGTERM)
        check(station.exit_code(20.0) == 0, "SIGTERM ends it with exit code 0")
    finally:
        if station is not None:
            station.close()
        sim.close()
        broker.close()


def main():
    if not os.access(STATION, os.X_OK):
        print(f"mdstation is not built in {BUILD}")
        return 1
    end_on_sigterm()
    with tempfile.TemporaryDirectory(prefix="integ_feed_options_") as workdir:
        # The broker runs as a user of its own.
        os.chmod(workdir, 0o755)
        files_named(workdir)
        urls()
        libraries_without_feed(workdir)
        readable_login(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
