// model/network.h
// The network of the NETWORK block as the rest of Zendrel reads it: its
// nodes, its two-terminal elements with their kind records, the maps of their
// currents and of their capacitors, the mutual couplings, and the lookup of
// an element by its ID. What the network does (reading, loops, matrix terms,
// results) is in source/network.h.
//
// After construction `elements` runs in creation order and each element's
// `dependent_elements` holds the independent elements whose fundamental
// loops pass it, each once, with the sign (+1 or -1) of that passage.
#ifndef ZENDREL_MODEL_NETWORK_H
#define ZENDREL_MODEL_NETWORK_H

#include "utility/linked_list.h"

struct _POTENTIAL;
struct _FIELD_SOURCE;
struct _TIME_EVOLUTION;
struct _XY_TABLE;
struct _NETWORK_ELEMENT;

enum {
   NETWORK_RESISTOR = 0,
   NETWORK_INDUCTOR = 1,
   NETWORK_CAPACITOR = 2,
   NETWORK_FEM = 3,
   NETWORK_VOLTAGE_SOURCE = 4,
   NETWORK_CURRENT_SOURCE = 5,
   NETWORK_NON_LINEAR = 6,
   NETWORK_SWITCH = 9,
   NETWORK_VARIABLE_RESISTOR = 10,
};

// Bits of an element's flags.
enum {
   NETWORK_INDEPENDENT = 0x01,             // a co-tree element: it closes a loop
   NETWORK_REACHED = 0x02,                 // met by the tree walk
   NETWORK_INITIAL_CURRENT_GIVEN = 0x04,   // SETI
   NETWORK_ROTOR_SIDE = 0x08,
   NETWORK_PRINTED = 0x10,
};

// initial_voltage of an element for which the input gives none.
constexpr double NO_INITIAL_VOLTAGE = 1e30;

// The kind records an element's data points at.
struct _NETWORK_RESISTOR {
   double resistance;   // ohm
};
struct _NETWORK_INDUCTOR {
   double inductance;   // H
};
struct _NETWORK_CAPACITOR {
   double      capacitance;   // F
   _POTENTIAL *potential;     // its CAPACITOR_VOLTAGE unknown
};
// A coil series of the SOURCE block. The series number is what the card
// gives; the table position is resolved once the SOURCE block has ended, so
// the link survives the table growing.
struct _NETWORK_FEM_SERIES {
   int            series_no;
   int            position;       // in field_sources, from 0
   _FIELD_SOURCE *field_source;   // null until resolved
};
// VPS, CPS, CPS1 and VR: the TIME_ID as read and its variation once bound
// (null for TIME_ID 0, and while unbound).
struct _NETWORK_TIMED {
   int              time_id;
   _TIME_EVOLUTION *time_evolution;
};

// A dependence-list cell: the element in `value`, then its sign.
struct _SIGNED_LINKABLE {
   _LINKABLE cell;
   double    sign;   // +1.0 or -1.0
};
inline double sign_of(const _LINKABLE *cell) {
   return reinterpret_cast<const _SIGNED_LINKABLE *>(cell)->sign;
}

struct _NETWORK_NODE {
   int          tree_label;           // index of the root of the tree that reached it
   int          ID;                   // node number of the cards
   int          index;                // from 0
   _LINKED_LIST lines;                // incident elements, while the forest is grown
   _LINKED_LIST dependent_elements;   // tree path from the root, signed
};

struct _NETWORK_ELEMENT {
   int               ID;
   int               index;        // creation order, from 0
   int               loop_index;   // its loop current, from 0; -1 for none
   _NETWORK_NODE    *node1, *node2;
   _NETWORK_ELEMENT *node2_parent, *node1_parent;
   _LINKED_LIST      dependent_elements;
   int               kind;        // NETWORK_RESISTOR ...
   _POTENTIAL       *potential;   // the element current over the loop unknowns
   double            current, voltage, flux, current_derivative;
   double            current_imaginary, voltage_imaginary;
   double            initial_voltage;   // NO_INITIAL_VOLTAGE: not given
   void             *data;              // the kind's record
   unsigned char     flags;
};

// One M (or TR) card: the elements whose IDs stand in its node fields.
struct _NETWORK_COUPLING {
   double            value;   // H
   _NETWORK_ELEMENT *element1, *element2;
};

struct _NETWORK {
   int          no_nodes;
   int          no_elements;
   int          no_loop_currents;
   int          no_independent_elements;
   int          time_dependent_elements;   // a VR or SWITCH element was read
   _LINKED_LIST nodes;
   _LINKED_LIST elements;                  // of _NETWORK_ELEMENT, in creation order once built
   _LINKED_LIST independent_elements;      // in creation order
   _LINKED_LIST muutual_inductance_list;   // of _NETWORK_COUPLING
   _LINKED_LIST transformer_list;          // kept; no equation reads it
   _XY_TABLE  **xy_table;
   int          no_tables;
};
extern _NETWORK *network;      // null without a NETWORK block
extern int       network_on;   // 1 once a NETWORK block was read

// Calls visit(coupling) for every M card of the network, in card order.
template <typename VISIT>
void for_each_coupling(VISIT visit) {
   for (const _LINKABLE *c = get_first(&network->muutual_inductance_list); c != nullptr;
        c = get_next(c))
      visit(static_cast<const _NETWORK_COUPLING *>(get_value(c)));
}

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

// The values of the kind records (each for its own kind only).
inline double network_resistance(const _NETWORK_ELEMENT *e) {
   return static_cast<const _NETWORK_RESISTOR *>(e->data)->resistance;
}
inline double network_inductance(const _NETWORK_ELEMENT *e) {
   return static_cast<const _NETWORK_INDUCTOR *>(e->data)->inductance;
}
inline _TIME_EVOLUTION *network_time_evolution(const _NETWORK_ELEMENT *e) {
   return static_cast<const _NETWORK_TIMED *>(e->data)->time_evolution;
}
// The coil series of a FEM element; null while unlinked.
inline _FIELD_SOURCE *network_field_source(const _NETWORK_ELEMENT *e) {
   return static_cast<const _NETWORK_FEM_SERIES *>(e->data)->field_source;
}

// Calls visit(element) for every element in list order.
template <typename VISIT>
void for_each_network_element(VISIT visit) {
   for (const _LINKABLE *c = get_first(&network->elements); c != nullptr; c = get_next(c))
      visit(network_element_of(c));
}

#endif
