// matrix/scaling.cpp
// Rows are taken in increasing order: the factors of every column below a
// row are final when the row is scaled, so one pass serves.
#include "matrix/scaling.h"

#include <cmath>
#include <cstdio>

#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "utility/exit.h"
#include "utility/files.h"

template <typename SCALAR>
static double zero_diagonal_factor(int row, int first, int diagonal, const int *index,
                                   const SCALAR *values, const double *D) {
   double largest = 0.0;
   for (int k = first; k < diagonal; k++) {
      const double scaled = magnitude(values[k]) * D[index[k] - 1];
      if (scaled > largest) largest = scaled;
   }
   // Nothing couples the unknown: the system is singular and every factor
   // of the row would be infinite.
   if (largest == 0.0) {
      error_message("*** Row %d of the system matrix is all zero. Job stops.\n", row + 1);
      EXIT(1);
   }
   return 1.0 / largest;
}

template <typename SCALAR>
static void scale_rows(int n, _SPARSE_MATRIX *m, SCALAR *values, bool report_zero_diagonal) {
   const _MATRIX_PROFILE *p = m->profile;
   double *D = m->D;
   for (int i = 0; i < n; i++) {
      const int first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
      const double a = magnitude(values[diagonal]);
      if (a != 0.0) {
         D[i] = 1.0 / std::sqrt(a);
      } else {
         if (report_zero_diagonal)
            if (FILE *check = check_stream()) fprintf(check, "Diagonal Matrix[%d] = 0\n", diagonal);
         D[i] = zero_diagonal_factor(i, first, diagonal, p->index, values, D);
      }
      for (int k = first; k <= diagonal; k++) values[k] = values[k] * (D[i] * D[p->index[k] - 1]);
   }
}

// Asymmetric storage: columns count from 0, rows are found by the running
// sum of their lengths, the lower and the upper value of every entry get the
// same factor, and a zero diagonal looks at both for its largest coupling.
template <typename SCALAR>
static void scale_asymmetric_rows(int n, const int *index, const int *no_elements_in_rows,
                                  SCALAR *lower, SCALAR *upper, double *D) {
   int first = 0;
   for (int i = 0; i < n; i++) {
      const int diagonal = first + no_elements_in_rows[i];
      const double a = magnitude(lower[diagonal]);
      if (a != 0.0) {
         D[i] = 1.0 / std::sqrt(a);
      } else {
         double largest = 0.0;
         for (int k = first; k < diagonal; k++)
            largest = std::fmax(largest, std::fmax(magnitude(lower[k]), magnitude(upper[k])) *
                                             D[index[k]]);
         if (largest == 0.0) {
            error_message("*** Row %d of the system matrix is all zero. Job stops.\n", i + 1);
            EXIT(1);
         }
         D[i] = 1.0 / largest;
      }
      for (int k = first; k <= diagonal; k++) {
         const double d = D[i] * D[index[k]];
         lower[k] = lower[k] * d;
         upper[k] = upper[k] * d;
      }
      first = diagonal + 1;
   }
}

void matrix_scaling(int n, const int *index, const int *no_elements_in_rows, double *lower,
                    double *upper, double *D) {
   scale_asymmetric_rows(n, index, no_elements_in_rows, lower, upper, D);
}

void matrix_scaling_complex(int n, const int *index, const int *no_elements_in_rows,
                            double *lower, double *upper, double *D) {
   scale_asymmetric_rows(n, index, no_elements_in_rows, as_complex(lower), as_complex(upper), D);
}

void rscale_c(int n, _SPARSE_MATRIX *matrix) { scale_rows(n, matrix, matrix->matrix_lower, false); }

void cscale_c(int n, _SPARSE_MATRIX *matrix) {
   scale_rows(n, matrix, as_complex(matrix->matrix_lower), true);
}
