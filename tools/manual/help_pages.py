#!/usr/bin/env python3
"""Writes the manual page and the bash completion of a program from its own --help, at build time.

The programs' command lines are CLI11 parsers, whose help lists "Options:", "Positionals:" and
"Subcommands:" as entries indented by two spaces. Every subcommand's help is read in turn, so a
command or option added to a program appears in its manual page and completion without editing
anything here.

  help_pages.py man PROGRAM NAME VERSION OUT.1.gz      help2man page, with a COMMANDS section
  help_pages.py completion PROGRAM TEMPLATE OUT        bash completion from TEMPLATE

Each file is written under a temporary name and renamed when whole. Exit status 0 done, 1 failed.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Compared without case: CLI11 releases differ in how they write the headings.
SECTIONS = ("options:", "positionals:", "subcommands:")


def help_text(program, path):
    """The help of the command `path` (a list of words) of `program`."""
    done = subprocess.run([program, *path, "--help"], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join([program, *path, '--help'])} exited with {done.returncode}")
    return done.stdout


def parse(text):
    """The subcommand names, the options (name list, takes a value) and the footer of one help."""
    subcommands, options, section = [], [], None
    lines = text.splitlines()
    last_entry = 0
    for number, line in enumerate(lines):
        if line.strip().lower() in SECTIONS:
            section = line.strip().lower()
            continue
        if not line.strip():
            continue
        if not line.startswith("  ") or line.startswith("   "):
            if not line.startswith(" "):
                section = None
            continue
        last_entry = number
        words = re.split(r"\s{2,}", line.strip())[0].split(" ")
        if section == "subcommands:":
            subcommands.append(words[0])
        elif section == "options:":
            options.append((words[0].split(","), len(words) > 1))
    # The footer is the text after the last section's entries and their continuation lines.
    rest = lines[last_entry + 1 :]
    while rest and rest[0].startswith("   "):
        rest.pop(0)
    return subcommands, options, "\n".join(rest).strip()


def command_tree(program):
    """Every command path of `program`, the top first, with its help text and parse."""
    tree, pending = [], [[]]
    while pending:
        path = pending.pop(0)
        text = help_text(program, path)
        subcommands, options, footer = parse(text)
        tree.append((path, text, subcommands, options, footer))
        pending.extend(path + [name] for name in subcommands)
    return tree


def write_whole(out, write):
    """Calls write(file) on a temporary file beside `out`, then renames it to `out`."""
    folder = os.path.dirname(os.path.abspath(out))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".tmp-" + os.path.basename(out))
    try:
        with os.fdopen(handle, "wb") as file:
            write(file)
        os.chmod(temporary, 0o644)
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise


def roff(text):
    """Plain text as roff lines: backslashes escaped, no line starting with a control character."""
    lines = []
    for line in text.replace("\\", "\\e").splitlines():
        lines.append("\\&" + line if line.startswith((".", "'")) else line)
    return "\n".join(lines)


def commands_section(name, tree):
    """A help2man include file: each subcommand's help, without the footer they all repeat."""
    top_footer = tree[0][4]
    parts = ["[COMMANDS]"]
    for path, text, _, _, _ in tree[1:]:
        body = text.strip()
        if top_footer and body.endswith(top_footer):
            body = body[: -len(top_footer)].rstrip()
        body = re.sub(r"^Usage: \S+", "Usage: " + name, body, flags=re.MULTILINE)
        parts += [f'.SS "{name} {" ".join(path)}"', ".nf", roff(body), ".fi"]
    return "\n".join(parts) + "\n"


def summary(text):
    """The first sentence of a help's first line, without the program's name before it."""
    first = text.splitlines()[0].split(": ", 1)[-1]
    return first.split(". ", 1)[0].rstrip(".")


def write_man(program, name, version, out):
    tree = command_tree(program)
    help2man = os.environ.get("HELP2MAN") or shutil.which("help2man")
    if not help2man:
        raise RuntimeError("help2man is not installed")
    with tempfile.TemporaryDirectory() as work:
        options = ["--no-info", "--no-discard-stderr", "--section=1",
                   "--version-string=" + version, "--name=" + summary(tree[0][1])]
        if len(tree) > 1:
            include = os.path.join(work, "commands.h2m")
            with open(include, "w", encoding="utf-8") as file:
                file.write(commands_section(name, tree))
            options.append("--include=" + include)
        # The version is given, not asked for: the page stays the same from build to build.
        page = os.path.join(work, name + ".1")
        # help2man names the program by the file it runs: a link of the program's own name.
        link = os.path.join(work, name)
        os.symlink(os.path.abspath(program), link)
        subprocess.run([help2man, *options, "--output=" + page, link], check=True)
        with open(page, "rb") as file:
            text = file.read()
    # Compressed as Debian wants its manual pages: best compression, no name or time stamp.
    write_whole(out, lambda file: file.write(gzip.compress(text, compresslevel=9, mtime=0)))


def bash_words(words):
    return " ".join(sorted(set(words)))


def write_completion(program, template, out):
    """The template with @SUBCOMMANDS@, @OPTIONS@ and @VALUE_OPTIONS@ filled in as case arms."""
    subcommand_arms, option_arms, value_arms = [], [], []
    for path, _, subcommands, options, _ in command_tree(program):
        key = " ".join(path)
        names = [n for names, _ in options for n in names if n.startswith("-")]
        valued = [n for names, takes in options if takes for n in names if n.startswith("-")]
        subcommand_arms.append(f'        "{key}") echo "{bash_words(subcommands)}" ;;')
        option_arms.append(f'        "{key}") echo "{bash_words(names)}" ;;')
        value_arms.append(f'        "{key}") echo "{bash_words(valued)}" ;;')
    with open(template, encoding="utf-8") as file:
        text = file.read()
    text = (text.replace("@SUBCOMMANDS@", "\n".join(subcommand_arms))
            .replace("@OPTIONS@", "\n".join(option_arms))
            .replace("@VALUE_OPTIONS@", "\n".join(value_arms)))
    write_whole(out, lambda file: file.write(text.encode("utf-8")))


def main(argv):
    try:
        if len(argv) == 6 and argv[1] == "man":
            write_man(argv[2], argv[3], argv[4], argv[5])
        elif len(argv) == 5 and argv[1] == "completion":
            write_completion(argv[2], argv[3], argv[4])
        else:
            print(__doc__, file=sys.stderr)
            return 1
    except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
        print(f"help_pages.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
