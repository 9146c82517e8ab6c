// mesh/tree.h
// The tree of the gauge over the edges of the current mesh: its edges get
// no unknown, which fixes the vector potential's gradient freedom.
#ifndef ZENDREL_MESH_TREE_H
#define ZENDREL_MESH_TREE_H

// The TREE_GAUGE values that are not a tree over all edges or an axis tree.
enum { NO_TREE = -1, SURFACE_TREE = -2, SLIDING_FACE_TREE = 4 };

// The squared cosine an edge must make with the chosen axis (about 15
// degrees) to enter an axis tree.
const double AXIS_TREE_WEIGHT = 0.933;

// Marks the tree edges of the current mesh by the TREE_GAUGE value
// (gauge_of_tree_edges): -1 none, -2 over the surface elements' edges, 1-3
// over the edges nearly parallel to x, y or z, otherwise over all edges with
// the conductor edges first. Edges with Bn0 (and, unless the far boundary
// is free, bnd) join their nodes without entering the tree, and so do a
// periodic source node and its image, before any edge is taken; an edge
// with periodic links never enters. The tree is the one a relabel-on-union
// walk along the edge chain would pick.
void identify_tree();

struct _EDGE;

// Whether the edge runs through a material whose displacement currents the
// run models (both its nodes are of a permittivity material). The
// permittivity term, like a conductivity, holds the potential's gradient:
// such edges join the tree's conductor pass, and without a node potential
// their tree edges keep their unknowns, as a conductor's do. Gauged away
// there, E would be held at zero along the tree and the wave forced into
// what is left.
bool carries_displacement_current(const _EDGE *edge);

#endif
