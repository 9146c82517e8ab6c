// matrix/ordering.cpp
// Reverse Cuthill-McKee numbers the nodes level by level (a level of a
// search is its breadth-first distance from the start node, the searches of
// later components continuing after a gap of one level), in node order
// within a level, and reverses the result. The levels are found breadth
// first from a frontier and the start nodes are taken from a list sorted by
// degree once, which gives exactly the levels and start nodes of repeated
// sweeps over all nodes at a fraction of their cost.
#include "matrix/ordering.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <amd.h>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/unknown_renumbering.h"
#include "settings/solver_settings.h"
#include "utility/exit.h"
#include "utility/files.h"

// A node with this many neighbours or more is never a start node by degree.
static const int most_neighbours_of_a_start = 10000;

static void print_check(const char *format, int value) {
   if (FILE *check = check_stream()) fprintf(check, format, value);
}

// Reverse Cuthill-McKee ------------------------------------------------------

struct _RCM_STATE {
   int        n;
   const int *row_head_pointers, *index;
   int       *degree, *level, *queue;
   int       *start_candidates;   // nodes of admissible degree by (degree, node)
   int        no_candidates, next_candidate;
   int        visited, counter;
};

static void sort_start_candidates(_RCM_STATE *s) {
   s->no_candidates = 0;
   for (int i = 0; i < s->n; i++)
      if (s->degree[i] > 0 && s->degree[i] < most_neighbours_of_a_start)
         s->start_candidates[s->no_candidates++] = i;
   const int *degree = s->degree;
   std::sort(s->start_candidates, s->start_candidates + s->no_candidates, [degree](int a, int b) {
      return degree[a] != degree[b] ? degree[a] < degree[b] : a < b;
   });
   s->next_candidate = 0;
}

// The unvisited node of smallest admissible degree (lowest node on ties);
// node 0 when there is none, visited or not.
static int start_node(_RCM_STATE *s) {
   while (s->next_candidate < s->no_candidates &&
          s->level[s->start_candidates[s->next_candidate]] != -1)
      s->next_candidate++;
   return s->next_candidate < s->no_candidates ? s->start_candidates[s->next_candidate] : 0;
}

// One search: the start takes the current level, each further level the
// unvisited neighbours of the one before; the counter passes one level per
// expansion, the last finding nothing, and then one more as the gap.
static void level_search(_RCM_STATE *s, int start) {
   s->level[start] = s->counter;
   s->visited++;
   int head = 0, tail = 0;
   s->queue[tail++] = start;
   for (;;) {
      const int frontier_end = tail, next_level = s->counter + 1;
      for (; head < frontier_end; head++) {
         const int node = s->queue[head];
         for (int k = s->row_head_pointers[node]; k < s->row_head_pointers[node + 1]; k++) {
            const int neighbour = s->index[k] - 1;
            if (neighbour == node || s->level[neighbour] != -1) continue;
            s->level[neighbour] = next_level;
            s->visited++;
            s->queue[tail++] = neighbour;
         }
      }
      s->counter++;
      if (tail == frontier_end) break;
   }
   s->counter++;
}

// Numbers from 1 level by level, nodes ascending within a level; then the
// nodes no search reached; then the reversal.
static void number_by_levels(_RCM_STATE *s, int *permutation) {
   const int n = s->n;
   int *order = s->queue, no_levelled = 0;
   for (int i = 0; i < n; i++)
      if (s->level[i] >= 0) order[no_levelled++] = i;
   const int *level = s->level;
   std::sort(order, order + no_levelled,
             [level](int a, int b) { return level[a] != level[b] ? level[a] < level[b] : a < b; });
   for (int i = 0; i < n; i++) permutation[i] = -1;
   int number = 0;
   for (int k = 0; k < no_levelled; k++) permutation[order[k]] = ++number;
   if (number < n) {
      print_check("no_independent variables = %d\n", n - number);
      for (int i = 0; i < n; i++)
         if (permutation[i] == -1) permutation[i] = ++number;
   }
   for (int i = 0; i < n; i++) permutation[i] = n + 1 - permutation[i];
}

void RenumberRCM(int n, const _MATRIX_PROFILE *profile, const int *row_head_pointers,
                 int *permutation, int *components, int *work) {
   _RCM_STATE s = {};
   s.n = n;
   s.row_head_pointers = row_head_pointers;
   s.index = profile->index;
   s.degree = work;
   s.level = work + n;
   s.queue = work + 2 * n;
   s.start_candidates = permutation;   // free until the numbering
   int no_isolated = 0;
   for (int i = 0; i < n; i++) {
      s.level[i] = -1;
      s.degree[i] = row_head_pointers[i + 1] - row_head_pointers[i] - 1;
      if (s.degree[i] == 0) no_isolated++;
   }
   sort_start_candidates(&s);
   int no_components = 0;
   do {
      level_search(&s, start_node(&s));
      no_components++;
   } while (s.visited + no_isolated != n && s.visited < n);
   print_check("scaling connect=%d\n", no_components);
   number_by_levels(&s, permutation);
   *components = no_components;
}

// Approximate minimum degree -------------------------------------------------

void RenumberAMD(int n, int no_entries, _MATRIX_PROFILE *profile, const int *row_head_pointers,
                 int *permutation, int *status, int *work) {
   int *index = profile->index;
   for (int k = 0; k < no_entries; k++) index[k]--;
   const int result = amd_order(n, row_head_pointers, index, work, nullptr, nullptr);
   FILE *check = check_stream();
   if (check) fprintf(check, "finish AMD ordering=%d :AMD_OK=%d\n", result, AMD_OK);
   // A jumbled pattern (unsorted or duplicated columns) counts as a failure
   // too: it is not the pattern the matrix phase meant to write.
   if (result != AMD_OK) {
      if (check) fputs("AMD failed!\n", check);
      *status = -1;
      for (int i = 0; i < n; i++) permutation[i] = i + 1;
   } else {
      *status = 1;
      for (int k = 0; k < n; k++) permutation[work[k]] = k + 1;
   }
   if (check) fflush(check);
   for (int k = 0; k < no_entries; k++) index[k]++;
}

// Matrix-making-time renumbering ----------------------------------------------

void renumber_variables(_MATRIX_PROFILE *full_profile, int *permutation, int *work) {
   const int n = full_profile->no_rows;
   int result = 0;
   if (cg_iteration->renumbering_mode == RCM_ORDERING)
      RenumberRCM(n, full_profile, full_profile->row_head_pointers, permutation, &result, work);
   else
      RenumberAMD(n, full_profile->no_entries, full_profile, full_profile->row_head_pointers,
                  permutation, &result, work);
   if (result != 1)
      print_check("*** Warning: System matrix is disconnected. Number of connections =%d\n", result);
   renumber_unknown_maps(permutation);
}

void renumbering(int /*n*/, _SPARSE_MATRIX *matrix, double * /*rhs*/, double * /*solution*/,
                 double * /*work*/) {
   if (matrix->renumbering_mode != NO_ORDERING) stop_not_built("the solve-time reordering");
}

void recover_renumbering(int /*n*/, _SPARSE_MATRIX *matrix, double * /*solution*/,
                         double * /*work*/) {
   if (matrix->renumbering_mode != NO_ORDERING) stop_not_built("the solve-time reordering");
}

// Profile transforms -----------------------------------------------------------

void expand_lower_matrix_profile(int n, int *index, const int *lower_row_head_pointers,
                                 int *full_row_head_pointers, int *row_lengths) {
   const int *lower = lower_row_head_pointers;
   for (int i = 0; i < n; i++) row_lengths[i] = lower[i + 1] - lower[i];
   for (int i = 0; i < n; i++)
      for (int k = lower[i]; k < lower[i + 1] - 1; k++) row_lengths[index[k] - 1]++;
   full_row_head_pointers[0] = 0;
   for (int i = 0; i < n; i++) full_row_head_pointers[i + 1] = full_row_head_pointers[i] + row_lengths[i];
   // A row's full start is never below its lower start: moving the rows
   // from the last one down keeps every row not yet moved intact.
   for (int i = n - 1; i >= 0; i--)
      memmove(index + full_row_head_pointers[i], index + lower[i],
              sizeof(int) * (size_t)(lower[i + 1] - lower[i]));
   for (int i = 0; i < n; i++) row_lengths[i] = lower[i + 1] - lower[i];
   for (int i = 0; i < n; i++) {
      const int start = full_row_head_pointers[i], no_lower = lower[i + 1] - lower[i];
      for (int k = start; k < start + no_lower - 1; k++) {
         const int j = index[k] - 1;
         index[full_row_head_pointers[j] + row_lengths[j]++] = i + 1;
      }
   }
}

void shrink_full_matrix_profile(int n, int *index, const int *lower_row_head_pointers,
                                const int *full_row_head_pointers) {
   for (int i = 0; i < n; i++)
      memmove(index + lower_row_head_pointers[i], index + full_row_head_pointers[i],
              sizeof(int) * (size_t)(lower_row_head_pointers[i + 1] - lower_row_head_pointers[i]));
}

void renumber_matrix_profile(int n, const int *permutation, const int *old_index,
                             const int *old_row_head_pointers, int *new_index,
                             int *new_row_head_pointers, int *row_lengths) {
   new_row_head_pointers[0] = 0;
   if (n <= 0) return;
   for (int i = 0; i < n; i++) row_lengths[i] = 0;
   for (int i = 0; i < n; i++)
      for (int k = old_row_head_pointers[i]; k < old_row_head_pointers[i + 1]; k++)
         row_lengths[std::max(permutation[i], permutation[old_index[k] - 1]) - 1]++;
   for (int i = 0; i < n; i++) new_row_head_pointers[i + 1] = new_row_head_pointers[i] + row_lengths[i];
   for (int i = 0; i < n; i++) row_lengths[i] = 0;
   for (int i = 0; i < n; i++)
      for (int k = old_row_head_pointers[i]; k < old_row_head_pointers[i + 1]; k++) {
         const int a = permutation[i], b = permutation[old_index[k] - 1];
         const int row = std::max(a, b) - 1, column = std::min(a, b);
         int *first = new_index + new_row_head_pointers[row];
         int *end = first + row_lengths[row]++;
         int *slot = std::upper_bound(first, end, column);
         std::copy_backward(slot, end, end + 1);
         *slot = column;
      }
}

// Value permutations -------------------------------------------------------------

// Calls visit(old position, new slot, crosses) for every entry of the old
// lower pattern in old order; crosses: the entry's new row is above its
// new column, so lower and upper change places.
template <typename VISIT>
static void for_each_moved_entry(int n, const int *permutation, const int *old_row_head_pointers,
                                 const int *old_index, const int *new_row_head_pointers,
                                 const int *new_index, VISIT visit) {
   for (int i = 0; i < n; i++)
      for (int k = old_row_head_pointers[i]; k < old_row_head_pointers[i + 1]; k++) {
         const int row = permutation[i], column = permutation[old_index[k] - 1];
         visit(k, location_in_symmetric_matrix(row, column, new_row_head_pointers, new_index),
               row < column);
      }
}

static void copy_entry(const double *from, int from_slot, double *to, int to_slot, int c) {
   for (int part = 0; part < c; part++) to[c * to_slot + part] = from[c * from_slot + part];
}

void renumber_matrix(int n, const int *permutation, const int *old_row_head_pointers,
                     const int *old_index, const int *new_row_head_pointers,
                     const int *new_index, const double *old_values, double *new_values, int c) {
   for_each_moved_entry(n, permutation, old_row_head_pointers, old_index, new_row_head_pointers,
                        new_index, [&](int old_slot, int new_slot, bool) {
                           copy_entry(old_values, old_slot, new_values, new_slot, c);
                        });
}

void renumber_asymmetric_matrix(int n, const int *permutation, const int *old_row_head_pointers,
                                const int *old_index, const int *new_row_head_pointers,
                                const int *new_index, const double *old_lower,
                                const double *old_upper, double *new_lower, double *new_upper,
                                int c) {
   for_each_moved_entry(n, permutation, old_row_head_pointers, old_index, new_row_head_pointers,
                        new_index, [&](int old_slot, int new_slot, bool crosses) {
                           copy_entry(crosses ? old_upper : old_lower, old_slot, new_lower, new_slot, c);
                           copy_entry(crosses ? old_lower : old_upper, old_slot, new_upper, new_slot, c);
                        });
}

void inv_renumber_matrix(int n, const int *permutation, const int *old_row_head_pointers,
                         const int *old_index, const int *new_row_head_pointers,
                         const int *new_index, const double *new_values, double *old_values,
                         int c) {
   for_each_moved_entry(n, permutation, old_row_head_pointers, old_index, new_row_head_pointers,
                        new_index, [&](int old_slot, int new_slot, bool) {
                           copy_entry(new_values, new_slot, old_values, old_slot, c);
                        });
}

void inv_renumber_asymmetric_matrix(int n, const int *permutation,
                                    const int *old_row_head_pointers, const int *old_index,
                                    const int *new_row_head_pointers, const int *new_index,
                                    const double *new_lower, const double *new_upper,
                                    double *old_lower, double *old_upper, int c) {
   for_each_moved_entry(n, permutation, old_row_head_pointers, old_index, new_row_head_pointers,
                        new_index, [&](int old_slot, int new_slot, bool crosses) {
                           copy_entry(crosses ? new_upper : new_lower, new_slot, old_lower, old_slot, c);
                           copy_entry(crosses ? new_lower : new_upper, new_slot, old_upper, old_slot, c);
                        });
}

// Vector permutations ----------------------------------------------------------

void renumber_vector(int n, const int *permutation, const double *source, double *destination,
                     int c) {
   for (int i = 0; i < n; i++) copy_entry(source, i, destination, permutation[i] - 1, c);
}

void renumber_double_vector(int n, const int *permutation, const double *source,
                            double *destination, int c) {
   renumber_vector(n, permutation, source, destination, c);
}

void inv_renumber_vector(int n, const int *permutation, const double *source,
                         double *destination) {
   inv_renumber_double_vector(n, permutation, source, destination, 1);
}

void inv_renumber_double_vector(int n, const int *permutation, const double *source,
                                double *destination, int c) {
   for (int i = 0; i < n; i++) copy_entry(source, permutation[i] - 1, destination, i, c);
}
