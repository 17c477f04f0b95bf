#!/usr/bin/env python3
"""Checks the documents a reader follows: README.md and docs/*.md.

Usage: check_doc_links.py ROOT
- every relative link ([text](path), ![alt](path), path#anchor, #anchor)
  names a file or folder that exists, and an anchor a heading of that file;
- every picture in docs/images is shown by one of the documents (or by a
  note in docs/incoming/ that is still to be folded in).
Prints each fault and exits 1 when there is one.
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")


def prose(text):
    """The text without fenced code blocks, indented code and code spans."""
    kept, in_fence = [], False
    for line in text.splitlines():
        if FENCE.match(line.strip()):
            in_fence = not in_fence
            continue
        if in_fence or line.startswith("    ") and not line.lstrip().startswith(("-", "*", "|", "!")):
            continue
        kept.append(re.sub(r"`[^`]*`", "", line))
    return kept


def anchors(path):
    """The anchors GitHub gives the headings of PATH."""
    found, seen = set(), {}
    in_fence = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line.strip()):
            in_fence = not in_fence
        if in_fence or not re.match(r"#{1,6} ", line):
            continue
        slug = line.lstrip("#").strip().lower()
        slug = re.sub(r"[^\w\- ]", "", slug).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def faults_of(document, root):
    faults = []
    for number, line in enumerate(prose(document.read_text(encoding="utf-8")), 1):
        for target in LINK.findall(line):
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue  # https:, mailto:
            file_part, _, anchor = target.partition("#")
            linked = (document.parent / file_part).resolve() if file_part else document
            if not linked.exists():
                faults.append(f"{document.relative_to(root)}: {target}: no such file")
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                faults.append(f"{document.relative_to(root)}: {target}: no such heading")
    return faults


def main(root):
    root = pathlib.Path(root).resolve()
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    faults = []
    shown = set()
    for document in documents:
        faults += faults_of(document, root)
    # Notes waiting to be folded into the documents (docs/incoming/) may
    # show a new picture first.
    for document in set(documents) | set((root / "docs").rglob("*.md")):
        text = document.read_text(encoding="utf-8")
        shown |= {(document.parent / t.split("#")[0]).resolve() for t in LINK.findall(text)}
    for picture in sorted((root / "docs" / "images").iterdir()):
        if picture.resolve() not in shown:
            faults.append(f"docs/images/{picture.name}: shown by no document")
    print("\n".join(faults) if faults else f"{len(documents)} documents: every link resolves")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
