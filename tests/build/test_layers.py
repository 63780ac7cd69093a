"""Each library of the station compiles against the folders below it only:
a header of a folder above it is not found. Probes are compiled with the
include path that the build gives each library.

Run as: test_layers.py BUILD_DIR
"""

import os
import subprocess
import sys
import tempfile

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
CXX = os.environ.get("CXX", "c++")

# (library, header, whether it may be included)
CASES = [
    ("md_platform", "platform/clock.h", True),
    ("md_platform", "tv/core/view.h", False),
    ("md_text", "text/format.h", True),
    ("md_text", "platform/ticks.h", False),
    ("md_tv_core", "platform/clock.h", True),
    ("md_tv_core", "tv/core/view.h", True),
    ("md_tv_core", "tv/controls/dialog.h", False),
    ("md_tv_core", "tv/terminal/terminal_backend.h", False),
    ("md_tv_core", "tv/testing/test_backend.h", False),
    ("md_tv_core", "toolkit/commands.h", False),
    ("md_tv_controls", "tv/core/group.h", True),
    ("md_tv_controls", "tv/terminal/terminal_backend.h", False),
    ("md_tv_controls", "tv/testing/test_backend.h", False),
    ("md_tv_terminal", "tv/core/backend.h", True),
    ("md_tv_terminal", "tv/controls/dialog.h", False),
    ("md_tv_test", "tv/core/program.h", True),
    ("md_tv_test", "tv/terminal/terminal_backend.h", False),
    ("md_toolkit", "tv/controls/dialog.h", True),
    ("md_toolkit", "tv/terminal/terminal_backend.h", False),
    ("md_toolkit", "tv/testing/test_backend.h", False),
    ("md_toolkit", "store/month_data.h", False),
    ("md_toolkit", "display/live_text.h", False),
    ("md_store", "text/format.h", True),
    ("md_store", "link/link.h", False),
    ("md_link", "store/month_cache.h", True),
    ("md_link", "display/live_text.h", False),
    ("md_station", "link/link.h", True),
    ("md_station", "store/month_cache.h", True),
    ("md_station", "tv/core/view.h", False),
    ("md_station", "toolkit/message_boxes.h", False),
    ("md_station", "frame/monitor_app.h", False),
    ("md_headless", "station/station.h", True),
    ("md_headless", "tv/core/program.h", False),
    ("md_headless", "toolkit/critical_error.h", False),
    ("md_headless", "display/main_window.h", False),
    ("md_headless", "frame/monitor_app.h", False),
    ("md_display", "link/device_state.h", True),
    ("md_display", "eval/evaluation.h", False),
    ("md_display", "frame/monitor_app.h", False),
    ("md_eval", "display/quarter_list.h", True),
    ("md_eval", "frame/monitor_app.h", False),
    ("md_info", "eval/evaluation.h", False),
    ("md_frame", "info/device_info_dialog.h", True),
    ("md_frame", "feed/mqtt_feed.h", False),
    ("md_frame", "tv/terminal/terminal_backend.h", True),
    ("md_report", "store/month_data.h", True),
    ("md_report", "tv/core/view.h", False),
    ("md_feed", "report/quarter_clock.h", True),
    ("md_sim", "sim/regulator.h", True),
    ("md_sim", "store/month_data.h", False),
]


def compiles(library, header, work):
    probe = os.path.join(work, "probe.cpp")
    with open(probe, "w") as f:
        f.write(f'#include "{header}"\n')
    view = os.path.join(BUILD, "layers", library)
    result = subprocess.run([CXX, "-std=c++20", "-fsyntax-only", "-I", view, probe],
                            capture_output=True, text=True)
    return result.returncode == 0, result.stderr


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for library, header, allowed in CASES:
            if not os.path.isdir(os.path.join(BUILD, "layers", library)):
                print(f"FAIL: {library} has no include view in {BUILD}/layers")
                failures += 1
                continue
            ok, errors = compiles(library, header, work)
            if ok != allowed:
                want = "compiles" if allowed else "is refused"
                print(f"FAIL: {library} including {header}: expected it {want}")
                if allowed:
                    print(errors[:2000])
                failures += 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
