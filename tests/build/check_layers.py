#!/usr/bin/env python3
"""Every #include "..." of the tree is one the link graph allows.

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
tests/) may be shared by every test and by nothing else.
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
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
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


def resolve(header, including, include_path):
    """The header's path relative to the tree, as the compiler finds it; None if it does not."""
    for folder in [os.path.join(SOURCE, os.path.dirname(including))] + include_path:
        candidate = os.path.normpath(os.path.join(folder, header))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, SOURCE)
    return None


def is_test(path):
    return path.startswith("tests" + os.sep)


def check_file(graph, path, text):
    """The refused includes of one file: (path, header, reason)."""
    owners = graph.owners(path)
    if not owners:
        return []  # a folder this configuration does not build (the feed without libmosquitto)
    include_path = []
    for owner in owners:
        include_path += [p for p in graph.targets[owner]["includes"] if p not in include_path]
    visible = set().union(*(graph.visible(owner) for owner in owners))
    refused = []
    for header in INCLUDE.findall(text):
        found = resolve(header, path, include_path)
        if found is None:
            refused.append((path, header, f"not on the include path of {', '.join(owners)}"))
            continue
        if found.startswith(".." + os.sep):
            continue  # generated beside the build (build_config.h)
        if is_test(found) and found != path and not graph.by_source.get(found):
            if not is_test(path):
                refused.append((path, header, "a test fixture, outside the tests"))
            continue
        providers = graph.owners(found)
        if not providers:
            continue  # its folder is not built in this configuration
        if not visible.intersection(providers):
            refused.append((path, header, f"{'/'.join(providers)} is not linked by {', '.join(owners)}"))
    return refused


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


def main():
    with tempfile.TemporaryDirectory(prefix="layers_") as work:
        graph = read_graph(work)
        refused = check(graph, tree_files())
    for path, header, reason in refused:
        print(f"{path}: #include \"{header}\": {reason}")
    print(f"{len(refused)} includes against the link graph")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
