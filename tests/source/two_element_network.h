// source/two_element_network.h
// A network of a resistor (ID 10) and a capacitor (ID 11) on one loop
// current, for the tests of the unknown-map tables: the element maps on the
// loop unknown (-1 and +1), the capacitor's map on an unknown of its own.
#ifndef ZENDREL_TESTS_SOURCE_TWO_ELEMENT_NETWORK_H
#define ZENDREL_TESTS_SOURCE_TWO_ELEMENT_NETWORK_H

#include "mesh/potential.h"
#include "model/network.h"

struct TwoElementNetwork {
   _NETWORK_ELEMENT   element[2];
   _NETWORK_CAPACITOR capacitor;
   _LINKABLE          cell[2];
   _NETWORK           the_network;

   // Builds it, its maps from the pools, and makes it the run's network.
   void install(int loop_unknown, int capacitor_unknown) {
      element[0] = _NETWORK_ELEMENT{};
      element[1] = _NETWORK_ELEMENT{};
      element[0].ID = 10;
      element[0].potential = set_variable(nullptr, LOOP_CURRENT, loop_unknown, -1.0);
      element[1].ID = 11;
      element[1].kind = NETWORK_CAPACITOR;
      element[1].potential = set_variable(nullptr, LOOP_CURRENT, loop_unknown, 1.0);
      capacitor = {1e-6, set_variable(nullptr, CAPACITOR_VOLTAGE, capacitor_unknown, 1.0)};
      element[1].data = &capacitor;
      the_network = _NETWORK{};
      initialize_linked_list(&the_network.elements);
      for (int k = 0; k < 2; k++) {
         cell[k] = {nullptr, &element[k]};
         put_linkable_bottom(&cell[k], &the_network.elements);
      }
      network = &the_network;
   }
};

#endif
