// main/transient.h
// The static and transient time stepping: the driver walks the time-control
// segments step by step, each step forms its right-hand side (the load
// vector of the step's time in static runs, the theta-method right-hand
// side in transient runs), renews the theta-method matrices at the first
// step of a segment, solves once and stores the step in "solutions" when
// output needs it. A static run is a time stepping without a time-derivative
// term.
#ifndef ZENDREL_MAIN_TRANSIENT_H
#define ZENDREL_MAIN_TRANSIENT_H

#include "solver/solve_outcomes.h"

struct _SYSTEM_EQUATION;

// The row and entry counts at the head of "system_matrices", opened for
// reading: sets no_unknowns and returns the entry count; negative counts
// are the damaged-file stop.
int open_system_matrices();
// The same counts with the file closed again; while its writer is busy
// they come from the copy kept in memory, without a wait.
int peek_system_matrix_counts();

// The whole static or transient solve of a job.
void transient_calculation();

// Prepares the run: the initial solution (and "solutions" with its table),
// the compaction of the model, the system equation and the load vector.
// The third vector is the first again.
void transient_initial(double **x_old, double **x, double **x_old_again, double **load_vector,
                       _SYSTEM_EQUATION **equation);
// Closes the files of the run and frees what transient_initial made.
void transiernt_close(double *x_old, double *load_vector, _SYSTEM_EQUATION *equation);

// One step; on return *x_old holds x.
void transient_step(int step, double *time, double *dt, double previous_dt, double *x,
                    double **x_old, double *load_vector, _SYSTEM_EQUATION *equation,
                    int first_step);

// Wall-clock seconds the steps of the job have spent so far in their
// phases: the motion update, the right-hand side (inside it, in static
// steps, the new load vectors of moving coils) and the linear solve.
// Non-linear steps count their solve in non_linear_iteration_times instead.
// Runs with temperatures add the rebuilds of the conductors that follow
// them (seconds and count) and the adiabatic rises. Of deforming regions,
// the node update and the re-assembly of their elements; of mechanical
// systems, their update and history lines, and their magnetic force.
// field_solves counts the field solutions of the steps (more than one a
// step when the systems iterate with the field).
struct _STEP_TIMES {
   double motion, right_hand_side, coil_vectors, solve;
   double conductivity_terms, temperature_rise;
   int    conductivity_rebuilds;
   double deformation, mechanics, force;
   double field_solves;
};
_STEP_TIMES step_times();

// 1 when the step's solution must be stored for output (always unless the
// output-step card keeps only what output needs; then within TIME_DIFF / 2
// steps of an output step in transient runs, the step itself otherwise).
int IsOutputStep(int step);

#endif
