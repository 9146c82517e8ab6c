// matrix/scaling.cpp
// A row of a zero diagonal takes its factor from the factors of the
// columns below it, so those rows are settled in increasing order.
#include "matrix/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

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

// Marks a row whose diagonal is zero until its factor is found; a factor
// is never negative.
static const double ZERO_DIAGONAL = -1.0;

// Two passes of a few milliseconds: a team that shares its processors with
// other programs would wait longer for its last thread than it saves.
static int scaling_team(int n) {
   const int least_rows_for_team = 1 << 16;
   return n >= least_rows_for_team ? spare_team(std::max(1, numthreads)) : 1;
}

// A row's factor needs only its own diagonal, but for a zero diagonal, whose
// factor comes from the factors of the columns before it: the diagonals' on
// the team, then the zero ones in row order, then every value on the team.
// Each value is scaled by the same product as in one pass over the rows.
template <typename SCALAR>
static void scale_rows(int n, _SPARSE_MATRIX *m, SCALAR *values, bool report_zero_diagonal) {
   const _MATRIX_PROFILE *p = m->profile;
   const int *head = p->row_head_pointers, *in_row = p->no_elements_in_rows;
   double *D = m->D;
   const int team = scaling_team(n);
#pragma omp parallel for num_threads(team) if (team > 1) schedule(static)
   for (int i = 0; i < n; i++) {
      const double a = magnitude(values[head[i] + in_row[i]]);
      D[i] = a != 0.0 ? 1.0 / std::sqrt(a) : ZERO_DIAGONAL;
   }
   for (int i = 0; i < n; i++) {
      if (D[i] != ZERO_DIAGONAL) continue;
      const int diagonal = head[i] + in_row[i];
      if (report_zero_diagonal)
         if (FILE *check = check_stream()) fprintf(check, "Diagonal Matrix[%d] = 0\n", diagonal);
      D[i] = zero_diagonal_factor(i, head[i], diagonal, p->index, values, D);
   }
#pragma omp parallel for num_threads(team) if (team > 1) schedule(dynamic, 4096)
   for (int i = 0; i < n; i++)
      for (int k = head[i]; k <= head[i] + in_row[i]; k++)
         values[k] = values[k] * (D[i] * D[p->index[k] - 1]);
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
