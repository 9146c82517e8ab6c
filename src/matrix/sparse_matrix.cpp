// matrix/sparse_matrix.cpp
// Making and freeing the matrix record, the column-base switch, the
// add-value helpers of the up-wind assembly and the transposed pattern.
// In rotor runs the added sliding block's rows follow the matrix proper in
// the same arrays; `next` keeps only the block's counts.
#include "matrix/sparse_matrix.h"

#include <cstring>

#include "matrix/sliding_face_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/allocate_on_threads.h"
#include "utility/exit.h"
#include "utility/files.h"

// Solver types whose solvers run without an incomplete factor.
static int type_needs_factor(int solver_type) {
   return solver_type == 1 || solver_type == 2 || solver_type == 10 ? 0 : 1;
}

// Rotor runs and non-conformal mode 2 rebuild their couplings, so their
// matrices are ordered at solve time instead of at matrix making.
static int reorders_at_solve_time() {
   return calculation.rotor_motion != 0 || apply_nonconformal_mesh == 2;
}

// The value and column arrays of a million-unknown system are hundreds of
// megabytes: cleared by the run's threads, not by one.
template <typename T>
static T *cleared_on_threads(unsigned long count, const char *label) {
   return static_cast<T *>(CALLOC_ON_THREADS(count, sizeof(T), numthreads, label));
}

static _MATRIX_PROFILE *create_profile_arrays(int n, int nnz, int room_for_reordering) {
   _MATRIX_PROFILE *profile =
       static_cast<_MATRIX_PROFILE *>(CALLOC(1, sizeof(_MATRIX_PROFILE), "sparse_matrix->profile"));
   profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
   profile->no_rows = n;
   profile->no_entries = nnz;
   profile->no_elements_in_rows = int_allocate(n, "sparse_matrix->profile->no_elements_in_rows");
   // The reordered pattern lives in second halves, so no solve allocates.
   const unsigned long halves = room_for_reordering ? 2 : 1;
   profile->row_head_pointers =
       int_allocate(halves * ((unsigned long)n + 1), "sparse_matrix->profile->row_head_pointers");
   profile->index =
       cleared_on_threads<int>(halves * (unsigned long)nnz, "sparse_matrix->profile->index");
   return profile;
}

_SPARSE_MATRIX *sparse_matrix_create(int no_unknowns, int no_nonzeros,
                                     const _SYSTEM_EQUATION *equation) {
   _SPARSE_MATRIX *m =
       static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "sparse_matrix"));
   const unsigned long k = equation->complex ? 2 : 1;
   const unsigned long n = no_unknowns, nnz = no_nonzeros;
   const int solver_type = cg_iteration->solver;
   m->no_unknowns = no_unknowns;
   m->no_nonzeros = no_nonzeros;
   m->allocated_nonzeros = no_nonzeros;
   m->allocated_rows = no_unknowns;
   m->asymmetric = equation->asymmetric;
   m->scaling = cg_iteration->scaling;
   m->factorize = type_needs_factor(solver_type);
   m->status_flag = 1;
   if (reorders_at_solve_time()) {
      m->renumbering_mode = cg_iteration->renumbering_mode;
      m->renumbered = 0;
   } else {
      m->renumbering_mode = 0;
      m->renumbered = 1;
   }
   m->matrix_lower = cleared_on_threads<double>(k * nnz, "sparse_matrix->matrix_lower");
   if (m->scaling == 1) m->D = real_allocate(k * n, "sparse_matrix->D");
   if (m->factorize == 1 || reorders_at_solve_time()) {
      m->L = cleared_on_threads<double>(k * nnz, "sparse_matrix->L");
      m->Diag = real_allocate(k * n, "sparse_matrix->Diag");
   }
   // Type 1 keeps the matrix diagonal in Diag for its Gauss-Seidel sweeps.
   if (solver_type == 1 && m->Diag == nullptr) m->Diag = real_allocate(n, "sparse_matrix->Diag");
   m->profile = create_profile_arrays(no_unknowns, no_nonzeros, m->renumbering_mode != 0);
   if (m->renumbering_mode != 0)
      m->renumbering_index = int_allocate(n, "sparse_matrix->renumbering_index");
   if (m->asymmetric) {
      m->matrix_upper = cleared_on_threads<double>(k * nnz, "sparse_matrix->matrix_upper");
      m->U = cleared_on_threads<double>(k * nnz, "sparse_matrix->U");
   }
   return m;
}

void free_sparse_matrix(_SPARSE_MATRIX **matrix) {
   _SPARSE_MATRIX *m = *matrix;
   if (m == nullptr) return;
   FREE(&m->matrix_lower, "sparse_matrix->matrix_lower");
   FREE(&m->D, "sparse_matrix->D");
   FREE(&m->L, "sparse_matrix->L");
   FREE(&m->Diag, "sparse_matrix->Diag");
   free_matrix_profile(&m->profile);
   FREE(&m->renumbering_index, "sparse_matrix->renumbering_index");
   FREE(&m->next, "sparse_matrix->next");
   FREE(&m->U, "sparse_matrix->U");
   FREE(&m->matrix_upper, "sparse_matrix->matrix_upper");
   FREE(matrix, "sparse_matrix");
}

static int entries_with_added_block(const _SPARSE_MATRIX *m) {
   return m->profile->row_head_pointers[m->profile->no_rows];
}

static void shift_columns(_SPARSE_MATRIX *m, int by) {
   int *index = m->profile->index;
   const int no_entries = entries_with_added_block(m);
   for (int k = 0; k < no_entries; k++) index[k] += by;
}

void c_MatrixIndices(_SPARSE_MATRIX *matrix) { shift_columns(matrix, -1); }
void fortran_MatrixIndices(_SPARSE_MATRIX *matrix) { shift_columns(matrix, 1); }

void addValue_in_asymmetric_matrix(int row, int column, double value, double *lower,
                                   double *upper, const int *row_head_pointers,
                                   const int *index) {
   const int slot = location_in_symmetric_matrix(row, column, row_head_pointers, index);
   if (row >= column) lower[slot] += value;
   if (row <= column) upper[slot] += value;
}

void symmetric_addValue_in_asymmetric_matrix(int row, int column, double value, double *lower,
                                             double *upper, const int *row_head_pointers,
                                             const int *index) {
   if (row < column) return;
   const int slot = location_in_symmetric_matrix(row, column, row_head_pointers, index);
   lower[slot] += value;
   upper[slot] += value;
}

void matrix_transposition(int n, _SPARSE_MATRIX *matrix, int *work) {
   _MATRIX_PROFILE *p = matrix->profile;
   const int *rows = p->row_head_pointers, *index = p->index;
   const int no_entries = rows[n];
   const int k = calculation.AC ? 2 : 1;
   if (p->no_elements_in_rows_upper == nullptr)
      p->no_elements_in_rows_upper = int_allocate(n, "prof->no_elements_in_rows_upper");
   if (p->row_head_pointers_upper == nullptr)
      p->row_head_pointers_upper = int_allocate((unsigned long)n + 1, "prof->row_head_pointers_upper");
   if (p->index_upper == nullptr) p->index_upper = int_allocate(no_entries, "prof->index_upper");
   int *per_column = p->no_elements_in_rows_upper, *heads = p->row_head_pointers_upper;
   memset(work, 0, sizeof(int) * ((size_t)n + 1));
   memset(per_column, 0, sizeof(int) * (size_t)n);
   for (int e = 0; e < no_entries; e++) per_column[index[e] - 1]++;
   heads[0] = 0;
   for (int c = 0; c < n; c++) heads[c + 1] = heads[c] + per_column[c];
   for (int i = 0; i < n; i++) {
      for (int e = rows[i]; e < rows[i + 1]; e++) {
         const int column = index[e] - 1;
         const int destination = heads[column] + work[column]++;
         p->index_upper[destination] = i + 1;
         if (matrix->matrix_upper != nullptr)
            for (int part = 0; part < k; part++)
               matrix->matrix_upper[k * destination + part] = matrix->matrix_lower[k * e + part];
      }
   }
   for (int c = 0; c < n; c++) per_column[c]--;
   if (FILE *check = check_stream()) fflush(check);
}

// The block's values of the present position are kept when it is
// assembled: they replace whatever a solve scaled in place or an
// iteration added.
void inverse_scaling(_SPARSE_MATRIX *matrix) {
   restore_sliding_block(matrix);
   if (matrix->next != nullptr) matrix->next->scaled = 0;
}

static double *grown(double *values, unsigned long count, const char *label) {
   return values == nullptr ? nullptr
                            : static_cast<double *>(REALLOC(values, count * sizeof(double), label));
}

void sparse_matrix_reserve(_SPARSE_MATRIX *m, int no_rows, int no_entries) {
   if (no_rows > m->allocated_rows) {
      error_message("*** the added sliding block needs %d rows, %d allocated. Job is stopped.\n",
                    no_rows, m->allocated_rows);
      EXIT(1);
   }
   if (no_entries <= m->allocated_nonzeros) return;
   // Half as much again, so that a rotor turning through its positions
   // does not grow the arrays at every step.
   const unsigned long want = (unsigned long)no_entries + (unsigned long)no_entries / 2;
   const unsigned long k = calculation.AC ? 2 : 1;
   m->matrix_lower = grown(m->matrix_lower, k * want, "sparse_matrix->matrix_lower");
   m->matrix_upper = grown(m->matrix_upper, k * want, "sparse_matrix->matrix_upper");
   m->L = grown(m->L, k * want, "sparse_matrix->L");
   m->U = grown(m->U, k * want, "sparse_matrix->U");
   m->profile->index = static_cast<int *>(
       REALLOC(m->profile->index, want * sizeof(int), "sparse_matrix->profile->index"));
   m->allocated_nonzeros = (int)want;
}

// Arrays r shares with t (memory was short for its own) are t's already.
void sparse_matrix_share_block(const _SPARSE_MATRIX *t, _SPARSE_MATRIX *r) {
   const unsigned long k = calculation.AC ? 2 : 1;
   const int entries = t->profile->row_head_pointers[t->profile->no_rows];
   const bool own_lower = r->matrix_lower != t->matrix_lower;
   const bool own_upper = r->matrix_upper != nullptr && r->matrix_upper != t->matrix_upper;
   if ((own_lower || own_upper) && entries > r->allocated_nonzeros) {
      const unsigned long want = (unsigned long)t->allocated_nonzeros;
      if (own_lower) r->matrix_lower = grown(r->matrix_lower, k * want, "r_matrix->matrix_lower");
      if (own_upper) r->matrix_upper = grown(r->matrix_upper, k * want, "r_matrix->matrix_upper");
      r->allocated_nonzeros = (int)want;
   }
   r->profile = t->profile;
   r->no_unknowns = t->no_unknowns;
   r->L = t->L;
   r->U = t->U;
   r->D = t->D;
   r->Diag = t->Diag;
   if (r->next != nullptr && t->next != nullptr) {
      r->next->no_unknowns = t->next->no_unknowns;
      r->next->no_nonzeros = t->next->no_nonzeros;
   }
}

// The added block's rows follow the matrix proper in the same profile, so
// one pass over the profile covers both.
void shift_columns_of_asymmetric_pattern(_SPARSE_MATRIX *matrix, int by) {
   _MATRIX_PROFILE *p = matrix->profile;
   const int entries = p->row_head_pointers[p->no_rows];
   for (int k = 0; k < entries; k++) p->index[k] += by;
}
