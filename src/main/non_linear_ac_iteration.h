// main/non_linear_ac_iteration.h
// Non-linear iron in an AC run: Newton iterations on the complex system,
// each starting from the linear matrix stored in "system_t_matrix", adding
// the harmonic element contributions of the iron, solving for the
// increment and moving the iterate by it (optionally after a line search).
// One listing line per iteration; the outcome under "NEWTON" in the JSON
// summary.
#ifndef ZENDREL_MAIN_NON_LINEAR_AC_ITERATION_H
#define ZENDREL_MAIN_NON_LINEAR_AC_ITERATION_H

struct _SYSTEM_EQUATION;

// Stops before any matrix is read when the run asks for a method other
// than Newton-Raphson, which cannot move a complex iterate.
void check_non_linear_AC_method();

// Solves T x = F for the iron's B-H curve; rhs and x are the equation's
// complex vectors (rhs overwritten, x the work of the increments). Returns
// the iterate, which holds the solution. Stops when the AC output phases do
// not sample one whole period.
double *loop_of_non_linear_AC_iteration(double omega, double *rhs, double *x,
                                        _SYSTEM_EQUATION *equation);

// The complex twin of the line search: x holds x_old + dx; returns tau.
double line_search_complex(double omega, int n, double *x, const double *dx,
                           _SYSTEM_EQUATION *equation);

void free_non_linear_AC_iteration();

#endif
