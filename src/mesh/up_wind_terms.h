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

#endif
