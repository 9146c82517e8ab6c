// solver/initial_residual.h
// The check of a time step's initial guess before its solve: a guess far
// off the new system is thrown away, and in time-periodic runs the solution
// of one period (or half a period) earlier is taken instead when it fits
// the new system clearly better. Both work in the scaled form the solvers
// see, on the real system equation, in the first 2n doubles of its work.
#ifndef ZENDREL_SOLVER_INITIAL_RESIDUAL_H
#define ZENDREL_SOLVER_INITIAL_RESIDUAL_H

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _CG_ITERATION;

// Resets x to zero when its relative residual exceeds 1000 (100000 in
// non-linear runs and runs with a driven motion); with a periodic initial
// value kept in control and past the first periods, offers the candidate
// (the correction added, the periodicity sign applied) instead and takes it
// when its residual is below half that of x. b and the matrix are left as
// they are; x and the candidate may change.
void Initial_residual(_SPARSE_MATRIX *matrix, const double *b, double *x, double *candidate,
                      _SYSTEM_EQUATION *equation, _CG_ITERATION *control);

// The sum of (b - A x)_i^2 over the n rows, in the scaled form.
double calculate_residual(_SPARSE_MATRIX *matrix, const double *b, const double *x,
                          _SYSTEM_EQUATION *equation, _CG_ITERATION *control);

#endif
