"""The golden NASTRAN and ABAQUS geometry post files, read by meshio.

    check_foreign_post_meshio.py GOLDEN_DIRECTORY

Against the fixture's truth (post_geom_truth.*, written by the output
tests): every node at its coordinates to the printed precision, every
element card meshio knows with the model's nodes (NASTRAN order for the
first-order cards), every linear cell of positive volume in meshio's vertex
conventions and every quadratic mid-node at the midpoint of its edge.

Debian's meshio 5.0 has no large-field element cards and no C3D5; a card it
lacks is passed over, and the ABAQUS blocks of types it lacks are cut out
before it reads the file.
"""

import os
import sys
import tempfile

import meshio
import numpy

# Debian's meshio 5.0 reads the 15-node wedge but lacks its dimension.
import meshio._mesh
for _name in ("wedge15", "pyramid13"):
    meshio._mesh.topological_dimension.setdefault(_name, 3)

GOLDEN = sys.argv[1]
FAILURES = []

# Outward faces of each linear cell by its corner indices (VTK order).
FACES = {
    "tetra": [(0, 1, 3), (1, 2, 3), (2, 0, 3), (0, 2, 1)],
    "pyramid": [(0, 3, 2, 1), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)],
    "wedge": [(0, 1, 2), (3, 5, 4), (0, 3, 4, 1), (1, 4, 5, 2), (2, 5, 3, 0)],
    "hexahedron": [(0, 4, 7, 3), (1, 2, 6, 5), (0, 1, 5, 4), (3, 7, 6, 2), (0, 3, 2, 1),
                   (4, 5, 6, 7)],
}
# The corner pair of each mid-node, in VTK order after the corners.
MID_EDGES = {
    "tetra10": (4, [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)]),
    "wedge15": (6, [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)]),
    "pyramid13": (5, [(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 4), (2, 4), (3, 4)]),
    "hexahedron20": (8, [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4),
                         (0, 4), (1, 5), (2, 6), (3, 7)]),
    "quad8": (4, [(0, 1), (1, 2), (2, 3), (3, 0)]),
}
# The cards meshio reads, by KORVA type code.
NASTRAN_CELL = {304: "tetra", 305: "pyramid", 306: "wedge", 308: "hexahedron", 310: "tetra10",
                313: "pyramid13", 315: "wedge15", 320: "hexahedron20", 203: "triangle",
                204: "quad", 208: "quad8"}
ABAQUS_CELL = {304: "tetra", 306: "wedge", 308: "hexahedron", 320: "hexahedron20",
               203: "triangle", 204: "quad", 208: "quad8"}
# Neither card fixes which way a prism's first triangle faces; only its
# volume must not vanish.
UNORIENTED = ("wedge",)
ABAQUS_LACKS = ("C3D5", "NULL")


def check(condition, what):
    if not condition:
        FAILURES.append(what)


def read_truth(mesh):
    nodes, elements = {}, {}
    with open(os.path.join(GOLDEN, "post_geom_truth" + mesh)) as f:
        for line in f:
            words = line.split()
            if words[0] == "node":
                nodes[int(words[1])] = [float(w) for w in words[2:5]]
            else:
                number, prop, code = (int(w) for w in words[1:4])
                elements[number] = (prop, code, [int(w) for w in words[4:]])
    return nodes, elements


def signed_volume(p, faces):
    volume = 0.0
    for face in faces:
        for k in range(1, len(face) - 1):
            a, b, c = p[face[0]], p[face[k]], p[face[k + 1]]
            volume += numpy.dot(a, numpy.cross(b, c)) / 6.0
    return volume


def check_points(name, read, truth_nodes, tolerance):
    ids = list(read.points_id) if hasattr(read, "points_id") else None
    check(len(read.points) == len(truth_nodes), f"{name}: {len(read.points)} points")
    for k, point in enumerate(read.points):
        number = ids[k]
        t = numpy.array(truth_nodes[number])
        scale = max(1.0, numpy.linalg.norm(t))
        check(numpy.all(numpy.abs(point - t) <= tolerance * scale),
              f"{name}: node {number} at {point}, not {t}")
    return ids


def check_cell(name, cell_type, points, numbers, truth, code_table, first_order_exact):
    prop, code, nodes = truth
    check(code_table.get(code) == cell_type, f"{name}: {cell_type} for code {code}")
    check(sorted(numbers) == sorted(nodes), f"{name}: nodes {numbers}, not {nodes}")
    if cell_type in FACES:
        if first_order_exact:
            check(numbers == nodes, f"{name}: order {numbers}, not {nodes}")
        volume = signed_volume(points, FACES[cell_type])
        if cell_type in UNORIENTED:
            volume = abs(volume)
        check(volume > 0, f"{name}: not of positive volume")
    if cell_type in MID_EDGES:
        corners, edges = MID_EDGES[cell_type]
        for m, (a, b) in enumerate(edges):
            mid = (points[a] + points[b]) / 2
            check(numpy.allclose(points[corners + m], mid, rtol=0, atol=1e-4),
                  f"{name}: mid-node {m + 1} off its edge")


def check_nastran(mesh):
    truth_nodes, truth_elements = read_truth(mesh)
    name = "NASTRAN small" + mesh
    read = meshio.read(os.path.join(GOLDEN, "post_geom_NASTRAN_small" + mesh), "nastran")
    ids = check_points(name, read, truth_nodes, 5e-5)
    seen = set()
    for block, cell_ids in zip(read.cells, read.cells_id):
        for cell, number in zip(block.data, cell_ids):
            numbers = [int(ids[i]) for i in cell]
            seen.add(int(number))
            check_cell(f"{name} element {number}", block.type, read.points[cell], numbers,
                       truth_elements[int(number)], NASTRAN_CELL, True)
    expected = {n for n, (_, code, _) in truth_elements.items() if code in NASTRAN_CELL}
    check(seen == expected, f"{name}: elements {sorted(seen)}, not {sorted(expected)}")
    # Large field: the GRID* cards.
    read = meshio.read(os.path.join(GOLDEN, "post_geom_NASTRAN_large" + mesh), "nastran")
    check_points("NASTRAN large" + mesh, read, truth_nodes, 1e-7)


def without_lacking_blocks(path):
    """The ABAQUS text without the element blocks meshio has no type for."""
    kept, skipping = [], False
    with open(path) as f:
        for line in f:
            if line.startswith("*"):
                skipping = line.startswith("*ELEMENT") and any(
                    "TYPE=" + t + "," in line for t in ABAQUS_LACKS)
            if not skipping:
                kept.append(line)
    return "".join(kept)


def check_abaqus(mesh):
    truth_nodes, truth_elements = read_truth(mesh)
    name = "ABAQUS" + mesh
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "post_geom.inp")
        with open(path, "w") as f:
            f.write(without_lacking_blocks(os.path.join(GOLDEN, "post_geom_ABAQUS" + mesh)))
        read = meshio.read(path, "abaqus")
    order = sorted(truth_nodes)   # meshio numbers the points in file order
    check(len(read.points) == len(truth_nodes), f"{name}: {len(read.points)} points")
    numbers_of_points = []
    with open(os.path.join(GOLDEN, "post_geom_ABAQUS" + mesh)) as f:
        in_nodes = False
        for line in f:
            if line.startswith("*"):
                in_nodes = line.startswith("*NODE")
            elif in_nodes:
                numbers_of_points.append(int(line.split(",")[0]))
    check(sorted(numbers_of_points) == order, f"{name}: node numbers")
    for point, number in zip(read.points, numbers_of_points):
        t = numpy.array(truth_nodes[number])
        check(numpy.all(numpy.abs(point - t) <= 1e-5 * max(1.0, numpy.linalg.norm(t))),
              f"{name}: node {number}")
    # Cells in file order, each element set P<n> holding its property's cells.
    file_elements = [n for n, (_, code, _) in sorted(truth_elements.items())
                     if code in ABAQUS_CELL]
    cells = [(block.type, cell) for block in read.cells for cell in block.data]
    check(len(cells) == len(file_elements), f"{name}: {len(cells)} cells")
    for (cell_type, cell), number in zip(cells, file_elements):
        numbers = [numbers_of_points[i] for i in cell]
        check_cell(f"{name} element {number}", cell_type, read.points[cell], numbers,
                   truth_elements[number], ABAQUS_CELL, False)
    properties = {prop for n, (prop, code, _) in truth_elements.items() if code in ABAQUS_CELL}
    for prop in properties:
        check("P%d" % prop in read.cell_sets, f"{name}: no cell set P{prop}")


for mesh in (".linear", ".quadratic"):
    check_nastran(mesh)
    check_abaqus(mesh)

for failure in FAILURES:
    print(failure)
sys.exit(1 if FAILURES else 0)
