#!/usr/bin/env python3
"""The link graph of the project's own targets, as the build has it, against docs/target-graph.txt.

The build is configured afresh in a scratch folder with `cmake --graphviz`; the direct links between
the project's libraries and programs (tests and outside libraries left out) are listed one per line,
"TARGET -> LINKED", sorted. With --write the list replaces docs/target-graph.txt; without, a list that
differs from the file fails, naming each link that is new or gone.
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"\\]*)[^"]*", shape = (\w+) \];', re.M)
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"', re.M)
LIBRARY_SHAPES = {"octagon", "doubleoctagon", "tripleoctagon", "pentagon"}
TEST_TARGETS = re.compile(r"(_tests|_probe|_replay|^trimora_fixture_.*)$")


def own_target(label, shape):
    if TEST_TARGETS.search(label):
        return False
    if shape == "egg":
        return True
    return shape in LIBRARY_SHAPES and (label.startswith("trimora_") or label.startswith("PdfTrimora"))


def link_graph(source):
    with tempfile.TemporaryDirectory() as scratch:
        dot = Path(scratch) / "graph" / "targets.dot"
        dot.parent.mkdir()
        subprocess.run(["cmake", "-S", str(source), "-B", str(Path(scratch) / "build"), "-G", "Ninja",
                        f"--graphviz={dot}"], check=True, capture_output=True)
        text = dot.read_text(encoding="utf-8")
    names = {node: label for node, label, shape in NODE.findall(text) if own_target(label, shape)}
    return sorted({f"{names[a]} -> {names[b]}" for a, b in EDGE.findall(text) if a in names and b in names})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--write", action="store_true")
    args = parser.parse_args()
    listed = args.source / "docs" / "target-graph.txt"
    built = link_graph(args.source)
    if args.write:
        listed.write_text("\n".join(built) + "\n", encoding="utf-8")
        print(f"{listed}: {len(built)} links")
        return 0
    documented = [line for line in listed.read_text(encoding="utf-8").splitlines() if line.strip()]
    new = sorted(set(built) - set(documented))
    gone = sorted(set(documented) - set(built))
    for link in new:
        print(f"linked but not in docs/target-graph.txt: {link}", file=sys.stderr)
    for link in gone:
        print(f"in docs/target-graph.txt but not linked: {link}", file=sys.stderr)
    if new or gone:
        print("regenerate it with: tests/docs/target_graph.py --source . --write", file=sys.stderr)
    print(f"target graph: {len(new) + len(gone)} difference(s)")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
