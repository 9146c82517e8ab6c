// matrix/matrix_products.cpp
// The added sliding block of rotor runs is not part of this build, so the
// products cover the rows of the matrix proper.
#include "matrix/matrix_products.h"

#include "matrix/profile_kernels.h"
#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"

// Computes A x products, residual updates y -= A x and squared norms by walking the stored rows.
// In the triangular forms each off-diagonal slot is used twice, once for its row and once mirrored
// into the row of its column, so an entry of y is finished only after the last row. For that
// reason x and y must not overlap. Asymmetric matrices keep the mirrored values in a second array
// over the same pattern. The norms return the plain sum of squares, with no root taken.
void product_of_matrix_and_vector(const _SPARSE_MATRIX *matrix, const double *x, double *y,
                                  const unsigned char *mask, int clear) {
   const _MATRIX_PROFILE *p = matrix->profile;
   const int n = matrix->no_unknowns;
   const double *a = matrix->matrix_lower;
   // The mask byte is a numeric factor, not just a switch: 0 drops the unknown and 1 keeps it.
   auto weighted = [&](int j) { return mask ? x[j] * mask[j] : x[j]; };
   if (clear)
      for (int i = 0; i < n; i++) y[i] = 0.0;
   for (int i = 0; i < n; i++) {
      // This needs row counts that leave out the diagonal. With offsets 0, 1, 3 the second row has
      // first = 1 and count 1, so its diagonal is slot 2; a full count of 2 would point past the
      // row.
      const int first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
      for (int k = first; k < diagonal; k++) {
         const int c = p->index[k] - 1;
         y[i] += a[k] * weighted(c);
         // The column is below i, so this adds to a row already passed. That is why y is cleared
         // in a loop of its own beforehand.
         y[c] += a[k] * weighted(i);
      }
      y[i] += a[diagonal] * weighted(i);
   }
}

void product_of_asymmetric_matrix_and_vector(const _SPARSE_MATRIX *matrix, const double *x,
                                             double *y, const unsigned char *mask, int clear) {
   const _MATRIX_PROFILE *p = matrix->profile;
   const int n = matrix->no_unknowns;
   // Unknowns outside the mask enter with the weight that turns the theta
   // form of the matrix into that of the previous step.
   const double outside = -(1.0 - theta_method_theta) / theta_method_theta;
   // Theta must not be zero. At theta = 0.5 an unmasked unknown gets weight -1, and at theta = 1
   // it drops out.
   auto weight = [&](int j) { return mask == nullptr || mask[j] ? 1.0 : outside; };
   if (clear)
      for (int i = 0; i < n; i++) y[i] = 0.0;
   // One running slot serves all rows, which relies on the rows lying end to end from slot 0 and
   // on counts without the diagonal.
   int k = 0;
   for (int i = 0; i < n; i++) {
      for (const int diagonal = k + p->no_elements_in_rows[i]; k < diagonal; k++) {
         const int c = p->index[k] - 1;
         y[i] += matrix->matrix_lower[k] * weight(c) * x[c];
         // The upper array holds entry (c, i) in the slot of (i, c). The weight follows the
         // unknown being multiplied, so it is that of i here and of c in the line above.
         y[c] += matrix->matrix_upper[k] * weight(i) * x[i];
      }
      y[i] += matrix->matrix_upper[k] * weight(i) * x[i];
      // The inner loop stops on the diagonal slot, so this step moves on to the first slot of the
      // next row.
      k++;
   }
}

void product_of_matrix_and_double_vector(int n, const int *row_head_pointers, const int *index,
                                         const double *values, const double *x, double *y) {
   for (int i = 0; i < n; i++) y[i] = 0.0;
   for (int i = 0; i < n; i++) {
      // The diagonal is found from the next row's offset, so n + 1 offsets are needed but no row
      // counts.
      const int diagonal = row_head_pointers[i + 1] - 1;
      for (int k = row_head_pointers[i]; k < diagonal; k++) {
         const int c = index[k] - 1;
         y[i] += values[k] * x[c];
         y[c] += values[k] * x[i];
      }
      y[i] += values[diagonal] * x[i];
   }
}

// One body serves real and complex values. The mirrored term uses the same value without a
// conjugate, so a complex matrix is taken as symmetric, not Hermitian.
template <typename SCALAR>
static void minus_symmetric_product(int n, const _MATRIX_PROFILE *p, const SCALAR *a,
                                    const SCALAR *x, SCALAR *y) {
   for (int i = 0; i < n; i++) {
      const int first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
      for (int k = first; k < diagonal; k++) {
         const int c = p->index[k] - 1;
         y[i] -= a[k] * x[c];
         y[c] -= a[k] * x[i];
      }
      y[i] -= a[diagonal] * x[i];
   }
}

// The asymmetric kernel counts columns from 0: the pattern is switched for
// the call and back.
static void minus_asymmetric_product(int n, _SPARSE_MATRIX *matrix, const double *x, double *y,
                                     bool complex_values) {
   const _MATRIX_PROFILE *p = matrix->profile;
   // The pattern is changed for the length of the call, so nothing else may read this matrix's
   // columns meanwhile.
   c_MatrixIndices(matrix);
   (complex_values ? multi_matrix_vector_COMPLEX : multi_matrix_vector)(
       n, p->index, p->no_elements_in_rows, p->row_head_pointers, matrix->matrix_lower,
       matrix->matrix_upper, x, y, -1.0);
   fortran_MatrixIndices(matrix);
}

void minus_product_of_matrix_and_vector_for_symmetric_profile(int n, _SPARSE_MATRIX *matrix,
                                                              const double *x, double *y) {
   if (matrix->asymmetric) minus_asymmetric_product(n, matrix, x, y, false);
   else minus_symmetric_product(n, matrix->profile, matrix->matrix_lower, x, y);
}

void minus_product_of_complex_matrix_and_vector_for_symmetric_profile(int n,
                                                                      _SPARSE_MATRIX *matrix,
                                                                      const double *x, double *y) {
   if (matrix->asymmetric) minus_asymmetric_product(n, matrix, x, y, true);
   else
      minus_symmetric_product(n, matrix->profile, as_complex(matrix->matrix_lower), as_complex(x),
                              as_complex(y));
}

void minus_product_of_matrix_and_vector_for_asymmetric_profile(int n, const double *values,
                                                               const int *row_head_pointers,
                                                               const int *index, const double *x,
                                                               double *y) {
   // Full rows hold both triangles, so nothing is mirrored and the order of columns within a row
   // does not matter.
   for (int i = 0; i < n; i++)
      for (int k = row_head_pointers[i]; k < row_head_pointers[i + 1]; k++)
         y[i] -= values[k] * x[index[k] - 1];
}

double vector_norm2(int n, const _SPARSE_MATRIX *matrix, const double *v) {
   double sum = 0.0;
   for (int i = 0; i < n; i++) {
      // With v = 3 and D = 2 the term is 36; D is read only when the matrix is scaled.
      const double vi = matrix->scaling ? v[i] * matrix->D[i] : v[i];
      sum += vi * vi;
   }
   return sum;
}

double vector_norm2_complex(int n, const _SPARSE_MATRIX *matrix, const double *v) {
   double sum = 0.0;
   for (int i = 0; i < n; i++) {
      // Real and imaginary parts alternate in v, and one D covers both. For 3 + 4i and D = 2 the
      // term is 25 * 4 = 100.
      const double d2 = matrix->scaling ? matrix->D[i] * matrix->D[i] : 1.0;
      sum += (v[2 * i] * v[2 * i] + v[2 * i + 1] * v[2 * i + 1]) * d2;
   }
   return sum;
}
