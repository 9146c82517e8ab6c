// source/conduction_solve.h
// The steady conduction problem of one conductor of a DCCURR or PHICOIL
// source: its nodes carry a scalar potential, the terminal surface is held
// at a unit potential, the nodes that must stay at zero (Bn0 planes, other
// gap surfaces, the outer boundary without a far-boundary condition) get no
// unknown, and one ICCG solve gives the potential of a unit drive. Its
// power is the unit conductance G; every node potential is then scaled by
// CURRENT / G, so the conductor carries CURRENT. The potentials stay in the
// node maps under the conductor's own kind and never reach the system.
#ifndef ZENDREL_SOURCE_CONDUCTION_SOLVE_H
#define ZENDREL_SOURCE_CONDUCTION_SOLVE_H

#include "mesh/potential.h"

struct _VOLUME_DOMAIN;
struct _V_ELEMENT;
struct _LinearProperty;
struct _MATRIX_PROFILE;

// What differs between the kinds.
struct _CONDUCTION_DRIVE {
   _VARIABLE_TYPE kind;       // DC_CURRENT_NODE + series, PHICOIL_NODE + part
   int            terminal;   // the surface id held at the unit potential
   double         current;    // A
   // The conductivity of an element; null: unit conductivity.
   const _LinearProperty *(*conductivity)(const _V_ELEMENT *element);
   const char    *source_name;   // "DCCURR", "PHICOIL": the no-path message
   int            series_no, part_no;
};

// The whole solve of a domain whose node and element lists are filled;
// frees the lists at its end. Returns the unit conductance. A conductor
// without a conducting path from its terminal (G not positive and finite)
// stops the run naming the source, part and surface.
double solve_conduction_of_domain(_VOLUME_DOMAIN *domain, const _CONDUCTION_DRIVE &drive);

// The steps, for the tests. The numbering returns N; the unit entries take
// the unknown N + 1 of the terminal nodes.
int define_unknowns_of_conductor(_VOLUME_DOMAIN *domain, const _CONDUCTION_DRIVE &drive);
_MATRIX_PROFILE *matrix_profile_for_conductor(int N, const _VOLUME_DOMAIN *domain,
                                              _VARIABLE_TYPE kind);
// The conduction matrix values over the profile; load = -K_uf 1 and
// *drive_energy = 1 K_ff 1 over the unit entries.
double *assemble_conduction_matrix(const _VOLUME_DOMAIN *domain, const _MATRIX_PROFILE *profile,
                                   const _CONDUCTION_DRIVE &drive, double *load,
                                   double *drive_energy);

// Sum of the node's coefficients of the kind: its potential after a solve.
double node_potential_of_kind(const _POTENTIAL *map, _VARIABLE_TYPE kind);

#endif
