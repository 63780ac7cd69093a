#!/usr/bin/env python3
"""Every #include of the tree is one the link graph and the rules allow.

Run as: check_layers.py

The graph is CMake's own: a scratch configuration of the source tree
(with every optional part that this machine has, so that a build without
the feed still has the feed's includes checked) writes CMake's --graphviz output, which
tells each link's visibility, and the file API's code model, which tells
each target's folder, sources and include path. An include is resolved as
the compiler would (the including file's folder, then the target's include
path) and is allowed when the header's folder belongs to the including
target itself, or to a target it links directly, or to one reached from
those through PUBLIC or INTERFACE links. The tests' fixtures (headers under
tests/) may be shared by every test and by nothing else. An include in
angle brackets is looked for on the include path alone: one of the tree's
headers is held to the graph like any other, and the rest are the system's.

Beyond the graph, RULES keeps the system libraries in their rooms and a few
headers to the folders that own them; they are read from the text of every
file, whether or not this machine builds its folder.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECKED = ("src", "apps", "sim", "tests", "bench", "fuzz")
INCLUDE = re.compile(r"^\s*#\s*include\b[ \t]*(.*?)[ \t]*$", re.M)
# What follows #include: "quoted" or <angled>, and nothing after it but a comment.
FORM = re.compile(r'^(?:"([^"]+)"|<([^>]+)>)\s*(?://.*|/\*.*)?$')

ONLY, NEVER = "only", "never"
# (what it is, the includes it covers as a whole-name pattern (headers of the
# tree by their path under src/), ONLY or NEVER, the folders). ONLY: no file
# outside the folders includes them; NEVER: no file inside them does. The
# tests of a folder (tests/ and its top folder under src/) keep to its rules.
RULES = [
    ("ncursesw", r"(ncursesw/)?(n?curses|term|termcap|panel|menu|form|unctrl)\.h", ONLY,
     ("src/tv/terminal",)),
    ("libmosquitto", r"mosquitto(_\w+)?\.h|mqtt_protocol\.h", ONLY, ("src/feed", "src/collect")),
    ("libpq", r"libpq-fe\.h|libpq/.+|postgresql/.+|postgres_ext\.h|pg_config\w*\.h", ONLY,
     ("src/collect",)),
    ("ALSA", r"alsa/.+|sys/asoundlib\.h", ONLY, ("src/platform",)),
    ("the month cache", r"store/month_cache\.h", NEVER, ("src/feed",)),
]

# The toolkit's pairs that know each other by design: a view its owner group,
# a window its frame, the program its status line. No other files of src/
# include each other round, through their headers or their sources.
CYCLES = {
    frozenset({"tv/core/group", "tv/core/view"}),
    frozenset({"tv/controls/frame", "tv/controls/window"}),
    frozenset({"tv/core/program", "tv/core/status_line"}),
}

# Includes that break a rule for now, (the file, the header as RULES names
# it), each with why: a line goes when its file keeps to the rule, and the
# check fails on a line that is no longer needed. None today.
PENDING = set()

# A variable that a header of src/ declares extern is state shared between
# folders. The station core owns its state and hands it out typed, so none
# is allowed but constants, and the toolkit's own program statics.
EXTERN = re.compile(r'^[ \t]*extern[ \t]+(?!"C")(?!const\b)(?!constexpr\b)([^;(){}]*);', re.M)
GLOBALS_ALLOWED = ("src/tv",)
MUTABLE_GLOBAL = "a mutable global shared between folders"

# How --graphviz draws a link: a plain edge is PUBLIC.
EDGE = re.compile(r'^\s*"\w+" -> "\w+"\s*(?:\[ style = (\w+) \])?\s*// (\S+) -> (\S+)$', re.M)
PROPAGATING = {None: True, "solid": True, "dashed": True, "dotted": False}  # dashed: INTERFACE


class Graph:
    def __init__(self, targets, links):
        self.targets = targets  # name -> {"folder", "sources", "includes"}
        self.links = links  # name -> [(dependency, propagates)]
        self.by_folder = {}
        self.by_source = {}
        for name, target in targets.items():
            self.by_folder.setdefault(target["folder"], []).append(name)
            for source in target["sources"]:
                self.by_source.setdefault(source, []).append(name)

    def visible(self, name):
        """The targets whose headers name may include."""
        seen = {name}
        todo = [dep for dep, _ in self.links.get(name, [])]
        while todo:
            dep = todo.pop()
            if dep in seen:
                continue
            seen.add(dep)
            todo.extend(d for d, propagates in self.links.get(dep, []) if propagates)
        return seen

    def owners(self, path):
        """The targets a file of the tree is compiled for (a header: its folder's)."""
        return self.by_source.get(path) or self.by_folder.get(os.path.dirname(path), [])


def read_graph(work):
    query = os.path.join(work, ".cmake", "api", "v1", "query")
    os.makedirs(query)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    command = ["cmake", "-S", SOURCE, "-B", work, f"--graphviz={work}/links.dot", "-DMD_TESTS=ON"]
    if shutil.which("ninja"):
        command += ["-G", "Ninja"]
    if os.environ.get("CXX"):
        command.append(f"-DCMAKE_CXX_COMPILER={os.environ['CXX']}")
    run = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise RuntimeError(f"the scratch configuration failed:\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
    reply = os.path.join(work, ".cmake", "api", "v1", "reply")
    with open(glob.glob(os.path.join(reply, "codemodel-v2-*.json"))[0]) as f:
        codemodel = json.load(f)
    targets = {}
    for entry in codemodel["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"])) as f:
            target = json.load(f)
        includes = []
        for group in target.get("compileGroups", []):
            includes += [i["path"] for i in group.get("includes", []) if i["path"] not in includes]
        targets[target["name"]] = {
            "folder": target["paths"]["source"],
            "sources": {s["path"] for s in target.get("sources", [])},
            "includes": includes,
        }
    links = {}
    with open(os.path.join(work, "links.dot")) as f:
        for style, source, dependency in EDGE.findall(f.read()):
            links.setdefault(source, []).append((dependency, PROPAGATING[style or None]))
    return Graph(targets, links)


def includes(text):
    """Each include of a file: (header, form), form '"' or '<', None where it cannot be read."""
    found = []
    for rest in INCLUDE.findall(text):
        form = FORM.match(rest)
        if form is None:
            found.append((rest, None))
        else:
            found.append((form.group(1) or form.group(2), '"' if form.group(1) else "<"))
    return found


def resolve(header, including, include_path, form):
    """The header's path relative to the tree, as the compiler finds it; None if it does not."""
    here = [os.path.join(SOURCE, os.path.dirname(including))] if form == '"' else []
    for folder in here + include_path:
        candidate = os.path.normpath(os.path.join(folder, header))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, SOURCE)
    return None


def rule_name(path, header, form):
    """How RULES names an include: a header of the tree by its path under src/."""
    here = [os.path.dirname(path)] if form == '"' else []
    for folder in here + ["src"]:
        candidate = os.path.normpath(os.path.join(folder, header))
        if candidate.startswith("src" + os.sep) and os.path.isfile(os.path.join(SOURCE, candidate)):
            return os.path.relpath(candidate, "src")
    return header


def is_test(path):
    return path.startswith("tests" + os.sep)


def within(path, folder):
    """Whether path is in folder or among the tests of folder's top folder."""
    top = folder.split("/")[1]
    return path.startswith(folder + "/") or path.startswith(f"tests/{top}/")


def broken_rules(path, name):
    """The RULES that path breaks by including name."""
    broken = []
    for what, pattern, kind, folders in RULES:
        if not re.fullmatch(pattern, name):
            continue
        inside = any(within(path, folder) for folder in folders)
        if kind == ONLY and not inside:
            broken.append(f"{what} is only for {', '.join(folders)}")
        elif kind == NEVER and inside:
            broken.append(f"{what} is never for {', '.join(folders)}")
    return broken


def check_rules(path, found):
    refused = []
    for header, form in found:
        if form is None:
            refused.append((path, header, "an include the check cannot read"))
            continue
        name = rule_name(path, header, form)
        if (path, name) not in PENDING:
            refused += [(path, header, reason) for reason in broken_rules(path, name)]
    return refused


def check_graph(graph, path, found):
    owners = graph.owners(path)
    if not owners:
        return []  # a folder this configuration does not build (the feed without libmosquitto)
    include_path = []
    for owner in owners:
        include_path += [p for p in graph.targets[owner]["includes"] if p not in include_path]
    visible = set().union(*(graph.visible(owner) for owner in owners))
    refused = []
    for header, form in found:
        if form is None:
            continue
        located = resolve(header, path, include_path, form)
        if located is None:
            if form == '"':
                refused.append((path, header, f"not on the include path of {', '.join(owners)}"))
            continue  # a system header
        if located.startswith(".." + os.sep):
            continue  # generated beside the build (build_config.h), or the system's
        if is_test(located) and located != path and not graph.by_source.get(located):
            if not is_test(path):
                refused.append((path, header, "a test fixture, outside the tests"))
            continue
        providers = graph.owners(located)
        if not providers:
            continue  # its folder is not built in this configuration
        if not visible.intersection(providers):
            refused.append((path, header, f"{'/'.join(providers)} is not linked by {', '.join(owners)}"))
    return refused


def check_file(graph, path, text):
    """The refused includes of one file: (path, header, reason)."""
    found = includes(text)
    return check_rules(path, found) + check_graph(graph, path, found)


def tree_files():
    for top in CHECKED:
        for folder, _, names in os.walk(os.path.join(SOURCE, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(folder, name), SOURCE)
                    with open(os.path.join(SOURCE, path), errors="replace") as f:
                        yield path, f.read()


def check(graph, files):
    refused = []
    for path, text in files:
        refused += check_file(graph, path, text)
    return refused


def unneeded(files):
    """The PENDING lines whose file keeps to the rules, and the RULES that cover no include."""
    breaking = set()
    covered = set()
    for path, text in files:
        for header, form in includes(text):
            if form is None:
                continue
            name = rule_name(path, header, form)
            if broken_rules(path, name):
                breaking.add((path, name))
            covered.update(rule[0] for rule in RULES if re.fullmatch(rule[1], name))
    stale = [(path, name, "keeps to the rules now: its line in PENDING goes")
             for path, name in sorted(PENDING - breaking)]
    stale += [("RULES", what, "covers no include of the tree: has its header moved?")
              for what, _, _, _ in RULES if what not in covered]
    return stale


def components(files):
    """Which headers of src/ each header or source, by its path under src/ without the
    extension, includes: a class's header and source are one component."""
    edges = {}
    for path, text in files:
        if not path.startswith("src" + os.sep):
            continue
        component = os.path.splitext(os.path.relpath(path, "src"))[0]
        edges.setdefault(component, set())
        for header, form in includes(text):
            name = rule_name(path, header, form) if form else header
            if os.path.isfile(os.path.join(SOURCE, "src", name)):
                edges[component].add(os.path.splitext(name)[0])
        edges[component].discard(component)
    return edges


def cycles(files):
    """The sets of components that include each other round, but those of CYCLES."""
    edges = components(files)
    found = []
    done = set()
    for start in sorted(edges):
        if start in done:
            continue
        # The components start reaches and that reach start back.
        reached = reach(edges, start)
        ring = {c for c in reached if start in reach(edges, c)} | {start}
        done |= ring
        if len(ring) > 1 and frozenset(ring) not in CYCLES:
            found.append(ring)
    return found


def reach(edges, start):
    seen = set()
    todo = list(edges.get(start, ()))
    while todo:
        component = todo.pop()
        if component not in seen:
            seen.add(component)
            todo.extend(edges.get(component, ()))
    return seen


def mutable_globals(path, text):
    """The mutable variables a header of src/ shares: (path, declaration, reason)."""
    if not path.startswith("src" + os.sep) or not path.endswith(".h"):
        return []
    if any(within(path, folder) for folder in GLOBALS_ALLOWED):
        return []
    return [(path, " ".join(m.group(1).split()), MUTABLE_GLOBAL)
            for m in EXTERN.finditer(text)]


def check_tree(graph):
    files = list(tree_files())
    refused = check(graph, files) + unneeded(files)
    refused += [r for path, text in files for r in mutable_globals(path, text)]
    refused += [("src", " <-> ".join(sorted(ring)), "include each other round") for ring in cycles(files)]
    return refused


def main():
    with tempfile.TemporaryDirectory(prefix="layers_") as work:
        refused = check_tree(read_graph(work))
    for path, header, reason in refused:
        what = header if reason == MUTABLE_GLOBAL else f'#include "{header}"'
        print(f"{path}: {what}: {reason}")
    print(f"{len(refused)} includes against the link graph or the rules")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
