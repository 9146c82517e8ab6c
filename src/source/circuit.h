// source/circuit.h
// The circuit of the CIRCUIT block as the rest of Zendrel reads it: the
// present flag and the power supplies, each with the map of its current,
// and the lookup of a supply by its PS_ID. Only the leading members read so
// far are declared; the circuit block adds the series and matrices after
// them.
#ifndef ZENDREL_SOURCE_CIRCUIT_H
#define ZENDREL_SOURCE_CIRCUIT_H

struct _POTENTIAL;
struct _TIME_EVOLUTION;

// The current of a supply for which the input gives no INITIAL_CURRENT.
constexpr double NO_INITIAL_CURRENT = 999.0;

struct _POWER_SUPPLY {
   int              id;                 // PS_ID, the name files give the supply
   int              type;               // 0 current source, 1 voltage source with a current unknown
   double           current;            // A; INITIAL_CURRENT after input, NO_INITIAL_CURRENT not given
   double           t_dot_of_current;   // A/s
   double           voltage;            // V
   _POTENTIAL      *potential;          // one LOOP_CURRENT term for type 1, else null
   int              time_id;
   _TIME_EVOLUTION *time_evolution;
};

struct _CIRCUIT {
   int            on;   // 1 once a CIRCUIT block is read
   int            no_series;
   int            no_power_supplies;
   _POWER_SUPPLY *power_supplies;   // in card order
};
extern _CIRCUIT circuit;

// The first supply with that PS_ID in card order; null when there is none
// (always without a circuit). Callers that need one give the message.
_POWER_SUPPLY *pointer_of_power_supply(int id);

#endif
