// matrix/profile_kernels.cpp
// Each kernel is written once over the scalar; the named real and complex
// entry points view the same doubles as double or COMPLEX.
#include "matrix/profile_kernels.h"

#include "matrix/scalar_view.h"
#include "utility/complex_functions.h"

double product_vector(int n, const double *a, const double *b) {
   double sum = 0.0;
   for (int i = 0; i < n; i++) sum += a[i] * b[i];
   return sum;
}

void product_complex_vector(int n, const double *a, const double *b, double *re, double *im,
                            double s) {
   COMPLEX sum = {0.0, 0.0};
   for (int i = 0; i < n; i++) {
      const COMPLEX ai = {a[2 * i], s * a[2 * i + 1]}, bi = {b[2 * i], b[2 * i + 1]};
      sum += ai * bi;
   }
   *re = sum.re;
   *im = sum.im;
}

double abs_complex_vector(int n, const double *a) {
   double sum = 0.0;
   for (int i = 0; i < 2 * n; i++) sum += a[i] * a[i];
   return sum;
}

// Each stored off-diagonal entry feeds its row sum and, mirrored, the row of
// its column while it is in cache: the half-stored matrix is read once.
template <typename SCALAR>
static void lower_profile_product(int n, const int *row_head_pointers,
                                  const int *no_elements_in_rows, const int *index,
                                  const SCALAR *A, const SCALAR *x, SCALAR *y) {
   if (n <= 0) return;
   for (int i = 0; i < n; i++) y[i] = SCALAR();
   for (int i = 0; i < n; i++) {
      const SCALAR xi = x[i];
      const int first = row_head_pointers[i], diagonal = first + no_elements_in_rows[i];
      SCALAR sum = A[diagonal] * xi;
      for (int k = first; k < diagonal; k++) {
         const int c = index[k] - 1;
         sum += A[k] * x[c];
         y[c] += A[k] * xi;
      }
      y[i] += sum;
   }
}

void dprodm_c(int n, const int *row_head_pointers, const int *no_elements_in_rows,
              const int *index, const double *A, const double *x, double *y) {
   lower_profile_product(n, row_head_pointers, no_elements_in_rows, index, A, x, y);
}

void dprodm_c_complex(int n, const int *row_head_pointers, const int *no_elements_in_rows,
                      const int *index, const double *A, const double *x, double *y) {
   lower_profile_product(n, row_head_pointers, no_elements_in_rows, index, as_complex(A),
                         as_complex(x), as_complex(y));
}

template <typename SCALAR>
static void asymmetric_profile_product(int n, const int *index, const int *no_elements_in_rows,
                                       const SCALAR *lower, const SCALAR *upper, const SCALAR *x,
                                       SCALAR *y, double h) {
   int k = 0;
   for (int i = 0; i < n; i++) {
      const SCALAR t = h * x[i];
      SCALAR sum = SCALAR();
      for (const int diagonal = k + no_elements_in_rows[i]; k < diagonal; k++) {
         const int j = index[k];
         sum += lower[k] * x[j];
         y[j] += upper[k] * t;
      }
      y[i] += h * sum;
      y[index[k]] += t * upper[k];   // the diagonal
      k++;
   }
}

void multi_matrix_vector(int n, const int *index, const int *no_elements_in_rows,
                         const int * /*row_head_pointers*/, const double *lower,
                         const double *upper, const double *x, double *y, double h) {
   asymmetric_profile_product(n, index, no_elements_in_rows, lower, upper, x, y, h);
}

void multi_matrix_vector_REAL(int n, const int *index, const int *no_elements_in_rows,
                              const int *row_head_pointers, const double *lower,
                              const double *upper, const double *x, double *y, double h) {
   multi_matrix_vector(n, index, no_elements_in_rows, row_head_pointers, lower, upper, x, y, h);
}

void multi_matrix_vector_COMPLEX(int n, const int *index, const int *no_elements_in_rows,
                                 const int * /*row_head_pointers*/, const double *lower,
                                 const double *upper, const double *x, double *y, double h) {
   asymmetric_profile_product(n, index, no_elements_in_rows, as_complex(lower), as_complex(upper),
                              as_complex(x), as_complex(y), h);
}
