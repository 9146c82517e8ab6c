// solver/incomplete_cholesky.cpp
// One factorisation kernel over the scalar: the real and complex forms
// differ only in how the diagonal is shifted, when a pivot is too small to
// keep, what counts as a zero pivot and whether the unit diagonal of L is
// written, and those rules are the overloads of pivot_rules.h. Long rows (a supply row
// over a whole conductor) are formed column by column, see long_rows.h.
// Asymmetric matrices take the
// incomplete LU factor of incomplete_lu.cpp; the block forms of the
// parallel solves are in block_incomplete_cholesky.cpp.
#include "solver/incomplete_cholesky.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "matrix/scalar_view.h"
#include "matrix/scaling.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/block_iccg.h"
#include "solver/incomplete_lu.h"
#include "solver/long_rows.h"
#include "solver/pivot_rules.h"
#include "solver/solve_state.h"
#include "solver/system_equation.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

// The shift search stops here: what is still small is used as it is.
static const double largest_shift = 5.0, shift_step = 0.01;

enum _FACTOR_ATTEMPT { FACTOR_DONE, FACTOR_RAISE_SHIFT, FACTOR_ZERO_PIVOT };

// L_j of row i and column c: (A_j - sum over common earlier columns p of
// L_ip L_cp d_p) / d_c, with the stored L_ip, L_cp and Diag_p = 1/d_p. Row
// c's entries are searched for those of row i when row c is long (a supply
// row, a row after it coupling with it), else the two rows are merged.
template <typename SCALAR>
static SCALAR off_diagonal_factor(const _MATRIX_PROFILE *p, int j, int row_first,
                                  const SCALAR *A, const SCALAR *L, const SCALAR *Diag) {
   const int *index = p->index;
   const int c = index[j] - 1;
   SCALAR l = A[j];
   int m = row_first, k = p->row_head_pointers[c];
   const int k_end = k + p->no_elements_in_rows[c];
   if (k_end - k > LONG_ROW) {
      for (; m < j; m++) {
         k = (int)(std::lower_bound(index + k, index + k_end, index[m]) - index);
         if (k == k_end) break;
         if (index[k] == index[m]) l -= L[m] * L[k] / Diag[index[m] - 1];
      }
      return l * Diag[c];
   }
   while (m < j && k < k_end) {
      if (index[m] < index[k]) m++;
      else if (index[k] < index[m]) k++;
      else {
         l -= L[m] * L[k] / Diag[index[m] - 1];
         m++;
         k++;
      }
   }
   return l * Diag[c];
}

// The entry of the due long row in column c (from 0), from row c's factor
// (long_row_entry_sum); its square joins the row's pivot.
template <typename SCALAR>
static void factor_long_row_entry(const _MATRIX_PROFILE *p, int c, const _DUE_LONG_ROW &due,
                                  const SCALAR *A, SCALAR *L, const SCALAR *Diag,
                                  _LONG_ROW_PIVOT<SCALAR> *pivot) {
   const int slot = due.cursor, k_first = p->row_head_pointers[c];
   const int k_end = k_first + p->no_elements_in_rows[c];
   L[slot] = long_row_entry_sum(due, p->index, k_first, k_end, L, Diag, A[slot],
                                [](int) { return true; }, pivot) *
             Diag[c];
   take_off_pivot_term(pivot, L[slot], Diag[c]);
}

// The long rows of a factorisation and their pivots so far.
template <typename SCALAR>
struct _LONG_ROW_FACTOR {
   _LONG_ROWS               rows;
   _LONG_ROW_PIVOT<SCALAR> *pivot;
};

// Row i's off-diagonal factor and its pivot, for a row that is not long.
template <typename SCALAR>
static SCALAR factor_row(const _MATRIX_PROFILE *p, int i, const SCALAR *A, SCALAR *L,
                         const SCALAR *Diag, double K) {
   const int first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
   for (int j = first; j < diagonal; j++) L[j] = off_diagonal_factor(p, j, first, A, L, Diag);
   SCALAR d = shifted_diagonal(A[diagonal], K);
   for (int j = first; j < diagonal; j++) d -= L[j] * L[j] / Diag[p->index[j] - 1];
   return d;
}

// Keeps pivot d of row i, or tells why not.
template <typename SCALAR>
static _FACTOR_ATTEMPT settle_pivot(const _MATRIX_PROFILE *p, int i, const SCALAR *A, SCALAR *L,
                                    SCALAR *Diag, SCALAR d, double K, bool shift_fixed,
                                    int *zero_row) {
   const int diagonal = p->row_head_pointers[i] + p->no_elements_in_rows[i];
   if (shift_fixed) {
      if (pivot_is_zero(d)) {
         *zero_row = i + 1;
         return FACTOR_ZERO_PIVOT;
      }
   } else if (pivot_too_small(A[diagonal], d) && K < largest_shift) {
      return FACTOR_RAISE_SHIFT;
   }
   Diag[i] = inverse(d);
   write_unit_diagonal(L, diagonal);
   return FACTOR_DONE;
}

template <typename SCALAR>
static _FACTOR_ATTEMPT factor_attempt(int n, const _MATRIX_PROFILE *p, const SCALAR *A, SCALAR *L,
                                      SCALAR *Diag, double K, bool shift_fixed, int *zero_row,
                                      _LONG_ROW_FACTOR<SCALAR> *long_rows) {
   _LONG_ROWS &lr = long_rows->rows;
   _DUE_LONG_ROW due = start_long_rows(&lr, p, 0);
   for (int o = 0; o < lr.count; o++)
      long_rows->pivot[o] = long_row_pivot_from(shifted_diagonal(A[lr.end[o]], K));
   int next_long = 0;
   for (int i = 0; i < n; i++) {
      const bool long_row = next_long < lr.count && lr.rows[next_long] == i;
      const SCALAR d = long_row ? long_row_pivot(&long_rows->pivot[next_long++])
                                : factor_row(p, i, A, L, Diag, K);
      const _FACTOR_ATTEMPT kept = settle_pivot(p, i, A, L, Diag, d, K, shift_fixed, zero_row);
      if (kept != FACTOR_DONE) return kept;
      for (; long_row_due(due, i); pass_long_row_entry(&lr, &due, p->index))
         factor_long_row_entry(p, i, due, A, L, Diag, &long_rows->pivot[due.row]);
   }
   return FACTOR_DONE;
}

template <typename SCALAR>
static int factorise(int n, const _MATRIX_PROFILE *p, const SCALAR *A, SCALAR *L, SCALAR *Diag,
                     _CG_ITERATION *control, bool report_shift) {
   double K = std::max(1.0, control->accel_factor);
   int zero_row = 0;
   _LONG_ROW_FACTOR<SCALAR> long_rows = {find_long_rows(p, 0, n), nullptr};
   if (long_rows.rows.count > 0)
      long_rows.pivot = static_cast<_LONG_ROW_PIVOT<SCALAR> *>(CALLOC(
          (unsigned long)long_rows.rows.count, sizeof(_LONG_ROW_PIVOT<SCALAR>), "long row pivots"));
   _FACTOR_ATTEMPT attempt;
   while ((attempt = factor_attempt(n, p, A, L, Diag, K, control->accel_fixed != 0, &zero_row,
                                    &long_rows)) == FACTOR_RAISE_SHIFT)
      K += shift_step;
   free_long_rows(&long_rows.rows);
   FREE(&long_rows.pivot, "long row pivots");
   if (attempt == FACTOR_ZERO_PIVOT) return zero_row;
   control->accel_factor = K;
   if (report_shift)
      if (FILE *check = check_stream()) fprintf(check, "shift =%lf\n", K);
   return 0;
}

int icdcmp_sequential(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   return factorise(n, matrix->profile, matrix->matrix_lower, matrix->L, matrix->Diag, control,
                    true);
}

int icdcmp_sequential_complex(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   return factorise(n, matrix->profile, as_complex(matrix->matrix_lower), as_complex(matrix->L),
                    as_complex(matrix->Diag), control, false);
}

int icdcmp_unreported(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   return factorise(n, matrix->profile, matrix->matrix_lower, matrix->L, matrix->Diag, control,
                    false);
}

// The factor of a separated order (solver/separated_order.h), part by
// part: a group's rows need only its own earlier rows, a separator's only
// its two groups and itself, so the groups are factorised side by side and
// then the separators, each row by the arithmetic of the serial factor.
// The shift grows as in the serial factor: any part's small pivot restarts
// them all, so the same K comes out and the factor is the serial one bit
// for bit. A matrix with long rows takes the serial factor.
template <typename SCALAR>
static int factorise_in_parts(int n, const _MATRIX_PROFILE *p, const SCALAR *A, SCALAR *L,
                              SCALAR *Diag, _CG_ITERATION *control, const int *first,
                              int groups) {
   _LONG_ROWS long_rows = find_long_rows(p, 0, n);
   const bool serial = long_rows.count > 0;
   free_long_rows(&long_rows);
   if (serial) return factorise(n, p, A, L, Diag, control, false);
   const bool shift_fixed = control->accel_fixed != 0;
   double K = std::max(1.0, control->accel_factor);
   const int no_parts[2] = {groups, groups - 1}, part_base[2] = {0, groups};
   std::vector<int> zero_rows((size_t)groups), raised((size_t)groups);
   for (;;) {
      bool raise = false;
      int zero_row = 0;
      // A raised shift starts the factor anew, whatever the other parts
      // meet, so they stop as soon as one part asks for it. (A zero pivot
      // is met under a fixed shift only, which is never raised: every part
      // then runs to its end or its own zero.)
      std::atomic<bool> raising{false};
      for (int phase = 0; phase < 2 && !raise && zero_row == 0; phase++) {
         const int parts = no_parts[phase];
#pragma omp parallel for schedule(dynamic, 1) num_threads(working_team(parts))
         for (int part = 0; part < parts; part++) {
            const int from = first[part_base[phase] + part], to = first[part_base[phase] + part + 1];
            int zero = 0;
            _FACTOR_ATTEMPT attempt = FACTOR_DONE;
            for (int i = from; i < to && attempt == FACTOR_DONE; i++) {
               if (raising.load(std::memory_order_relaxed)) break;
               attempt = settle_pivot(p, i, A, L, Diag, factor_row(p, i, A, L, Diag, K), K,
                                      shift_fixed, &zero);
            }
            if (attempt == FACTOR_RAISE_SHIFT) raising.store(true, std::memory_order_relaxed);
            zero_rows[(size_t)part] = attempt == FACTOR_ZERO_PIVOT ? zero : 0;
            raised[(size_t)part] = attempt == FACTOR_RAISE_SHIFT;
         }
         for (int part = 0; part < parts; part++) {
            raise = raise || raised[(size_t)part] != 0;
            const int zero = zero_rows[(size_t)part];
            if (zero != 0 && (zero_row == 0 || zero < zero_row)) zero_row = zero;
         }
      }
      if (zero_row != 0) return zero_row;
      if (!raise) break;
      K += shift_step;
   }
   control->accel_factor = K;
   return 0;
}

int icdcmp_separated(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control, const int *first,
                     int groups) {
   return factorise_in_parts(n, matrix->profile, matrix->matrix_lower, matrix->L, matrix->Diag,
                             control, first, groups);
}

int icdcmp_separated_complex(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control,
                             const int *first, int groups) {
   return factorise_in_parts(n, matrix->profile, as_complex(matrix->matrix_lower),
                             as_complex(matrix->L), as_complex(matrix->Diag), control, first,
                             groups);
}

template <typename SCALAR>
static void substitute(int n, const int *row_head_pointers, const int *index,
                       const int *no_elements_in_rows, const SCALAR *L, const SCALAR *Diag,
                       const SCALAR *r, SCALAR *z) {
   for (int i = 0; i < n; i++) {
      const int first = row_head_pointers[i], diagonal = first + no_elements_in_rows[i];
      SCALAR sum = r[i];
      for (int k = first; k < diagonal; k++) sum -= L[k] * z[index[k] - 1];
      z[i] = sum;
   }
   for (int i = 0; i < n; i++) z[i] = z[i] * Diag[i];
   // Column-oriented: z_i is final when row i is reached and is pushed into
   // the rows of smaller number, so the lower profile serves both sweeps.
   for (int i = n - 1; i >= 0; i--) {
      const int first = row_head_pointers[i], diagonal = first + no_elements_in_rows[i];
      const SCALAR zi = z[i];
      for (int k = first; k < diagonal; k++) z[index[k] - 1] -= L[k] * zi;
   }
}

void icsolv_sequential(int n, const int *row_head_pointers, const int *index,
                       const int *no_elements_in_rows, const double *L, const double *Diag,
                       const double *r, double *z) {
   substitute(n, row_head_pointers, index, no_elements_in_rows, L, Diag, r, z);
}

void icsolv_sequential_complex(int n, const int *row_head_pointers, const int *index,
                               const int *no_elements_in_rows, const double *L,
                               const double *Diag, const double *r, double *z) {
   substitute(n, row_head_pointers, index, no_elements_in_rows, as_complex(L), as_complex(Diag),
              as_complex(r), as_complex(z));
}

static void mark_preconditioned(_SPARSE_MATRIX *matrix) {
   matrix->preconditioned = 1;
   if (matrix->next) matrix->next->preconditioned = 1;
}

static void scale_once(_SPARSE_MATRIX *matrix, int n, bool complex_values) {
   if (matrix->scaling != 1 || matrix->scaled != 0) return;
   start_watch_if_any(s10);
   if (complex_values) cscale_c(n, matrix);
   else rscale_c(n, matrix);
   stop_watch_if_any(s10);
   matrix->scaled = 1;
   if (matrix->next) matrix->next->scaled = 1;
}

// Type 1 sweeps with the matrix diagonal instead of a factor.
static void keep_matrix_diagonal(_SPARSE_MATRIX *matrix, int n) {
   const _MATRIX_PROFILE *p = matrix->profile;
   for (int i = 0; i < n; i++)
      matrix->Diag[i] = matrix->matrix_lower[p->row_head_pointers[i] + p->no_elements_in_rows[i]];
}

// The threaded ICCG and COCG solves keep a separated copy with its own
// factor, which drops nothing; the row-block factor is made only where no
// copy can be kept. Its check line says that nothing was dropped.
static bool factor_kept_by_the_solve(_SPARSE_MATRIX *matrix, int n, bool complex_values,
                                     int solver_type, _CG_ITERATION *control) {
   const bool block_iccg = complex_values ? solver_type == 0
                                          : (solver_type == 0 || solver_type == 1) &&
                                                control->solver != 1;
   if (!block_iccg || !keep_separated_copy(n, matrix, control, complex_values)) return false;
   matrix->threaded_factor = 3;
   if (FILE *check = check_stream()) {
      fputs("No. of dropping elements =0\n", check);
      fflush(check);
   }
   return true;
}

static int factorise_symmetric(_SPARSE_MATRIX *matrix, int n, bool complex_values,
                               int solver_type, _CG_ITERATION *control) {
   // The block factor only where the block solve uses it.
   const bool threaded = matrix->threaded_factor == 2;
   if (threaded && factor_kept_by_the_solve(matrix, n, complex_values, solver_type, control))
      return 0;
   if (complex_values)
      return (threaded && solver_type == 0 ? icdcmp_openmp_complex
                                           : icdcmp_sequential_complex)(n, matrix, control);
   if (threaded) return icdcmp_openmp(n, matrix, control);
   if (parallelFlag && parallel_type == 2) {
      icdcmp_c_block(n, matrix, control);
      return 0;
   }
   return icdcmp_sequential(n, matrix, control);
}

static void report_raised_shift(double accel_before, const _CG_ITERATION *control) {
   if (control->accel_factor != accel_before)
      if (FILE *listing = listing_stream())
         fprintf(listing, "*** Accelation facter = %g ***\n", control->accel_factor);
}

// Scaling and the incomplete LU factor, with columns counted from 0 while
// they run.
static void precondition_asymmetric(_SPARSE_MATRIX *matrix, int n, bool complex_values,
                                    int solver_type, _CG_ITERATION *control) {
   _MATRIX_PROFILE *p = matrix->profile;
   shift_columns_of_asymmetric_pattern(matrix, -1);
   if (matrix->scaling == 1 && matrix->scaled == 0) {
      (complex_values ? matrix_scaling_complex : matrix_scaling)(
          n, p->index, p->no_elements_in_rows, matrix->matrix_lower, matrix->matrix_upper,
          matrix->D);
      matrix->scaled = 1;
      if (matrix->next) matrix->next->scaled = 1;
   }
   const double accel_before = control->accel_factor;
   const bool blocks = !complex_values && matrix->threaded_factor == 2 && solver_type == 6;
   (complex_values ? ILU_decomposition_complex
                   : blocks ? ILU_decomposition_block : ILU_decomposition)(
       n, p->row_head_pointers[n], p->row_head_pointers, p->no_elements_in_rows, p->index,
       matrix->matrix_lower, matrix->matrix_upper, matrix->L, matrix->U, &control->accel_factor,
       control->accel_fixed);
   shift_columns_of_asymmetric_pattern(matrix, 1);
   report_raised_shift(accel_before, control);
}

void sparse_matrix_preconditioning(_SPARSE_MATRIX *matrix, _SYSTEM_EQUATION *equation,
                                   _CG_ITERATION *control) {
   if (matrix->preconditioned == 1) return;
   const int n = equation->no_unknowns;
   const bool complex_values = equation->complex != 0;
   // Decided with the factor, which its solves must match; the threaded
   // incomplete-LU solver ties its blocks to threads.
   const bool blocks_on_threads = !complex_values && equation->solver_type == 6;
   matrix->threaded_factor = threaded_solve_now(n, blocks_on_threads) ? 2 : 1;
   if (matrix->asymmetric) {
      precondition_asymmetric(matrix, n, complex_values, equation->solver_type, control);
      mark_preconditioned(matrix);
      return;
   }
   scale_once(matrix, n, complex_values);
   if (control->solver == 1) keep_matrix_diagonal(matrix, n);
   if (matrix->factorize != 1) {
      mark_preconditioned(matrix);
      return;
   }
   const double accel_before = control->accel_factor;
   const int zero_pivot_row =
       factorise_symmetric(matrix, n, complex_values, equation->solver_type, control);
   if (zero_pivot_row != 0) {
      fprintf(stderr, "****  Zero division Incomplete Cholesky Dicomposition at  %d.****\n",
              zero_pivot_row);
      EXIT(1);
   }
   report_raised_shift(accel_before, control);
   mark_preconditioned(matrix);
}
