// solver/incomplete_cholesky.cpp
// One factorisation kernel over the scalar: the real and complex forms
// differ only in how the diagonal is shifted, when a pivot is too small to
// keep, what counts as a zero pivot and whether the unit diagonal of L is
// written, and those rules are overloads below. Asymmetric matrices take the
// incomplete LU factor of incomplete_lu.cpp; the block forms of the
// parallel solves are in block_incomplete_cholesky.cpp.
#include "solver/incomplete_cholesky.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "io/files.h"
#include "io/read_control_input.h"
#include "matrix/scalar_view.h"
#include "matrix/scaling.h"
#include "matrix/sparse_matrix.h"
#include "solver/incomplete_lu.h"
#include "solver/solve_state.h"
#include "solver/solver_settings.h"
#include "solver/system_equation.h"
#include "utility/allocate.h"
#include "utility/exit.h"

// The shift search stops here: what is still small is used as it is.
static const double largest_shift = 5.0, shift_step = 0.01;

static double shifted_diagonal(double a, double K) { return a > 0.0 ? a * K : a; }
static COMPLEX shifted_diagonal(COMPLEX a, double K) {
   const COMPLEX d = {a.re + 0.001, a.im};
   return d.re != 0.0 ? d * K : d;
}
static bool pivot_too_small(double a, double d) { return d < 1e-6 && a > 0.0; }
static bool pivot_too_small(COMPLEX a, COMPLEX d) { return a.re * a.im > 0.0 && d.re < 0.1 * a.re; }
static bool pivot_is_zero(double d) { return d == 0.0; }
static bool pivot_is_zero(COMPLEX d) { return d.re == 0.0; }
static double inverse(double d) { return 1.0 / d; }
static COMPLEX inverse(COMPLEX d) { return COMPLEX{1.0, 0.0} / d; }
// The substitutions never read it; the real factor keeps the unit there.
static void write_unit_diagonal(double *L, int slot) { L[slot] = 1.0; }
static void write_unit_diagonal(COMPLEX *, int) {}

enum _FACTOR_ATTEMPT { FACTOR_DONE, FACTOR_RAISE_SHIFT, FACTOR_ZERO_PIVOT };

// L_j of row i and column c: (A_j - sum over common earlier columns p of
// L_ip L_cp d_p) / d_c, with the stored L_ip, L_cp and Diag_p = 1/d_p.
template <typename SCALAR>
static SCALAR off_diagonal_factor(const _MATRIX_PROFILE *p, int j, int row_first,
                                  const SCALAR *A, const SCALAR *L, const SCALAR *Diag) {
   const int *index = p->index;
   const int c = index[j] - 1;
   SCALAR l = A[j];
   int m = row_first, k = p->row_head_pointers[c];
   const int k_end = k + p->no_elements_in_rows[c];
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

// A row longer than this is factorised column by column: merging every
// entry with its column's row would cost the square of the row's length
// and read every row it couples with once more, and a supply row couples
// with a whole conductor.
static const int LONG_ROW = 64;

// The long rows of a profile while a factorisation attempt runs. The entry
// of a long row in column c is formed right after row c, while row c's
// factor is still in cache, and the row's pivot is summed as its entries
// appear: the same terms in the same (ascending column) order as the merge
// of off_diagonal_factor and the pivot loop, so the bits agree.
template <typename SCALAR>
struct _LONG_ROWS {
   int     count;
   int    *rows;     // from 0, ascending
   int    *first;    // per long row, the slot of its first entry
   int    *cursor;   // per long row, the slot of its next entry
   SCALAR *pivot;    // per long row, its pivot so far
   // A min-heap of the long rows by the column (from 1) of their next
   // entry, no_more_entries once a row has none left.
   int *due_column;
   int *due_row;
};

static const int no_more_entries = INT_MAX;

static int count_long_rows(int n, const _MATRIX_PROFILE *p) {
   int count = 0;
   for (int i = 0; i < n; i++)
      if (p->no_elements_in_rows[i] > LONG_ROW) count++;
   return count;
}

template <typename SCALAR>
static _LONG_ROWS<SCALAR> find_long_rows(int n, const _MATRIX_PROFILE *p) {
   _LONG_ROWS<SCALAR> lr = {count_long_rows(n, p), nullptr, nullptr, nullptr,
                            nullptr,               nullptr, nullptr};
   if (lr.count == 0) return lr;
   const unsigned long count = (unsigned long)lr.count;
   lr.rows = int_allocate(count, "ic long rows");
   lr.first = int_allocate(count, "ic long row starts");
   lr.cursor = int_allocate(count, "ic long row cursors");
   lr.due_column = int_allocate(count, "ic long row due columns");
   lr.due_row = int_allocate(count, "ic long row heap");
   lr.pivot = static_cast<SCALAR *>(CALLOC(count, sizeof(SCALAR), "ic long row pivots"));
   for (int i = 0, k = 0; i < n; i++)
      if (p->no_elements_in_rows[i] > LONG_ROW) {
         lr.rows[k] = i;
         lr.first[k++] = p->row_head_pointers[i];
      }
   return lr;
}

template <typename SCALAR>
static void free_long_rows(_LONG_ROWS<SCALAR> *lr) {
   FREE(&lr->rows, "ic long rows");
   FREE(&lr->first, "ic long row starts");
   FREE(&lr->cursor, "ic long row cursors");
   FREE(&lr->due_column, "ic long row due columns");
   FREE(&lr->due_row, "ic long row heap");
   FREE(&lr->pivot, "ic long row pivots");
}

// Restores the heap after the key at `at` grew.
template <typename SCALAR>
static void sift_down(_LONG_ROWS<SCALAR> *lr, int at) {
   for (int child; (child = 2 * at + 1) < lr->count; at = child) {
      if (child + 1 < lr->count && lr->due_column[child + 1] < lr->due_column[child]) child++;
      if (lr->due_column[at] <= lr->due_column[child]) return;
      std::swap(lr->due_column[at], lr->due_column[child]);
      std::swap(lr->due_row[at], lr->due_row[child]);
   }
}

// Every long row starts due at its first column.
template <typename SCALAR>
static void start_long_rows(_LONG_ROWS<SCALAR> *lr, const _MATRIX_PROFILE *p, const SCALAR *A,
                            double K) {
   for (int o = 0; o < lr->count; o++) {
      lr->cursor[o] = lr->first[o];
      lr->pivot[o] = shifted_diagonal(A[lr->first[o] + p->no_elements_in_rows[lr->rows[o]]], K);
      lr->due_column[o] = p->index[lr->cursor[o]];
      lr->due_row[o] = o;
   }
   for (int at = lr->count / 2 - 1; at >= 0; at--) sift_down(lr, at);
}

// The slot of column `column` (from 1) in a long row, among its entries
// from `first` up to `cursor`, all in columns below c (from 1); -1 when the
// row has none there. The entries from that slot up to the cursor are
// distinct columns in [column, c), so the slot is at least `lowest` =
// cursor - (c - column), where a row dense there has it; elsewhere it is
// searched upward from there, galloping, then halving.
static int searched_slot_in_long_row(const int *index, int first, int cursor, int lowest,
                                     int column) {
   if (cursor == first) return -1;
   int low = std::max(first, lowest);
   if (index[low] >= column) return index[low] == column ? low : -1;
   int step = 1, high = low + 1;   // index[low] < column from here on
   while (high < cursor && index[high] < column) {
      low = high;
      step *= 2;
      high = low + step;
   }
   high = std::min(high, cursor);   // index[high] >= column, or high is the cursor
   while (high - low > 1) {
      const int middle = low + (high - low) / 2;
      if (index[middle] < column) low = middle;
      else high = middle;
   }
   return high < cursor && index[high] == column ? high : -1;
}

static inline int slot_in_long_row(const int *index, int first, int cursor, int c, int column) {
   const int lowest = cursor - (c - column);
   if (lowest >= first && index[lowest] == column) return lowest;
   return searched_slot_in_long_row(index, first, cursor, lowest, column);
}

// The entry at `slot` of long row o, in column c (from 0), from row c's
// factor; its square joins the row's pivot.
template <typename SCALAR>
static void factor_long_row_entry(const _MATRIX_PROFILE *p, int c, int o, int slot,
                                  const SCALAR *A, SCALAR *L, const SCALAR *Diag,
                                  _LONG_ROWS<SCALAR> *lr) {
   const int *index = p->index;
   const int  first = lr->first[o];
   const int  k_end = p->row_head_pointers[c] + p->no_elements_in_rows[c];
   SCALAR     l = A[slot];
   for (int k = p->row_head_pointers[c]; k < k_end; k++) {
      const int m = slot_in_long_row(index, first, slot, c + 1, index[k]);
      if (m >= 0) l -= L[m] * L[k] / Diag[index[k] - 1];
   }
   L[slot] = l * Diag[c];
   lr->pivot[o] -= L[slot] * L[slot] / Diag[c];
}

// Once row c (from 0) is factorised: the entries of the long rows in its column.
template <typename SCALAR>
static void factor_long_rows_in_column(const _MATRIX_PROFILE *p, int c, const SCALAR *A,
                                       SCALAR *L, const SCALAR *Diag, _LONG_ROWS<SCALAR> *lr) {
   while (lr->due_column[0] == c + 1) {
      const int o = lr->due_row[0];
      factor_long_row_entry(p, c, o, lr->cursor[o], A, L, Diag, lr);
      const int next = ++lr->cursor[o];
      lr->due_column[0] = next < lr->first[o] + p->no_elements_in_rows[lr->rows[o]]
                              ? p->index[next]
                              : no_more_entries;
      if (lr->count > 1) sift_down(lr, 0);
   }
}

template <typename SCALAR>
static _FACTOR_ATTEMPT factor_attempt(int n, const _MATRIX_PROFILE *p, const SCALAR *A, SCALAR *L,
                                      SCALAR *Diag, double K, bool shift_fixed, int *zero_row,
                                      _LONG_ROWS<SCALAR> *lr) {
   start_long_rows(lr, p, A, K);
   int next_long = 0;
   for (int i = 0; i < n; i++) {
      const int    first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
      const SCALAR a = A[diagonal];
      SCALAR       d;
      if (next_long < lr->count && lr->rows[next_long] == i) {
         d = lr->pivot[next_long++];
      } else {
         for (int j = first; j < diagonal; j++) L[j] = off_diagonal_factor(p, j, first, A, L, Diag);
         d = shifted_diagonal(a, K);
         for (int j = first; j < diagonal; j++) d -= L[j] * L[j] / Diag[p->index[j] - 1];
      }
      if (shift_fixed) {
         if (pivot_is_zero(d)) {
            *zero_row = i + 1;
            return FACTOR_ZERO_PIVOT;
         }
      } else if (pivot_too_small(a, d) && K < largest_shift) {
         return FACTOR_RAISE_SHIFT;
      }
      Diag[i] = inverse(d);
      write_unit_diagonal(L, diagonal);
      if (lr->count > 0) factor_long_rows_in_column(p, i, A, L, Diag, lr);
   }
   return FACTOR_DONE;
}

template <typename SCALAR>
static int factorise(int n, const _MATRIX_PROFILE *p, const SCALAR *A, SCALAR *L, SCALAR *Diag,
                     _CG_ITERATION *control, bool report_shift) {
   double K = std::max(1.0, control->accel_factor);
   int zero_row = 0;
   _LONG_ROWS<SCALAR> long_rows = find_long_rows<SCALAR>(n, p);
   _FACTOR_ATTEMPT attempt;
   while ((attempt = factor_attempt(n, p, A, L, Diag, K, control->accel_fixed != 0, &zero_row,
                                    &long_rows)) == FACTOR_RAISE_SHIFT)
      K += shift_step;
   free_long_rows(&long_rows);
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

static int factorise_symmetric(_SPARSE_MATRIX *matrix, int n, bool complex_values,
                               _CG_ITERATION *control) {
   if (complex_values) return icdcmp_sequential_complex(n, matrix, control);
   if (parallelFlag && parallel_type == 1) return icdcmp_openmp(n, matrix, control);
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
   const bool blocks = !complex_values && parallel_type == 1 && parallelFlag && solver_type == 6;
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
   const int zero_pivot_row = factorise_symmetric(matrix, n, complex_values, control);
   if (zero_pivot_row != 0) {
      fprintf(stderr, "****  Zero division Incomplete Cholesky Dicomposition at  %d.****\n",
              zero_pivot_row);
      EXIT(1);
   }
   report_raised_shift(accel_before, control);
   mark_preconditioned(matrix);
}
