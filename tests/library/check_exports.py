#!/usr/bin/env python3
"""Checks a shared library's dynamic symbol table against its export list, both ways.

Usage: check_exports.py LIBRARY VERSION_SCRIPT

- Every name of the version script's `global:` section is defined and exported by the library
  (a name of NOT_YET_DEFINED must instead still be undefined: the check then says to drop it
  from that list).
- Nothing else is exported: every defined dynamic symbol is a listed name.

A `global:` entry ending in `*` stands for the functions of WILDCARDS, which must all match it; a
defined symbol that matches the pattern but is not one of those functions counts as unlisted.
Prints what it found and exits 1 on any finding.
"""
import re
import subprocess
import sys

# The functions that each wildcard of the export list stands for.
WILDCARDS = {
    "xdrmem_*": [
        "xdrmem_create", "xdrmem_getlong", "xdrmem_putlong", "xdrmem_getbytes",
        "xdrmem_putbytes", "xdrmem_getpos", "xdrmem_setpos", "xdrmem_inline", "xdrmem_destroy",
    ],
}

# Listed names whose code has not landed yet. Empty this list as each one is defined.
NOT_YET_DEFINED = []


def listed_names(script_path):
    """The names of the version script's global: section, wildcards expanded."""
    text = open(script_path).read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    match = re.search(r"global:(.*?)local:", text, flags=re.S)
    if not match:
        sys.exit(f"{script_path}: no global: section")
    names = []
    for entry in (e.strip() for e in match.group(1).split(";")):
        if not entry:
            continue
        if "*" in entry:
            if entry not in WILDCARDS:
                sys.exit(f"{script_path}: wildcard {entry} has no list of functions here")
            names += WILDCARDS[entry]
        else:
            names.append(entry)
    return names


def exported_symbols(library):
    """Names of the defined symbols of the library's dynamic symbol table."""
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


def findings(listed, exported):
    problems = []
    for pattern, functions in WILDCARDS.items():
        problems += [f"{name} does not match its wildcard {pattern}"
                     for name in functions if not name.startswith(pattern.rstrip("*"))]
    for name in NOT_YET_DEFINED:
        if name not in listed:
            problems.append(f"not in the export list: {name} (of the not-yet-defined names)")
        elif name in exported:
            problems.append(f"defined now: {name} (remove it from NOT_YET_DEFINED)")
    problems += [f"listed but not exported: {name}"
                 for name in listed if name not in exported and name not in NOT_YET_DEFINED]
    problems += [f"exported but not listed: {name}"
                 for name in sorted(exported) if name not in listed]
    return problems


def main():
    library, script = sys.argv[1], sys.argv[2]
    listed = listed_names(script)
    exported = exported_symbols(library)
    problems = findings(listed, exported)
    print(f"{len(listed)} listed names ({len(NOT_YET_DEFINED)} not yet defined), "
          f"{len(exported)} exported symbols, {len(problems)} finding(s)")
    for problem in problems:
        print("  " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
