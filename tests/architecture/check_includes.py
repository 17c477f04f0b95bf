#!/usr/bin/env python3
"""Checks that each folder of src/ includes only from the layers below it.

Usage: check_includes.py ROOT
Prints every include that breaks a rule as FILE:LINE: text (rule) and exits
1 when there is one.
"""
import pathlib
import re
import sys

QT = "Qt"
# folder of src/ -> what its files must not include: other folders of src/,
# and QT for Qt's headers (<QString>, <QtConcurrent>, …).
FORBIDDEN = {
    "core": ["serial_line", "link", "devsim", "cli", "updater", "configurator", QT],
    "serial_line": ["link", "devsim", "cli", "updater", "configurator", QT],
    "devsim": ["cli", "updater", "configurator", QT],
    # Qt is still allowed in the link: Tarm_SER's worker and the Qt
    # SerialPort on Linux (the link's CMake targets are checked per target).
    "link": ["devsim", "cli", "updater", "configurator"],
    "cli": ["devsim", "updater", "configurator", QT],
    "updater": ["devsim", "cli", "configurator"],
    "configurator": ["devsim", "cli", "updater"],
}
# The simulator shares the boot loader's wire codec, and nothing else of the link.
ALLOWED = {"devsim": {"link/protocol.h"}}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def broken_rule(folder, header):
    """The rule an include of HEADER breaks in FOLDER, or None."""
    if header in ALLOWED.get(folder, ()):
        return None
    top = header.split("/", 1)[0]
    for banned in FORBIDDEN[folder]:
        if banned == QT and re.match(r"Q[A-Za-z]*$|Qt[A-Za-z]*/", header):
            return f"{folder} includes no Qt header"
        if banned != QT and "/" in header and top == banned:
            return f"{folder} includes nothing from {banned}/"
    return None


def main(root):
    faults = []
    src = pathlib.Path(root) / "src"
    for folder in FORBIDDEN:
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                rule = match and broken_rule(folder, match.group(1))
                if rule:
                    faults.append(f"{path.relative_to(root)}:{number}: {line.strip()} ({rule})")
    print("\n".join(faults) if faults else "every include keeps to its layer")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
