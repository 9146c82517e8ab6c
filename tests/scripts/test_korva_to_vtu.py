"""The KORVA-to-VTK script on the golden post files and a read-back run.

    test_korva_to_vtu.py SCRIPT TESTS_DIRECTORY

Each run directory is converted, and every .vtu is read back by meshio:
point and cell counts, cell types, MAT_ID and the values against the KORVA
files (NaN where a record is missing), the step times of the .pvd, every
cell's signed volume from the VTK vertex conventions against the "elem"
listing, and every quadratic mid-node at the midpoint of its VTK edge.
Post files cut as a stopped run leaves them: between steps (converted, the
missing steps named) and inside a record (refused, the line named).
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import meshio
import numpy

# Debian's meshio 5.0 reads the 15-node wedge and 13-node pyramid of VTK but
# lacks their dimension.
import meshio._mesh
for _name in ("wedge15", "pyramid13"):
    meshio._mesh.topological_dimension.setdefault(_name, 3)

SCRIPT, TESTS = sys.argv[1], sys.argv[2]
GOLDEN = os.path.join(TESTS, "output", "golden")
FAILURES = []
# Every run directory lies in this one, removed when the script ends.
SCRATCH = tempfile.TemporaryDirectory(prefix="korva_vtu_")


def check(condition, what):
    if not condition:
        FAILURES.append(what)


# Outward faces of each VTK cell by its corner indices.
FACES = {
    "tetra": [(0, 1, 3), (1, 2, 3), (2, 0, 3), (0, 2, 1)],
    "pyramid": [(0, 3, 2, 1), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)],
    "wedge": [(0, 1, 2), (3, 5, 4), (0, 3, 4, 1), (1, 4, 5, 2), (2, 5, 3, 0)],
    "hexahedron": [(0, 4, 7, 3), (1, 2, 6, 5), (0, 1, 5, 4), (3, 7, 6, 2), (0, 3, 2, 1),
                   (4, 5, 6, 7)],
}
LINEAR = {"tetra10": "tetra", "pyramid13": "pyramid", "wedge15": "wedge",
          "hexahedron20": "hexahedron"}
# The corner pair of each mid-node, in VTK order after the corners.
MID_EDGES = {
    "tetra10": [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)],
    "pyramid13": [(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 4), (2, 4), (3, 4)],
    "wedge15": [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)],
    "hexahedron20": [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4),
                     (0, 4), (1, 5), (2, 6), (3, 7)],
    "triangle6": [(0, 1), (1, 2), (2, 0)],
    "quad8": [(0, 1), (1, 2), (2, 3), (3, 0)],
}
VTK_NAME = {304: "tetra", 305: "pyramid", 306: "wedge", 308: "hexahedron", 310: "tetra10",
            313: "pyramid13", 315: "wedge15", 320: "hexahedron20", 203: "triangle",
            204: "quad", 206: "triangle6", 208: "quad8", 102: "line"}


def signed_volume(points):
    volume = 0.0
    for face in FACES[KIND]:
        a = points[face[0]]
        for k in range(1, len(face) - 1):
            volume += numpy.dot(a, numpy.cross(points[face[k]], points[face[k + 1]])) / 6.0
    return volume


VTK_TYPES = {3: "line", 5: "triangle", 9: "quad", 10: "tetra", 12: "hexahedron", 13: "wedge",
             14: "pyramid", 22: "triangle6", 23: "quad8", 24: "tetra10", 25: "hexahedron20",
             26: "wedge15", 27: "pyramid13"}


def raw_cells(path):
    """Points and [(VTK type, vertex indices)] as the .vtu file lists them."""
    root = ElementTree.parse(path).getroot()
    arrays = {a.get("Name"): a.text.split() for a in root.iter("DataArray")}
    points = numpy.array([float(v) for v in arrays["Points"]]).reshape(-1, 3)
    connectivity = [int(v) for v in arrays["connectivity"]]
    cells, start = [], 0
    for end, vtk_id in zip(arrays["offsets"], arrays["types"]):
        cells.append((int(vtk_id), connectivity[start:int(end)]))
        start = int(end)
    return points, cells


def korva_geometry(path):
    nodes, records = [], []
    lines = open(path).read().splitlines()
    k = 0
    while k < len(lines):
        card = lines[k]
        k += 1
        words = []
        while k < len(lines) and lines[k].strip() != "-1":
            words.append(lines[k])
            k += 1
        k += 1
        if card.startswith("GRID"):
            nodes += [int(w.split()[0]) for w in words]
        elif card.startswith("CONC"):
            tokens = " ".join(words).split()
            t = 0
            while t < len(tokens):
                number, code, prop = (int(x) for x in tokens[t:t + 3])
                t += 3 + (1 if "12X" in card and code // 100 == 3 else 0)
                records.append((number, code, prop, [int(x) for x in tokens[t:t + code % 100]]))
                t += code % 100
    return nodes, records


def blocks(path):
    """[(card, {number: [floats]})] of a result file."""
    out = []
    lines = open(path).read().splitlines()
    k = 0
    while k < len(lines):
        card = lines[k]
        k += 1
        if card.startswith("STEP"):
            out.append((card, {"time": float(lines[k].split()[2])}))
            k += 1
            continue
        rows = {}
        while k < len(lines) and lines[k].strip() != "-1":
            w = lines[k].split()
            rows[int(w[0])] = [float(v) for v in w[1:]]
            k += 1
        k += 1
        out.append((card, rows))
    return out


def listed_volumes(path):
    volumes = {}
    for line in open(path).read().splitlines()[1:]:
        w = line.split()
        volumes[int(w[0])] = float(w[-4])
    return volumes


def run_script(files):
    """The script on a run directory of the files (a path to copy, or the
    bytes themselves): the directory and the finished process."""
    run = tempfile.mkdtemp(prefix="run_", dir=SCRATCH.name)
    for name, source in files.items():
        if isinstance(source, bytes):
            open(os.path.join(run, name), "wb").write(source)
        else:
            shutil.copy(source, os.path.join(run, name))
    return run, subprocess.run([sys.executable, SCRIPT, run], capture_output=True, text=True)


def convert(files, tag):
    run, status = run_script(files)
    check(status.returncode == 0, "%s: script failed: %s" % (tag, status.stderr))
    return run


def check_run(tag, run, expect_nan_element=None):
    global KIND
    nodes, records = korva_geometry(os.path.join(run, "post_geom"))
    volumes = listed_volumes(os.path.join(run, "elem"))
    result_blocks = blocks(os.path.join(run, "magnetic")) if os.path.exists(
        os.path.join(run, "magnetic")) else []
    pvd = ElementTree.parse(os.path.join(run, "post.pvd")).getroot()
    datasets = pvd.findall("./Collection/DataSet")
    steps = [b for b in result_blocks if b[0].startswith("STEP")]
    check(len(datasets) == max(1, len(steps)), "%s: %d datasets" % (tag, len(datasets)))
    for s, step in enumerate(steps):
        check(float(datasets[s].get("timestep")) == step[1]["time"], "%s: step time" % tag)

    mesh = meshio.read(os.path.join(run, datasets[0].get("file")))
    check(len(mesh.points) == len(nodes), "%s: %d points" % (tag, len(mesh.points)))
    counts = {}
    for _, code, _, _ in records:
        name = VTK_NAME[code]
        counts[name] = counts.get(name, 0) + 1
    # A prism with a repeated apex is a pyramid.
    for number, code, _, record_nodes in records:
        if code == 306 and len(set(record_nodes)) == 5:
            counts["wedge"] -= 1
            counts["pyramid"] = counts.get("pyramid", 0) + 1
    got = {}
    for block in mesh.cells:
        got[block.type] = got.get(block.type, 0) + len(block.data)
    check({k: v for k, v in counts.items() if v} == got, "%s: cells %s, not %s" % (tag, got, counts))

    # Cells come in record order within meshio's blocks of one type.
    mat_ids = numpy.concatenate(mesh.cell_data["MAT_ID"])
    check(list(mat_ids) == [r[2] for r in records] or sorted(mat_ids) == sorted(r[2] for r in records),
          "%s: MAT_ID" % tag)
    # Geometry straight from the file, in VTK's own vertex order (meshio
    # turns wedges into its own order on reading).
    points, cells = raw_cells(os.path.join(run, datasets[0].get("file")))
    check(len(cells) == len(records), "%s: %d cells in the file" % (tag, len(cells)))
    for (vtk_id, cell), record in zip(cells, records):
        number = record[0]
        vtk_type = VTK_TYPES[vtk_id]
        corners = points[cell]
        KIND = LINEAR.get(vtk_type, vtk_type)
        if KIND in FACES:
            volume = signed_volume(corners)
            check(volume > 0, "%s: element %d has volume %g" % (tag, number, volume))
            if number in volumes:
                listed = volumes[number]
                check(abs(volume - listed) <= 5e-6 * abs(listed) + 1e-15,
                      "%s: element %d volume %g, listed %g" % (tag, number, volume, listed))
        edges = MID_EDGES.get(vtk_type, [])
        for m, (a, b) in enumerate(edges):
            first_mid = len(cell) - len(edges)
            middle = (corners[a] + corners[b]) / 2
            size = numpy.linalg.norm(corners[a] - corners[b])
            check(numpy.linalg.norm(corners[first_mid + m] - middle) <= 1e-5 * size,
                  "%s: element %d mid-node %d off its edge" % (tag, number, m))
    order = list(range(len(records)))

    for card, rows in result_blocks:
        if not card.startswith("EVAL") and not card.startswith("STRE"):
            continue
        if card.startswith("EVAL"):
            B = numpy.concatenate(mesh.cell_data["B"])
            size = numpy.concatenate(mesh.cell_data["|B|"])
            for index, record in zip(order, records):
                row = rows.get(record[0])
                if row is None:
                    check(numpy.all(numpy.isnan(B[index])) and math.isnan(size[index]),
                          "%s: element %d without record is not NaN" % (tag, record[0]))
                    continue
                check(list(B[index]) == row[0:3] and size[index] == row[3],
                      "%s: element %d values" % (tag, record[0]))
            if expect_nan_element is not None:
                check(expect_nan_element not in rows, "%s: the removed record is back" % tag)
        else:
            B = mesh.point_data["B"]
            for i, number in enumerate(nodes):
                row = rows.get(number)
                if row is None:
                    check(numpy.all(numpy.isnan(B[i])), "%s: node %d not NaN" % (tag, number))
                else:
                    check(list(B[i]) == row[0:3], "%s: node %d values" % (tag, number))


def golden(name):
    return os.path.join(GOLDEN, name)


KIND = None
# The linear fixture with one element record of the magnetic file removed.
magnetic = open(golden("magnetic_uniform")).read().splitlines(True)
magnetic = [l for l in magnetic if not l.startswith("       4 ")]
run = convert({"post_geom": golden("post_geom_wide0"), "elem": golden("elem_wide0"),
               "magnetic": "".join(magnetic).encode()}, "linear")
check_run("linear", run, expect_nan_element=4)
run = convert({"post_geom": golden("post_geom_volumes_wide2"), "elem": golden("elem_wide0")},
              "volume form")
check_run("volume form", run)
run = convert({"post_geom": golden("post_geom_quadratic"), "elem": golden("elem_quadratic")},
              "quadratic")
check_run("quadratic", run)
read_back = os.path.join(TESTS, "cases", "post_geom_read_back", "expect", "run")
run = convert({"post_geom": os.path.join(read_back, "post_geom"),
               "elem": os.path.join(read_back, "elem")}, "read back")
check_run("read back", run)

# A run stopped while it wrote: a second step in the magnetic file, and
# "magnetization" holding the first step only. Cut at a step boundary, the
# file converts and the steps it lacks are named; cut inside a record, the
# conversion stops naming the file.
uniform = open(golden("magnetic_uniform")).read()
two_steps = uniform + uniform.replace("    3    1  2.500e-01", "    4    2  5.000e-01", 1)
check(two_steps.count("STEP") == 2 and "5.000e-01" in two_steps, "the two-step fixture")
geometry = {"post_geom": golden("post_geom_wide0"), "magnetic": two_steps.encode()}


run, status = run_script(dict(geometry, magnetization=uniform.encode()))
check(status.returncode == 0, "step boundary: script failed: %s" % status.stderr)
check(status.stderr == "korva_to_vtu: magnetization: steps 2 to 2 not found (the file ends after "
      "step 1); they are left out\n", "step boundary: report %r" % status.stderr)
check(os.path.isfile(os.path.join(run, "post_2.vtu")), "step boundary: step 2 not written")
lines = uniform.splitlines(True)
cuts = [
    ("inside a block", "".join(lines[:5]), "line 5: the file ends inside the EVAL block of step 1"),
    ("inside a line", "".join(lines[:4]) + lines[4][:30], "line 5: the file ends inside the EVAL"),
    ("after the STEP line", lines[0], "line 1: the STEP record is cut short"),
]
for what, text, message in cuts:
    run, status = run_script(dict(geometry, magnetization=text.encode()))
    check(status.returncode == 1, "%s: exit status %d" % (what, status.returncode))
    check(status.stderr.startswith("korva_to_vtu: ") and "magnetization: " + message in status.stderr,
          "%s: report %r" % (what, status.stderr))

for failure in FAILURES:
    print(failure)
sys.exit(1 if FAILURES else 0)
