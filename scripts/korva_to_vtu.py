#!/usr/bin/env python3
"""Turns the native KORVA post files of a run directory into VTK files.

    korva_to_vtu.py RUN_DIRECTORY [--out DIRECTORY] [--prefix NAME]

Reads "post_geom" (any WIDE, the volume form of POST_DATA_FILE 15, the
coil display blocks) and every KORVA result file present, and writes one
ASCII .vtu per output step (NAME_1.vtu, NAME_2.vtu, ...) and NAME.pvd with
the step times, for ParaView or any VTK reader. Cell data: MAT_ID, then
each element block as vector and magnitude (B, |B|, J, ...); point data
from the node blocks and DISP. Entities without a record get NaN; values
are copied as printed. Python 3 standard library only.

A run stopped while it wrote its post files leaves them cut: a file that
ends inside a record stops the conversion (exit status 1, the file and line
named); a file that ends between steps has the steps it lacks named on
standard error, and they are left out of it.
"""

import argparse
import os
import sys

# VTK cell types by KORVA code, and the KORVA record positions (from 0) in
# VTK vertex order. KORVA lists a quadratic element ring by ring (corner,
# mid-edge, corner, ...); VTK lists corners first. The VTK wedge wants its
# first triangle's normal pointing away from the second, so both triangles
# of a prism are reversed.
CELLS = {
    102: (3, [0, 1]),
    203: (5, [0, 1, 2]),
    204: (9, [0, 1, 2, 3]),
    206: (22, [0, 2, 4, 1, 3, 5]),
    208: (23, [0, 2, 4, 6, 1, 3, 5, 7]),
    304: (10, [0, 1, 2, 3]),
    305: (14, [0, 1, 2, 3, 4]),
    306: (13, [0, 2, 1, 3, 5, 4]),
    308: (12, [0, 1, 2, 3, 4, 5, 6, 7]),
    310: (24, [0, 2, 4, 9, 1, 3, 5, 6, 7, 8]),
    313: (27, [4, 2, 9, 11, 0, 3, 6, 10, 7, 5, 1, 8, 12]),
    315: (26, [0, 4, 2, 9, 13, 11, 5, 3, 1, 14, 12, 10, 6, 8, 7]),
    320: (25, [0, 2, 4, 6, 12, 14, 16, 18, 1, 3, 5, 7, 13, 15, 17, 19,
               8, 9, 10, 11]),
}
# A pyramid written as a prism with a repeated apex (306) or its quadratic
# form (315 with the apex at positions 0, 6 and 9).
PYRAMID_AS_PRISM = (14, [2, 1, 4, 5, 0])
PYRAMID13_AS_PRISM_DROPPED = (6, 9)

# Names of the components of each block code; extra components are numbered.
ELEMENT_NAMES = {
    1: [("J", 3), ("|J|", 1), ("Q", 1)],
    3: [("B", 3), ("|B|", 1), ("w_m", 1)],
    5: [("M", 3), ("|M|", 1)],
    6: [("F_JxB", 3), ("|F_JxB|", 1)],
    8: [("F_nodal", 3), ("|F_nodal|", 1)],
    11: [("K", 3), ("|K|", 1)],
    13: [("Q_heat", 1), ("Q*V", 1), ("T", 1)],
    14: [("Q_surface", 1), ("Q*S", 1)],
    17: [("E", 3), ("|E|", 1), ("w_e", 1)],
    19: [("Q-J", 1), ("Q-H", 1), ("dens(Q-J)", 1), ("dens(Q-H)", 1)],
    21: [("q", 3), ("|q|", 1)],
}
NODE_NAMES = {
    2: [("J", 3), ("|J|", 1), ("Q", 1), ("PHI", 1)],
    4: [("B", 3), ("|B|", 1), ("FLUX", 1)],
    7: [("F_JxB", 3), ("|F_JxB|", 1)],
    9: [("F_nodal", 3), ("|F_nodal|", 1)],
    12: [("K", 3), ("|K|", 1)],
    18: [("E", 3), ("|E|", 1), ("PHI", 1)],
    22: [("q", 3), ("|q|", 1), ("PHI", 1)],
}
RESULT_FILES = ["magnetic", "current", "surface_current", "electric",
                "magnetization", "force_J_B", "force", "heat", "surface_heat",
                "iron_loss", "disp"]
TERMINATOR = "-1"


class BadFile(Exception):
    pass


def read_lines(path):
    with open(path, "r") as f:
        return f.read().splitlines()


def is_terminator(line):
    return line.strip() == TERMINATOR


def past_terminator(lines, k, path, block):
    """The line after the terminator at k; a file that ends there instead
    was cut inside the block."""
    if k == len(lines):
        raise BadFile("%s: line %d: the file ends inside the %s block" % (path, k, block))
    return k + 1


def read_geometry(path):
    """Nodes {number: (x, y, z) as printed} and records
    [(number, code, property, [nodes])] of every GRID and CONC block."""
    lines = read_lines(path)
    nodes, order, records = {}, [], []
    k = 0
    while k < len(lines):
        card = lines[k]
        k += 1
        if card.startswith("GRID"):
            while k < len(lines) and not is_terminator(lines[k]):
                words = lines[k].split()
                if len(words) < 4:
                    raise BadFile("%s: node line %d" % (path, k + 1))
                number = int(words[0])
                if number not in nodes:
                    order.append(number)
                nodes[number] = tuple(words[1:4])
                k += 1
            k = past_terminator(lines, k, path, "GRID")
        elif card.startswith("CONC"):
            with_volume = "12X" in card
            words = []
            while k < len(lines) and not is_terminator(lines[k]):
                words.extend(lines[k].split())
                k += 1
            k = past_terminator(lines, k, path, "CONC")
            w = 0
            while w < len(words):
                number, code, prop = (int(x) for x in words[w:w + 3])
                w += 3
                if with_volume and code // 100 == 3:
                    w += 1
                count = code % 100
                records.append((number, code, prop,
                                [int(x) for x in words[w:w + count]]))
                w += count
    return nodes, order, records


def read_steps(path):
    """The steps of a result file: [(time, [(kind, code, rows)])], kind
    'EVAL', 'STRE' or 'DISP', rows {number: [value texts]}. A file that
    ends inside a record (a STEP without its time line, a block without its
    terminator) was cut while it was written: BadFile names the line."""
    lines = read_lines(path)
    steps = []
    k = 0
    while k < len(lines):
        card = lines[k]
        k += 1
        if card.startswith("STEP"):
            words = lines[k].split() if k < len(lines) else []
            if len(words) < 3:
                raise BadFile("%s: line %d: the STEP record is cut short" % (path, k))
            steps.append((words[2], []))
            k += 1
        elif card[:4] in ("EVAL", "STRE", "DISP"):
            kind = card[:4]
            if not steps:
                raise BadFile("%s: %s block before any STEP" % (path, kind))
            code = 10 if kind == "DISP" else int(card[4:8])
            rows = {}
            while k < len(lines) and not is_terminator(lines[k]):
                words = lines[k].split()
                if not words or not words[0].lstrip("-").isdigit():
                    raise BadFile("%s: line %d: not a value line" % (path, k + 1))
                rows[int(words[0])] = [normal_value(v) for v in words[1:]]
                k += 1
            k = past_terminator(lines, k, path, "%s block of step %d" % (kind, len(steps)))
            steps[-1][1].append((kind, code, rows))
    return steps


def report_missing_steps(files, no_steps):
    """A run stopped while it wrote its post files leaves some of them a
    step or more short: those steps are left out of them, and said so."""
    for name, steps in files:
        if len(steps) < no_steps:
            sys.stderr.write("korva_to_vtu: %s: steps %d to %d not found (the file ends after "
                             "step %d); they are left out\n"
                             % (name, len(steps) + 1, no_steps, len(steps)))


def normal_value(text):
    low = text.lower()
    return "nan" if low in ("nan", "-nan", "+nan") else text


def vtk_cell(code, nodes):
    if code == 306 and len(set(nodes)) == 5:
        vtk_type, order = PYRAMID_AS_PRISM
        return vtk_type, [nodes[p] for p in order]
    if code == 315 and nodes[0] == nodes[6] == nodes[9]:
        kept = [n for p, n in enumerate(nodes) if p not in PYRAMID13_AS_PRISM_DROPPED]
        vtk_type, order = CELLS[313]
        return vtk_type, [kept[p] for p in order]
    vtk_type, order = CELLS[code]
    return vtk_type, [nodes[p] for p in order]


def arrays_of_block(names_table, code, rows, source):
    """Splits a block's rows into named arrays: [(name, components, rows)]."""
    width = max((len(v) for v in rows.values()), default=0)
    names = list(names_table.get(code, []))
    used = sum(n for _, n in names)
    arrays, first = [], 0
    for name, n in names:
        if first + n > width:
            break
        arrays.append((name, n, first))
        first += n
    while first < width:
        arrays.append(("%s_%d_%d" % (source, code, first), 1, first))
        first += 1
    del used
    return arrays


def data_array(name, components, values):
    head = '        <DataArray type="Float64" Name="%s" NumberOfComponents="%d" format="ascii">\n' % (
        xml_text(name), components)
    return head + "          " + " ".join(values) + "\n        </DataArray>\n"


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


def step_data(entities, arrays_by_name):
    out = []
    for name, (components, rows, first) in arrays_by_name.items():
        values = []
        for number in entities:
            row = rows.get(number)
            if row is None or first + components > len(row):
                values.extend(["nan"] * components)
            else:
                values.extend(row[first:first + components])
        out.append(data_array(name, components, values))
    return "".join(out)


def write_vtu(path, points, cells, point_arrays, cell_arrays):
    node_order, nodes = points
    index = {number: i for i, number in enumerate(node_order)}
    connectivity, offsets, types, end = [], [], [], 0
    for _, vtk_type, cell_nodes, _ in cells:
        connectivity.extend(str(index[n]) for n in cell_nodes)
        end += len(cell_nodes)
        offsets.append(str(end))
        types.append(str(vtk_type))
    cell_numbers = [c[0] for c in cells]
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n')
        f.write('<VTKFile type="UnstructuredGrid" version="0.1" byte_order="LittleEndian">\n')
        f.write("  <UnstructuredGrid>\n")
        f.write('    <Piece NumberOfPoints="%d" NumberOfCells="%d">\n' % (len(node_order), len(cells)))
        f.write("      <Points>\n")
        xyz = []
        for n in node_order:
            xyz.extend(nodes[n])
        f.write(data_array("Points", 3, xyz))
        f.write("      </Points>\n")
        f.write("      <Cells>\n")
        f.write('        <DataArray type="Int64" Name="connectivity" format="ascii">\n          %s\n        </DataArray>\n' % " ".join(connectivity))
        f.write('        <DataArray type="Int64" Name="offsets" format="ascii">\n          %s\n        </DataArray>\n' % " ".join(offsets))
        f.write('        <DataArray type="UInt8" Name="types" format="ascii">\n          %s\n        </DataArray>\n' % " ".join(types))
        f.write("      </Cells>\n")
        f.write("      <PointData>\n")
        f.write(step_data(node_order, point_arrays))
        f.write("      </PointData>\n")
        f.write("      <CellData>\n")
        f.write('        <DataArray type="Int32" Name="MAT_ID" format="ascii">\n          %s\n        </DataArray>\n' % " ".join(str(c[3]) for c in cells))
        f.write(step_data(cell_numbers, cell_arrays))
        f.write("      </CellData>\n")
        f.write("    </Piece>\n")
        f.write("  </UnstructuredGrid>\n")
        f.write("</VTKFile>\n")


def convert(run_directory, out_directory, prefix):
    geometry = os.path.join(run_directory, "post_geom")
    if not os.path.isfile(geometry):
        raise BadFile("%s: no such file" % geometry)
    nodes, node_order, records = read_geometry(geometry)
    cells = []
    for number, code, prop, record_nodes in records:
        if code not in CELLS:
            raise BadFile("%s: element %d has unknown code %d" % (geometry, number, code))
        vtk_type, cell_nodes = vtk_cell(code, record_nodes)
        for n in cell_nodes:
            if n not in nodes:
                raise BadFile("%s: element %d names node %d, which has no GRID line" % (geometry, number, n))
        cells.append((number, vtk_type, cell_nodes, prop))

    files = [(name, read_steps(os.path.join(run_directory, name)))
             for name in RESULT_FILES if os.path.isfile(os.path.join(run_directory, name))]
    no_steps = max((len(steps) for _, steps in files), default=0)
    report_missing_steps(files, no_steps)
    os.makedirs(out_directory, exist_ok=True)
    collection = []
    for s in range(max(no_steps, 1)):
        time = "0"
        point_arrays, cell_arrays = {}, {}
        for source, steps in files:
            if s >= len(steps):
                continue
            time = steps[s][0]
            for kind, code, rows in steps[s][1]:
                if kind == "DISP":
                    add_array(point_arrays, "DISP", 3, rows, 0, source)
                    continue
                table = ELEMENT_NAMES if kind == "EVAL" else NODE_NAMES
                target = cell_arrays if kind == "EVAL" else point_arrays
                for name, n, first in arrays_of_block(table, code, rows, source):
                    add_array(target, name, n, rows, first, source)
        name = "%s_%d.vtu" % (prefix, s + 1)
        write_vtu(os.path.join(out_directory, name), (node_order, nodes), cells,
                  point_arrays, cell_arrays)
        collection.append((time, name))
    with open(os.path.join(out_directory, prefix + ".pvd"), "w") as f:
        f.write('<?xml version="1.0"?>\n<VTKFile type="Collection" version="0.1">\n  <Collection>\n')
        for time, name in collection:
            f.write('    <DataSet timestep="%s" part="0" file="%s"/>\n' % (time, name))
        f.write("  </Collection>\n</VTKFile>\n")
    return len(collection)


def add_array(arrays, name, components, rows, first, source):
    if name in arrays:
        name = "%s_%s" % (name, source)
    arrays[name] = (components, rows, first)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("run_directory")
    parser.add_argument("--out", default=None, help="where the VTK files go (the run directory)")
    parser.add_argument("--prefix", default="post", help="file name stem (post)")
    args = parser.parse_args(argv)
    try:
        convert(args.run_directory, args.out or args.run_directory, args.prefix)
    except (BadFile, OSError, ValueError, IndexError) as error:
        sys.stderr.write("korva_to_vtu: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
