"""The layer check refuses what the link graph does not allow, and only that.

Each case plants one file with one include into the check's view of the tree
(the planted file is not written anywhere; the check reads the link graph of
a scratch configuration and is handed the file), so that an upward include
in a library, a program, a test, a benchmark or a fuzzer is seen refused.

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
    ("src/feed/planted.cpp", "report/quarter_clock.h", True),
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
]


def checkable(graph, path, header):
    """Whether both folders are built here (the feed needs libmosquitto)."""
    included = os.path.join("src", os.path.dirname(header))
    return bool(graph.by_folder.get(os.path.dirname(path))) and (
        not os.path.isdir(os.path.join(check_layers.SOURCE, included)) or bool(graph.by_folder.get(included)))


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
            refused = check_layers.check(graph, [(path, f'#include "{header}"\n')])
            if (not refused) != allowed:
                want = "allowed" if allowed else "refused"
                print(f"FAIL: {path} including {header}: expected it {want}, got {refused}")
                failures += 1
        # The tree as it stands keeps to its graph.
        tree = check_layers.check(graph, check_layers.tree_files())
        for path, header, reason in tree:
            print(f"FAIL: {path}: #include \"{header}\": {reason}")
        failures += len(tree)
    print(f"{len(CASES) - failures - skipped} passed, {failures} failed, {skipped} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
