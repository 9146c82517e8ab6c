// solver/block_incomplete_cholesky.cpp
// The incomplete Cholesky factor in row blocks, for the block-parallel
// solves: every block is factorised as if it were alone, so blocks run on
// any thread in any order and the factor depends only on the number of
// blocks. A coupling to an earlier block is dropped and its row's diagonal
// raised by 0.001 to make up for it; an exactly zero pivot is replaced and
// the solve goes on. Long rows go column by column as in the serial factor
// (long_rows.h). Written once over the scalar: the complex factor follows
// the pivot rules of the whole complex factor (pivot_rules.h). Diagnostics are collected per block and written in
// block order after the blocks are done, so the check file repeats from
// run to run.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/incomplete_cholesky.h"
#include "solver/long_rows.h"
#include "solver/pivot_rules.h"
#include "solver/solve_state.h"
#include "utility/files.h"
#include "utility/processor_load.h"

static const double largest_shift = 5.0, shift_step = 0.01, drop_compensation = 0.001;

// A line for the check file, kept until the block's pass is final.
struct _FACTOR_NOTE {
   int diagonal_slot, row, block;   // row from 1; diagonal_slot -1: a zero Diag of column row - 1
};

template <typename SCALAR>
struct _BLOCK_PASS {
   const _MATRIX_PROFILE *p;
   const SCALAR          *A;
   SCALAR                *L, *Diag;
   double                 K;
   bool                   shift_fixed;
   double                 zero_pivot_factor;   // a zero pivot becomes this times K
   int                    no_blocks;
   std::atomic<int>      *retry;               // set by a block that met a small pivot
};

struct _BLOCK_RESULT {
   int                        drops;
   bool                       small_pivot;
   std::vector<_FACTOR_NOTE>  notes;
};

// The diagonal raised for the couplings dropped before the block.
template <typename SCALAR>
static SCALAR compensated(SCALAR a, int drops) {
   return a + real_value<SCALAR>(drop_compensation * drops);
}

// L_j for column c of row i inside the block: the merge runs over the own
// block's columns only and skips columns without a pivot.
template <typename SCALAR>
static SCALAR block_off_diagonal(const _BLOCK_PASS<SCALAR> *pass, int j, int row_first,
                                 int block_first) {
   const _MATRIX_PROFILE *p = pass->p;
   const int *index = p->index;
   const int c = index[j] - 1;
   SCALAR l = pass->A[j];
   int m = row_first, k = p->row_head_pointers[c];
   const int k_end = k + p->no_elements_in_rows[c];
   while (m < j && index[m] - 1 < block_first) m++;
   if (k_end - k > LONG_ROW) {   // row c searched for row i's entries, as in the serial factor
      for (; m < j; m++) {
         k = (int)(std::lower_bound(index + k, index + k_end, index[m]) - index);
         if (k == k_end) break;
         const SCALAR d = pass->Diag[index[m] - 1];
         if (index[k] == index[m] && !is_zero_value(d)) l -= pass->L[m] * pass->L[k] / d;
      }
      return l;
   }
   while (m < j && k < k_end) {
      if (index[m] < index[k]) m++;
      else if (index[k] < index[m]) k++;
      else {
         const SCALAR d = pass->Diag[index[m] - 1];
         if (!is_zero_value(d)) l -= pass->L[m] * pass->L[k] / d;
         m++;
         k++;
      }
   }
   return l;
}

// A long row of a block (long_rows.h): its entries in the block's columns
// are formed column by column, its couplings to earlier blocks dropped
// before; its pivot so far and the notes of its zero Diag columns wait
// until the block reaches the row.
template <typename SCALAR>
struct _BLOCK_LONG_ROW {
   SCALAR                    a;       // the compensated diagonal
   _LONG_ROW_PIVOT<SCALAR>   pivot;   // so far
   int                       drops;
   std::vector<_FACTOR_NOTE> notes;
};

// The due long row's entry in column c (from 0) of the block starting at
// row block_first, the terms of block_off_diagonal in its order: columns
// before the block and without a pivot are left out.
template <typename SCALAR>
static void block_long_row_entry(const _BLOCK_PASS<SCALAR> *pass, int c, const _DUE_LONG_ROW &due,
                                 int block, int block_first, _BLOCK_LONG_ROW<SCALAR> *row) {
   const _MATRIX_PROFILE *p = pass->p;
   const int             *index = p->index;
   const SCALAR          *Diag = pass->Diag;
   const int              slot = due.cursor, k_first = p->row_head_pointers[c];
   const int              k_end = k_first + p->no_elements_in_rows[c];
   const SCALAR           l = long_row_entry_sum(
       due, index, k_first, k_end, pass->L, Diag, pass->A[slot],
       [=](int k) { return index[k] - 1 >= block_first && !is_zero_value(Diag[index[k] - 1]); },
       &row->pivot);
   if (is_zero_value(pass->Diag[c])) {
      row->notes.push_back({-1, c + 1, block});
      pass->L[slot] = l;
   } else {
      pass->L[slot] = l * pass->Diag[c];
      take_off_pivot_term(&row->pivot, pass->L[slot], pass->Diag[c]);
   }
}

// The long rows of a block from their first entry in it on: the couplings
// before are dropped and compensated at once.
template <typename SCALAR>
static std::vector<_BLOCK_LONG_ROW<SCALAR>> start_block_long_rows(const _BLOCK_PASS<SCALAR> *pass,
                                                                  _LONG_ROWS *lr, int block_first,
                                                                  _DUE_LONG_ROW *due) {
   *due = start_long_rows(lr, pass->p, block_first);
   std::vector<_BLOCK_LONG_ROW<SCALAR>> rows((size_t)lr->count);
   for (int o = 0; o < lr->count; o++) {
      const int first = pass->p->row_head_pointers[lr->rows[o]];
      for (int j = first; j < lr->first[o]; j++) pass->L[j] = SCALAR{};
      _BLOCK_LONG_ROW<SCALAR> &row = rows[(size_t)o];
      row.drops = lr->first[o] - first;
      row.a = compensated(pass->A[lr->end[o]], row.drops);
      row.pivot = long_row_pivot_from(shifted_diagonal(row.a, pass->K));
   }
   return rows;
}

// Row i of the block (not a long row): its entries and its compensated
// diagonal; returns the pivot.
template <typename SCALAR>
static SCALAR factor_block_row(const _BLOCK_PASS<SCALAR> *pass, int i, int block, int block_first,
                               _BLOCK_RESULT *result, SCALAR *a) {
   const _MATRIX_PROFILE *p = pass->p;
   const int first = p->row_head_pointers[i], diagonal = first + p->no_elements_in_rows[i];
   int row_drops = 0;
   for (int j = first; j < diagonal; j++) {
      const int c = p->index[j] - 1;
      if (c < block_first) {
         pass->L[j] = SCALAR{};
         row_drops++;
         continue;
      }
      const SCALAR l = block_off_diagonal(pass, j, first, block_first);
      if (is_zero_value(pass->Diag[c])) {
         result->notes.push_back({-1, c + 1, block});
         pass->L[j] = l;
      } else {
         pass->L[j] = l * pass->Diag[c];
      }
   }
   result->drops += row_drops;
   *a = compensated(pass->A[diagonal], row_drops);
   SCALAR d = shifted_diagonal(*a, pass->K);
   for (int j = first; j < diagonal; j++) {
      const int c = p->index[j] - 1;
      if (c >= block_first && !is_zero_value(pass->Diag[c]))
         d -= pass->L[j] * pass->L[j] / pass->Diag[c];
   }
   return d;
}

// Factorises one block under the pass's K; stops at a small pivot (or when
// another block has met one) and says so.
template <typename SCALAR>
static void factor_block(const _BLOCK_PASS<SCALAR> *pass, int block, _BLOCK_RESULT *result) {
   const _MATRIX_PROFILE *p = pass->p;
   const _ROW_BLOCK rows = row_block(block, pass->no_blocks, p->no_rows);
   *result = _BLOCK_RESULT{};
   _LONG_ROWS lr = find_long_rows(p, rows.first, rows.end);
   _DUE_LONG_ROW due;
   std::vector<_BLOCK_LONG_ROW<SCALAR>> long_rows =
       start_block_long_rows(pass, &lr, rows.first, &due);
   int next_long = 0;
   for (int i = rows.first; i < rows.end; i++) {
      if (pass->retry && pass->retry->load(std::memory_order_relaxed)) break;
      const int diagonal = p->row_head_pointers[i] + p->no_elements_in_rows[i];
      SCALAR a, d;
      if (next_long < lr.count && lr.rows[next_long] == i) {
         _BLOCK_LONG_ROW<SCALAR> &row = long_rows[(size_t)next_long++];
         result->drops += row.drops;
         result->notes.insert(result->notes.end(), row.notes.begin(), row.notes.end());
         a = row.a;
         d = long_row_pivot(&row.pivot);
      } else {
         d = factor_block_row(pass, i, block, rows.first, result, &a);
      }
      // As in the serial factor a free shift first tries to lift a small
      // pivot; what is still exactly zero is replaced.
      if (!pass->shift_fixed && pivot_too_small(a, d) && pass->K < largest_shift) {
         result->small_pivot = true;
         if (pass->retry) pass->retry->store(1, std::memory_order_relaxed);
         break;
      }
      if (pivot_is_zero(d)) {
         result->notes.push_back({diagonal, i + 1, block});
         d = real_value<SCALAR>(pass->zero_pivot_factor * pass->K);
      }
      pass->Diag[i] = inverse(d);
      write_unit_diagonal(pass->L, diagonal);
      for (; long_row_due(due, i); pass_long_row_entry(&lr, &due, p->index))
         block_long_row_entry(pass, i, due, block, rows.first, &long_rows[(size_t)due.row]);
   }
   free_long_rows(&lr);
}

static int write_notes_and_count(const std::vector<_BLOCK_RESULT> &results, int no_blocks) {
   FILE *check = check_stream();
   int drops = 0;
   for (const _BLOCK_RESULT &result : results) {
      drops += result.drops;
      if (check == nullptr) continue;
      for (const _FACTOR_NOTE &note : result.notes)
         if (note.diagonal_slot < 0) fprintf(check, "D[%d]=0!0\n", note.row - 1);
         else fprintf(check, "A[%d]=%d!, %d / %d\n", note.diagonal_slot, note.row, note.block,
                      no_blocks);
   }
   if (check) fprintf(check, "No. of dropping elements =%d\n", drops);
   return drops;
}

template <typename SCALAR>
static _BLOCK_PASS<SCALAR> block_pass(_SPARSE_MATRIX *matrix, const _CG_ITERATION *control,
                                      int no_blocks, double zero_pivot_factor) {
   return {matrix->profile,
           reinterpret_cast<const SCALAR *>(matrix->matrix_lower),
           reinterpret_cast<SCALAR *>(matrix->L),
           reinterpret_cast<SCALAR *>(matrix->Diag),
           std::max(1.0, control->accel_factor),
           control->accel_fixed != 0,
           zero_pivot_factor,
           no_blocks,
           nullptr};
}

// The blocks on as many threads; every block starts again under a raised K
// when one met a small pivot.
template <typename SCALAR>
static void factor_blocks_on_threads(_SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   const int T = settled_solve_threads();
   std::atomic<int> retry{0};
   _BLOCK_PASS<SCALAR> pass = block_pass<SCALAR>(matrix, control, T, -0.001);
   pass.retry = &retry;
   std::vector<_BLOCK_RESULT> results((size_t)T);
   for (;;) {
      retry.store(0);
#pragma omp parallel num_threads(working_team(T))
      for (int b = omp_get_thread_num(); b < T; b += omp_get_num_threads())
         factor_block(&pass, b, &results[(size_t)b]);
      if (!retry.load()) break;
      pass.K += shift_step;
   }
   control->accel_factor = pass.K;
   write_notes_and_count(results, T);
   if (FILE *check = check_stream()) fflush(check);
}

int icdcmp_openmp(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   (void)n;   // the profile holds it
   factor_blocks_on_threads<double>(matrix, control);
   return 0;
}

int icdcmp_openmp_complex(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   (void)n;
   factor_blocks_on_threads<COMPLEX>(matrix, control);
   return 0;
}

// One thread, blocks in order: a small pivot raises K and abandons the rest
// of its block, the next block goes on with the new K, and a pass that
// abandoned any block is repeated.
int icdcmp_c_block(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control) {
   (void)n;
   const int B = numBlockICCG < 1 ? 1 : numBlockICCG;
   _BLOCK_PASS<double> pass = block_pass<double>(matrix, control, B, 1e-6);
   std::vector<_BLOCK_RESULT> results((size_t)B);
   bool abandoned = true;
   while (abandoned) {
      abandoned = false;
      for (int b = 0; b < B; b++) {
         factor_block(&pass, b, &results[(size_t)b]);
         if (results[(size_t)b].small_pivot) {
            pass.K += shift_step;
            abandoned = true;
         }
      }
   }
   control->accel_factor = pass.K;
   write_notes_and_count(results, B);
   return 0;
}
