// mesh/unknown_renumbering.h
// The unknown maps of the current mesh after the unknowns have been ordered:
// every map takes the new numbers of its system unknowns, so that whatever
// is assembled through the maps afterwards is already in the new order.
#ifndef ZENDREL_MESH_UNKNOWN_RENUMBERING_H
#define ZENDREL_MESH_UNKNOWN_RENUMBERING_H

struct _POTENTIAL;

// The rule of the renumbering for one variable of an unknown map:
// variables of type 1 (A_EDGE_SOURCE), 3 (given node potential) and 12
// (A_EDGE_GIVEN) keep their unknown, every other takes p(unknown - 1).
int renumber_unknown(int unknown, int variable_type, const int *permutation);

// Gives every term of the map its new unknown by renumber_unknown (given and
// source terms keep theirs). A null map is left alone.
void renumber_potential(_POTENTIAL *map, const int *permutation);

// Renumbers the map of every edge and every node of the current mesh, the
// system maps of the field sources (circuit currents, SUFCUR surfaces) and
// the current maps of the voltage-driven power supplies.
void renumber_unknown_maps(const int *permutation);

#endif
