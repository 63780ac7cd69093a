#!/usr/bin/env python3
"""Every benchmark figure beside its goal, and one table of them all.

A benchmark script calls begin() when it starts, then figure() for each
figure it measured, or skipped() when it cannot run on this machine. Each
call prints its line; when the environment variable MD_BENCH_FIGURES names
a file, it also appends one JSON line to that file, so that the figures of
several scripts end up together.

Run as: figures.py FILE

prints the table of the figures in FILE in the order they came: figure,
value, goal, and a mark on every figure past its goal; a script that began
and recorded nothing is named too. It exits 0 always: a figure past its
goal is news, not a reason to stop `make bench`.
"""

import json
import os
import sys

FILE_VARIABLE = "MD_BENCH_FIGURES"
PAST = "<< past its goal"


def _append(entry):
    path = os.environ.get(FILE_VARIABLE)
    if path:
        with open(path, "a") as f:
            f.write(json.dumps(entry) + "\n")


def begin(script):
    """Notes that script ran, so that the table can say when it recorded nothing."""
    _append({"script": script, "begun": True})


def skipped(script, reason):
    print(f"{script}: skipped: {reason}", flush=True)
    _append({"script": script, "skipped": reason})


def figure(script, name, value, unit, goal, met, places=2, detail=""):
    """Prints and records one figure; value None is a figure that could not
    be measured, which counts as past its goal. Returns whether it met it."""
    shown = "not measured" if value is None else f"{value:.{places}f} {unit}".rstrip()
    met = bool(met) and value is not None
    line = f"{script}: {name}: {shown} (goal {goal}): {'OK' if met else 'MISSED'}"
    print(line + (f"; {detail}" if detail else ""), flush=True)
    _append({"script": script, "figure": name, "value": value, "unit": unit, "shown": shown,
             "goal": goal, "met": met, "detail": detail})
    return met


def read_entries(path):
    """The entries of the file; a line that is not a whole entry (a script
    killed while it wrote) is returned as a note instead."""
    entries, notes = [], []
    with open(path, errors="replace") as f:
        for number, line in enumerate(f, 1):
            try:
                entry = json.loads(line)
                if not isinstance(entry, dict) or "script" not in entry:
                    raise ValueError
                entries.append(entry)
            except ValueError:
                notes.append(f"line {number} of {path} is not a figure: {line.strip()[:60]!r}")
    return entries, notes


def table_rows(entries):
    """(figure, value, goal, mark) rows in the order the entries came; a
    script that recorded no figure gets one row where they would have been."""
    recorded = {e["script"] for e in entries if "figure" in e}
    skipped_scripts = {e["script"] for e in entries if "skipped" in e}
    rows, said = [], set()
    for entry in entries:
        script = entry["script"]
        if "figure" in entry:
            rows.append((f"{script}: {entry['figure']}", entry["shown"], entry["goal"],
                         "" if entry["met"] else PAST))
        elif "skipped" in entry:
            rows.append((script, "nothing recorded", "", "skipped: " + entry["skipped"]))
        elif script not in recorded | skipped_scripts | said:
            said.add(script)
            rows.append((script, "nothing recorded", "",
                         "it stopped before its first figure (see its output above)"))
    return rows


def print_table(rows, out=sys.stdout):
    header = ("figure", "value", "goal", "")
    widths = [max(len(row[i]) for row in [header, *rows]) for i in range(3)]
    for row in [header, *rows]:
        out.write("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip()
                  + ("  " + row[3] if row[3] else "") + "\n")


def main():
    if len(sys.argv) != 2:
        print("usage: figures.py FILE")
        return 0
    path = sys.argv[1]
    print(f"\nThe benchmarks' figures beside their goals ({path}):")
    if not os.path.exists(path):
        print("no figure was recorded: the file does not exist")
        return 0
    entries, notes = read_entries(path)
    rows = table_rows(entries)
    if rows:
        print_table(rows)
    else:
        print("no figure was recorded")
    for note in notes:
        print(note)
    figures = [e for e in entries if "figure" in e]
    past = sum(1 for e in figures if not e["met"])
    print(f"{len(figures)} figures, {past} past their goal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
