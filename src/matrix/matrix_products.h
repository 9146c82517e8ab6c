// matrix/matrix_products.h
// Products of a whole system matrix with a vector outside the solvers: the
// right-hand sides of the theta method (R x, optionally masked), the
// residuals b - A x of the non-linear iterations and of the initial-guess
// check, and two squared norms in the scaled form. Columns in the pattern
// count from 1 and are the same after every call.
#ifndef ZENDREL_MATRIX_MATRIX_PRODUCTS_H
#define ZENDREL_MATRIX_MATRIX_PRODUCTS_H

struct _SPARSE_MATRIX;

// Symmetric storage: y (+)= A x over the matrix proper; with a mask every
// x_j is weighted by the mask byte of unknown j. clear != 0 overwrites y.
void product_of_matrix_and_vector(const _SPARSE_MATRIX *matrix, const double *x, double *y,
                                  const unsigned char *mask, int clear);
// Asymmetric storage: the same, the mask weighting x_j by 1 when its byte
// is set and by -(1 - theta)/theta when it is not (theta of the theta
// method).
void product_of_asymmetric_matrix_and_vector(const _SPARSE_MATRIX *matrix, const double *x,
                                             double *y, const unsigned char *mask, int clear);
// y = A x for n rows of a symmetric profile given as bare arrays.
void product_of_matrix_and_double_vector(int n, const int *row_head_pointers, const int *index,
                                         const double *values, const double *x, double *y);
// y -= A x over n rows, either storage.
void minus_product_of_matrix_and_vector_for_symmetric_profile(int n, _SPARSE_MATRIX *matrix,
                                                              const double *x, double *y);
void minus_product_of_complex_matrix_and_vector_for_symmetric_profile(int n,
                                                                      _SPARSE_MATRIX *matrix,
                                                                      const double *x, double *y);
// y_i -= sum of values[k] x_index[k] over full rows (columns from 1).
void minus_product_of_matrix_and_vector_for_asymmetric_profile(int n, const double *values,
                                                               const int *row_head_pointers,
                                                               const int *index, const double *x,
                                                               double *y);
// Sum of (v_i D_i)^2 when the matrix is scaled by D, else of v_i^2.
double vector_norm2(int n, const _SPARSE_MATRIX *matrix, const double *v);
double vector_norm2_complex(int n, const _SPARSE_MATRIX *matrix, const double *v);

#endif
