#!/usr/bin/env python3
"""Finds circles of files inside a layer of src/.

A component is a file pair src/<layer>/<name>.h and .cpp (or either alone); it depends on every other component of
the same layer whose header one of its two files includes with "<layer>/<name>.h". The house plan wants that flow
one way inside a layer, so any strongly connected set of more than one component is a circle. Prints each circle,
one a line ("<layer>: <component> <component> ..."), and exits 1 when there is any; exits 0 and prints nothing
otherwise.

With --known <file>, the circles listed there (one a line in the same form; '#' starts a comment) are the ones
still waiting to be broken: only a circle not listed fails, and so does a listed one that is gone (or changed), so
that the list shrinks as they are broken and none comes back.

Usage: include-circles.py [--known <file>] [<src directory>]   (default: the src/ beside this script's folder)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"/]+)\.h"', re.M)


def components(src):
    layers = {}
    for root, _dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        if rel == "." or os.sep in rel:
            continue  # only the layers' own folders: subfolders (programs, forms) are not components
        for name in files:
            stem, ext = os.path.splitext(name)
            # A component's "_internal.h" holds the helpers of its own source: part of the component.
            stem = stem[: -len("_internal")] if stem.endswith("_internal") else stem
            if ext in (".h", ".cpp"):
                layers.setdefault(rel, {}).setdefault(stem, []).append(os.path.join(root, name))
    return layers


def edges(layer, comps):
    graph = {}
    for stem, paths in comps.items():
        deps = set()
        for path in paths:
            with open(path, encoding="utf-8", errors="replace") as f:
                for inc_layer, inc_stem in INCLUDE.findall(f.read()):
                    inc_stem = inc_stem[: -len("_internal")] if inc_stem.endswith("_internal") else inc_stem
                    if inc_layer == layer and inc_stem != stem and inc_stem in comps:
                        deps.add(inc_stem)
        graph[stem] = deps
    return graph


def strongly_connected(graph):
    # Tarjan's algorithm, iterative so that a deep chain of includes cannot overflow Python's stack.
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    result.append(sorted(members))
    return result


def read_known(path):
    known = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                layer, _, members = line.partition(":")
                known.add("%s: %s" % (layer.strip(), " ".join(sorted(members.split()))))
    return known


def main():
    args = sys.argv[1:]
    known = None
    if len(args) >= 2 and args[0] == "--known":
        known = read_known(args[1])
        args = args[2:]
    src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    circles = []
    for layer, comps in sorted(components(src).items()):
        for members in strongly_connected(edges(layer, comps)):
            circles.append("%s: %s" % (layer, " ".join(members)))
    if known is None:
        for line in circles:
            print(line)
        return 1 if circles else 0
    new = [line for line in circles if line not in known]
    gone = sorted(known - set(circles))
    for line in new:
        print("circle of includes: " + line)
    for line in gone:
        print("no longer a circle (take it off the list): " + line)
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
