// source/circuit.h
// What the one circuit of a run does; its records are in model/circuit.h.
// Read from the CIRCUIT block, the voltage-driven supplies get current
// unknowns in transient and AC runs; the circuit adds its rows to the system
// matrices and right-hand sides, solves itself alone in static runs and
// reports supply and series currents, voltages and fluxes.
#ifndef ZENDREL_SOURCE_CIRCUIT_H
#define ZENDREL_SOURCE_CIRCUIT_H

#include <cstdio>

#include "model/circuit.h"

struct _POTENTIAL;
struct _CONNECTION_VECTOR;
struct _PROFILE_ROWS;
struct _MATRIX_PROFILE;
struct _SPARSE_MATRIX;
struct COMPLEX;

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
// In runs whose coils move: the couplings of the moving COIL series and the
// supply inductances at the present position, which the stored T leaves
// out, added to a matrix read from it.
void assemble_t_matrix_by_circuit_with_COIL_MOTION(_SPARSE_MATRIX *m, double dt);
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
// The first rotor-side supply whose AC terms divide by the slip frequency
// s omega (its own loop equation, or a current that a supply resistance or
// the surface-potential form carries); null when none does. At zero slip
// such a supply has no finite equation.
const _POWER_SUPPLY *rotor_supply_dividing_by_slip();

// ---- currents, fluxes and voltages ------------------------------------------------

// The static circuit alone: every supply's current at t.
void circuit_current_in_static_case(double t);
// Supply and series currents at t from the time functions and x; each
// series current is added to its source's amplitude (callers reset first).
void circuit_element_current(double t, const double *x);
// Current derivatives, series fluxes and voltages, supply voltages.
void circuit_flux_and_voltage(double t, int n, const double *x, const double *x_dot);
// In runs whose coils move, with a second time derivative x_dot of the
// solution (over the interval after the step): the series voltages with
// the mean of their flux changes over the two intervals.
void circuit_voltage_by_COIL_MOTION(double t, const double *x_dot);
// Forgets the static inverse (a new circuit or a new test).
void reset_circuit_static_solution();

#endif
