#!/usr/bin/env python3
"""docs/architecture.md is the build of today: its table of links and its
drawing are what tools/architecture_graph.py makes from the link graph now,
and its Layout names every folder the build has a target in.

Run as: test_architecture.py

The committed part is of a build with every optional part; where this
machine lacks one (libmosquitto, libpq) the comparison is skipped, and fails
instead when CI=true.
"""

import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import architecture_graph  # noqa: E402
import check_layers  # noqa: E402
from tmux_util import check, report  # noqa: E402

SKIP = 77
LAYOUT_ROW = re.compile(r"^\| \[`([^`]+?)/?`\]\(", re.M)


def fixture_graph():
    """A program over two libraries, one of which the other links too."""
    targets = {name: {"folder": folder, "sources": set(), "includes": []}
               for name, folder in (("prog", "apps/prog"), ("md_top", "src/top"), ("md_low", "src/low"),
                                    ("test_low", "tests/low"))}
    links = {"prog": [("md_top", False), ("md_low", False)],
             "md_top": [("md_low", True), ("/usr/lib/x86_64-linux-gnu/libncursesw.so", False)],
             "md_low": [("PkgConfig::LIBPQ", True), ("Threads::Threads", False)],
             "test_low": [("md_low", False)]}
    return check_layers.Graph(targets, links)


def check_generator():
    part = architecture_graph.generated(fixture_graph())
    rows = [line for line in part.splitlines() if line.startswith("| `")]
    check(rows == ["| `prog` | apps/prog |  | `md_low`, `md_top` |",
                   "| `md_top` | src/top | `md_low` | ncursesw |",
                   "| `md_low` | src/low | libpq | threads |"],
          f"the table: top down, PUBLIC apart from PRIVATE, no test, no machine's path: {rows}")
    arrows = [line.strip() for line in part.splitlines() if line.startswith("    ") and "-->" in line]
    check(arrows == ["prog --> md_top", "md_top --> md_low"],
          f"the drawing leaves out a link a longer way down already gives: {arrows}")


def main():
    check_generator()
    with tempfile.TemporaryDirectory(prefix="architecture_test_") as work:
        graph = check_layers.read_graph(work)
    layers = architecture_graph.Layers(graph)
    with open(architecture_graph.DOC) as f:
        document = f.read()
    named = set(LAYOUT_ROW.findall(document))
    for name, target in sorted(layers.targets.items()):
        check(target["folder"] in named, f"the Layout of docs/architecture.md names {target['folder']} ({name})")
    if "md_collect" not in layers.targets:
        if os.environ.get("CI") == "true":
            check(False, "this machine builds no md_collect: the committed graph cannot be compared")
            return report()
        print("skip: this machine builds no md_collect (libmosquitto, libpq): the graph is not compared")
        return report() or SKIP
    today = architecture_graph.replaced(document, architecture_graph.generated(graph))
    check(today == document,
          "docs/architecture.md holds the build's graph of today (python3 tools/architecture_graph.py)")
    return report()


if __name__ == "__main__":
    sys.exit(main())
