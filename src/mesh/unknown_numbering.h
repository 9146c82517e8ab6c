// mesh/unknown_numbering.h
// The numbering of the unknowns of a magnetic run over the current mesh.
// This build numbers the magnetic core: A_EDGE unknowns on the edges by the
// edge rule, PHI_NODE on the nodes that carry an electric potential,
// OMEGA_NODE in reduced regions; what it does not number (gaps, thin
// elements, periodic partners, far-boundary expansion terms, thin-conductor
// surfaces, non-conformal and rotor steady-current passes) stops the run as
// not built.
#ifndef ZENDREL_MESH_UNKNOWN_NUMBERING_H
#define ZENDREL_MESH_UNKNOWN_NUMBERING_H

struct _EDGE;

// 1 when the edge takes an A_EDGE unknown: not fixed by a Bn0 plane or by
// the outer boundary under condition 0, not on a sliding or non-conformal
// face, not made redundant, and not a tree edge -- except that conductor
// tree edges keep theirs when the electric potential is gauged away in an
// eddy-current or steady-current run.
int unknown_A_edge(const _EDGE *edge);

// Numbers the unknowns of the current mesh element by element (edges in
// local order, then nodes), sets no_unknowns and returns it.
int define_unknowns();

#endif
