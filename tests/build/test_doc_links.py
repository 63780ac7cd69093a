#!/usr/bin/env python3
"""Every relative link of the documentation leads somewhere.

Run as: test_doc_links.py

A link of README.md, CONTRIBUTING.md or docs/*.md that names no file of the
tree, or a heading that its Markdown file does not have (GitHub's anchors:
the heading in lower case, its punctuation dropped, blanks made hyphens), is
named with its file and line. Links in code (fenced blocks, `spans`) are not
links, and addresses with a scheme (https:, mailto:) are not checked here.
A table of planted documents shows first that a broken link is found.
"""

import glob
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_util import check, report  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+).*?\1")
INLINE_LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HEADING = re.compile(r"^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) outside fenced code blocks."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def links(text):
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("", line)
        for target in INLINE_LINK.findall(line) + REFERENCE.findall(line):
            yield number, target


def anchors(text):
    """The anchors GitHub gives a document's headings, repeats numbered."""
    seen = {}
    found = set()
    for _, line in prose_lines(text):
        heading = HEADING.match(line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def broken(root, document):
    """The broken links of one document: (line, target, why)."""
    with open(document) as f:
        text = f.read()
    found = []
    for number, target in links(text):
        if SCHEME.match(target):
            continue
        path, _, anchor = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
        if os.path.relpath(resolved, root).startswith(".."):
            found.append((number, target, "outside the tree"))
        elif not os.path.exists(resolved):
            found.append((number, target, "no such file"))
        elif anchor:
            if not resolved.endswith(".md") or os.path.isdir(resolved):
                found.append((number, target, "an anchor in a file without headings"))
                continue
            with open(resolved) as f:
                if anchor not in anchors(f.read()):
                    found.append((number, target, "no such heading"))
    return found


def documents(root):
    names = [os.path.join(root, "README.md"), os.path.join(root, "CONTRIBUTING.md")]
    return names + sorted(glob.glob(os.path.join(root, "docs", "*.md")))


# (a planted document's line, whether its link is broken)
CASES = [
    ("[the other](other.md)", False),
    ("[the other](./other.md)", False),
    ("[gone](gone.md)", True),
    ("[a folder](sub/)", False),
    ("[a folder that is gone](nosub/)", True),
    ("![a picture](sub/picture.png)", False),
    ("![a picture that is gone](sub/missing.png)", True),
    ("[a heading](other.md#the-feeds-topics)", False),
    ("[a heading's repeat](other.md#notes-1)", False),
    ("[a heading that is gone](other.md#no-such-heading)", True),
    ("[here](#planted)", False),
    ("[here, gone](#elsewhere)", True),
    ("[an anchor in a picture](sub/picture.png#top)", True),
    ("[above the tree](../../outside.md)", True),
    ("[the web](https://example.invalid/gone.md)", False),
    ("`[in code](gone.md)`", False),
    ("[ref]: gone.md", True),
    ("[ref]: other.md", False),
]


def check_planted():
    with tempfile.TemporaryDirectory(prefix="doc_links_") as root:
        os.makedirs(os.path.join(root, "sub"))
        open(os.path.join(root, "sub", "picture.png"), "w").close()
        with open(os.path.join(root, "other.md"), "w") as f:
            f.write("# Other\n\n## The feed's topics\n\n## Notes\n\n## Notes\n\n```\n# not a heading\n```\n")
        for line, is_broken in CASES:
            document = os.path.join(root, "planted.md")
            with open(document, "w") as f:
                f.write(f"# Planted\n\n```\n[fenced](gone.md)\n```\n\n{line}\n")
            found = broken(root, document)
            check(bool(found) == is_broken, f"{line}: {'broken' if is_broken else 'good'}, found {found}")


def main():
    check_planted()
    for document in documents(SOURCE):
        name = os.path.relpath(document, SOURCE)
        if not check(os.path.exists(document), f"{name} exists"):
            continue
        for number, target, why in broken(SOURCE, document):
            check(False, f"{name}:{number}: {target}: {why}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
