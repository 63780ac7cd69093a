"""The layer check refuses what the link graph and its rules do not allow, and only that.

Each case plants one file with one include into the check's view of the tree
(the planted file is not written anywhere; the check reads the link graph of
a scratch configuration and is handed the file), so that an upward include
in a library, a program, a test, a benchmark or a fuzzer is seen refused.

Three more cases change the tree itself: a line of the exceptions whose file
has mended, a rule whose header has gone, and two files that come to
include each other round must each be told.

Run as: test_layers.py
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# (where the planted file is, what it includes, whether that is allowed)
CASES = [
    ("src/platform/planted.cpp", "platform/clock.h", True),
    ("src/platform/planted.cpp", "tv/core/view.h", False),
    ("src/text/planted.cpp", "text/format.h", True),
    ("src/text/planted.cpp", "platform/ticks.h", False),
    ("src/tv/core/planted.cpp", "platform/clock.h", True),
    ("src/tv/core/planted.cpp", "tv/core/view.h", True),
    ("src/tv/core/planted.h", "tv/controls/dialog.h", False),
    ("src/tv/core/planted.cpp", "tv/terminal/terminal_backend.h", False),
    ("src/tv/core/planted.cpp", "tv/testing/test_backend.h", False),
    ("src/tv/core/planted.cpp", "toolkit/commands.h", False),
    ("src/tv/controls/planted.cpp", "tv/core/group.h", True),
    ("src/tv/controls/planted.cpp", "tv/terminal/terminal_backend.h", False),
    ("src/tv/controls/planted.cpp", "tv/testing/test_backend.h", False),
    ("src/tv/terminal/planted.cpp", "tv/core/backend.h", True),
    ("src/tv/terminal/planted.cpp", "tv/controls/dialog.h", False),
    ("src/tv/testing/planted.cpp", "tv/core/program.h", True),
    ("src/tv/testing/planted.cpp", "tv/terminal/terminal_backend.h", False),
    ("src/toolkit/planted.cpp", "tv/controls/dialog.h", True),
    ("src/toolkit/planted.cpp", "tv/terminal/terminal_backend.h", False),
    ("src/toolkit/planted.cpp", "tv/testing/test_backend.h", False),
    ("src/toolkit/planted.cpp", "store/month_data.h", False),
    ("src/toolkit/planted.cpp", "display/live_text.h", False),
    ("src/store/planted.cpp", "text/format.h", True),
    ("src/store/planted.cpp", "link/link.h", False),
    ("src/store/planted.cpp", "store/temp_dir.h", False),  # a test fixture is not on its path
    ("src/link/planted.cpp", "store/month_cache.h", True),
    ("src/link/planted.cpp", "display/live_text.h", False),
    ("src/station/planted.cpp", "link/link.h", True),
    ("src/station/planted.cpp", "store/month_cache.h", True),
    ("src/station/planted.cpp", "tv/core/view.h", False),
    ("src/station/planted.cpp", "toolkit/message_boxes.h", False),
    ("src/station/planted.cpp", "frame/monitor_app.h", False),
    ("src/headless/planted.cpp", "station/station.h", True),
    ("src/headless/planted.cpp", "tv/core/program.h", False),
    ("src/headless/planted.cpp", "toolkit/critical_error.h", False),
    ("src/headless/planted.cpp", "display/main_window.h", False),
    ("src/headless/planted.cpp", "frame/monitor_app.h", False),
    ("src/display/planted.cpp", "link/live_texts.h", True),
    ("src/protocol/planted.cpp", "store/month_types.h", True),
    ("src/protocol/planted.cpp", "link/link.h", False),
    ("src/protocol/planted.cpp", "station/station.h", False),
    ("src/display/planted.cpp", "eval/evaluation.h", False),
    ("src/display/planted.cpp", "frame/monitor_app.h", False),
    ("src/eval/planted.cpp", "display/quarter_list.h", True),
    ("src/eval/planted.cpp", "frame/monitor_app.h", False),
    ("src/info/planted.cpp", "eval/evaluation.h", False),
    ("src/frame/planted.cpp", "info/device_info_dialog.h", True),
    ("src/frame/planted.cpp", "tv/terminal/terminal_backend.h", True),
    ("src/frame/planted.cpp", "feed/mqtt_feed.h", False),
    ("src/frame/planted.cpp", "headless/headless_station.h", False),
    ("src/frame/planted.cpp", "mdstation/command_line.h", False),
    ("src/headless/planted.cpp", "feed/feed_setup.h", False),
    ("src/report/planted.cpp", "store/month_data.h", True),
    ("src/report/planted.cpp", "tv/core/view.h", False),
    ("src/feed/planted.cpp", "store/quarter_clock.h", True),
    ("src/feed/planted.cpp", "mdstation/command_line.h", False),
    ("sim/planted.cpp", "sim/regulator.h", True),
    ("sim/planted.cpp", "store/month_data.h", False),
    ("apps/mdreport/planted.cpp", "report/month_file.h", True),
    ("apps/mdreport/planted.cpp", "frame/monitor_app.h", False),
    ("apps/mdstation/planted.cpp", "headless/headless_station.h", True),
    # Through md_headless's PUBLIC link to md_station, not through private ones.
    ("tests/headless/planted_test.cpp", "station/station.h", True),
    ("tests/headless/planted_test.cpp", "frame/monitor_app.h", False),
    ("tests/headless/planted_test.cpp", "display/live_text.h", False),
    ("tests/headless/planted_test.cpp", "text/format.h", False),
    ("tests/store/planted_test.cpp", "store/month_cache.h", True),
    ("tests/store/planted_test.cpp", "store/temp_dir.h", True),
    ("tests/eval/planted_test.cpp", "store/temp_dir.h", True),  # fixtures are shared
    ("tests/store/planted_test.cpp", "frame/monitor_app.h", False),
    ("tests/store/planted_test.cpp", "sim/regulator.h", False),
    ("tests/link/planted_test.cpp", "sim/regulator.h", True),
    ("tests/report/planted_test.cpp", "tv/core/view.h", False),
    ("tests/apps/planted_test.cpp", "mdstation/command_line.h", True),
    ("bench/planted.cpp", "tv/testing/test_backend.h", True),
    ("bench/planted.cpp", "feed/mqtt_feed.h", False),
    ("fuzz/planted.cpp", "store/month_data.h", True),
    ("fuzz/planted.cpp", "display/live_text.h", False),
    ("src/link/planted.cpp", "link/no_such_header.h", False),
    # Angle brackets do not hide one of the tree's headers from the graph.
    ("src/link/planted.cpp", "<store/month_cache.h>", True),
    ("src/store/planted.cpp", "<link/link.h>", False),
    ("src/platform/planted.cpp", "<string>", True),
    ("src/link/planted.cpp", "MONTH_CACHE_HEADER", False),  # what the check cannot read
    # The system libraries, each in its rooms and their tests.
    ("src/tv/terminal/planted.cpp", "<ncursesw/curses.h>", True),
    ("tests/tv/planted_test.cpp", "<ncursesw/term.h>", True),
    ("src/tv/core/planted.cpp", "<ncursesw/curses.h>", False),
    ("src/frame/planted.cpp", "<curses.h>", False),
    ("tests/frame/planted_test.cpp", "<ncurses.h>", False),
    ("src/feed/planted.cpp", "<mosquitto.h>", True),
    ("src/collect/planted.cpp", "<mqtt_protocol.h>", True),
    ("tests/feed/planted_test.cpp", "<mosquitto.h>", True),
    ("src/station/planted.cpp", "<mosquitto.h>", False),
    ("src/headless/planted.cpp", "<mqtt_protocol.h>", False),
    ("bench/planted.cpp", "<mosquitto.h>", False),
    ("src/collect/planted.cpp", "<libpq-fe.h>", True),
    ("src/feed/planted.cpp", "<libpq-fe.h>", False),
    ("src/report/planted.cpp", "<postgresql/libpq-fe.h>", False),
    ("src/platform/planted.cpp", "<alsa/asoundlib.h>", True),
    ("src/link/planted.cpp", "<alsa/asoundlib.h>", False),
    ("apps/mdstation/planted.cpp", "<alsa/asoundlib.h>", False),
    ("src/platform/planted.cpp", "<termios.h>", True),
    # The month cache is no business of the feed's: it reads the station it is given.
    ("src/feed/planted.cpp", "store/month_cache.h", False),
    ("tests/feed/planted_test.cpp", "store/month_cache.h", False),
    ("src/feed/planted.cpp", "store/month_data.h", True),
    ("src/feed/station_mqtt_feed.cpp", "store/month_cache.h", False),
]


def planted(header):
    """The include line of a case: quoted unless the case gives its brackets."""
    return f"#include {header}\n" if header.startswith("<") or header.isupper() else f'#include "{header}"\n'


def checkable(graph, path, header):
    """Whether both folders are built here (the feed needs libmosquitto)."""
    folder = os.path.dirname(header.strip("<>"))
    included = os.path.join("src", folder)
    return bool(graph.by_folder.get(os.path.dirname(path))) and (
        not folder or not os.path.isdir(os.path.join(check_layers.SOURCE, included))
        or bool(graph.by_folder.get(included)))


def check_unneeded():
    """A pending line whose file has mended, and a rule whose header has moved, are told;
    a pending file is let off that one include only."""
    mended = ("src/feed/station_mqtt_feed.cpp", "store/month_cache.h")
    breaking = ("src/feed/planted.cpp", "store/month_cache.h")
    dropped = "src/platform/alsa_tones.cpp"
    saved = check_layers.PENDING
    check_layers.PENDING = {mended, breaking}
    try:
        files = [(path, "" if path == dropped else text) for path, text in check_layers.tree_files()]
        files.append((breaking[0], planted(breaking[1]) + planted("<libpq-fe.h>")))
        told = {(path, header) for path, header, _ in check_layers.unneeded(files)}
        let_off = {(path, header) for path, header, _ in check_layers.check_rules(
            breaking[0], check_layers.includes(files[-1][1]))}
    finally:
        check_layers.PENDING = saved
    want = {mended, ("RULES", "ALSA")}
    failures = 0
    if told != want:
        print(f"FAIL: unneeded lines and rules: expected {sorted(want)}, got {sorted(told)}")
        failures += 1
    if let_off != {(breaking[0], "libpq-fe.h")}:
        print(f"FAIL: a pending file is let off its one include only: {sorted(let_off)}")
        failures += 1
    return failures


def check_globals():
    """A header of src/ that shares a mutable variable is told; a constant, a function, a
    C block and the toolkit's statics are not."""
    cases = [
        ("src/link/planted.h", "extern uint8_t Port;\n", 1),
        ("src/store/planted.h", "  extern TMonthCache* StationCache;\n", 1),
        ("src/link/planted.h", "extern const TPalette Palette;\nextern constexpr int N;\n", 0),
        ("src/link/planted.h", 'extern "C" {\nint f(int);\n}\nextern int Count(int);\n', 0),
        ("src/link/planted.cpp", "extern int Port;\n", 0),
        ("src/tv/core/planted.h", "extern TProgram* Application;\n", 0),
    ]
    failures = 0
    for path, text, want in cases:
        told = check_layers.mutable_globals(path, text)
        if len(told) != want:
            print(f"FAIL: {path} with {text!r}: expected {want} mutable globals, got {told}")
            failures += 1
    return failures


def check_cycles():
    """Two files of src/ that come to include each other round are told, the toolkit's pairs not."""
    looped = "src/eval/export_text.cpp"
    files = [(path, text + '#include "eval/eval_quarter_list.h"\n' if path == looped else text)
             for path, text in check_layers.tree_files()]
    told = check_layers.cycles(files)
    want = [{"eval/eval_quarter_list", "eval/export_text"}]
    if told != want:
        print(f"FAIL: include cycles: expected {want}, got {told}")
        return 1
    return 0


def main():
    failures = 0
    skipped = 0
    with tempfile.TemporaryDirectory(prefix="layers_test_") as work:
        graph = check_layers.read_graph(work)
        for path, header, allowed in CASES:
            if not checkable(graph, path, header):
                print(f"skip: {path} including {header}: a folder this machine does not build")
                skipped += 1
                continue
            refused = check_layers.check(graph, [(path, planted(header))])
            if (not refused) != allowed:
                want = "allowed" if allowed else "refused"
                print(f"FAIL: {path} including {header}: expected it {want}, got {refused}")
                failures += 1
        # The tree as it stands keeps to its graph and its rules.
        tree = check_layers.check_tree(graph)
        for path, header, reason in tree:
            print(f"FAIL: {path}: #include \"{header}\": {reason}")
        failures += len(tree)
        failures += check_unneeded()
        failures += check_cycles()
        failures += check_globals()
    print(f"{len(CASES) - failures - skipped} passed, {failures} failed, {skipped} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
