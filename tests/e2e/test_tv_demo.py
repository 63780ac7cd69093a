#!/usr/bin/env python3
"""The toolkit's demo dialog in a real terminal (tmux): Unicode frames and
shadows, keyboard, hot keys, mouse, resizing, every way out, and a clean
terminal afterwards.

Run as: test_tv_demo.py BUILD_DIR
"""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_util import cell_styles, check, have_tmux, report, Session  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
DEMO = os.path.join(BUILD, "tvdemo")

# Where the demo's pieces land on an 80x25 screen: the dialog's frame spans
# columns 4..75 and rows 3..21 (the desktop starts on row 1).
DIALOG_LEFT, DIALOG_TOP, DIALOG_RIGHT, DIALOG_BOTTOM = 4, 3, 75, 21
PUSH = (35, 18)
CANCEL = (20, 18)
DISABLED = (47, 18)
ITALIC = (8, 10)
LIST_ITEM_03 = (45, 8)
SCROLL_THUMB = (71, 7)  # the list's scroll bar runs down column 71, rows 6..13
SCROLL_BOTTOM = 12


def screen_text(session):
    return "\n".join(session.capture())


def shows(session, text, timeout=5.0):
    return session.wait_for_text(text, timeout)


def start(workdir, name):
    out = os.path.join(workdir, f"{name}.out")
    # The pane's tty settings are saved before and after the demo, to compare.
    argv = ["sh", "-c", f"stty -g > {name}.stty-before; exec '{DEMO}' '{out}'"]
    session = Session(f"tvterm-{name}", argv, cwd=workdir, after=f"stty -g > {name}.stty-after;")
    if not check(shows(session, "Demo"), f"{name}: the demo dialog did not appear"):
        print(screen_text(session))
    return session, out


def results(path):
    try:
        with open(path) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    except FileNotFoundError:
        return {}


def check_clean_exit(session, workdir, name):
    code = session.exit_code(10)
    check(code == 0, f"{name}: exit code {code}, expected 0")
    check(session.pane("alternate_on") == "0", f"{name}: the alternate screen is still on")
    check(session.pane("cursor_flag") == "1", f"{name}: the cursor is still hidden")
    check(session.pane("mouse_any_flag") == "0" and session.pane("mouse_standard_flag") == "0",
          f"{name}: mouse reporting is still on")
    check(session.pane("keypad_cursor_flag") == "0", f"{name}: the cursor keys stay in keypad mode")
    rows = session.capture()
    check(not any(ch in screen_text(session) for ch in "▒║═■"),
          f"{name}: the dialog is left on the screen after exit:\n" + "\n".join(rows))
    styled = "\n".join(session.capture_styled())
    check("\x1b[" not in styled, f"{name}: attributes are left on the screen: {styled!r}")
    try:
        with open(os.path.join(workdir, f"{name}.stty-before")) as f:
            before = f.read()
        with open(os.path.join(workdir, f"{name}.stty-after")) as f:
            after = f.read()
        check(before == after, f"{name}: tty modes differ after exit: {before!r} vs {after!r}")
    except FileNotFoundError as missing:
        check(False, f"{name}: no tty record: {missing}")


def test_look_keyboard_and_mouse(workdir):
    session, out = start(workdir, "work")
    with session:
        rows = session.capture()
        text = "\n".join(rows)
        for glyph, what in (("╔", "double frame corner"), ("═", "double frame line"), ("║", "double frame side"),
                            ("[■]", "close icon"), ("▲", "scroll-bar arrow"), ("▼", "scroll-bar arrow"),
                            ("│", "list divider"), ("▄", "button shadow"), ("▀", "button shadow"),
                            ("(•)", "radio marker"), ("▒", "desktop pattern")):
            check(glyph in text, f"{what} {glyph!r} missing:\n{text}")
        check(rows[DIALOG_TOP][DIALOG_LEFT] == "╔" and rows[DIALOG_BOTTOM][DIALOG_RIGHT] == "╝",
              "the dialog's frame is not where it belongs:\n" + text)

        # The dialog's shadow: two columns right of it and the row below it,
        # darker than the desktop beside it.
        cells = cell_styles(session.capture_styled())
        side = cells[DIALOG_TOP + 3]
        below = cells[DIALOG_BOTTOM + 1]
        desktop = side[DIALOG_RIGHT + 3]
        shadow = (side[DIALOG_RIGHT + 1], side[DIALOG_RIGHT + 2], below[DIALOG_LEFT + 2], below[DIALOG_RIGHT + 2])
        check(all(cell[1:] != desktop[1:] for cell in shadow) and len({cell[1:] for cell in shadow}) == 1,
              f"no shadow beside and below the dialog: {shadow} vs desktop {desktop}")
        check(below[DIALOG_LEFT + 1][1:] == desktop[1:], "the shadow starts two columns in")

        session.send_text("hello")
        # The keypad signs type themselves, not Alt+O and a letter (which
        # would press OK).
        session.send_keys("KP+", "KP-")
        check(shows(session, "Name    hello+-"), "the keypad's + and - do not type themselves")
        session.send_keys("BSpace", "BSpace")
        check(shows(session, "Name    hello "), "Backspace does not take the typed signs out")
        session.send_keys("Tab", "Space")
        check(shows(session, "[X] Bold"), "Tab then Space does not check the first box")
        session.send_keys("M-g")
        check(shows(session, "(•) Green"), "Alt+G does not choose the radio button Green")
        session.send_keys("M-l", "Down", "Down", "Down")
        session.send_keys("F2")
        check(shows(session, "Label: Omega"), "F2 in the status line does not switch the label")

        session.click(*PUSH)
        session.click(*PUSH)
        check(shows(session, "Pushed 2 times"), "two clicks on Push are not two presses")
        session.click(*ITALIC)
        check(shows(session, "[X] Italic"), "a click on a check box does not toggle it")
        before = session.capture()
        session.click(*DISABLED)
        session.send_keys("F3")
        time.sleep(0.5)
        check(session.capture() == before, "the disabled button or status key did something")

        session.send_keys("Enter")
        check_clean_exit(session, workdir, "work")
    got = results(out)
    expected = {"result": "ok", "name": "hello", "checks": "3", "radio": "1", "list": "3", "pushes": "2",
                "label": "Omega"}
    check(got == expected, f"the controls hold {got}, expected {expected}")


def test_mouse_picks_list_items_drags_and_cancels(workdir):
    session, out = start(workdir, "mouse")
    with session:
        # The wheel over the list scrolls it a few lines a notch.
        session.wheel(*LIST_ITEM_03, 6)
        check(shows(session, "Item 24") and "Item 01" not in screen_text(session),
              "the mouse wheel does not scroll the list:\n" + screen_text(session))
        session.wheel(*LIST_ITEM_03, -6)
        check(shows(session, "Item 01"), "the mouse wheel does not scroll the list back")
        session.click(*LIST_ITEM_03)
        x, y = LIST_ITEM_03

        def third_item_lit():
            cells = cell_styles(session.capture_styled())
            return cells[y][x][1:] != cells[y - 1][x][1:] and cells[y][x][1:] != cells[y + 1][x][1:]
        check(session.wait_for(third_item_lit, 5), "a click on the third list item does not focus it")
        # The scroll bar's thumb dragged to the bottom scrolls to the last items.
        session.drag(SCROLL_THUMB[0], SCROLL_THUMB[1], SCROLL_THUMB[0], SCROLL_BOTTOM)
        check(shows(session, "Item 30"), "dragging the scroll bar's thumb does not scroll the list")
        session.click(*CANCEL)
        check_clean_exit(session, workdir, "mouse")
    got = results(out)
    check(got.get("result") == "cancel", f"a click on Cancel gave {got.get('result')}")
    check(got.get("list") == "29", f"the dragged thumb left the focus on item {got.get('list')}")


def test_ways_out(workdir):
    for name, keys, expected in (("esc", ["Escape"], "cancel"), ("f10", ["F10"], "quit"),
                                 ("altx", ["M-x"], "quit")):
        session, out = start(workdir, name)
        with session:
            session.send_keys(*keys)
            check_clean_exit(session, workdir, name)
        got = results(out).get("result")
        check(got == expected, f"{name}: the demo ended with {got}, expected {expected}")


def test_signals_end_it_in_order(workdir):
    for name, sig in (("term", signal.SIGTERM), ("hup", signal.SIGHUP), ("int", signal.SIGINT)):
        session, out = start(workdir, name)
        with session:
            pid = session.program_pid("tvdemo")
            if not check(pid is not None, f"{name}: the demo's pid not found"):
                continue
            os.kill(pid, sig)
            check_clean_exit(session, workdir, name)
        got = results(out).get("result")
        check(got == f"signal {int(sig)}", f"{name}: the demo ended with {got}")


def test_resizing(workdir):
    session, out = start(workdir, "resize")
    with session:
        session._tmux("resize-window", "-t", session.name, "-x", "100", "-y", "30")
        session.height = 30
        grown = session.wait_for(lambda: session.capture()[29].startswith(" F2 Label")
                                 and session.capture()[1].count("▒") == 100, 5)
        check(grown, "a larger terminal does not give a larger desktop:\n" + screen_text(session))
        session._tmux("resize-window", "-t", session.name, "-x", "50", "-y", "15")
        session.height = 15
        shrunk = session.wait_for(lambda: session.capture()[14].startswith(" F2 Label"), 5)
        check(shrunk, "a smaller terminal does not show what fits:\n" + screen_text(session))
        session.send_keys("F10")
        check(session.exit_code(10) == 0, "the demo does not end after resizing")
    check(results(out).get("result") == "quit", "the resized demo did not quit by F10")


def main():
    if not have_tmux():
        print("skipped: tmux is not installed")
        return 0
    if not os.path.exists(DEMO):
        print(f"FAIL: {DEMO} is not built")
        return 1
    with tempfile.TemporaryDirectory(prefix="tvterm-e2e-") as workdir:
        for test in (test_look_keyboard_and_mouse, test_mouse_picks_list_items_drags_and_cancels, test_ways_out,
                     test_signals_end_it_in_order, test_resizing):
            print("--", test.__name__)
            test(workdir)
    return report()


if __name__ == "__main__":
    sys.exit(main())
