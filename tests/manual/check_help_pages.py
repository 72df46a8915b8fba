#!/usr/bin/env python3
"""Checks the manual pages and the bash completion that the build writes from the programs' help.

  check_help_pages.py completion TOOL COMPLETION_FILE
      the completion script loads in bash and offers, at each level, the commands and options
      that the tool's help lists at that level, and file names for an option's value
  check_help_pages.py man PROGRAM PAGE.1.gz
      the page is compressed as Debian wants, man renders it without a warning, and it holds
      every command (with its own section) and every option of the program's help

The help is read here with its own small parser, not the generator's, so a fault of the
generator's reading shows. Prints one line per failed check; exit status 0 when all held.
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile

failures = []


def check(held, what):
    if not held:
        failures.append(what)
        print("FAILED: " + what)


def help_of(program, *path):
    return subprocess.run([program, *path, "--help"], capture_output=True, text=True,
                          check=True).stdout


def listed(text, heading):
    """The first words of the entries under `heading` ("Subcommands:", "Options:")."""
    match = re.search(r"^" + heading + r"\n((?:  .*\n|\n)*)", text, re.MULTILINE | re.IGNORECASE)
    if not match:
        return []
    return [line.split()[0] for line in match.group(1).splitlines()
            if line.startswith("  ") and not line.startswith("   ")]


def long_options(text):
    return sorted({name for entry in listed(text, "Options:") for name in entry.split(",")
                   if name.startswith("--")})


def offered(completion, words, cwd=None):
    """What the completion offers for the command line `words`, the last one being completed."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kestrel2; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    done = subprocess.run(["bash", "-c", script, "bash", completion, *words], capture_output=True,
                          text=True, cwd=cwd, check=False)
    check(done.returncode == 0 and not done.stderr, f"bash completes {words} without error "
          f"(status {done.returncode}, {done.stderr.strip()!r})")
    return sorted(line for line in done.stdout.splitlines() if line)


def check_completion(tool, completion):
    loaded = subprocess.run(["bash", "-c", 'source "$1" && complete -p kestrel2', "bash",
                             completion], capture_output=True, text=True, check=False)
    check(loaded.returncode == 0 and "_kestrel2" in loaded.stdout,
          "the completion script loads in bash and registers _kestrel2 for kestrel2")
    commands = listed(help_of(tool), "Subcommands:")
    check(len(commands) > 5, f"the tool's help lists its commands ({commands})")
    check(offered(completion, ["kestrel2", ""]) == sorted(commands),
          "kestrel2 <TAB> offers exactly the commands of kestrel2 --help")
    check(offered(completion, ["kestrel2", "in"]) == [c for c in sorted(commands)
                                                      if c.startswith("in")],
          "kestrel2 in<TAB> offers the commands starting with in")
    for command in commands:
        text = help_of(tool, command)
        nested = listed(text, "Subcommands:")
        if nested:
            check(offered(completion, ["kestrel2", command, ""]) == sorted(nested),
                  f"kestrel2 {command} <TAB> offers its commands {nested}")
            for inner in nested:
                check(offered(completion, ["kestrel2", command, inner, "--"])
                      == long_options(help_of(tool, command, inner)),
                      f"kestrel2 {command} {inner} --<TAB> offers its options")
        check(offered(completion, ["kestrel2", "--url", "kestrel:1", command, "--"])
              == long_options(text),
              f"kestrel2 --url kestrel:1 {command} --<TAB> offers the options of {command}")
    with tempfile.TemporaryDirectory() as folder:
        open(os.path.join(folder, "module.out"), "wb").close()
        check(offered(completion, ["kestrel2", "coff", "link", "--firmware", "mod"], folder)
              == ["module.out"], "an option's value completes as a file name")
        check(offered(completion, ["kestrel2", "download", "mod"], folder) == ["module.out"],
              "a command without subcommands completes file names")


def check_man(program, page):
    with open(page, "rb") as file:
        packed = file.read()
    # Debian's lintian wants gzip's best compression (flag 2) and no time stamp.
    check(packed[:2] == b"\x1f\x8b" and packed[8] == 2 and packed[4:8] == b"\0\0\0\0",
          f"{page} is gzip at best compression without a time stamp")
    source = gzip.decompress(packed).decode("utf-8")
    name = os.path.basename(program)
    check(re.search(r'^\.TH "?' + re.escape(name.upper()) + r'"? "?1"?', source, re.MULTILINE)
          is not None, f"the page is {name}(1)")
    rendered = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                              capture_output=True, text=True, check=False,
                              env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    check(rendered.returncode == 0 and not rendered.stderr.strip(),
          f"man renders {page} without warnings ({rendered.stderr.strip()!r})")
    text = source.replace("\\-", "-")
    for option in long_options(help_of(program)):
        check(option in text, f"the page describes {option}")
    pending = [[c] for c in listed(help_of(program), "Subcommands:")]
    while pending:
        path = pending.pop(0)
        check(f'.SS "{name} {" ".join(path)}"' in source,
              f"the page has a section for {name} {' '.join(path)}")
        pending += [path + [c] for c in listed(help_of(program, *path), "Subcommands:")]


def main(argv):
    if len(argv) == 4 and argv[1] == "completion":
        check_completion(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "man":
        check_man(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
