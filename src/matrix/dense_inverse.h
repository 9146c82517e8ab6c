// matrix/dense_inverse.h
// In-place inverse and determinant of a small dense matrix by Gauss-Jordan
// elimination with complete pivoting. A is N x N by columns (entry (i, j)
// from 1 at (j - 1) N + i - 1); L and M are N ints of work (the pivot's row
// and column at each step). Every argument by address. A zero pivot returns
// D = 0 at once, A then unusable; there is no message.
#ifndef ZENDREL_MATRIX_DENSE_INVERSE_H
#define ZENDREL_MATRIX_DENSE_INVERSE_H

void matinv(double *A, const int *N, double *D, int *L, int *M);

#endif
