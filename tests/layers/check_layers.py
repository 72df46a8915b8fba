#!/usr/bin/env python3
"""Checks that the sources include only headers of their own layer or of the layers below.

Usage: check_layers.py ROOT

Layers of src/, from the bottom: platform, utilities, xdr, logging, ecom, rpc, then loader and conf
(siblings: neither includes the other), driver (the wiring), frontend. A file under src/<layer>/
includes headers of its own layer and of lower ones; the files directly under src/ (the shared
library's load step) may include any layer. Within src/loader, only the target I/O over a DTC
(ecom_loader, loader_io_dtc) reaches ECOM and RPC: the loader's core, every other file there,
includes neither those layers nor the target I/O. The public headers of include/ include only each
other. adapter/ includes only the platform and utilities layers and include/. sim/ includes only
the platform, utilities and xdr layers, the adapter's framing and include/. The platform's
tool-only headers (the k2_platform_tool target: child processes, the environment as the tool
changes it, ...) are for the kestrel2 tool and the tests: nothing that the library, the adapter or
the simulator builds includes them, except their own platform halves.

A quoted include is looked up beside the including file, then under src/, include/ and adapter/;
an angle include under src/ and include/ (anything else is a system header). A quoted include
found nowhere is a finding too, so a header cannot slip past by a path the check does not know.
Prints every finding and exits 1 when there is one.
"""
import os
import re
import sys

RANKS = {"platform": 0, "utilities": 1, "xdr": 2, "logging": 3, "ecom": 4, "rpc": 5,
         "loader": 6, "conf": 6, "driver": 7, "frontend": 8}
ADAPTER_MAY_USE = {"platform", "utilities"}
SIM_MAY_USE = {"platform", "utilities", "xdr"}
LOADER_TARGET_IO = {"ecom_loader", "loader_io_dtc"}
LOADER_CORE_MAY_NOT_USE = {"ecom", "rpc"}
PLATFORM_TOOL_ONLY = {"child_process.h", "environment.h", "loaded_library.h", "new_file.h",
                      "program_folder.h", "stream_redirect.h", "terminal.h"}
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def part_of(root, path):
    """The part a file belongs to: ("src", layer), ("src", None) for files directly under src/,
    ("public",), ("adapter",), ("sim",) or None for anything else."""
    rel = os.path.relpath(path, root).split(os.sep)
    if rel[0] == "src":
        return ("src", rel[1] if len(rel) > 2 else None)
    if rel[0] == "include":
        return ("public",)
    if rel[0] in ("adapter", "sim"):
        return (rel[0],)
    return None


def resolve(root, including, kind, name):
    """Path of the included file, or None when it is a system header or found nowhere."""
    here = os.path.dirname(including)
    bases = [here] if kind == '"' else []
    bases += [os.path.join(root, "src"), os.path.join(root, "include")]
    if kind == '"':
        bases.append(os.path.join(root, "adapter"))
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def allowed(source, target):
    """Whether a file of part `source` may include a header of part `target`."""
    if target == ("public",) or target == source:
        return True
    if source == ("public",):
        return False
    if source[0] == "src":
        if target[0] != "src" or target[1] is None:
            return False
        if source[1] is None:
            return True
        return RANKS[target[1]] < RANKS[source[1]]
    if source == ("adapter",):
        return target[0] == "src" and target[1] in ADAPTER_MAY_USE
    if source == ("sim",):
        return target == ("adapter",) or (target[0] == "src" and target[1] in SIM_MAY_USE)
    return False


def in_loader(root, path):
    """The name without extension of a file directly under src/loader/, or None."""
    rel = os.path.relpath(path, root).split(os.sep)
    if len(rel) == 3 and rel[:2] == ["src", "loader"]:
        return os.path.splitext(rel[2])[0]
    return None


def loader_core_may_include(root, target_path, target):
    """Whether a file of the loader's core may include `target_path` (of part `target`), which
    the layer order already allows."""
    if target[0] == "src" and target[1] in LOADER_CORE_MAY_NOT_USE:
        return False
    return in_loader(root, target_path) not in LOADER_TARGET_IO


def tool_only(root, path):
    """Whether `path` is one of the platform's tool-only headers."""
    rel = os.path.relpath(path, root).split(os.sep)
    return rel[:2] == ["src", "platform"] and len(rel) == 3 and rel[2] in PLATFORM_TOOL_ONLY


def describe(root, part):
    return "src/" + part[1] if part[0] == "src" and part[1] else (
        "src" if part[0] == "src" else {"public": "include"}.get(part[0], part[0]))


def check_file(root, path):
    source = part_of(root, path)
    rel = os.path.relpath(path, root)
    if source[0] == "src" and source[1] is not None and source[1] not in RANKS:
        return [f"{rel}: no layer known for src/{source[1]}"]
    problems = []
    stem = in_loader(root, path)
    core = stem is not None and stem not in LOADER_TARGET_IO
    text = open(path, encoding="utf-8", errors="replace").read()
    for kind, name in INCLUDE.findall(text):
        target_path = resolve(root, path, kind, name)
        if target_path is None:
            if kind == '"':
                problems.append(f"{rel}: includes \"{name}\", found nowhere")
            continue
        target = part_of(root, target_path)
        if target is None or not allowed(source, target):
            where = describe(root, target) if target else os.path.relpath(target_path, root)
            problems.append(f"{rel}: {describe(root, source)} includes {where} ({name})")
        elif tool_only(root, target_path) and source != ("src", "platform"):
            problems.append(f"{rel}: {describe(root, source)} includes the tool-only "
                            f"{os.path.relpath(target_path, root)} ({name})")
        elif core and not loader_core_may_include(root, target_path, target):
            where = describe(root, target)
            if target == source:
                where = os.path.relpath(target_path, root)
            problems.append(f"{rel}: the loader's core includes {where} ({name})")
    return problems


def main():
    root = os.path.abspath(sys.argv[1])
    problems = []
    checked = 0
    for top in ("src", "include", "adapter", "sim"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if file.endswith(SOURCE_SUFFIXES):
                    checked += 1
                    problems += check_file(root, os.path.join(folder, file))
    print(f"{checked} files checked, {len(problems)} finding(s)")
    for problem in problems:
        print("  " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
