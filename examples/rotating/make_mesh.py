#!/usr/bin/env python3
"""Writes the two meshes of this example (KORVA format, millimetres):

  rotor_mesh  the conducting cylinder r <= 50 mm (MAT 1) and the air ring
              to the sliding face at r = 52 mm (MAT 3), with the rotor's
              base line: line elements (MAT 9) along z on the face at angle 0;
  pre_geom    the stator: air from the face to r = 100 mm (MAT 3), then the
              reduced outer air (MAT 2) to r = 300 mm.

Both are polar meshes of DIVISIONS cells round, extruded over two layers
between z = -50 and +50 mm.  Run it again after changing DIVISIONS (and set
the same number as DIVISION of the sliding-face card in `input`).
"""
import math

DIVISIONS = 48
LAYERS = 2
HALF_LENGTH = 0.05
RADIUS, GAP = 0.05, 0.052


def polar_mesh(r, around, material, base_line):
    centre = r[0] == 0.0
    rings = len(r)
    per_level = 1 + (rings - 1) * around if centre else rings * around

    def node(i, j, k):
        if centre and i == 0:
            return 1 + k * per_level
        ring = i - 1 if centre else i
        return 1 + k * per_level + (1 if centre else 0) + ring * around + (j % around)

    out = ["UNIT MM", "GRID    (I8,3E24.16)"]
    for k in range(LAYERS + 1):
        z = -HALF_LENGTH + 2.0 * HALF_LENGTH * k / LAYERS
        for i in range(rings):
            for j in range(1 if (centre and i == 0) else around):
                phi = 2.0 * math.pi * j / around
                out.append("%8d%24.16E%24.16E%24.16E" % (node(i, j, k), r[i] * math.cos(phi) * 1e3,
                                                         r[i] * math.sin(phi) * 1e3, z * 1e3))
    out += ["      -1", "CONC    (8I8)"]
    number = 0
    for k in range(LAYERS):
        for i in range(rings - 1):
            for j in range(around):
                m = material(i, j)
                number += 1
                if centre and i == 0:
                    n = [node(0, 0, k), node(1, j, k), node(1, j + 1, k), node(0, 0, k + 1),
                         node(1, j, k + 1), node(1, j + 1, k + 1)]
                    out.append("%8d%8d%8d" % (number, 306, m) + "".join("%8d" % x for x in n[:5]))
                    out.append("%8d" % n[5])
                else:
                    n = [node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                         node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                         node(i, j + 1, k + 1)]
                    out.append("%8d%8d%8d" % (number, 308, m) + "".join("%8d" % x for x in n[:5]))
                    out.append("".join("%8d" % x for x in n[5:]))
    if base_line:
        for k in range(LAYERS):
            number += 1
            out.append("%8d%8d%8d%8d%8d" % (number, 102, 9, node(rings - 1, 0, k),
                                            node(rings - 1, 0, k + 1)))
    out.append("      -1")
    return "\n".join(out) + "\n"


rotor_r = [0.0, 0.00625, 0.0125, 0.01875, 0.025, 0.03125, 0.0375, 0.04375, RADIUS, GAP]
stator_r = [GAP, 0.06, 0.08, 0.1, 0.14, 0.2, 0.3]
with open("rotor_mesh", "w") as f:
    f.write(polar_mesh(rotor_r, DIVISIONS,
                       lambda i, j: 3 if 0.5 * (rotor_r[i] + rotor_r[i + 1]) > RADIUS else 1, True))
with open("pre_geom", "w") as f:
    f.write(polar_mesh(stator_r, DIVISIONS, lambda i, j: 3 if stator_r[i] < 0.1 - 1e-9 else 2, False))
