#!/usr/bin/env python3
"""Sub-folder include graph of one module.

Reads every source and header below <module>/src, resolves each
`#include "..."` to a file of that tree (first beside the including file, then
from <module>/src, as the compiler's quote search does with the module's
include directory), and groups the files by their sub-folder: the first path
component below <module>/src (files directly in src/ form the folder ".").

Prints the strongly connected components of the folder graph that hold more
than one folder, each with its folders and the include arrows (file -> file)
between folders of that component. Exits 0 when there is no such component,
1 otherwise, so that a build can call it as a check.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def source_files(src_root):
    """Paths (relative to src_root, with '/') of every source file below it."""
    files = []
    for folder, _dirs, names in os.walk(src_root):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                rel = os.path.relpath(os.path.join(folder, name), src_root)
                files.append(rel.replace(os.sep, "/"))
    return sorted(files)


def folder_of(rel_path):
    parts = rel_path.split("/")
    return parts[0] if len(parts) > 1 else "."


def resolve(includer, target, known):
    """The tree file an include names, or None when it lies outside the tree."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), target)).replace(os.sep, "/")
    if beside in known:
        return beside
    from_root = os.path.normpath(target).replace(os.sep, "/")
    if from_root in known:
        return from_root
    return None


def include_arrows(src_root):
    """Every include arrow (includer, included) between files of the tree."""
    files = source_files(src_root)
    known = set(files)
    arrows = []
    for rel in files:
        with open(os.path.join(src_root, rel), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for target in INCLUDE.findall(text):
            resolved = resolve(rel, target, known)
            if resolved is not None and resolved != rel:
                arrows.append((rel, resolved))
    return files, arrows


def strongly_connected(nodes, edges):
    """Tarjan's algorithm, iterative; returns the components as sorted lists."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = [0]

    for root in nodes:
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def folder_cycles(module_dir):
    """The folder components of more than one folder, largest first, each as
    (folders, arrows) with the file arrows that stay inside the component."""
    src_root = os.path.join(module_dir, "src")
    if not os.path.isdir(src_root):
        raise FileNotFoundError(f"{src_root} is not a folder")
    files, arrows = include_arrows(src_root)
    folders = sorted({folder_of(f) for f in files})
    edges = defaultdict(set)
    for includer, included in arrows:
        a, b = folder_of(includer), folder_of(included)
        if a != b:
            edges[a].add(b)
    result = []
    for component in strongly_connected(folders, edges):
        if len(component) < 2:
            continue
        members = set(component)
        inside = sorted(
            (i, t) for i, t in arrows
            if folder_of(i) in members and folder_of(t) in members and folder_of(i) != folder_of(t))
        result.append((component, inside))
    result.sort(key=lambda item: (-len(item[0]), item[0]))
    return result


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Print the strongly connected components of a module's sub-folder include "
                    "graph and the include arrows that make each one. Exits 1 when a component "
                    "of two or more folders exists (or, with --max-folders, a larger one).")
    parser.add_argument("module", help="module directory, the one that holds src/ (e.g. src/modules/gui)")
    parser.add_argument("--max-folders", type=int, default=1, metavar="N",
                        help="largest component size that still passes (default 1: no cycle)")
    parser.add_argument("--cut", action="append", default=[], metavar="A:B",
                        help="folders (each may be several, joined by ',') that must not share a "
                             "component; may be given more than once")
    parser.add_argument("--summary", action="store_true",
                        help="print only the folders of each component, not the arrows")
    args = parser.parse_args(argv)

    try:
        components = folder_cycles(args.module)
    except FileNotFoundError as error:
        print(error, file=sys.stderr)
        return 2

    failed = False
    if not components:
        print("no cycle between sub-folders")
    for number, (folders, arrows) in enumerate(components, 1):
        print(f"component {number}: {len(folders)} folders: {' '.join(folders)}")
        if len(folders) > args.max_folders:
            failed = True
        if args.summary:
            continue
        for includer, included in arrows:
            print(f"  {includer} -> {included}")

    for cut in args.cut:
        left, sep, right = cut.partition(":")
        if not sep:
            parser.error(f"--cut takes A:B, not {cut}")
        for a in left.split(","):
            for b in right.split(","):
                for folders, _arrows in components:
                    if a in folders and b in folders:
                        print(f"cut pair joined: {a} and {b} share component "
                              f"{' '.join(folders)}")
                        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
