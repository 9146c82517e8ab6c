// model/network.h
// The network of the NETWORK block as the rest of Zendrel reads it: its
// elements with the maps of their currents and of their capacitors, and the
// lookup of an element by its ID. The network block builds the records, its forest and
// its loops; only the members read so far are declared, in their order.
#ifndef ZENDREL_MODEL_NETWORK_H
#define ZENDREL_MODEL_NETWORK_H

#include "utility/linked_list.h"

struct _POTENTIAL;
struct _NETWORK_NODE;

enum { NETWORK_CAPACITOR = 2, NETWORK_VOLTAGE_SOURCE = 4, NETWORK_CURRENT_SOURCE = 5 };

// Bits of an element's flags.
enum { NETWORK_INITIAL_CURRENT_GIVEN = 0x04 };

// initial_voltage of a capacitor for which the input gives none.
constexpr double NO_INITIAL_VOLTAGE = 1e30;

// The data record of a capacitor element.
struct _NETWORK_CAPACITOR {
   double      capacitance;   // F
   _POTENTIAL *potential;     // its CAPACITOR_VOLTAGE unknown
};

struct _NETWORK_ELEMENT {
   int               ID;
   int               index;        // creation order, from 0
   int               loop_index;   // its loop current, from 0; -1 for none
   _NETWORK_NODE    *node1, *node2;
   _NETWORK_ELEMENT *node2_parent, *node1_parent;
   _LINKED_LIST      dependent_elements;
   int               kind;        // NETWORK_CAPACITOR, NETWORK_CURRENT_SOURCE, ...
   _POTENTIAL       *potential;   // the element current over the loop unknowns
   double            current, voltage, flux, current_derivative;
   double            current_imaginary, voltage_imaginary;
   double            initial_voltage;   // 1e30 not given
   void             *data;              // _NETWORK_CAPACITOR* for a capacitor
   unsigned char     flags;
};

struct _NETWORK {
   int          no_nodes;
   int          no_elements;
   int          no_loop_currents;
   int          no_independent_elements;
   int          time_dependent_elements;
   _LINKED_LIST nodes;
   _LINKED_LIST elements;               // of _NETWORK_ELEMENT, in creation order
   _LINKED_LIST independent_elements;
};
extern _NETWORK *network;   // null without a NETWORK block

// The first element with that ID in list order; null when there is none.
_NETWORK_ELEMENT *get_network_element_with_ID(int id);

// The element a cell of the network's element lists holds.
inline _NETWORK_ELEMENT *network_element_of(const _LINKABLE *cell) {
   return static_cast<_NETWORK_ELEMENT *>(get_value(cell));
}
// The capacitor record of a capacitor element; null for any other.
inline _NETWORK_CAPACITOR *capacitor_of(const _NETWORK_ELEMENT *e) {
   return e->kind == NETWORK_CAPACITOR ? static_cast<_NETWORK_CAPACITOR *>(e->data) : nullptr;
}
// The CAPACITOR_VOLTAGE map of a capacitor element; null for any other.
_POTENTIAL *capacitor_potential_of(const _NETWORK_ELEMENT *element);

#endif
