#!/usr/bin/env python3
"""The station and the toolkit's demo under the terminal types and locales
users really have: xterm-256color, tmux-256color, screen, linux and vt100
(including a type that does not match the terminal, as xterm-256color inside
tmux), each in a UTF-8 locale and in LC_ALL=C. Every screen must be readable
(frames as lines, no mojibake), the editing keys must work, and the terminal
must be clean afterwards.

Run as: test_terminal_types.py BUILD_DIR
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import check, have_tmux, report, Session  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
STATION = os.path.join(BUILD, "mdstation")
DEMO = os.path.join(BUILD, "tvdemo")
TERMS = ("xterm-256color", "tmux-256color", "screen", "linux", "vt100")
LOCALES = (("utf8", {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}), ("c", {"LANG": "C", "LC_ALL": "C"}))
# The line-drawing set's letters as the lines they stand for.
LINE_DRAWING = dict(zip("lqkxmjtuvwn", "┌─┐│└┘├┤┴┬┼"))


def readable_rows(session):
    """The pane's rows as a person sees them: what the program drew in the
    line-drawing set (between SO and SI in tmux's capture) as lines."""
    rows = []
    for styled in session.capture_styled():
        plain = re.sub(r"\x1b\[[0-9;]*m", "", styled)
        text, drawing = [], False
        for ch in plain:
            if ch == "\x0e":
                drawing = True
            elif ch == "\x0f":
                drawing = False
            else:
                text.append(LINE_DRAWING.get(ch, ch) if drawing else ch)
        rows.append("".join(text))
    return (rows + [""] * session.height)[: session.height]


def modes_left_on(session):
    left = [flag for flag in ("alternate_on", "mouse_any_flag", "keypad_cursor_flag", "keypad_flag")
            if session.pane(flag) != "0"]
    if session.pane("cursor_flag") != "1":
        left.append("cursor hidden")
    return left


def check_plain_bytes(session, name, locale):
    """In the C locale nothing but ASCII may reach the terminal."""
    if locale != "c":
        return
    odd = sorted({ch for row in session.capture() for ch in row if ord(ch) > 126})
    check(not odd, f"{name}: characters beyond ASCII in the C locale: {odd}")


def check_clean_end(session, name, workdir):
    code = session.exit_code(10)
    check(code == 0, f"{name}: exit code {code}, expected 0")
    check(not modes_left_on(session), f"{name}: modes left on: {modes_left_on(session)}")
    def modes(when):
        path = os.path.join(workdir, f"{name}.{when}")
        return open(path).read() if os.path.exists(path) else None
    check(modes("before") is not None and modes("before") == modes("after"), f"{name}: tty modes differ after exit")


def start(name, command, workdir, term, env):
    argv = ["sh", "-c", f"stty -g > {name}.before; {command}"]
    return Session(f"types-{name}", argv, cwd=workdir, term=term, env=env, after=f"stty -g > {name}.after;")


def run_demo(workdir, term, locale, env):
    name = f"demo-{term}-{locale}"
    out = os.path.join(workdir, f"{name}.out")
    with start(name, f"'{DEMO}' '{out}'", workdir, term, env) as session:
        if not check(session.wait_for_text("Demo"), f"{name}: the demo did not appear"):
            print("\n".join(session.capture()))
            return
        rows = readable_rows(session)
        frame = rows[3]
        check(frame[4] in "╔┌" and frame[75] in "╗┐" and "Demo" in frame and ("─" in frame or "═" in frame),
              f"{name}: the dialog's frame is not drawn as lines: {frame!r}")
        check(rows[21][4] in "╚└" and rows[21][75] in "╝┘", f"{name}: the frame's bottom: {rows[21]!r}")
        check("Every control of the toolkit." in rows[5] and "Item 01" in rows[6],
              f"{name}: the dialog's texts:\n" + "\n".join(rows))
        check(rows[24].startswith(" F2 Label"), f"{name}: the status line: {rows[24]!r}")
        check_plain_bytes(session, name, locale)
        # The editing keys in the encodings terminals send, whatever TERM
        # says; an unknown sequence types nothing.
        session.send_text("abc")
        session.send_text("\x1b[1~")  # Home as tmux and the Linux console send it
        session.send_text("X")
        session.send_text("\x1b[4~")  # End
        session.send_text("\x1b[99~Y")
        session.send_keys("Home", "Right", "End")
        check(session.wait_for(lambda: "Name    XabcY " in readable_rows(session)[7], 5),
              f"{name}: Home, End and an unknown sequence in the input line: {readable_rows(session)[7]!r}")
        session.send_keys("Enter")
        check_clean_end(session, name, workdir)
    got = open(out).read() if os.path.exists(out) else ""
    check("name=XabcY\n" in got, f"{name}: the input line holds {got!r}")


def run_station(workdir, term, locale, env):
    name = f"station-{term}-{locale}"
    master, slave = os.openpty()
    path = os.ttyname(slave)
    os.close(slave)
    try:
        with start(name, f"MDSTATION_SOUND=off '{STATION}' '{path}'", workdir, term, env) as session:
            if not check(session.wait_for_text("F8 Koniec"), f"{name}: the station did not appear"):
                print("\n".join(session.capture()))
                return
            status = readable_rows(session)[24]
            check(re.match(r" Tab Meranie  F5 Info  F6 Vyhodnotenie  F7 Zaznam  F8 Koniec [│|] .  "
                           r"\d\d:\d\d:\d\d", status) is not None, f"{name}: the status line: {status!r}")
            check_plain_bytes(session, name, locale)
            session.send_keys("F8")
            check_clean_end(session, name, workdir)
    finally:
        os.close(master)


def main():
    if not have_tmux():
        print("skipped: tmux is not installed")
        return 0
    for binary in (STATION, DEMO):
        if not os.access(binary, os.X_OK):
            print(f"FAIL: {binary} is not built")
            return 1
    with tempfile.TemporaryDirectory(prefix="types-e2e-") as workdir:
        for term in TERMS:
            for locale, env in LOCALES:
                print("--", term, locale)
                run_demo(workdir, term, locale, env)
                run_station(workdir, term, locale, env)
    return report()


if __name__ == "__main__":
    sys.exit(main())
