#!/usr/bin/env python3
"""The bundled examples through the real program.

    check_examples.py ZENDREL [NAME...]

Every folder of examples/ with a README.md is an example; without names,
every example is checked. Each is copied to a scratch directory (removed
afterwards, passed or failed) and run once; the run must end with status 0
and pass both checks:

headline: the run's headline result (the README's one "Headline:" line)
lies within the stated tolerance of the README's value.

post files: the run writes "post_geom" and post files; korva_to_vtu.py turns
them into post_N.vtu and post.pvd, and every .vtu, read with the standard
library's XML parser, holds a piece whose cells have positive volumes (3-D
cells; 2-D and 1-D cells positive areas and lengths), whose arrays carry the
converter's names for their blocks (MAT_ID, then B, |B|, J, E, PHI, q ...,
never a numbered fallback name) with one tuple per point or cell, and at
least one field beside MAT_ID; post.pvd names every .vtu.
"""

import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts")


def load(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(SCRIPTS, name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


examples = load("examples")
korva_to_vtu = load("korva_to_vtu")

# Outward faces of each 3-D VTK cell type by its corner positions; the
# quadratic types by their corners, which come first.
FACES = {
    10: [(0, 1, 3), (1, 2, 3), (2, 0, 3), (0, 2, 1)],
    14: [(0, 3, 2, 1), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)],
    13: [(0, 1, 2), (3, 5, 4), (0, 3, 4, 1), (1, 4, 5, 2), (2, 5, 3, 0)],
    12: [(0, 4, 7, 3), (1, 2, 6, 5), (0, 1, 5, 4), (3, 7, 6, 2), (0, 3, 2, 1), (4, 5, 6, 7)],
}
FACES[24], FACES[27], FACES[26], FACES[25] = FACES[10], FACES[14], FACES[13], FACES[12]
SURFACES = {5: 3, 9: 4, 22: 3, 23: 4}   # corner counts of the 2-D types
LINES = {3}


def sub(a, b):
    return [a[k] - b[k] for k in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[k] * b[k] for k in range(3))


def signed_volume(points, faces):
    """Of a cell given its corners, by its outward faces (a fan of triangles each)."""
    return sum(dot(points[f[0]], cross(points[f[k]], points[f[k + 1]])) / 6.0
               for f in faces for k in range(1, len(f) - 1))


def cell_measure(vtk_type, corners):
    """The volume of a 3-D cell, the area of a 2-D one, the length of a line."""
    if vtk_type in FACES:
        return signed_volume(corners, FACES[vtk_type])
    if vtk_type in SURFACES:
        n = SURFACES[vtk_type]
        normal = [0.0, 0.0, 0.0]
        for k in range(1, n - 1):
            c = cross(sub(corners[k], corners[0]), sub(corners[k + 1], corners[0]))
            normal = [normal[i] + c[i] / 2 for i in range(3)]
        return math.sqrt(dot(normal, normal))
    if vtk_type in LINES:
        d = sub(corners[1], corners[0])
        return math.sqrt(dot(d, d))
    raise ValueError("VTK cell type %d" % vtk_type)


def known_names():
    names = {"MAT_ID", "DISP"}
    for table in (korva_to_vtu.ELEMENT_NAMES, korva_to_vtu.NODE_NAMES):
        for entries in table.values():
            names.update(name for name, _ in entries)
    # A name two files share gets the file's name after it.
    return names | {"%s_%s" % (n, f) for n in names for f in korva_to_vtu.RESULT_FILES}


def check_vtu(path):
    """The faults of one .vtu file, as texts."""
    faults = []
    root = ElementTree.parse(path).getroot()
    pieces = list(root.iter("Piece"))
    if len(pieces) != 1:
        return ["%s: %d pieces" % (path, len(pieces))]
    piece = pieces[0]
    no_points, no_cells = int(piece.get("NumberOfPoints")), int(piece.get("NumberOfCells"))
    arrays = {a.get("Name"): a for a in piece.find("Points").iter("DataArray")}
    arrays.update({a.get("Name"): a for a in piece.find("Cells").iter("DataArray")})
    xyz = [float(v) for v in arrays["Points"].text.split()]
    points = [xyz[3 * i:3 * i + 3] for i in range(no_points)]
    connectivity = [int(v) for v in arrays["connectivity"].text.split()]
    offsets = [int(v) for v in arrays["offsets"].text.split()]
    types = [int(v) for v in arrays["types"].text.split()]
    if len(offsets) != no_cells or len(types) != no_cells or no_cells == 0:
        faults.append("%s: %d cells, %d offsets, %d types" % (path, no_cells, len(offsets), len(types)))
    start, bad = 0, []
    for end, vtk_type in zip(offsets, types):
        corners = [points[i] for i in connectivity[start:end]]
        start = end
        if cell_measure(vtk_type, corners) <= 0:
            bad.append(len(bad))
    if bad:
        faults.append("%s: %d cells of volume, area or length <= 0" % (path, len(bad)))
    names, fields = known_names(), 0
    for section, count in (("PointData", no_points), ("CellData", no_cells)):
        for item in piece.find(section).iter("DataArray"):
            name = item.get("Name")
            components = int(item.get("NumberOfComponents", "1"))
            values = item.text.split()
            if name not in names:
                faults.append("%s: %s array %s is no name of the converter's tables" % (path, section, name))
            if len(values) != components * count:
                faults.append("%s: %s has %d values for %d tuples of %d" % (path, name, len(values), count,
                                                                            components))
            if name != "MAT_ID":
                fields += 1
    if fields == 0:
        faults.append("%s: no field beside MAT_ID" % path)
    return faults


def check_post_files(run_directory):
    complaint = examples.convert_post_files(run_directory)
    if complaint:
        return ["korva_to_vtu: " + complaint]
    collection = ElementTree.parse(os.path.join(run_directory, "post.pvd")).getroot()
    listed = [d.get("file") for d in collection.iter("DataSet")]
    written = sorted(n for n in os.listdir(run_directory) if n.endswith(".vtu"))
    faults = [] if sorted(listed) == written and listed else ["post.pvd lists %s, written %s" % (listed, written)]
    for name in written:
        faults += check_vtu(os.path.join(run_directory, name))
    return faults


def check_headline(name, run_directory):
    passed, text = examples.judge(run_directory, os.path.join(examples.EXAMPLES, name, "README.md"), 0)
    return [] if passed else [text]


def check_example(zendrel, name):
    """(faults, seconds) of one run of the example."""
    with tempfile.TemporaryDirectory(prefix="example_") as scratch:
        run_directory = os.path.join(scratch, name)
        try:
            status, seconds = examples.run_example(zendrel, name, run_directory)
            if status != 0:
                with open(os.path.join(run_directory, "check"), errors="replace") as f:
                    return ["exit status %d; check ends: %s" % (status, f.read()[-1500:])], seconds
            return check_post_files(run_directory) + check_headline(name, run_directory), seconds
        except (examples.ExampleError, OSError, ValueError, ElementTree.ParseError) as e:
            return [str(e)], 0.0


def main(argv):
    zendrel, known = os.path.abspath(argv[0]), examples.example_names()
    names = argv[1:] or known
    failures = []
    if not names:
        failures.append("no example with a README.md in %s" % examples.EXAMPLES)
    for name in names:
        if name not in known:
            failures.append("%s: no example with a README.md in %s" % (name, examples.EXAMPLES))
            continue
        faults, seconds = check_example(zendrel, name)
        print("%-14s %s (%.1f s)" % (name, "ok" if not faults else "FAILED", seconds), flush=True)
        failures += ["%s: %s" % (name, f) for f in faults]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
