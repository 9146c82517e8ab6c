#!/usr/bin/python3
"""The HDF5 results of a transient run against the same run's KORVA files.

    check_hdf5_against_korva.py ZENDREL FIXTURE_DIR

FIXTURE_DIR/run/input is a transient coil-driven run with the MAGNETIC and
CURRENT post switches. It runs once with POST_DATA_FILE 2 (KORVA text) and
once with 100 (HDF5). The element values of every output step in
/vector/magnetic and /vector/current must equal those of the text files to
their printed digits, and the step lists must hold the output steps and
times of the step banners in the listing, and the output mesh "post_geom" of
the HDF5 mesh file must be the KORVA geometry file.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import h5py
import numpy

# The runs' directories lie in this one, removed when the script ends, by a
# failure too.
SCRATCH = tempfile.TemporaryDirectory(prefix="hdf5_against_korva_")


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run_with_format(zendrel, fixture, code):
    work = tempfile.mkdtemp(dir=SCRATCH.name)
    shutil.copytree(os.path.join(fixture, "run"), os.path.join(work, "run"))
    path = os.path.join(work, "run", "input")
    lines = open(path).read().split("\n")
    for k, line in enumerate(lines):
        if line.startswith("* POST_DATA_FILE"):
            fields = lines[k + 1].split()
            fields[0] = str(code)
            lines[k + 1] = " ".join(fields)
    open(path, "w").write("\n".join(lines))
    done = subprocess.run([zendrel, "-d", "run/"], cwd=work, capture_output=True, text=True)
    if done.returncode != 0:
        fail("format %d: status %d: %s" % (code, done.returncode, done.stderr))
    return os.path.join(work, "run")


def korva_element_blocks(path):
    """Per output step: (step, time, {element: values}) of the EVAL block."""
    steps = []
    lines = open(path).read().split("\n")
    k = 0
    while k < len(lines):
        if lines[k].startswith("STEP"):
            step, _, time = lines[k + 1].split()
            values = {}
            k += 3   # past the step line and the EVAL card
            while lines[k].strip() != "-1":
                fields = lines[k].split()
                values[int(fields[0])] = [float(v) for v in fields[1:]]
                k += 1
            steps.append((int(step), float(time), values))
        k += 1
    return steps


def compare(quantity, text_steps, group, columns):
    if len(text_steps) == 0:
        fail(quantity + ": no step in the text file")
    for row, (step, time, values) in enumerate(text_steps):
        if group["step/id"][row] != step or abs(group["step/value"][row] - time) > 1e-9 * abs(time):
            fail("%s: step row %d is %s %s, text %d %g" %
                 (quantity, row, group["step/id"][row], group["step/value"][row], step, time))
        ids = numpy.array(group["id"][row])
        for column, (name, index) in enumerate(columns):
            stored = dict(zip(ids.tolist(), numpy.array(group[name][row]).tolist()))
            for element, printed in values.items():
                value = stored.get(element)
                if value is None:
                    fail("%s: element %d missing at step %d" % (quantity, element, step))
                if abs(value - printed[index]) > 6e-9 * max(abs(printed[index]), 1e-300):
                    fail("%s %s of element %d at step %d: %r, printed %r" %
                         (quantity, name, element, step, value, printed[index]))
    return len(text_steps)


def korva_geometry(path):
    """The nodes (number -> xyz) and 8-node bricks (number -> property,
    nodes) of every GRID and CONC block of a KORVA geometry file."""
    nodes, bricks = {}, {}
    lines = open(path).read().split("\n")
    k = 0
    while k < len(lines):
        if lines[k].startswith("GRID"):
            k += 1
            while lines[k].strip() != "-1":
                fields = lines[k].split()
                nodes[int(fields[0])] = [float(v) for v in fields[1:4]]
                k += 1
        elif lines[k].startswith("CONC"):
            numbers = []
            k += 1
            while lines[k].strip() != "-1":
                numbers += [int(v) for v in lines[k].split()]
                k += 1
            for at in range(0, len(numbers), 11):
                number, code, prop = numbers[at:at + 3]
                if code != 308:
                    fail("element %d of code %d in the text geometry" % (number, code))
                bricks[number] = (prop, numbers[at + 3:at + 11])
        k += 1
    return nodes, bricks


def compare_geometry(text_path, group):
    nodes, bricks = korva_geometry(text_path)
    ids = numpy.array(group["node/id"]).tolist()
    xyz = numpy.array(group["node/xyz"])
    if sorted(ids) != sorted(nodes):
        fail("post_geom: %d nodes, text %d" % (len(ids), len(nodes)))
    for number, p in zip(ids, xyz):
        if any(abs(a - b) > 6e-9 * max(abs(b), 1e-12) for a, b in zip(p, nodes[number])):
            fail("post_geom: node %d at %s, text %s" % (number, p, nodes[number]))
    rows = numpy.array(group["element/node"]).tolist()
    if len(rows) != len(bricks):
        fail("post_geom: %d elements, text %d" % (len(rows), len(bricks)))
    for row in rows:
        if bricks.get(row[0]) != (row[1], row[3:11]):
            fail("post_geom: element %d is %s, text %s" % (row[0], row, bricks.get(row[0])))
    return len(rows)


def banners(listing):
    found = re.findall(r"Step No\. +(\d+) +Time +(\S+) sec", open(listing).read())
    return [(int(s), float(t)) for s, t in found]


def main():
    zendrel, fixture = sys.argv[1:3]
    text = run_with_format(zendrel, fixture, 2)
    hdf5 = run_with_format(zendrel, fixture, 100)
    with h5py.File(os.path.join(hdf5, "input.h5"), "r") as f:
        n = compare("magnetic", korva_element_blocks(os.path.join(text, "magnetic")),
                    f["vector/magnetic"], [("x", 0), ("y", 1), ("z", 2), ("norm", 3)])
        compare("current", korva_element_blocks(os.path.join(text, "current")),
                f["vector/current"], [("x", 0), ("y", 1), ("z", 2), ("norm", 3)])
        printed = banners(os.path.join(hdf5, "output"))
        stored = list(zip(f["vector/magnetic/step/id"][:n].tolist(),
                          f["vector/magnetic/step/value"][:n].tolist()))
        if [s for s, _ in printed] != [s for s, _ in stored] or any(
                abs(a[1] - b[1]) > 1e-9 * abs(a[1]) for a, b in zip(printed, stored)):
            fail("steps %s, listing %s" % (stored, printed))
    with h5py.File(os.path.join(hdf5, "input_msh.h5"), "r") as f:
        elements = compare_geometry(os.path.join(text, "post_geom"), f["mesh/post_geom"])
    print("ok: %d output steps and %d geometry elements agree" % (n, elements))


main()
