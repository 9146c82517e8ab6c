// solver/separated_order.cpp
// The level structure starts in every connected piece from a far row
// (the first row of least degree on the last level of a search from the
// piece's lowest row), which makes the levels many and thin; the pieces'
// levels follow one another. The separators are the levels where the
// running row count passes g n / groups, moved so that every group keeps
// at least one level: two separators never touch.
#include "solver/separated_order.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "matrix/matrix_profile.h"
#include "utility/processor_load.h"

namespace {

// The matrix graph without the diagonal: a row's neighbours are its own
// columns (below it, from the profile) and then the rows that hold it as a
// column (above it, ascending), kept here: half the graph in memory.
struct _GRAPH {
   const _MATRIX_PROFILE *p;
   std::vector<int>       head, above;
};

int own_end(const _MATRIX_PROFILE *p, int i) {
   return p->row_head_pointers[i] + p->no_elements_in_rows[i];
}

// The lists are filled on the team in any order and sorted.
_GRAPH graph_of(const _MATRIX_PROFILE *p, int threads) {
   const int n = p->no_rows;
   _GRAPH g{p, {}, {}};
   std::vector<std::atomic<int>> count((size_t)n + 1);
   const int team = working_team(threads);
#pragma omp parallel for schedule(static, 4096) num_threads(team) if (team > 1)
   for (int i = 0; i < n; i++)
      for (int k = p->row_head_pointers[i]; k < own_end(p, i); k++) {
         const int c = p->index[k] - 1;
         if (c != i) count[(size_t)c + 1].fetch_add(1, std::memory_order_relaxed);
      }
   g.head.assign((size_t)n + 1, 0);
   for (int i = 0; i < n; i++) g.head[(size_t)i + 1] = g.head[(size_t)i] + count[(size_t)i + 1].load();
   g.above.resize((size_t)g.head[(size_t)n]);
   for (int i = 0; i < n; i++) count[(size_t)i].store(g.head[(size_t)i], std::memory_order_relaxed);
#pragma omp parallel num_threads(team) if (team > 1)
   {
#pragma omp for schedule(static, 4096)
      for (int i = 0; i < n; i++)
         for (int k = p->row_head_pointers[i]; k < own_end(p, i); k++) {
            const int c = p->index[k] - 1;
            if (c != i) g.above[(size_t)count[(size_t)c].fetch_add(1, std::memory_order_relaxed)] = i;
         }
#pragma omp for schedule(static, 4096)
      for (int i = 0; i < n; i++)
         std::sort(g.above.begin() + g.head[(size_t)i], g.above.begin() + g.head[(size_t)i + 1]);
   }
   return g;
}

// Calls visit(w) for the neighbours of v, ascending.
template <typename VISIT>
void for_each_neighbour(const _GRAPH &g, int v, VISIT visit) {
   for (int k = g.p->row_head_pointers[v]; k < own_end(g.p, v); k++)
      if (g.p->index[k] - 1 != v) visit(g.p->index[k] - 1);
   for (int k = g.head[(size_t)v]; k < g.head[(size_t)v + 1]; k++) visit(g.above[(size_t)k]);
}

int degree(const _GRAPH &g, int v) {
   int d = 0;
   for_each_neighbour(g, v, [&](int) { d++; });
   return d;
}

// Breadth-first from root over unmarked rows, marking them with `mark`;
// the rows in visiting order go to queue, the level sizes to sizes.
void search(const _GRAPH &g, int root, std::vector<int> *marks, int mark, std::vector<int> *queue,
            std::vector<int> *sizes) {
   queue->clear();
   sizes->clear();
   queue->push_back(root);
   (*marks)[(size_t)root] = mark;
   size_t level_begin = 0;
   while (level_begin < queue->size()) {
      const size_t level_end = queue->size();
      sizes->push_back((int)(level_end - level_begin));
      for (size_t q = level_begin; q < level_end; q++) {
         const int v = (*queue)[q];
         for_each_neighbour(g, v, [&](int w) {
            if ((*marks)[(size_t)w] == mark) return;
            (*marks)[(size_t)w] = mark;
            queue->push_back(w);
         });
      }
      level_begin = level_end;
   }
}

// The level (over all pieces) of every row, and the size of every level.
std::pair<std::vector<int>, std::vector<int>> levels_of(const _GRAPH &g, int n) {
   std::vector<int> level((size_t)n, -1), probe((size_t)n, -1), queue, sizes, all_sizes;
   for (int root = 0; root < n; root++) {
      if (level[(size_t)root] >= 0) continue;
      search(g, root, &probe, root, &queue, &sizes);
      const size_t last = queue.size() - (size_t)sizes.back();
      int far = queue[last];
      for (size_t q = last; q < queue.size(); q++)
         if (degree(g, queue[q]) < degree(g, far)) far = queue[q];
      search(g, far, &probe, n + root, &queue, &sizes);
      size_t q = 0;
      for (const int size : sizes) {
         for (int k = 0; k < size; k++) level[(size_t)queue[q++]] = (int)all_sizes.size();
         all_sizes.push_back(size);
      }
   }
   return {level, all_sizes};
}

// The separator levels s_1 < ... < s_{groups-1}, each at least two above
// the one before, the first at least 1 and the last at most m - 2.
std::vector<int> separator_levels(const std::vector<int> &sizes, int n, int groups) {
   const int m = (int)sizes.size();
   std::vector<int> s;
   long long seen = 0;
   int l = 0;
   for (int g = 1; g < groups; g++) {
      const long long target = (long long)g * n / groups;
      while (l < m - 1 && seen + sizes[(size_t)l] <= target) seen += sizes[(size_t)l++];
      const int lowest = s.empty() ? 1 : s.back() + 2, highest = m - 2 * (groups - g);
      s.push_back(std::min(std::max(l, lowest), highest));
   }
   return s;
}

}   // namespace

// The split from the graph; groups 0 when it has too few levels.
static _SEPARATED_ORDER order_from_graph(const _GRAPH &g, int n, int groups) {
   _SEPARATED_ORDER order;
   const auto levels = levels_of(g, n);
   const std::vector<int> &level = levels.first, &sizes = levels.second;
   if ((int)sizes.size() < 2 * groups - 1) return order;
   const std::vector<int> s = separator_levels(sizes, n, groups);
   // The part of every level: group g, or groups + g for separator g.
   std::vector<int> part_of_level(sizes.size());
   int group = 0;
   for (int l = 0; l < (int)sizes.size(); l++)
      if (group < groups - 1 && l == s[(size_t)group]) part_of_level[(size_t)l] = groups + group++;
      else part_of_level[(size_t)l] = group;
   const int parts = 2 * groups - 1;
   order.first.assign((size_t)parts + 1, 0);
   for (int i = 0; i < n; i++) order.first[(size_t)part_of_level[(size_t)level[(size_t)i]] + 1]++;
   for (int k = 0; k < parts; k++) order.first[(size_t)k + 1] += order.first[(size_t)k];
   std::vector<int> fill(order.first.begin(), order.first.end() - 1);
   order.new_of_old.resize((size_t)n);
   for (int i = 0; i < n; i++)
      order.new_of_old[(size_t)i] = fill[(size_t)part_of_level[(size_t)level[(size_t)i]]]++;
   order.groups = groups;
   return order;
}

_SEPARATED_ORDER separated_order(const _MATRIX_PROFILE *p, int groups) {
   const int n = p->no_rows;
   if (groups < 2 || n < 2 * groups) return _SEPARATED_ORDER{};
   return order_from_graph(graph_of(p, 1), n, groups);
}

namespace {

// The entry of the old profile at (row, column), both from 0, column <= row.
int slot_of(const _MATRIX_PROFILE *p, int row, int column) {
   const int *first = p->index + p->row_head_pointers[row];
   const int *end = first + p->no_elements_in_rows[row] + 1;
   return (int)(std::lower_bound(first, end, column + 1) - p->index);
}

// Calls take(column, source) for the off-diagonal entries of new row r,
// whose old row is a: a's own entries that land left of the diagonal, and
// the entries of later old rows in column a that do.
template <typename TAKE>
void for_each_entry_of_new_row(const _MATRIX_PROFILE *p, const _GRAPH &g,
                               const std::vector<int> &new_of_old, int r, int a, TAKE take) {
   const int first = p->row_head_pointers[a], diagonal = first + p->no_elements_in_rows[a];
   for (int k = first; k < diagonal; k++) {
      const int column = new_of_old[(size_t)p->index[k] - 1];
      if (column < r) take(column, k);
   }
   for (int k = g.head[(size_t)a]; k < g.head[(size_t)a + 1]; k++) {
      const int w = g.above[(size_t)k];
      const int column = new_of_old[(size_t)w];
      if (column < r) take(column, slot_of(p, w, a));
   }
}

// The permuted rows from the graph, each row on its own, so any number of
// threads gives the same profile.
// With values, their entries go straight to `values_out` in the new order
// (per_entry doubles each) and no source is kept.
_PERMUTED_PROFILE permuted_from_graph(const _MATRIX_PROFILE *p, const _GRAPH &g,
                                      const std::vector<int> &new_of_old, int threads,
                                      const double *values = nullptr, int per_entry = 1,
                                      _FILLED_LATER_DOUBLES *values_out = nullptr) {
   const int n = p->no_rows;
   std::vector<int> old_of_new((size_t)n);
   for (int i = 0; i < n; i++) old_of_new[(size_t)new_of_old[(size_t)i]] = i;
   _PERMUTED_PROFILE q;
   q.row_head_pointers.assign((size_t)n + 1, 0);
   q.no_elements_in_rows.resize((size_t)n);
   const int team = working_team(threads);
#pragma omp parallel for schedule(static, 4096) num_threads(team) if (team > 1)
   for (int r = 0; r < n; r++) {
      int count = 0;
      for_each_entry_of_new_row(p, g, new_of_old, r, old_of_new[(size_t)r],
                                [&](int, int) { count++; });
      q.no_elements_in_rows[(size_t)r] = count;
   }
   for (int r = 0; r < n; r++)
      q.row_head_pointers[(size_t)r + 1] =
          q.row_head_pointers[(size_t)r] + q.no_elements_in_rows[(size_t)r] + 1;
   const size_t entries = (size_t)q.row_head_pointers[(size_t)n];
   q.index.resize(entries);
   if (values != nullptr) values_out->resize(entries * (size_t)per_entry);
   else q.source.resize(entries);
   auto keep = [&](size_t slot, int source) {
      if (values == nullptr) {
         q.source[slot] = source;
         return;
      }
      for (int d = 0; d < per_entry; d++)
         (*values_out)[slot * (size_t)per_entry + (size_t)d] =
             values[(size_t)source * (size_t)per_entry + (size_t)d];
   };
#pragma omp parallel num_threads(team) if (team > 1)
   {
      std::vector<std::pair<int, int>> row;
#pragma omp for schedule(static, 4096)
      for (int r = 0; r < n; r++) {
         const int a = old_of_new[(size_t)r];
         row.clear();
         for_each_entry_of_new_row(p, g, new_of_old, r, a,
                                   [&](int column, int k) { row.emplace_back(column, k); });
         std::sort(row.begin(), row.end());
         size_t slot = (size_t)q.row_head_pointers[(size_t)r];
         for (const auto &e : row) {
            q.index[slot] = e.first + 1;
            keep(slot++, e.second);
         }
         q.index[slot] = r + 1;   // the diagonal ends the row
         keep(slot, p->row_head_pointers[a] + p->no_elements_in_rows[a]);
      }
   }
   return q;
}

}   // namespace

_SEPARATED_LAYOUT separated_layout(const _MATRIX_PROFILE *p, int groups, int threads,
                                   const double *values, int per_entry) {
   _SEPARATED_LAYOUT layout;
   const int n = p->no_rows;
   if (groups < 2 || n < 2 * groups) return layout;
   const _GRAPH g = graph_of(p, threads);
   layout.order = order_from_graph(g, n, groups);
   if (layout.order.groups == 0) return layout;
   layout.pattern =
       permuted_from_graph(p, g, layout.order.new_of_old, threads, values, per_entry, &layout.values);
   return layout;
}

_PERMUTED_PROFILE permuted_profile(const _MATRIX_PROFILE *p, const std::vector<int> &new_of_old) {
   return permuted_from_graph(p, graph_of(p, 1), new_of_old, 1);
}
