#!/usr/bin/env python3
"""Every command that README.md and docs/*.md show in a shell block is run here or by a named test.

Commands of `trimora` are run as shown, in a scratch folder that holds the files they name (made from
the example documents), with the build tree's programs first on PATH; each must exit 0 and write
what it promises. Every other command must match a row of COVERED, whose test must be registered in
the build tree (or be the main job or CI itself). A command that matches nothing fails the check, so
a new example in the documentation needs a test before it lands.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

# Commands another test runs, by the start of their line: (pattern, the CTest name or road that runs it).
COVERED = [
    (r"scripts/run-examples\.sh", "the main job itself"),
    (r"scripts/test-all\.sh", "CI (.ci/run)"),
    (r"(xvfb-run -a )?scripts/run-desktop\.sh", "ctest:desktop_start_script"),
    (r"PdfTrimora( |$)", "ctest:desktop_start_script"),
    (r"scripts/build\.sh release && cmake --install build --prefix", "ctest:installed_prefix"),
    (r"(build/tools/)?mailhost (register|unregister|send|enable|disable)", "ctest:mail_roundtrip"),
    (r"cmake -S \. -B build -G Ninja && ninja -C build", "CI (.ci/run builds every target)"),
    (r"build/tools/pdf-rewrite ", "ctest:pdf_rewrite_command_line"),
]


def shell_commands(markdown):
    """The commands of the ```sh blocks: continuation lines joined, comments and prompts dropped."""
    commands = []
    for block in re.findall(r"^```sh\n(.*?)^```", markdown, re.S | re.M):
        pending = ""
        for line in block.splitlines():
            line = re.sub(r"\s+#.*$", "", line) if "#" in line else line
            if line.rstrip().endswith("\\"):
                pending += line.rstrip()[:-1] + " "
                continue
            command = (pending + line).strip()
            pending = ""
            if command and not command.startswith("#"):
                commands.append(command)
    return commands


def registered_tests(build):
    listing = subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"Test\s+#\d+: (\S+)", listing))


def prepare_scratch(scratch, build):
    """The files the trimora examples name, made from the example documents."""
    examples = scratch / "examples"
    subprocess.run([str(Path(build) / "tools/make_examples/make-examples"), str(examples)], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(examples / "report.pdf", scratch / "report.pdf")
    (scratch / "photos").mkdir()
    shutil.copy(examples / "photo.jpg", scratch / "photos" / "photo.jpg")
    shutil.copy(examples / "screenshot.png", scratch / "photos" / "screenshot.png")
    shutil.copy(examples / "slides.pptx", scratch / "deck.pptx")
    subprocess.run([str(Path(build) / "tools/trimora-archive"), "pack", str(examples), str(scratch / "archive.zip")],
                   check=True, stdout=subprocess.DEVNULL)


def check_trimora_results(scratch):
    """What the quick start promises of its three commands."""
    problems = []
    if not (scratch / "report.trimmed.pdf").is_file():
        problems.append("trimora report.pdf photos/ wrote no report.trimmed.pdf")
    if not list((scratch / "photos").glob("photo.trimmed.*")):
        problems.append("trimora report.pdf photos/ wrote no photos/photo.trimmed.*")
    slim = scratch / "slim" / "archive.zip"
    if not slim.is_file() or zipfile.ZipFile(slim).testzip() is not None:
        problems.append("trimora --output-dir slim/ -r archive.zip wrote no readable slim/archive.zip")
    if (scratch / "deck.pptx").stat().st_size >= (scratch / "examples" / "slides.pptx").stat().st_size:
        problems.append("trimora --in-place deck.pptx did not make deck.pptx smaller")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    source = Path(args.source)
    pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    tests = registered_tests(args.build)

    problems = []
    to_run = []
    for page in pages:
        for command in shell_commands(page.read_text(encoding="utf-8")):
            where = f"{page.relative_to(source)}: {command}"
            if re.match(r"(build/tools/)?trimora ", command):
                to_run.append((where, re.sub(r"^build/tools/", "", command)))
                continue
            row = next((road for pattern, road in COVERED if re.match(pattern, command)), None)
            if row is None:
                problems.append(f"{where}\n    is run by no test: run it here or name the test that does")
            elif row.startswith("ctest:") and row[len("ctest:"):] not in tests:
                problems.append(f"{where}\n    is said to be run by {row[len('ctest:'):]}, which is not registered")

    with tempfile.TemporaryDirectory() as work:
        scratch = Path(work)
        prepare_scratch(scratch, args.build)
        env = dict(os.environ, PATH=f"{Path(args.build).resolve() / 'tools'}:{os.environ['PATH']}",
                   HOME=str(scratch), XDG_CONFIG_HOME=str(scratch / "config"), TMPDIR=work)
        for where, command in to_run:
            done = subprocess.run(command, shell=True, cwd=scratch, env=env, capture_output=True, text=True)
            if done.returncode != 0:
                problems.append(f"{where}\n    exited {done.returncode}:\n{done.stdout}{done.stderr}")
        if to_run:
            problems += check_trimora_results(scratch)

    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(pages)} pages, {len(to_run)} commands run here, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
