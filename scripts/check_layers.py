#!/usr/bin/env python3
"""Checks that the folders under src/ form layers.

Each folder may include headers of its own and of the folders below it in
LAYERS, never of a folder above it; with a strict order, no include can
close a cycle between folders. The script reads every #include "folder/..."
line under the source root, prints the layers with their include counts and
exits 1 on an upward include, on a folder the list does not name, or on an
exception that no longer matches an include.

    scripts/check_layers.py [SOURCE_ROOT]     (default: src/ beside scripts/)
"""
import collections
import os
import re
import sys

# Bottom first. A folder may use the folders before it.
LAYERS = [
    "utility",   # process services: memory, exit, the run's files, the card lexer, math
    "json",      # the JSON summary writer
    "settings",  # run-settings records the whole program reads
    "model",     # records of the model: mesh, field sources, circuits, networks
    "element",   # element kinds, shape functions, integration
    "io",        # file formats: mesh converters, post writers, HDF5
    "formula",   # the formula language of time functions and fields
    "motion",    # prescribed motions and mechanical systems
    "material",  # material properties and their cards
    "mesh",      # mesh input and generation, topology, unknowns, field values
    "boundary",  # boundary conditions, periodic and far boundaries, sliding faces
    "matrix",    # sparse storage, element matrices and their files
    "solver",    # linear solvers
    "source",    # field sources, coils, circuits and networks
    "system",    # the global system: pattern, time-step and AC matrices, loads
    "output",    # results, the listing, post files
    "input",     # the control input and its leading cards
    "main",      # phases, analysis drivers, the program
]

# Includes that run upward on purpose: (including file, included header,
# reason). At most a few; each must still occur.
EXCEPTIONS = []

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".in")


def read_includes(root):
    """(including file relative to root, its folder, included path, its folder)."""
    found = []
    for folder in sorted(os.listdir(root)):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for directory, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                with open(path, errors="replace") as text:
                    for line in text:
                        match = INCLUDE.match(line)
                        if match:
                            found.append((os.path.relpath(path, root), folder,
                                          match.group(1) + "/" + match.group(2), match.group(1)))
    return found


def folders_of(root):
    return sorted(f for f in os.listdir(root) if os.path.isdir(os.path.join(root, f)))


def check(root, layers=LAYERS, exceptions=EXCEPTIONS, out=sys.stdout):
    """Prints the layers and every fault; returns the number of faults."""
    rank = {folder: level for level, folder in enumerate(layers)}
    faults = []
    for folder in folders_of(root):
        if folder not in rank:
            faults.append(f"src/{folder}/ is no layer: add it to LAYERS in {sys.argv[0]}")
    allowed = {(f, h): reason for f, h, reason in exceptions}
    used = set()
    uses = collections.Counter()
    for path, folder, header, target in read_includes(root):
        if target == folder or folder not in rank or target not in rank:
            continue
        if (path, header) in allowed:
            used.add((path, header))
            continue
        uses[(folder, target)] += 1
        if rank[target] > rank[folder]:
            faults.append(f"{path} includes {header}: {target}/ lies above {folder}/")
    for path, header in sorted(set(allowed) - used):
        faults.append(f"exception {path} -> {header} no longer occurs: remove it")
    for level, folder in reversed(list(enumerate(layers))):
        below = [f"{t} {n}" for (f, t), n in sorted(uses.items(), key=lambda u: -rank[u[0][1]])
                 if f == folder]
        print(f"{level:2d} {folder:9s} uses {', '.join(below) if below else 'nothing'}", file=out)
    for fault in faults:
        print("LAYER FAULT: " + fault, file=out)
    return len(faults)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "..", "src")
    if not os.path.isdir(root):
        print(f"no source folder {root}", file=sys.stderr)
        return 1
    return 1 if check(root) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
