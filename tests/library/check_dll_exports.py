#!/usr/bin/env python3
"""Checks that a Windows DLL's export table holds exactly the names of its .def export list.

Usage: check_dll_exports.py OBJDUMP LIBRARY DEF_FILE
Reads the export table with `OBJDUMP -p` and the names under EXPORTS in the .def file. Prints
every exported name that is not listed, every listed name that is not exported and every name
with a decoration (an "@N" suffix or a leading underscore); exits 1 when there is one.
"""
import re
import subprocess
import sys


def listed_names(def_path):
    names, in_exports = [], False
    for line in open(def_path):
        line = line.split(";")[0].strip()
        if not line:
            continue
        if line.upper() == "EXPORTS":
            in_exports = True
        elif in_exports:
            names.append(line.split()[0])
    return names


def exported_names(objdump, library):
    out = subprocess.run([objdump, "-p", library], check=True, capture_output=True,
                         text=True).stdout
    table = re.search(r"\[Ordinal/Name Pointer\] Table\n(.*?)(?:\n\s*\n|\Z)", out, flags=re.S)
    if not table:
        return []
    return [line.split("]")[-1].strip() for line in table.group(1).splitlines() if "]" in line]


def main():
    objdump, library, def_file = sys.argv[1:4]
    listed = listed_names(def_file)
    exported = exported_names(objdump, library)
    stray = sorted(set(exported) - set(listed))
    missing = sorted(set(listed) - set(exported))
    decorated = sorted(n for n in exported if "@" in n or n.startswith("_"))
    print(f"{len(exported)} exported names, {len(listed)} listed")
    for name in stray:
        print("  not listed:", name)
    for name in missing:
        print("  not exported:", name)
    for name in decorated:
        print("  decorated:", name)
    return 1 if stray or missing or decorated or not listed else 0


if __name__ == "__main__":
    sys.exit(main())
