// matrix/profile_kernels.h
// The inner loops of the Krylov solvers on bare profile arrays: dot
// products, the symmetric lower-profile product (the mirrored upper half
// comes from the same entries, unconjugated for complex values) and the
// asymmetric-profile product. Nothing here allocates, prints or fails.
// Complex vectors and values are (real, imaginary) pairs of doubles.
#ifndef ZENDREL_MATRIX_PROFILE_KERNELS_H
#define ZENDREL_MATRIX_PROFILE_KERNELS_H

// Sum of a_i b_i.
double product_vector(int n, const double *a, const double *b);
// re + i im = sum of (Re a_i + i s Im a_i) b_i: s = 1 bilinear, s = -1 Hermitian.
void product_complex_vector(int n, const double *a, const double *b, double *re, double *im,
                            double s);
// Sum of |a_i|^2, no square root.
double abs_complex_vector(int n, const double *a);

// y = A x over the symmetric lower profile (columns from 1); y overwritten.
void dprodm_c(int n, const int *row_head_pointers, const int *no_elements_in_rows,
              const int *index, const double *A, const double *x, double *y);
void dprodm_c_complex(int n, const int *row_head_pointers, const int *no_elements_in_rows,
                      const int *index, const double *A, const double *x, double *y);

// y += h A x over the asymmetric profile: index counts from 0 here, rows are
// found by the running sum of no_elements_in_rows + 1, lower holds a(i, j)
// and upper a(j, i), the diagonal read from upper. row_head_pointers is not
// read. With lower and upper exchanged the product is with the transpose.
void multi_matrix_vector(int n, const int *index, const int *no_elements_in_rows,
                         const int *row_head_pointers, const double *lower, const double *upper,
                         const double *x, double *y, double h);
void multi_matrix_vector_REAL(int n, const int *index, const int *no_elements_in_rows,
                              const int *row_head_pointers, const double *lower,
                              const double *upper, const double *x, double *y, double h);
void multi_matrix_vector_COMPLEX(int n, const int *index, const int *no_elements_in_rows,
                                 const int *row_head_pointers, const double *lower,
                                 const double *upper, const double *x, double *y, double h);

#endif
