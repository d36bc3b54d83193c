#!/usr/bin/env python3
"""Compares two copies of a Wine prefix's registry files and prints the keys
and values that one run added, removed or changed. Wine itself stamps keys
with times and rewrites a few keys of its own on every start (the display
driver's properties and date, its font lists); those are left out.

    registry_diff.py BEFORE_DIR AFTER_DIR     exit 1 if anything changed
"""
import os
import re
import sys

FILES = ("system.reg", "user.reg", "userdef.reg")
WINE_OWN = (
    re.compile(r"^System\\\\CurrentControlSet\\\\Enum\\\\"),
    re.compile(r"^Software\\\\Wine\\\\Fonts"),
)


def entries(path):
    found = set()
    key = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            header = re.match(r"^\[(.*)\](?: \d+)?$", line)
            if header:
                key = header.group(1)
                found.add((key, None))
            elif key is not None and line and not line.startswith("#") and not line.startswith(";"):
                found.add((key, line))
    return {e for e in found
            if not any(p.match(e[0]) for p in WINE_OWN) and not (e[1] or "").startswith('"DriverDateData"=')}


def main(before, after):
    changed = False
    for name in FILES:
        a, b = entries(os.path.join(before, name)), entries(os.path.join(after, name))
        for key, value in sorted(b - a, key=str):
            print(f"{name}: added [{key}] {value or ''}")
            changed = True
        for key, value in sorted(a - b, key=str):
            print(f"{name}: removed [{key}] {value or ''}")
            changed = True
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
