// matrix/dense_eigen.h
// Selected eigenvalues (and vectors) of a small dense real symmetric
// matrix: Householder reduction to tridiagonal form, bisection by Sturm
// counts, inverse iteration, back transformation, and orthogonalisation of
// the vectors of nearly equal eigenvalues. deigrs takes every argument by
// address: A (both triangles, columns `LD` apart, overwritten), N, N1 (at
// least N), NE (> 0 the NE largest descending, < 0 the |NE| smallest
// ascending), NV (vectors for the first |NV| values; > 0 unit length, < 0
// largest component 1), LD, EPS (< 0 becomes 1e-7, written back), work
// (6 N doubles), iwork (N ints), E (|NE| values), V (vector k at k LD).
#ifndef ZENDREL_MATRIX_DENSE_EIGEN_H
#define ZENDREL_MATRIX_DENSE_EIGEN_H

void deigrs(double *A, const int *N, const int *N1, const int *NE, const int *NV, const int *LD,
            double *EPS, double *work, int *iwork, double *E, double *V);
// All n eigenvalues, descending, and their unit vectors (vector k at k n).
void eigen_calc(int n, double *A, double eps, double *values, double *vectors);
// Decomposes a fixed 2 x 2 matrix and ends the run with status 1.
void eigen_test();

#endif
