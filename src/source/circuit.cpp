// source/circuit.cpp
// The current unknowns of the voltage-driven supplies with the series-current
// maps built on them, and the couplings among the supply unknowns in the
// matrix profile.
#include "source/circuit.h"

#include "matrix/matrix_profile.h"
#include "mesh/potential.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"

_POTENTIAL *series_current_map(int k) {
   const _FIELD_SOURCE *source = circuit.field_sources[k];
   return source->circuit_parm != nullptr ? source->circuit_parm->potential : nullptr;
}

static void number_supply_unknowns(int *last) {
   for (int j = 0; j < circuit.no_power_supplies; j++) {
      _POWER_SUPPLY &supply = circuit.power_supplies[j];
      supply.potential = nullptr;
      if (supply.type != 1) continue;
      supply.potential = potential_allocate(1);
      supply.potential->variables[0] = {1.0, ++*last, LOOP_CURRENT};
   }
}

// The current of series k over the supply unknowns, in supply order,
// unmerged; null when no voltage-driven supply feeds it.
static _POTENTIAL *series_map(int k) {
   const _CONNECTION_MATRIX &c = circuit.connection_matrix;
   const int                 n_p = circuit.no_power_supplies;
   _POTENTIAL               *map = nullptr;
   if (c.given == 1)
      for (int j = 0; j < n_p; j++)
         map = potential_copy(map, circuit.power_supplies[j].potential, c.matrix[(size_t)k * n_p + j]);
   else if (c.given == 0)
      map = potential_copy(nullptr, circuit.power_supplies[k].potential, 1.0);
   return map;
}

int define_unknowns_to_power_supplies(int last) {
   if (calculation.STATIC != 0) return last;   // the static circuit is solved apart
   number_supply_unknowns(&last);
   for (int k = 0; k < circuit.no_series; k++) {
      _CIRCUIT_PARM *parm = circuit.field_sources[k]->circuit_parm;
      if (parm != nullptr) parm->potential = series_map(k);
   }
   return last;
}

void circuit_matrix_profile(_CONNECTION_VECTOR *vec, _PROFILE_ROWS *rows) {
   if (circuit.on == 0) return;
   reset_connection(vec);
   for (int j = 0; j < circuit.no_power_supplies; j++)
      add_connection(circuit.power_supplies[j].potential, LOOP_CURRENT, vec);
   symmetric_put_numbers_in_list(vec, rows);
}
