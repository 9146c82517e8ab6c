// source/coil_integrals.h
// What the conductors of the analytic coils give when integrated: the J x B
// force of every division of the "-" elements and assemblies (with the flux
// density of the listed coils, then of the finite-element solution), and
// the air-core self and mutual inductances of the COIL sources as the
// integral of J.A of one source along the conductors of another. Also the
// binary file that keeps one inductance matrix per step.
#ifndef ZENDREL_SOURCE_COIL_INTEGRALS_H
#define ZENDREL_SOURCE_COIL_INTEGRALS_H

struct _FFILE;

#include <cstdio>

// The flux density a force integral multiplies the current by: B (T, global
// components, overwritten) at the global point. Until it is set, and for
// null, the conductors feel no field.
typedef void (*B_AT_A_POINT)(const double *point, double *B);
void setBfunc(B_AT_A_POINT function);
// The flux density of the finite-element solution, which the second force
// pass takes; the results give it before each force calculation. Until it
// is set, and for null, that pass adds nothing.
void set_solution_field_of_COIL_forces(B_AT_A_POINT function);

// Force rows of all COIL sources: per slot NDIV rows, a meshed coil one row
// per element of its own.
int count_COIL_integral_elements();

// Clears count_COIL_integral_elements() rows of (Fx, Fy, Fz) and fills them
// for the present amplitudes; prints the force table to "output", files the
// rows into the JSON summary and the time into "check".
void calculate_COIL_forces(double *forces);

// The rows of the meshed coils with divisions into the open "COIL_force".
void output_MESHED_COIL_force(double *forces, FILE *stream, int step, double time);

// Evaluation counts of the last force and inductance calculation.
int COIL_force_evaluation_points();
int COIL_inductance_evaluation_points();

// Adds the air-core self and mutual inductances (H, for unit amplitudes) of
// every pair of COIL sources into L, n x n row by row with n the number of
// field sources; only entries whose row source is not before the column
// source. Prints them to "output" and the partial terms to "check".
void calculate_COIL_inductances(double *L);
// The same for pairs of sources that move relative to each other, stored
// into L rather than added.
void calculate_COIL_mutual_inductances(double *L);

// "coil_inductances": one record of n x n doubles per write. The file is
// created by the first open; reading and writing do nothing unless it
// exists and the coil inductances are asked for.
// In moving-coil runs the same file also carries every COIL source's load
// vector per step (system/load_vectors.h).
extern _FFILE *ffile_coil_inductances;   // null until the first open
void open_coil_inductances_file(int write);
void write_coil_inductances_file(const double *L);
void read_coil_inductances_file(double *L);
void close_coil_inductances_file();

// A copy of the present inductance matrix becomes the air-core matrix.
void set_air_core_coil_inductances();

#endif
