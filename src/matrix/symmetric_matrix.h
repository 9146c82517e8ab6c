// matrix/symmetric_matrix.h
// Small dense symmetric matrices as a packed upper triangle (row i holds
// (i, i) .. (i, n-1)), for the couplings of given potentials and the loop
// resistances of networks, with an elimination without pivoting (slu1) and
// its substitutions (sslv1). slu1 and sslv1 take every argument by address
// and count from 1, N1 being the dimension the packed rows are laid out by.
#ifndef ZENDREL_MATRIX_SYMMETRIC_MATRIX_H
#define ZENDREL_MATRIX_SYMMETRIC_MATRIX_H

#include <cstdio>

struct _SYMMETRIC_MATRIX {
   int     n;
   double *a;   // n (n + 1) / 2 values
};

_SYMMETRIC_MATRIX *create_symmetric_matrix(int n);   // all entries 0
void delete_symmetric_matrix_create(_SYMMETRIC_MATRIX **matrix);
void zero_clear_symmetric_matrix(_SYMMETRIC_MATRIX *matrix);
// Entry (i, j) from 0, in either order.
int    symmetric_matrix_position(int n, int i, int j);
void   set_symmetric_matrix_component(_SYMMETRIC_MATRIX *matrix, int i, int j, double value);
void   add_symmetric_matrix_component(_SYMMETRIC_MATRIX *matrix, int i, int j, double value);
double get_symmetric_matrix_component(const _SYMMETRIC_MATRIX *matrix, int i, int j);
// A new n x n array ("full matrix", row i at i n), owned by the caller.
double *convert_symmetric_to_full_matrix(const _SYMMETRIC_MATRIX *matrix);
// The lower triangle, row by row, "%12.2e" per entry.
void print_symmetric_matrix(FILE *stream, const _SYMMETRIC_MATRIX *matrix);
void symmetric_matrix_multiplied_by_vector(const _SYMMETRIC_MATRIX *matrix, const double *x,
                                           double *y);
// A x = b in place; with `factorised` 0 the matrix is factorised first (it
// then holds the factor). A singular matrix or an order below 1 stops the run.
void solve_symmetric_matrix_equation(_SYMMETRIC_MATRIX *matrix, double *b,
                                     unsigned short factorised);

// IER: 0, -1 for an invalid order, k for a pivot of modulus at most EPS at
// step k. A negative EPS becomes 3.52e-15 in the caller's variable.
void slu1(double *A, const int *N, const int *N1, double *EPS, double *work, int *IER);
void sslv1(const double *A, const int *N, const int *N1, double *B);
void symmetric_matrix_test();

#endif
