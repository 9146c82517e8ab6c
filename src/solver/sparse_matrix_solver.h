// solver/sparse_matrix_solver.h
// The one entry to the linear solvers: brings the system into the solver's
// ordering, has the matrix scaled and factorised once per values, scales
// the vectors, runs the solver of the equation's type, undoes scaling and
// ordering, prints the verdict and hands it back.
#ifndef ZENDREL_SOLVER_SPARSE_MATRIX_SOLVER_H
#define ZENDREL_SOLVER_SPARSE_MATRIX_SOLVER_H

#include "utility/phase_clock.h"

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _CG_ITERATION;

struct _ICCGstatus {
   int    iterations;   // 0 when no iteration was needed
   double error;        // final relative residual error
   bool   converged;    // also true when no iteration was needed
};

// Solves A x = b: x holds the initial guess on entry and the solution on
// return; b is left scaled (and ordered) as the solve used it. n, the
// arithmetic and the solver type come from the equation; outcome may be
// null. A complex right-hand side that is exactly zero stops the run.
void sparse_matrix_solver(_SPARSE_MATRIX *matrix, double *b, double *x,
                          _SYSTEM_EQUATION *equation, _CG_ITERATION *control,
                          _ICCGstatus *outcome);

// Seconds of every solve since the program started, by the wall clock and
// in the solving thread's processor time: bringing the system into the
// solver's ordering and back, scaling and factorising, the iterations.
struct _SOLVE_PHASE_TIMES {
   _PHASE_SECONDS ordering, factorisation, iterations;
};
_SOLVE_PHASE_TIMES solve_phase_times();

#endif
