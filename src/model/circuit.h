// model/circuit.h
// The one circuit of a run: coil series (current-carrying field sources of
// the SOURCE block) fed by power supplies through a connection matrix, with
// external inductances and resistances. The records and the supply lookup;
// what the circuit does is in source/circuit.h.
//
// Matrices are dense and stored by rows, rows and columns counted from 0 in
// SERIES_IDS order (series) and card order (supplies).
#ifndef ZENDREL_MODEL_CIRCUIT_H
#define ZENDREL_MODEL_CIRCUIT_H

struct _POTENTIAL;
struct _TIME_EVOLUTION;
struct _FIELD_SOURCE;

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
   _TIME_EVOLUTION *time_evolution;     // null for TIME_ID 0: the value is 0
   unsigned         in_rotor : 1;       // feeds series of the rotor side
};

struct _CONNECTION_MATRIX {
   int     given;    // 1: read (IN_CON 0); 0: series k is fed by supply k alone
   double *matrix;   // no_series x no_power_supplies; only when given
};

struct _CIRCUIT {
   int             on;   // 1 once a CIRCUIT block is read
   int             no_series;
   int             no_power_supplies;
   int            *coil_ids;        // SERIES_IDS in card order
   _FIELD_SOURCE **field_sources;   // the source of each series
   int            *source_positions;   // its position in the field-source table
   double         *inductance;               // no_series^2, L^s
   double         *external_inductance;      // no_series^2, symmetric
   double         *resistance;               // no_series^2, R^s
   double         *external_resistance;      // no_series^2, symmetric
   _POWER_SUPPLY  *power_supplies;           // in card order
   double         *power_supply_inductance;   // no_power_supplies^2, L^p
   double         *power_supply_resistance;   // no_power_supplies^2, R^p
   _CONNECTION_MATRIX connection_matrix;
};
extern _CIRCUIT circuit;

// The first supply with that PS_ID in card order; null when there is none
// (always without a circuit). Callers that need one give the message.
_POWER_SUPPLY *pointer_of_power_supply(int id);

#endif
