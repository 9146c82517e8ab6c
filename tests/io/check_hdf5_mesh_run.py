#!/usr/bin/python3
"""The HDF5 mesh file of a block-mesh run, through the real program.

    check_hdf5_mesh_run.py ZENDREL FIXTURE_DIR GOLDEN_HEADER MODE

MODE "whole": the pre-processing job of FIXTURE_DIR/run/input ends with
status 0. MODE "stopped": the same model in a job that goes on to solve,
with a directory standing where "solutions" is to be written, so the run
stops with status 1 after pre-processing. In both, "input_msh.h5" must hold
the mesh group "boundary_surface" whose h5dump header is GOLDEN_HEADER, and
whose quadrilateral rows are exactly the outer faces of the block grid that
this script computes from the block cards on its own.
"""
import itertools
import os
import shutil
import subprocess
import sys
import tempfile

import h5py
import numpy

# The runs' directories lie in this one, removed when the script ends, by a
# failure too.
SCRATCH = tempfile.TemporaryDirectory(prefix="hdf5_mesh_run_")


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def card_values(lines, title_start):
    """The numbers on the line after the first card title that starts so."""
    for k, line in enumerate(lines):
        if line.lstrip().startswith(title_start):
            return [float(v) for v in lines[k + 1].split()]
    fail("no card " + title_start)


def grid_planes(lines, axis):
    """Coordinates of the grid planes along one axis: air, block, air, each
    segment divided evenly (the fixture uses no graded divisions)."""
    bounds = card_values(lines, "* %s_AIR_LOWER" % axis)
    counts = [int(c) for c in card_values(lines, "*  %sDIV_AIR_LOWER" % axis)]
    if any(c < 0 for c in counts):
        fail("graded divisions are not computed here")
    planes = [bounds[0]]
    for segment, count in enumerate(counts):
        low, high = bounds[segment], bounds[segment + 1]
        planes += [low + (high - low) * (i + 1) / count for i in range(count)]
    return planes


def outer_faces(x, y, z):
    """Each outer cell face of the box as a frozenset of its four corners."""
    faces = set()
    axes = [x, y, z]
    for normal in range(3):
        a, b = [d for d in range(3) if d != normal]
        for side in (axes[normal][0], axes[normal][-1]):
            for i in range(len(axes[a]) - 1):
                for j in range(len(axes[b]) - 1):
                    corners = set()
                    for di, dj in itertools.product((0, 1), (0, 1)):
                        p = [0.0, 0.0, 0.0]
                        p[normal] = side
                        p[a] = axes[a][i + di]
                        p[b] = axes[b][j + dj]
                        corners.add(tuple(round(c, 12) for c in p))
                    faces.add(frozenset(corners))
    return faces


def run(zendrel, fixture, mode):
    work = SCRATCH.name
    shutil.copytree(os.path.join(fixture, "run"), os.path.join(work, "run"))
    input_path = os.path.join(work, "run", "input")
    if mode == "stopped":
        lines = open(input_path).read().split("\n")
        for k, line in enumerate(lines):
            if line.startswith("* PRE_PROCESSING") or line.startswith("* SOLVE_EQUATION"):
                lines[k + 1] = "1 1" if line.startswith("* PRE") else "1 0"
        open(input_path, "w").write("\n".join(lines))
        os.mkdir(os.path.join(work, "run", "solutions"))
    done = subprocess.run([zendrel, "-d", "run/"], cwd=work, capture_output=True, text=True)
    expected = 0 if mode == "whole" else 1
    if done.returncode != expected:
        fail("status %d, expected %d: %s" % (done.returncode, expected, done.stderr))
    return work, open(input_path).read().split("\n")


def main():
    zendrel, fixture, golden, mode = sys.argv[1:5]
    work, lines = run(zendrel, fixture, mode)
    mesh_file = os.path.join(work, "run", "input_msh.h5")
    header = subprocess.run(["h5dump", "-H", "-g", "/mesh/boundary_surface", mesh_file],
                            capture_output=True, text=True).stdout
    header = header.split("\n", 1)[1]   # past the line that names the file
    if header != open(golden).read():
        fail("h5dump header differs:\n" + header)

    x, y, z = (grid_planes(lines, axis) for axis in "XYZ")
    expected_faces = outer_faces(x, y, z)
    with h5py.File(mesh_file, "r") as f:
        group = f["mesh/boundary_surface"]
        ids = numpy.array(group["node/id"])
        xyz = numpy.array(group["node/xyz"])
        rows = numpy.array(group["element/node"])
    if xyz.shape != (len(ids), 3) or rows.shape[1] != 11:
        fail("shapes %s %s %s" % (ids.shape, xyz.shape, rows.shape))
    position = {int(i): tuple(round(float(c), 12) for c in p) for i, p in zip(ids, xyz)}
    found = []
    for row in rows:
        if row[2] != 4:
            fail("a row of code %d" % row[2])
        found.append(frozenset(position[int(n)] for n in row[3:7]))
    if len(found) != len(set(found)):
        fail("a face is written twice")
    if set(found) != expected_faces:
        fail("%d faces, %d expected; %d in common" %
             (len(found), len(expected_faces), len(set(found) & expected_faces)))
    print("ok: %d outer faces, %d nodes" % (len(found), len(ids)))


main()
