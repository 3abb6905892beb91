#!/usr/bin/env python3
"""The layout of the program's folders: each folder's files include only folders on a lower
floor. Both front ends (app/, the window program, and cli/, vfu) stand on the top floor and
share what lies below; neither includes the other.

    include_layout.py [ROOT]   # prints each include that runs up or sideways; exit 1 if any
"""
import pathlib
import re
import sys

# The floors, lowest first. Folders on one floor include none of each other.
FLOORS = [
    ["resources", "records", "device"],
    ["dfu"],
    ["base"],
    ["worker", "report"],
    ["flow"],
    ["ui", "log"],
    ["app", "cli"],
]
FLOOR_OF = {folder: n for n, floor in enumerate(FLOORS) for folder in floor}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def wrong_includes(root):
    """(file, line number, included folder) for each include that runs up or sideways."""
    found = []
    for folder, floor in sorted(FLOOR_OF.items()):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match or match.group(1) == folder:
                    continue
                target = match.group(1)
                if target in FLOOR_OF and FLOOR_OF[target] >= floor:
                    found.append((path.relative_to(root), number, target))
    return found


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parents[2])
    found = wrong_includes(root)
    for path, number, target in found:
        print(f"{path}:{number}: includes {target}/, which is not on a lower floor")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
