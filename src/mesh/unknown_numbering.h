// mesh/unknown_numbering.h
// The numbering of the unknowns of a magnetic run over the current mesh.
// So far only the rule that decides whether an edge takes an A_EDGE unknown.
#ifndef ZENDREL_MESH_UNKNOWN_NUMBERING_H
#define ZENDREL_MESH_UNKNOWN_NUMBERING_H

struct _EDGE;

// 1 when the edge takes an A_EDGE unknown: not fixed by a Bn0 plane or by
// the outer boundary under condition 0, not on a sliding or non-conformal
// face, not made redundant, and not a tree edge -- except that conductor
// tree edges keep theirs when the electric potential is gauged away in an
// eddy-current or steady-current run.
int unknown_A_edge(const _EDGE *edge);

#endif
