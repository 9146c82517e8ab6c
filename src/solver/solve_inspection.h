// solver/solve_inspection.h
// Looking at a system outside the solve: dumps of the matrix and
// right-hand side into "index.dat" and "coeff.dat" in the run directory,
// and the start phases of the ICCG and ICCR solves on their own (the
// initial residual, its preconditioned form, the error and the first inner
// product, without iterating). Nothing in a run calls them.
#ifndef ZENDREL_SOLVER_SOLVE_INSPECTION_H
#define ZENDREL_SOLVER_SOLVE_INSPECTION_H

struct _SPARSE_MATRIX;
struct _CG_ITERATION;

// A symmetric-storage matrix written as its upper triangle by rows (the
// transposed pattern), one or two doubles per value as the run is AC or
// not, with b. The matrix is left as it came: transposed arrays and upper
// values made for the dump are released, existing upper values are kept.
void output_equation(_SPARSE_MATRIX *matrix, const double *b);
// A complex matrix in its stored order, the upper values when it has them,
// and the complex b.
void output_complex_equation(_SPARSE_MATRIX *matrix, const double *b);

// Return e0 and write N to *norm and r.z (ICCG) or z.A z (ICCR) to *rho;
// a zero right-hand side gives x = 0, status 1 and 0 (*rho not written).
// Work: r, p, z, q (ICCG) or r, p, z, w (ICCR).
double ICCG_initial_residual(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                             double *work, _CG_ITERATION *control, double *norm, double *rho);
double ICCR_initial_residual(int n, _SPARSE_MATRIX *matrix, const double *b, double *x,
                             double *work, _CG_ITERATION *control, double *norm, double *rho);

#endif
