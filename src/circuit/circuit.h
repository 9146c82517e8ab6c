// circuit/circuit.h
// The power supplies of the CIRCUIT block and the elements of the NETWORK
// block as the unknown maps and the restart see them: identities, the
// supply's kind and initial current, and the maps of their unknowns. The
// block readers and the circuit equations are not part of this build, so
// the records stay empty unless a caller fills them.
#ifndef ZENDREL_CIRCUIT_CIRCUIT_H
#define ZENDREL_CIRCUIT_CIRCUIT_H

struct _POTENTIAL;

// INITIAL_CURRENT of a supply for which the input gives none.
constexpr double NO_INITIAL_CURRENT = 999.0;

struct _POWER_SUPPLY {
   int         PS_ID;
   int         TYPE;              // 1: carries a current unknown
   double      INITIAL_CURRENT;   // A; NO_INITIAL_CURRENT when not given
   _POTENTIAL *potential;         // one LOOP_CURRENT term for TYPE 1, else null
};

struct _CIRCUIT {
   int            present;   // 1 with a CIRCUIT block
   int            no_power_supplies;
   _POWER_SUPPLY *power_supplies;
};
extern _CIRCUIT circuit;

// Null when the circuit is absent or has no supply of that id.
_POWER_SUPPLY *pointer_of_power_supply(int id);

enum { NETWORK_CAPACITOR = 2, NETWORK_CURRENT_SOURCE = 5 };

struct _NETWORK_ELEMENT {
   int         ID;
   int         kind;                  // NETWORK_CAPACITOR, NETWORK_CURRENT_SOURCE, ...
   _POTENTIAL *potential;             // loop currents with tie-set signs
   _POTENTIAL *capacitor_potential;   // a capacitor's CAPACITOR_VOLTAGE term, else null
};

struct _NETWORK {
   int                no_elements;
   _NETWORK_ELEMENT  *elements;
   int                no_independent_elements;
   _NETWORK_ELEMENT **independent_elements;   // into elements
};
extern _NETWORK *network;   // null without a NETWORK block

// Null when there is no network or no element of that ID.
_NETWORK_ELEMENT *get_network_element_with_ID(int id);
// The network's given initial currents and capacitor voltages into x.
void set_initial_solution_of_network(double *x);

#endif
