// main/non_linear_iteration.h
// One non-linear time step: each iteration re-reads the linear
// theta-method matrix, adds the non-linear element contributions, solves,
// and moves the solution by Newton-Raphson (with an optional line search)
// or the fixed point; one listing line per iteration, and the outcome
// under "NEWTON" in the JSON summary.
#ifndef ZENDREL_MAIN_NON_LINEAR_ITERATION_H
#define ZENDREL_MAIN_NON_LINEAR_ITERATION_H

#include "main/transient.h"

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _CG_ITERATION;

// Solves the step: rhs is the step's right-hand side (overwritten), x the
// solution, updated in place; pre_solution the previous step's solution.
void loop_of_non_linear_iteration(int no_unknowns, int n, double *rhs, double *x, double *t,
                                  double *dt, double previous_dt, _SYSTEM_EQUATION *equation,
                                  double *pre_solution, _SOLVE_OUTCOMES *outcomes);

// True when the relative residual of x is already below NON_LINEAR_CONV in
// a restart run from its second step on (the listing then gets the line of
// iteration 0).
bool check_residual(_SPARSE_MATRIX *matrix, double *rhs, double *x, _SYSTEM_EQUATION *equation,
                    _CG_ITERATION *cg);

// The line search of a Newton step. x holds x_old + dx, g0 is the
// projection r(x_old).dx of the residual on the step and projected(y)
// gives r(y).dx; x is left at x_old + tau dx, tau in [0.1, 2] (0 and the
// full step when g0 is 0), with the trial lines in the check file.
typedef double (*PROJECTED_RESIDUAL)(const double *y, void *context);
double search_along_step(int n, double *x, const double *dx, double g0,
                         PROJECTED_RESIDUAL projected, void *context);

// The convergence test of one iteration: by the solver's initial error
// against NON_LINEAR_CONV, or with a negative CHECK_B by the flux-density
// change against step_factor x CHECK_B; the solve itself must have ended
// well.
bool non_linear_iteration_converges(const _CG_ITERATION *cg, double step_factor, double change);

// Wall-clock seconds the iterations of the run spent, by part.
struct _NON_LINEAR_TIMES {
   double matrix_read, assembly, solve, line_search;
};
_NON_LINEAR_TIMES non_linear_iteration_times();

// The watch that counts the network's Newton assembly (null: none).
struct _StopWatch;
void count_network_assembly_in(_StopWatch *watch);

// Frees the work vectors at the end of the run.
void free_non_linear_iteration();

#endif
