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
#include <utility>
#include <vector>

#include <amd.h>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/unknown_renumbering.h"
#include "settings/run_settings.h"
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

// Solve-time reordering ---------------------------------------------------------
//
// Rotor runs change their pattern with every position, so the ordering is
// found anew for each pattern when the solve asks for it, the matrix is
// moved into it in place, and the natural pattern, with the slot each
// entry moved to, is kept aside until the solve hands the matrix back.

namespace {

struct _NATURAL_ORDER {
   const _SPARSE_MATRIX *matrix;
   std::vector<int>      row_head_pointers, index, slot_of;   // slot_of: old slot -> new
   std::vector<char>     transposed;                          // the entry moved across
   bool                  held;   // the matrix is in the found order; else a spare record
};

// One record per matrix, kept (with its arrays' room) from solve to solve.
std::vector<_NATURAL_ORDER> kept_orders;

_NATURAL_ORDER *kept_order_of(const _SPARSE_MATRIX *m) {
   for (_NATURAL_ORDER &k : kept_orders)
      if (k.matrix == m && k.held) return &k;
   return nullptr;
}

_NATURAL_ORDER *order_record_of(const _SPARSE_MATRIX *m) {
   for (_NATURAL_ORDER &k : kept_orders)
      if (k.matrix == m) return &k;
   kept_orders.push_back({m, {}, {}, {}, {}, false});
   return &kept_orders.back();
}

// The full pattern (lower columns, diagonal, mirrored upper columns per row)
// of the lower one, as the orderings read it.
void full_pattern(int n, const int *rows, const int *index, std::vector<int> *full_rows,
                  std::vector<int> *full_index) {
   std::vector<int> length((size_t)n, 0);
   for (int i = 0; i < n; i++)
      for (int k = rows[i]; k < rows[i + 1]; k++) {
         length[(size_t)i]++;
         if (index[k] - 1 != i) length[(size_t)index[k] - 1]++;
      }
   full_rows->assign((size_t)n + 1, 0);
   for (int i = 0; i < n; i++) (*full_rows)[(size_t)i + 1] = (*full_rows)[(size_t)i] + length[(size_t)i];
   full_index->assign((size_t)(*full_rows)[(size_t)n], 0);
   std::vector<int> fill(full_rows->begin(), full_rows->end() - 1);
   for (int i = 0; i < n; i++)
      for (int k = rows[i]; k < rows[i + 1]; k++) (*full_index)[(size_t)fill[(size_t)i]++] = index[k];
   for (int i = 0; i < n; i++)
      for (int k = rows[i]; k < rows[i + 1]; k++) {
         const int j = index[k] - 1;
         if (j != i) (*full_index)[(size_t)fill[(size_t)j]++] = i + 1;
      }
}

void find_ordering(const _SPARSE_MATRIX *m, int n, int *permutation) {
   const _MATRIX_PROFILE *p = m->profile;
   std::vector<int> full_rows, full_index;
   full_pattern(n, p->row_head_pointers, p->index, &full_rows, &full_index);
   _MATRIX_PROFILE full = {};
   full.no_rows = n;
   full.no_entries = full_rows[(size_t)n];
   full.index = full_index.data();
   std::vector<int> work(3 * (size_t)n + 1);
   int result = 0;
   if (m->renumbering_mode == RCM_ORDERING)
      RenumberRCM(n, &full, full_rows.data(), permutation, &result, work.data());
   else
      RenumberAMD(n, full.no_entries, &full, full_rows.data(), permutation, &result, work.data());
}

// The last ordering found per matrix, with the natural pattern of the rows
// it ordered: a later solve of the same pattern (a held rotor; the matrix
// proper under a moving block) takes it again instead of searching anew.
struct _FOUND_ORDER {
   const _SPARSE_MATRIX *matrix;
   int                   mode;
   std::vector<int>      rows, index, permutation;
   // Where the rows it ordered go: their pattern in the found order and the
   // slot each natural entry moves to (with its crossing of the diagonal),
   // made at the first solve of the pattern; empty until then.
   std::vector<int>      moved_rows, moved_index, slot_of;
   std::vector<char>     transposed;
};

std::vector<_FOUND_ORDER> found_orders;

// The rows the ordering covers: all but the added sliding block's, which
// follow in their own order, since their pattern changes with every rotor
// position while the matrix proper's stays.
int ordered_rows(const _SPARSE_MATRIX *m, int n) {
   const int block = m->next != nullptr ? m->next->no_unknowns : 0;
   return block > 0 && block < n ? n - block : n;
}

_FOUND_ORDER *found_order_of(const _SPARSE_MATRIX *m) {
   for (_FOUND_ORDER &f : found_orders)
      if (f.matrix == m) return &f;
   found_orders.push_back({m, -1, {}, {}, {}, {}, {}, {}, {}});
   return &found_orders.back();
}

_FOUND_ORDER *find_or_reuse_ordering(const _SPARSE_MATRIX *m, int n, int *permutation) {
   const int              n_main = ordered_rows(m, n);
   const _MATRIX_PROFILE *p = m->profile;
   const int             *rows = p->row_head_pointers;
   const size_t           entries = (size_t)rows[n_main];
   _FOUND_ORDER          *f = found_order_of(m);
   const bool same = f->mode == (int)m->renumbering_mode && f->rows.size() == (size_t)n_main + 1 &&
                     std::equal(f->rows.begin(), f->rows.end(), rows) &&
                     f->index.size() == entries &&
                     std::equal(f->index.begin(), f->index.end(), p->index);
   if (same) {
      std::copy(f->permutation.begin(), f->permutation.end(), permutation);
   } else {
      find_ordering(m, n_main, permutation);
      f->mode = (int)m->renumbering_mode;
      f->rows.assign(rows, rows + n_main + 1);
      f->index.assign(p->index, p->index + entries);
      f->permutation.assign(permutation, permutation + n_main);
      f->moved_rows.clear();
      f->moved_index.clear();
      f->slot_of.clear();
      f->transposed.clear();
   }
   for (int i = n_main; i < n; i++) permutation[i] = i + 1;
   return f;
}

std::vector<double> moved_values_scratch;

template <int K>
void move_values(double *values, const std::vector<int> &slot_of, bool forward) {
   if (values == nullptr) return;
   const size_t count = slot_of.size();
   std::vector<double> &old = moved_values_scratch;
   old.assign(values, values + K * count);
   for (size_t k = 0; k < count; k++)
      for (int c = 0; c < K; c++) {
         const size_t natural = K * k + c, moved = K * (size_t)slot_of[k] + c;
         values[forward ? moved : natural] = old[forward ? natural : moved];
      }
}

// Asymmetric storage keeps the transposed entry in the upper values at the
// same slot: an entry that crosses the diagonal trades its two values.
template <int K>
void trade_crossed(_SPARSE_MATRIX *m, const _NATURAL_ORDER &o, bool forward) {
   if (m->matrix_upper == nullptr) return;
   for (size_t k = 0; k < o.slot_of.size(); k++) {
      if (!o.transposed[k]) continue;
      const size_t at = K * (size_t)(forward ? o.slot_of[k] : (int)k);
      for (int c = 0; c < K; c++) std::swap(m->matrix_lower[at + c], m->matrix_upper[at + c]);
   }
}

// The found order of the first n rows of the natural pattern (rows,
// index), which hold all their columns: every entry at its new (row,
// column), rows counted and filled in order, each row's by column.
void order_the_ordered_rows(const int *perm, int n, const int *rows, const int *index,
                            _FOUND_ORDER *f) {
   const int entries = rows[n];
   f->moved_rows.assign((size_t)n + 1, 0);
   f->moved_index.assign((size_t)entries, 0);
   f->slot_of.assign((size_t)entries, 0);
   f->transposed.assign((size_t)entries, 0);
   std::vector<int> row_of((size_t)entries), column_of((size_t)entries), length((size_t)n, 0);
   for (int i = 0; i < n; i++)
      for (int k = rows[i]; k < rows[i + 1]; k++) {
         const int a = perm[i] - 1, b = perm[index[k] - 1] - 1;
         row_of[(size_t)k] = std::max(a, b);
         column_of[(size_t)k] = std::min(a, b);
         f->transposed[(size_t)k] = a < b;
         length[(size_t)row_of[(size_t)k]]++;
      }
   for (int r = 0; r < n; r++) f->moved_rows[(size_t)r + 1] = f->moved_rows[(size_t)r] + length[(size_t)r];
   std::vector<int> order((size_t)entries), fill(f->moved_rows.begin(), f->moved_rows.end() - 1);
   for (int k = 0; k < entries; k++) order[(size_t)fill[(size_t)row_of[(size_t)k]]++] = k;
   for (int r = 0; r < n; r++)
      std::sort(order.begin() + f->moved_rows[(size_t)r], order.begin() + f->moved_rows[(size_t)r + 1],
                [&](int x, int y) { return column_of[(size_t)x] < column_of[(size_t)y]; });
   for (int slot = 0; slot < entries; slot++) {
      const int k = order[(size_t)slot];
      f->slot_of[(size_t)k] = slot;
      f->moved_index[(size_t)slot] = column_of[(size_t)k] + 1;
   }
}

// The rows after the ordered ones (the added sliding block) keep their
// place: an entry's row stays the larger, its column moves by the
// permutation, and each row is sorted again by column. Short rows: an
// insertion sort.
void order_the_following_rows(const int *perm, int first, int n, const _NATURAL_ORDER &o,
                              _MATRIX_PROFILE *p, std::vector<int> *slot_of) {
   std::vector<std::pair<int, int>> row;   // (new column, natural slot)
   for (int r = first; r < n; r++) {
      const int start = o.row_head_pointers[(size_t)r], end = o.row_head_pointers[(size_t)r + 1];
      row.clear();
      for (int k = start; k < end; k++) row.push_back({perm[o.index[(size_t)k] - 1], k});
      for (size_t i = 1; i < row.size(); i++)
         for (size_t j = i; j > 0 && row[j - 1].first > row[j].first; j--) std::swap(row[j - 1], row[j]);
      for (size_t i = 0; i < row.size(); i++) {
         p->index[start + (int)i] = row[i].first;
         (*slot_of)[(size_t)row[i].second] = start + (int)i;
      }
   }
}

template <int K>
void reorder_matrix(_SPARSE_MATRIX *m, int n) {
   _MATRIX_PROFILE *p = m->profile;
   int *perm = m->renumbering_index;
   _FOUND_ORDER *f = find_or_reuse_ordering(m, n, perm);
   const int n_main = ordered_rows(m, n);
   const int entries = p->row_head_pointers[n], main_entries = p->row_head_pointers[n_main];
   _NATURAL_ORDER &o = *order_record_of(m);
   o.row_head_pointers.assign(p->row_head_pointers, p->row_head_pointers + n + 1);
   o.index.assign(p->index, p->index + entries);
   o.slot_of.resize((size_t)entries);
   o.transposed.assign((size_t)entries, 0);
   o.held = true;
   // The ordered rows' pattern is the same from solve to solve (a held
   // rotor, the matrix proper under a moving block): its layout is made once.
   if (f->slot_of.size() != (size_t)main_entries)
      order_the_ordered_rows(perm, n_main, o.row_head_pointers.data(), o.index.data(), f);
   std::copy(f->moved_rows.begin(), f->moved_rows.end(), p->row_head_pointers);
   std::copy(f->moved_index.begin(), f->moved_index.end(), p->index);
   std::copy(f->slot_of.begin(), f->slot_of.end(), o.slot_of.begin());
   std::copy(f->transposed.begin(), f->transposed.end(), o.transposed.begin());
   order_the_following_rows(perm, n_main, n, o, p, &o.slot_of);
   for (int r = 0; r < n; r++)
      p->no_elements_in_rows[r] = p->row_head_pointers[r + 1] - p->row_head_pointers[r] - 1;
   move_values<K>(m->matrix_lower, o.slot_of, true);
   move_values<K>(m->matrix_upper, o.slot_of, true);
   trade_crossed<K>(m, o, true);
}

template <int K>
void restore_matrix(_SPARSE_MATRIX *m, int n) {
   _NATURAL_ORDER *o = kept_order_of(m);
   if (o == nullptr) return;
   _MATRIX_PROFILE *p = m->profile;
   trade_crossed<K>(m, *o, false);
   move_values<K>(m->matrix_lower, o->slot_of, false);
   move_values<K>(m->matrix_upper, o->slot_of, false);
   std::copy(o->row_head_pointers.begin(), o->row_head_pointers.end(), p->row_head_pointers);
   std::copy(o->index.begin(), o->index.end(), p->index);
   for (int r = 0; r < n; r++)
      p->no_elements_in_rows[r] = p->row_head_pointers[r + 1] - p->row_head_pointers[r] - 1;
   o->held = false;
}

// v[p(i) - 1] = v[i] (forward) or its inverse, K doubles an unknown.
void permute(int n, int k, const int *perm, double *v, double *work, bool forward) {
   if (v == nullptr) return;
   for (int i = 0; i < k * n; i++) work[i] = v[i];
   for (int i = 0; i < n; i++)
      for (int c = 0; c < k; c++) {
         const int moved = k * (perm[i] - 1) + c, natural = k * i + c;
         v[forward ? moved : natural] = work[forward ? natural : moved];
      }
}

int doubles_an_unknown() { return calculation.AC != 0 ? 2 : 1; }

}  // namespace

void renumbering(int n, _SPARSE_MATRIX *matrix, double *rhs, double *solution, double *work) {
   if (matrix->renumbering_mode == NO_ORDERING) return;
   const int k = doubles_an_unknown();
   if (!matrix->renumbered) {
      if (k == 2) reorder_matrix<2>(matrix, n);
      else reorder_matrix<1>(matrix, n);
      // The ordering of a pattern is always the same, so a scaling or a
      // factor made in it before a recovery still holds.
      matrix->renumbered = 1;
   }
   permute(n, k, matrix->renumbering_index, rhs, work, true);
   permute(n, k, matrix->renumbering_index, solution, work, true);
}

void recover_renumbering(int n, _SPARSE_MATRIX *matrix, double *solution, double *work) {
   if (matrix->renumbering_mode == NO_ORDERING) return;
   const int k = doubles_an_unknown();
   permute(n, k, matrix->renumbering_index, solution, work, false);
   if (k == 2) restore_matrix<2>(matrix, n);
   else restore_matrix<1>(matrix, n);
   matrix->renumbered = 0;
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
