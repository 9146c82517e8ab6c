// mesh/network_potentials.cpp
// The network's records of the "potentials" table and its given initial
// values.
#include "mesh/network_potentials.h"

#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/network.h"
#include "utility/checked_read.h"
#include "utility/exit.h"
#include "utility/files.h"

// Unknowns are numbered from 1 while x is indexed from 0, so unknown 5 is written to x[4]. A null
// or empty map leaves x as it was, and of a longer map only the first term is used.
static void put_at_first_unknown(const _POTENTIAL *map, double value, double *x) {
   if (map != nullptr && map->no_variables > 0) x[map->variables[0].unknown - 1] = value;
}

void set_initial_solution_of_network(double *x) {
   if (network == nullptr) return;
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c)) {
      const _NETWORK_ELEMENT *e = network_element_of(c);
      if (e->kind == NETWORK_VOLTAGE_SOURCE && (e->flags & NETWORK_INITIAL_CURRENT_GIVEN) != 0)
         put_at_first_unknown(e->potential, e->current, x);
      const _NETWORK_CAPACITOR *capacitor = capacitor_of(e);
      if (capacitor != nullptr && e->initial_voltage != NO_INITIAL_VOLTAGE)
         put_at_first_unknown(capacitor->potential, e->initial_voltage, x);
   }
}

// Both counts are added to, not set, so the caller must give them a start value; without a network
// they stay as they were.
void count_potentials_of_network(int *no_maps, int *no_terms) {
   if (network == nullptr) return;
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c)) {
      const _NETWORK_ELEMENT *e = network_element_of(c);
      if (e->potential != nullptr && e->potential->no_variables > 0) {
         (*no_maps)++;
         *no_terms += e->potential->no_variables;
      }
      // A capacitor is counted without a look at its map. One whose element map has 2 terms
      // therefore adds 2 maps and 3 terms in all.
      if (capacitor_of(e) != nullptr) {
         (*no_maps)++;
         (*no_terms)++;
      }
   }
}

// Each record carries the element's ID, which is how the reading side finds its element again.
void output_potentials_of_network(_FFILE *file) {
   if (network == nullptr) return;
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c)) {
      const _NETWORK_ELEMENT *e = network_element_of(c);
      output_potential_record(file, NETWORK_RECORD, e->ID, e->potential);
      const _NETWORK_CAPACITOR *capacitor = capacitor_of(e);
      if (capacitor == nullptr) continue;
      output_potential_record(file, CAPACITOR_RECORD, e->ID, capacitor->potential);
   }
}

// Takes the ID off the file, so the stream then stands at the map. An unknown ID ends the run
// here, so callers may use the result without a null test.
static _NETWORK_ELEMENT *element_named_in(_FFILE *file) {
   int id = 0;
   read_checked(&id, sizeof id, 1, file, "record index");
   _NETWORK_ELEMENT *e = get_network_element_with_ID(id);
   if (e == nullptr) {
      error_message("*** Network element ID=%d cannot be found. Job is stopped.\n", id);
      EXIT(1);
   }
   return e;
}

void input_potentials_of_network(_FFILE *file) {
   // The element must be looked up first: its ID lies ahead of the map in the same stream.
   _NETWORK_ELEMENT *e = element_named_in(file);
   e->potential = input_a_potential(file);
}

// A capacitor record naming an element of another kind would write into a
// data record of another shape, so the table is taken as damaged.
void input_potential_of_network_capacitance(_FFILE *file) {
   // Null for an element that is no capacitor, which must be caught before the map is read and
   // stored.
   _NETWORK_CAPACITOR *capacitor = capacitor_of(element_named_in(file));
   if (capacitor == nullptr) stop_damaged_item(file, "capacitor record", "of no capacitor");
   capacitor->potential = input_a_potential(file);
}
