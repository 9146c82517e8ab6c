// mesh/up_wind_terms.h
// The up-wind terms of the regular meshes: every edge and node of a moving
// conductor's layered region names, in its unknown map, the unknown of the
// same entity one layer upstream (UPWIND) and one layer downstream
// (DOWNWIND), so that the convective derivative can be formed as a
// difference between neighbouring layers.
#ifndef ZENDREL_MESH_UP_WIND_TERMS_H
#define ZENDREL_MESH_UP_WIND_TERMS_H

// Adds the terms for every regular mesh; needs the grids built and the
// unknowns numbered. An entity that already holds a term of a kind keeps it,
// so a second call adds nothing.
void set_up_wind_potential_of_regular_meshes();

// A steady run whose node unknowns stand for the time integral of the
// potential (PHI_OPTION 0) cannot fix them along a line of motion that
// closes on itself with factor +1: a constant added along it changes no
// row. Whether the cards allow such a line at all:
bool steady_node_lines_may_be_singular();
// Stops the run, naming the cards, when some line of a regular mesh
// carries a node unknown at every node; needs the grids built and the
// unknowns numbered. Held on a trial numbering before the model is stored,
// and again when the terms are added, for a model that changes after.
void refuse_singular_node_lines();

#endif
