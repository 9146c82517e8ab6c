#!/usr/bin/env python3
"""Writes this example's mesh "pre_geom" (KORVA format, millimetres) and
prints the node list of its flux loop.

A polar mesh of AROUND cells round, extruded over two layers between
z = -50 and +50 mm: the conductor r <= 5 mm (MAT 3, prisms), air to
r = 20 mm (MAT 2), the iron ring 20 mm <= r <= 40 mm (MAT 1, IRON_RINGS
rings), air to r = 60 mm (MAT 2).  The flux loop runs round the ring's
section in the plane y = 0 (x > 0): out along the bottom face, up the
outer rim, back along the top face, down the inner rim.
"""
import math

AROUND = 48
LAYERS = 2
HALF_LENGTH = 0.05
CONDUCTOR, INNER, OUTER = 0.005, 0.02, 0.04
IRON_RINGS = 8

r = [0.0, CONDUCTOR, 0.01, 0.015]
r += [INNER + (OUTER - INNER) * k / IRON_RINGS for k in range(IRON_RINGS + 1)]
r += [0.045, 0.05, 0.06]
rings = len(r)
per_level = 1 + (rings - 1) * AROUND


def node(i, j, k):
    if i == 0:
        return 1 + k * per_level
    return 1 + k * per_level + 1 + (i - 1) * AROUND + (j % AROUND)


def material(i):
    middle = 0.5 * (r[i] + r[i + 1])
    if middle < CONDUCTOR:
        return 2
    return 1 if INNER < middle < OUTER else 2


out = ["UNIT MM", "GRID    (I8,3E24.16)"]
for k in range(LAYERS + 1):
    z = -HALF_LENGTH + 2.0 * HALF_LENGTH * k / LAYERS
    for i in range(rings):
        for j in range(1 if i == 0 else AROUND):
            phi = 2.0 * math.pi * j / AROUND
            out.append("%8d%24.16E%24.16E%24.16E" % (node(i, j, k), r[i] * math.cos(phi) * 1e3,
                                                     r[i] * math.sin(phi) * 1e3, z * 1e3))
out += ["      -1", "CONC    (8I8)"]
number = 0
for k in range(LAYERS):
    for i in range(rings - 1):
        for j in range(AROUND):
            number += 1
            if i == 0:
                n = [node(0, 0, k), node(1, j, k), node(1, j + 1, k), node(0, 0, k + 1),
                     node(1, j, k + 1), node(1, j + 1, k + 1)]
                out.append("%8d%8d%8d" % (number, 306, material(i)) + "".join("%8d" % x for x in n[:5]))
                out.append("%8d" % n[5])
            else:
                n = [node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                     node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                     node(i, j + 1, k + 1)]
                out.append("%8d%8d%8d" % (number, 308, material(i)) + "".join("%8d" % x for x in n[:5]))
                out.append("".join("%8d" % x for x in n[5:]))
out.append("      -1")
with open("pre_geom", "w") as f:
    f.write("\n".join(out) + "\n")

first, last = r.index(INNER), r.index(OUTER)
loop = [node(i, 0, 0) for i in range(first, last + 1)]
loop += [node(last, 0, k) for k in range(1, LAYERS + 1)]
loop += [node(i, 0, LAYERS) for i in range(last - 1, first - 1, -1)]
loop += [node(first, 0, k) for k in range(LAYERS - 1, -1, -1)]
print(len(loop))
for at in range(0, len(loop), 10):
    print(" ".join(str(n) for n in loop[at:at + 10]))
