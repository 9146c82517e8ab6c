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
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <amd.h>

#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "mesh/unknown_renumbering.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/processor_load.h"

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
//
// The library's entry point checks the pattern and forms A + A' from it, on
// one thread, before its ordering routine runs. The full pattern is
// symmetric with ascending columns: A + A' is each row without its
// diagonal, which is what that construction gives here, so the rows are
// checked and copied on a team into the workspace of the ordering routine,
// with the entry point's own elbow room, and the routine is called as the
// entry point would call it. The ordering is the entry point's, entry for
// entry.

namespace {
// The ordering routine's input: each row's list from Pe and its length, in
// Iw of iwlen entries whose first pfree hold the lists.
struct _MINIMUM_DEGREE_INPUT {
   std::vector<int> Pe, Len;
   int             *Iw = nullptr;
   long             iwlen = 0, pfree = 0;
};
}  // namespace

static int ordering_team(int n) {
   const int least_rows_for_team = 1 << 16;
   return n >= least_rows_for_team ? working_team(std::max(1, numthreads)) : 1;
}

// Each row's length without its diagonal into Len, their sum and the
// workspace's length; the status the library's check gives the pattern:
// AMD_INVALID for a column outside the rows or offsets that do not start
// at 0 and ascend, AMD_OK_BUT_JUMBLED for a row whose columns do not
// ascend strictly.
static int measure_rows(int n, const int *head, const int *index, _MINIMUM_DEGREE_INPUT *in) {
   in->Len.assign((size_t)n, 0);
   int invalid = 0, jumbled = 0;
   const int team = ordering_team(n);
#pragma omp parallel for schedule(dynamic, 4096) num_threads(team) if (team > 1) \
    reduction(| : invalid, jumbled)
   for (int i = 0; i < n; i++) {
      int length = 0;
      for (int k = head[i]; k < head[i + 1]; k++) {
         const int column = index[k];
         if (column < 1 || column > n) invalid = 1;
         if (k > head[i] && column <= index[k - 1]) jumbled = 1;
         if (column != i + 1) length++;
      }
      in->Len[(size_t)i] = length;
   }
   if (head[0] != 0) invalid = 1;
   for (int i = 0; i < n && !invalid; i++)
      if (head[i + 1] < head[i]) invalid = 1;
   in->pfree = 0;
   for (int i = 0; i < n; i++) in->pfree += in->Len[(size_t)i];
   in->iwlen = in->pfree + in->pfree / 5 + n;
   return invalid ? AMD_INVALID : jumbled ? AMD_OK_BUT_JUMBLED : AMD_OK;
}

static void copy_rows(int n, const int *head, const int *index, _MINIMUM_DEGREE_INPUT *in) {
   in->Pe.resize((size_t)n);
   for (int i = 0, at = 0; i < n; i++) {
      in->Pe[(size_t)i] = at;
      at += in->Len[(size_t)i];
   }
   // Left as it comes: the rows are written below, on the team, where the
   // pages are first touched, and the ordering writes its elbow room before
   // it reads it, as with the entry point's own workspace.
   in->Iw = static_cast<int *>(
       REALLOC(nullptr, sizeof(int) * (unsigned long)in->iwlen, "minimum degree workspace"));
   const int team = ordering_team(n);
#pragma omp parallel for schedule(dynamic, 4096) num_threads(team) if (team > 1)
   for (int i = 0; i < n; i++) {
      int *list = in->Iw + in->Pe[(size_t)i];
      for (int k = head[i]; k < head[i + 1]; k++)
         if (index[k] != i + 1) *list++ = index[k] - 1;
   }
}

// The ordering into order (order[k] the row placed k-th); the library's
// status of the pattern, the order made only when it is AMD_OK. With
// `spent` the caller's index serves no more once copied: its pages go back
// before the routine's own arrays take as many.
static int minimum_degree_order(int n, const int *head, const int *index, int *order,
                                bool spent) {
   if (n == 0) return AMD_OK;
   _MINIMUM_DEGREE_INPUT in;
   const int status = measure_rows(n, head, index, &in);
   if (status != AMD_OK) return status;
   // The workspace is indexed by int, as in the entry point.
   if (in.iwlen > (long)std::numeric_limits<int>::max()) return AMD_OUT_OF_MEMORY;
   copy_rows(n, head, index, &in);
   if (spent)
      give_back_pages(const_cast<int *>(index), sizeof(int) * (unsigned long)head[n]);
   // The routine's six arrays of n, which it sets before it reads them: one
   // block, left as it comes.
   std::unique_ptr<int[]> arrays(new int[6 * (size_t)n]);
   int *const Nv = arrays.get(), *const Next = Nv + n, *const Head = Next + n,
              *const Elen = Head + n, *const Degree = Elen + n, *const W = Degree + n;
   double control[AMD_CONTROL], info[AMD_INFO];
   amd_defaults(control);
   amd_2(n, in.Pe.data(), in.Iw, in.Len.data(), (int)in.iwlen, (int)in.pfree, Nv, Next, order,
         Head, Elen, Degree, W, control, info);
   FREE(&in.Iw, "minimum degree workspace");
   return AMD_OK;
}

static void order_by_minimum_degree(int n, const int *row_head_pointers, const int *index,
                                    bool spent, int *permutation, int *status, int *work) {
   const int result = minimum_degree_order(n, row_head_pointers, index, work, spent);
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
}

void RenumberAMD(int n, const _MATRIX_PROFILE *profile, const int *row_head_pointers,
                 int *permutation, int *status, int *work) {
   order_by_minimum_degree(n, row_head_pointers, profile->index, false, permutation, status, work);
}

// Matrix-making-time renumbering ----------------------------------------------

void renumber_variables(_MATRIX_PROFILE *full_profile, int *permutation, int *work) {
   const int n = full_profile->no_rows;
   int result = 0;
   if (cg_iteration->renumbering_mode == RCM_ORDERING)
      RenumberRCM(n, full_profile, full_profile->row_head_pointers, permutation, &result, work);
   else
      order_by_minimum_degree(n, full_profile->row_head_pointers, full_profile->index, true,
                              permutation, &result, work);
   if (result != 1)
      print_check("*** Warning: System matrix is disconnected. Number of connections =%d\n", result);
   renumber_unknown_maps(permutation);
}

// Solve-time reordering ---------------------------------------------------------
//
// Rotor runs change their pattern with every position, so the solve orders
// the matrix when it asks for it and hands it back in the natural order.
// Only the added sliding block's rows change with the position: the matrix
// proper's ordering and its layout in that order are found once for its
// pattern, the block's rows follow in their own order with their layout
// kept until their pattern changes. The ordered values and columns go to
// arrays of their own, which the matrix holds in place of its natural ones
// until the recovery: ordering is one pass over the values, and the
// recovery hands the natural arrays back as the solve was given them.

namespace {

// Some rows in the found order: their columns, the natural entry of every
// slot, and the slots whose entry crossed the diagonal (asymmetric storage
// trades their lower and upper values).
struct _LAYOUT {
   std::vector<int> moved_index, natural_of, crossed;
};

// The arrays the matrix does not hold now: the ordered ones between
// solves, the natural ones while the matrix is in the found order. Taken
// from the C library, as the matrix's own, so either set can be freed by
// whoever holds it. index_laid: the matrix proper's ordered columns are in
// index (they stay there from solve to solve).
struct _OTHER_ARRAYS {
   double *lower, *upper;
   int    *index;
   size_t  lower_room, upper_room, index_room;
   bool    index_laid;
   // The right-hand side and the solution in the found order, for the solve.
   double *rhs, *solution;
   size_t  rhs_room, solution_room;
};

// The last ordering found per matrix. The matrix proper: its natural
// pattern (rows, index), the ordering and its rows in that order. The
// added block: its natural rows (offsets) and entries, which follow the
// matrix proper's. held: the matrix is in the found order now.
struct _FOUND_ORDER {
   const _SPARSE_MATRIX *matrix;
   int                   mode;
   std::vector<int>      rows, index, permutation, moved_rows;
   _LAYOUT               main;
   std::vector<int>      block_rows, block_index;
   _LAYOUT               block;
   _OTHER_ARRAYS         other;
   bool                  held;
};

std::vector<_FOUND_ORDER> found_orders;

// The searches for an ordering and the layouts of the matrix proper in its
// order: made once for a pattern, so a run can tell them from the work of
// every solve.
_PHASE_SECONDS search_seconds = {};

void release(_OTHER_ARRAYS *o) {
   FREE(&o->lower, "ordered matrix_lower");
   FREE(&o->upper, "ordered matrix_upper");
   FREE(&o->index, "ordered index");
   FREE(&o->rhs, "ordered rhs");
   FREE(&o->solution, "ordered solution");
   *o = {};
}

struct _RELEASE_OTHER_ARRAYS {
   ~_RELEASE_OTHER_ARRAYS() {
      for (_FOUND_ORDER &f : found_orders) release(&f.other);
   }
} release_other_arrays;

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

// Both orderings read the full pattern made from the lower one (rows,
// index): reverse Cuthill-McKee walks the neighbours of both sides, and
// minimum degree orders the graph of A + A^T, whose lists are the full
// rows without their diagonal.
void find_ordering(int mode, int n, const int *rows, int *index, int *permutation) {
   std::vector<int> full_rows, full_index, work(3 * (size_t)n + 1);
   _MATRIX_PROFILE  pattern = {};
   pattern.no_rows = n;
   int result = 0;
   full_pattern(n, rows, index, &full_rows, &full_index);
   pattern.no_entries = full_rows[(size_t)n];
   pattern.index = full_index.data();
   if (mode == RCM_ORDERING)
      RenumberRCM(n, &pattern, full_rows.data(), permutation, &result, work.data());
   else
      RenumberAMD(n, &pattern, full_rows.data(), permutation, &result, work.data());
}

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
   found_orders.push_back({m, -1, {}, {}, {}, {}, {}, {}, {}, {}, {}, false});
   return &found_orders.back();
}

_FOUND_ORDER *held_order_of(const _SPARSE_MATRIX *m) {
   for (_FOUND_ORDER &f : found_orders)
      if (f.matrix == m && f.held) return &f;
   return nullptr;
}

bool equals(const std::vector<int> &kept, const int *now, size_t count) {
   return kept.size() == count && std::equal(kept.begin(), kept.end(), now);
}

// The found order of the ordered rows of the natural pattern (rows, index),
// which hold all their columns: every entry at its new (row, column), the
// larger of its two new numbers its row. Two deals and no sorting: the
// entries go to their new columns first, and the columns, taken in
// ascending order, then deal them to their rows, so every row receives its
// columns ascending. An entry that crosses the diagonal is marked by its
// complement until the list of crossed slots is made. The crossed list's
// room holds the first deal's entries meanwhile.
void lay_out_ordered_rows(const int *perm, int n, const int *rows, const int *index,
                          std::vector<int> *moved_rows, _LAYOUT *l) {
   const size_t entries = (size_t)rows[n];
   moved_rows->assign((size_t)n + 1, 0);
   std::vector<int> column_start((size_t)n + 1, 0);
   int *row_start = moved_rows->data(), *by_column = column_start.data();
   for (int i = 0; i < n; i++)
      for (int k = rows[i]; k < rows[i + 1]; k++) {
         const int a = perm[i], b = perm[index[k] - 1];
         row_start[std::max(a, b)]++;
         by_column[std::min(a, b)]++;
      }
   for (int r = 0; r < n; r++) {
      row_start[r + 1] += row_start[r];
      by_column[r + 1] += by_column[r];
   }
   // the first deal: per column, each entry's row and its marked natural slot
   l->crossed.resize(entries);
   std::vector<int> row_of(entries);
   int *dealt = l->crossed.data();
   std::vector<int> fill(by_column, by_column + n);
   for (int i = 0; i < n; i++)
      for (int k = rows[i]; k < rows[i + 1]; k++) {
         const int a = perm[i], b = perm[index[k] - 1];
         const int at = fill[(size_t)std::min(a, b) - 1]++;
         row_of[(size_t)at] = std::max(a, b);
         dealt[at] = a < b ? ~k : k;
      }
   // the second deal: columns ascending into their rows
   l->moved_index.resize(entries);
   l->natural_of.resize(entries);
   int *column = l->moved_index.data(), *natural = l->natural_of.data();
   std::copy(row_start, row_start + n, fill.begin());
   for (int c = 0; c < n; c++)
      for (int at = by_column[c]; at < by_column[c + 1]; at++) {
         const int slot = fill[(size_t)row_of[(size_t)at] - 1]++;
         column[slot] = c + 1;
         natural[slot] = dealt[at];
      }
   // Without branches: which entries crossed follows no pattern.
   int   *crossed = l->crossed.data();
   size_t found = 0;
   for (size_t slot = 0; slot < entries; slot++) {
      const int k = natural[slot], mark = -(int)(k < 0);   // -1 for a complement
      natural[slot] = k ^ mark;
      crossed[found] = (int)slot;
      found += (size_t)(-mark);
   }
   l->crossed.resize(found);
}

// The rows after the ordered ones (the added sliding block) keep their
// place: an entry's row stays the larger, so none crosses the diagonal,
// its column moves by the permutation, and each row is sorted again by
// column, in place. Short rows: an insertion sort.
void lay_out_following_rows(const int *perm, const int *rows, const int *index, int first,
                            int n, _LAYOUT *l) {
   const int base = rows[first], entries = rows[n] - base;
   l->moved_index.resize((size_t)entries);
   l->natural_of.resize((size_t)entries);
   l->crossed.clear();
   int *column = l->moved_index.data(), *natural = l->natural_of.data();
   for (int r = first; r < n; r++) {
      const int start = rows[r] - base;
      for (int k = rows[r]; k < rows[r + 1]; k++) {
         const int c = perm[index[k] - 1];
         int       j = k - base;
         for (; j > start && column[j - 1] > c; j--) {
            column[j] = column[j - 1];
            natural[j] = natural[j - 1];
         }
         column[j] = c;
         natural[j] = k;
      }
   }
}

// Finds the ordering of the matrix proper unless its pattern is the one of
// the last ordering, and lays out the block's rows unless theirs is; the
// permutation of every unknown goes to the matrix.
_FOUND_ORDER *find_or_reuse_ordering(const _SPARSE_MATRIX *m, int n) {
   const int              n_main = ordered_rows(m, n);
   const _MATRIX_PROFILE *p = m->profile;
   const int             *rows = p->row_head_pointers;
   const size_t           main_entries = (size_t)rows[n_main];
   _FOUND_ORDER          *f = found_order_of(m);
   int                   *perm = m->renumbering_index;
   // A solve stopped before its recovery (a matrix freed on the way out)
   // left the ordered arrays with the matrix and its natural ones here.
   if (f->held) {
      release(&f->other);
      f->held = false;
   }
   const bool same = f->mode == (int)m->renumbering_mode &&
                     equals(f->rows, rows, (size_t)n_main + 1) &&
                     equals(f->index, p->index, main_entries);
   if (!same) {
      PhaseClock clock;
      f->mode = (int)m->renumbering_mode;
      f->rows.assign(rows, rows + n_main + 1);
      f->index.assign(p->index, p->index + main_entries);
      find_ordering(f->mode, n_main, f->rows.data(), f->index.data(), perm);
      f->permutation.assign(perm, perm + n_main);
      lay_out_ordered_rows(perm, n_main, rows, p->index, &f->moved_rows, &f->main);
      f->block_rows.clear();
      f->other.index_laid = false;
      clock.lap(&search_seconds);
   }
   std::copy(f->permutation.begin(), f->permutation.end(), perm);
   for (int i = n_main; i < n; i++) perm[i] = i + 1;
   const size_t block_entries = (size_t)(rows[n] - rows[n_main]);
   if (!equals(f->block_rows, rows + n_main, (size_t)(n - n_main) + 1) ||
       !equals(f->block_index, p->index + main_entries, block_entries)) {
      f->block_rows.assign(rows + n_main, rows + n + 1);
      f->block_index.assign(p->index + main_entries, p->index + main_entries + block_entries);
      lay_out_following_rows(perm, rows, p->index, n_main, n, &f->block);
   }
   return f;
}

template <typename T>
T *with_room(T *array, size_t *room, size_t count, const char *label) {
   if (*room >= count && array != nullptr) return array;
   *room = count > 0 ? count : 1;
   return static_cast<T *>(REALLOC(array, sizeof(T) * *room, label));
}

// Every value from its natural slot in from to its slot in the found order
// in to, K doubles an entry. The block's layout lists its slots from the
// matrix proper's end, by the natural entries counted from the start.
template <int K>
void move_values(const double *from, double *to, const _FOUND_ORDER &f) {
   const size_t main_count = f.main.natural_of.size();
   for (const _LAYOUT *l : {&f.main, &f.block}) {
      const int   *source = l->natural_of.data();
      const size_t entries = l->natural_of.size();
      double      *out = to + K * (l == &f.main ? 0 : main_count);
      for (size_t k = 0; k < entries; k++)
         for (int c = 0; c < K; c++) out[K * k + c] = from[K * (size_t)source[k] + c];
   }
}

// The values into the other array in the found order, and the arrays
// exchanged: the natural array keeps the values the solve was given.
template <int K>
void move_and_exchange(double **values, double **other, size_t *room, size_t count,
                       const _FOUND_ORDER &f, const char *label) {
   if (*values == nullptr) return;
   *other = with_room(*other, room, K * count, label);
   move_values<K>(*values, *other, f);
   std::swap(*values, *other);
}

// An entry that crosses the diagonal trades its lower and upper values, at
// its slot in the found order (only the matrix proper's entries cross).
template <int K>
void trade_crossed(_SPARSE_MATRIX *m, const _LAYOUT &l) {
   if (m->matrix_upper == nullptr) return;
   for (const int slot : l.crossed)
      for (int c = 0; c < K; c++) std::swap(m->matrix_lower[K * slot + c], m->matrix_upper[K * slot + c]);
}

void count_row_entries(_MATRIX_PROFILE *p, int n) {
   for (int r = 0; r < n; r++)
      p->no_elements_in_rows[r] = p->row_head_pointers[r + 1] - p->row_head_pointers[r] - 1;
}

// The ordered columns into the other index array (the matrix proper's only
// when laid out anew), the arrays exchanged and the ordered row offsets
// written; the block's rows keep their offsets.
void put_ordered_pattern(_MATRIX_PROFILE *p, int n, _FOUND_ORDER *f) {
   _OTHER_ARRAYS &o = f->other;
   const size_t main_count = f->main.moved_index.size();
   const size_t count = main_count + f->block.moved_index.size();
   if (o.index_room < count) o.index_laid = false;
   o.index = with_room(o.index, &o.index_room, count, "ordered index");
   if (!o.index_laid) std::copy(f->main.moved_index.begin(), f->main.moved_index.end(), o.index);
   o.index_laid = true;
   std::copy(f->block.moved_index.begin(), f->block.moved_index.end(), o.index + main_count);
   std::swap(p->index, o.index);
   std::copy(f->moved_rows.begin(), f->moved_rows.end(), p->row_head_pointers);
   count_row_entries(p, n);
}

void put_natural_pattern(_MATRIX_PROFILE *p, int n, _FOUND_ORDER *f) {
   std::swap(p->index, f->other.index);
   std::copy(f->rows.begin(), f->rows.end(), p->row_head_pointers);
   count_row_entries(p, n);
}

template <int K>
void reorder_matrix(_SPARSE_MATRIX *m, int n) {
   _FOUND_ORDER *f = find_or_reuse_ordering(m, n);
   const size_t count = f->main.natural_of.size() + f->block.natural_of.size();
   _OTHER_ARRAYS &o = f->other;
   move_and_exchange<K>(&m->matrix_lower, &o.lower, &o.lower_room, count, *f, "ordered matrix_lower");
   move_and_exchange<K>(&m->matrix_upper, &o.upper, &o.upper_room, count, *f, "ordered matrix_upper");
   trade_crossed<K>(m, f->main);
   put_ordered_pattern(m->profile, n, f);
   f->held = true;
}

// The natural arrays come back with the values the solve was given,
// unscaled and without a factor: the solve scaled only the ordered copy,
// and the factor belongs to the found order. So nothing is moved back, and
// a later solve of the same values scales and factorises them anew.
void restore_matrix(_SPARSE_MATRIX *m, int n) {
   _FOUND_ORDER *f = held_order_of(m);
   if (f == nullptr) return;
   std::swap(m->matrix_lower, f->other.lower);
   if (m->matrix_upper != nullptr) std::swap(m->matrix_upper, f->other.upper);
   put_natural_pattern(m->profile, n, f);
   for (_SPARSE_MATRIX *r : {m, m->next})
      if (r != nullptr) r->scaled = r->preconditioned = 0;
   f->held = false;
}

// to[p(i) - 1] = from[i], K doubles an unknown.
template <int K>
void order_vector(int n, const int *perm, const double *from, double *to) {
   for (int i = 0; i < n; i++)
      for (int c = 0; c < K; c++) to[K * (size_t)(perm[i] - 1) + c] = from[K * (size_t)i + c];
}

// to[i] = from[p(i) - 1], K doubles an unknown.
template <int K>
void unorder_vector(int n, const int *perm, const double *from, double *to) {
   for (int i = 0; i < n; i++)
      for (int c = 0; c < K; c++) to[K * (size_t)i + c] = from[K * (size_t)(perm[i] - 1) + c];
}

// A vector's copy in the found order, in room kept with the order.
double *ordered_copy(int n, int k, const int *perm, const double *v, double **room_array,
                     size_t *room, const char *label) {
   if (v == nullptr) return nullptr;
   *room_array = with_room(*room_array, room, k * (size_t)n, label);
   if (k == 2) order_vector<2>(n, perm, v, *room_array);
   else order_vector<1>(n, perm, v, *room_array);
   return *room_array;
}

int doubles_an_unknown() { return calculation.AC != 0 ? 2 : 1; }

}  // namespace

_PHASE_SECONDS ordering_search_seconds() { return search_seconds; }

_ORDERED_VECTORS renumbering(int n, _SPARSE_MATRIX *matrix, double *rhs, double *solution) {
   if (matrix->renumbering_mode == NO_ORDERING) return {rhs, solution};
   const int k = doubles_an_unknown();
   if (!matrix->renumbered) {
      if (k == 2) reorder_matrix<2>(matrix, n);
      else reorder_matrix<1>(matrix, n);
      matrix->renumbered = 1;
   }
   _OTHER_ARRAYS &o = found_order_of(matrix)->other;
   const int     *perm = matrix->renumbering_index;
   return {ordered_copy(n, k, perm, rhs, &o.rhs, &o.rhs_room, "ordered rhs"),
           ordered_copy(n, k, perm, solution, &o.solution, &o.solution_room, "ordered solution")};
}

void recover_renumbering(int n, _SPARSE_MATRIX *matrix, double *solution,
                         const double *ordered_solution) {
   if (matrix->renumbering_mode == NO_ORDERING) return;
   if (solution != nullptr && ordered_solution != solution) {
      const int *perm = matrix->renumbering_index;
      if (doubles_an_unknown() == 2) unorder_vector<2>(n, perm, ordered_solution, solution);
      else unorder_vector<1>(n, perm, ordered_solution, solution);
   }
   restore_matrix(matrix, n);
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
