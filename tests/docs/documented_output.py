#!/usr/bin/env python3
"""What the documentation shows a program printing is what it prints.

- README.md's table of example sizes equals the summary scripts/slim-examples.sh prints for the
  build tree (the main job's figures, line for line).
- Every option of `trimora --help` has a row in docs/trimora.md's options table, and every row names
  an option the help lists.
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def readme_examples_table(readme):
    """The code block right after the line that introduces the main job's figures."""
    match = re.search(r"With the default settings[^\n]*:\n+```\n(.*?)```", readme, re.S)
    if not match:
        sys.exit("README.md: no block of example sizes after 'With the default settings ...:'")
    return match.group(1).strip("\n").splitlines()


def printed_examples_table(source, build):
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([str(source / "scripts/slim-examples.sh"), "--summary", str(build), work],
                             capture_output=True, text=True, cwd=source)
    if run.returncode != 0:
        sys.exit(f"slim-examples.sh ended with {run.returncode}:\n{run.stdout}{run.stderr}")
    return run.stdout.strip("\n").splitlines()


def options_of(text, pattern):
    return {option for line in text.splitlines() for option in re.findall(pattern, line_head(line))}


def line_head(line):
    """The option column of a help line or a table row: what comes before the description."""
    if line.startswith("|"):
        return line.split("|")[1]
    return line[:18] if line.startswith("  -") else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--trimora", required=True)
    args = parser.parse_args()
    failures = []

    shown = readme_examples_table((args.source / "README.md").read_text(encoding="utf-8"))
    printed = printed_examples_table(args.source, args.build)
    if shown != printed:
        failures.append("README.md's example sizes differ from what scripts/slim-examples.sh prints:\n"
                        + "\n".join(["  README:"] + shown + ["  printed:"] + printed))

    help_text = subprocess.run([args.trimora, "--help"], capture_output=True, text=True, check=True).stdout
    in_help = options_of(help_text, r"--[a-z-]*|(?<![\w-])-[a-z]\b")
    reference = (args.source / "docs/trimora.md").read_text(encoding="utf-8")
    table = re.search(r"^\| Option \| Effect \|\n\|---\|---\|\n((?:\|.*\n)+)", reference, re.M)
    if not table:
        failures.append("docs/trimora.md: no '| Option | Effect |' table")
    else:
        in_table = options_of(table.group(1), r"`(--?[a-z-]*)[ `,]")
        # `--` (the end of the options) is named in the help's last option line and in the table's prose.
        in_table |= {"--"} if "`--` ends the options" in table.group(1) else set()
        for option in sorted(in_help - in_table):
            failures.append(f"trimora --help lists {option}, docs/trimora.md's options table does not")
        for option in sorted(in_table - in_help):
            failures.append(f"docs/trimora.md's options table has {option}, trimora --help does not")

    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"documented output: {len(failures)} difference(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
