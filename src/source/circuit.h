// source/circuit.h
// The one circuit of a run: coil series (current-carrying field sources of
// the SOURCE block) fed by power supplies through a connection matrix, with
// external inductances and resistances. Read from the CIRCUIT block; the
// voltage-driven supplies get current unknowns in transient and AC runs; the
// circuit adds its rows to the system matrices and right-hand sides, solves
// itself alone in static runs and reports supply and series currents,
// voltages and fluxes.
//
// Matrices are dense and stored by rows, rows and columns counted from 0 in
// SERIES_IDS order (series) and card order (supplies).
#ifndef ZENDREL_SOURCE_CIRCUIT_H
#define ZENDREL_SOURCE_CIRCUIT_H

#include <cstdio>

struct _POTENTIAL;
struct _TIME_EVOLUTION;
struct _FIELD_SOURCE;
struct _CONNECTION_VECTOR;
struct _PROFILE_ROWS;
struct _MATRIX_PROFILE;
struct _SPARSE_MATRIX;
struct COMPLEX;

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

// ---- input ----------------------------------------------------------------

// Reads the rest of a CIRCUIT block after its keyword card up to its END
// line, from the control input; every input error stops the run.
void read_circuit_data();
// Links every series again to its source at its table position; the SOURCE
// block calls it once the table has stopped growing.
void relink_circuit_series();
// The circuit as "name = value" lines for the settings dump; nothing
// without one.
void dump_circuit(FILE *out);

// ---- supplies, unknowns and profile -----------------------------------------

// The first supply with that PS_ID in card order; null when there is none
// (always without a circuit). Callers that need one give the message.
_POWER_SUPPLY *pointer_of_power_supply(int id);
// Sets each supply's in_rotor bit from the IN_ROTOR values of the series it
// feeds; a supply feeding both sides through the connection matrix stops
// the run.
void search_power_supply_connection_to_rotor();
// Numbers a current unknown after `last` for every voltage-driven supply and
// writes each series' current map; returns the new highest unknown number.
// Static runs number nothing.
int define_unknowns_to_power_supplies(int last);
// Enters the couplings among the supply unknowns into the profile rows.
void circuit_matrix_profile(_CONNECTION_VECTOR *vec, _PROFILE_ROWS *rows);
// The current map of series k (null when no voltage-driven supply feeds it).
_POTENTIAL *series_current_map(int k);

// ---- matrices and right-hand side ---------------------------------------------

// L^s, R^s, L^p and R^p from the field-source table and the cards.
void power_supply_matrix();
// v += x B_j, B_j the load vector of supply j.
void add_power_supply_load_vector(int j, double x, double *v);
void add_power_supply_load_vector_in_complex(int j, double a, double b, COMPLEX *v);
// The circuit terms of the theta-method matrix T (one triangle array).
void assemble_t_matrix_by_circuit(double *values, const _MATRIX_PROFILE *profile, double dt);
// The circuit terms of the matrix of the time-periodic correction.
void assemble_r_matrix_by_circuit(_SPARSE_MATRIX *m, double dt);
// The circuit terms of the complex AC matrix (two doubles per slot).
void assemble_t_matrix_in_AC_by_circuit(double *values, const _MATRIX_PROFILE *profile,
                                        double omega, double slip);
// The terms of a step known at its start, and those of its end time.
void RHS_vector_by_circuit(int n, double *rhs, const double *x_old, double t_old, double dt);
void post_RHS_vector_by_circuit(double *rhs, double t, double dt);
// The supplies' share of the complex AC right-hand side: the current phasors
// of current-driven supplies with their terms in the supply rows, and the
// voltage phasors of voltage-driven ones.
void add_circuit_load_in_AC(COMPLEX *F, double omega, double slip);

// ---- currents, fluxes and voltages ------------------------------------------------

// The static circuit alone: every supply's current at t.
void circuit_current_in_static_case(double t);
// Supply and series currents at t from the time functions and x; each
// series current is added to its source's amplitude (callers reset first).
void circuit_element_current(double t, const double *x);
// Current derivatives, series fluxes and voltages, supply voltages.
void circuit_flux_and_voltage(double t, int n, const double *x, const double *x_dot);
// Forgets the static inverse (a new circuit or a new test).
void reset_circuit_static_solution();

#endif
