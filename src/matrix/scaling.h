// matrix/scaling.h
// Symmetric diagonal scaling of a symmetric profile matrix in place:
// A' = D A D with d_i = 1/sqrt|a_ii|, so every non-zero diagonal becomes of
// modulus 1. A zero diagonal takes 1/m instead, m the largest scaled
// off-diagonal modulus of its row; a row that is zero throughout stops the
// run. The factors are real for complex matrices too.
#ifndef ZENDREL_MATRIX_SCALING_H
#define ZENDREL_MATRIX_SCALING_H

struct _SPARSE_MATRIX;

// Scales the first n rows of the matrix and writes their factors to D.
void rscale_c(int n, _SPARSE_MATRIX *matrix);
// The complex form; a zero diagonal is reported in check with the position
// of its entry, "Diagonal Matrix[%d] = 0".
void cscale_c(int n, _SPARSE_MATRIX *matrix);

// Asymmetric storage (columns from 0 while the incomplete-LU family works):
// lower and upper values of a row and its column get d_i d_j; the diagonal
// is read from lower.
void matrix_scaling(int n, const int *index, const int *no_elements_in_rows, double *lower,
                    double *upper, double *D);
void matrix_scaling_complex(int n, const int *index, const int *no_elements_in_rows,
                            double *lower, double *upper, double *D);

#endif
