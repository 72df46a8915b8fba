#!/usr/bin/env python3
"""Checks that a shared library's dynamic symbol table defines only names of its export list.

Usage: check_exports.py LIBRARY VERSION_SCRIPT
The version script's `global:` names may end in `*` (a prefix). Prints every defined dynamic
symbol that is not listed and exits 1 when there is one.
"""
import re
import subprocess
import sys


def listed_patterns(script_path):
    text = open(script_path).read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    match = re.search(r"global:(.*?)local:", text, flags=re.S)
    if not match:
        sys.exit(f"{script_path}: no global: section")
    return [name.strip() for name in match.group(1).split(";") if name.strip()]


def is_listed(symbol, patterns):
    for pattern in patterns:
        if pattern.endswith("*") and symbol.startswith(pattern[:-1]):
            return True
        if symbol == pattern:
            return True
    return False


def main():
    library, script = sys.argv[1], sys.argv[2]
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
    patterns = listed_patterns(script)
    stray = [s for s in symbols if not is_listed(s.split("@")[0], patterns)]
    print(f"{len(symbols)} exported symbols, {len(stray)} not in the export list")
    for symbol in stray:
        print("  not listed:", symbol)
    return 1 if stray else 0


if __name__ == "__main__":
    sys.exit(main())
