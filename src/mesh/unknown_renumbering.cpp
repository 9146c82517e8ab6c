// mesh/unknown_renumbering.cpp
// Applies an ordering of the unknowns to the maps of the current mesh. A
// permutation holds, for every old unknown i (from 0), its new number p(i)
// counted from 1; only terms that are system unknowns move.
#include "mesh/unknown_renumbering.h"

#include "mesh/potential.h"
#include "model/circuit.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"

int renumber_unknown(int unknown, int variable_type, const int *permutation) {
   if (variable_type == A_EDGE_SOURCE || variable_type == PHI_NODE_GIVEN ||
       variable_type == A_EDGE_GIVEN)
      return unknown;
   return permutation[unknown - 1];
}

static void renumber_terms(_VARIABLE *terms, int no_terms, const int *permutation) {
   for (int k = 0; k < no_terms; k++)
      terms[k].unknown = renumber_unknown(terms[k].unknown, terms[k].type, permutation);
}

void renumber_potential(_POTENTIAL *map, const int *permutation) {
   if (map == nullptr) return;
   renumber_terms(map->variables, map->no_variables, permutation);
   // The sliding-face terms number the same system vector; a map that has
   // them would otherwise point at the old order.
   renumber_terms(map->earlier_variables, map->no_earlier_variables, permutation);
   renumber_terms(map->later_variables, map->no_later_variables, permutation);
}

void renumber_unknown_maps(const int *permutation) {
   for (int k = 0; k < no_edges; k++) renumber_potential(edges[k].potential, permutation);
   for (int k = 0; k < no_nodes; k++) renumber_potential(nodes[k].potential, permutation);
   // A given surface potential's terms are no system unknowns and stay.
   for (int k = 0; k < field_sources.no_field_sources; k++) {
      _POTENTIAL **map = unknown_map_of_source(&field_sources.data[k]);
      if (map != nullptr) renumber_potential(*map, permutation);
   }
   for (int k = 0; k < circuit.no_power_supplies; k++)
      if (circuit.power_supplies[k].type == 1)
         renumber_potential(circuit.power_supplies[k].potential, permutation);
}
