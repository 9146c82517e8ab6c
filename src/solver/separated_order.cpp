// solver/separated_order.cpp
// The level structure starts in every connected piece from a far row
// (the lowest-numbered row of least degree on the last level of a search
// from the piece's lowest row), which makes the levels many and thin; the
// pieces' levels follow one another. The searches run on a team once their
// levels grow large, with the same levels as on one thread. The separators
// are single levels, placed so that the groups between them carry about
// the same work and every group keeps at least one level: two separators
// never touch.
#include "solver/separated_order.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

#include "matrix/matrix_profile.h"
#include "utility/processor_load.h"
#include "utility/team_barrier.h"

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
#pragma omp parallel for schedule(dynamic, 4096) num_threads(team) if (team > 1)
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
#pragma omp for schedule(dynamic, 4096)
      for (int i = 0; i < n; i++)
         for (int k = p->row_head_pointers[i]; k < own_end(p, i); k++) {
            const int c = p->index[k] - 1;
            if (c != i) g.above[(size_t)count[(size_t)c].fetch_add(1, std::memory_order_relaxed)] = i;
         }
#pragma omp for schedule(dynamic, 4096)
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

// The marks of a breadth-first search: a row belongs to the search that
// last wrote its number there, so searches never clear them.
typedef std::vector<std::atomic<int>> _MARKS;

// Per row, the thread of a team whose claim on it stands: threads that
// find the same row at once all write here, and after the next wait all
// read the last write, so exactly one of them keeps the row. Plain writes
// where a locked exchange would stall every claim.
typedef std::vector<std::atomic<unsigned char>> _CLAIMS;
constexpr int most_claimants = 255;

// Levels with fewer neighbours to look at (rows times the graph's mean
// degree) are expanded by one thread: on a team their shares would cost
// more than the waits for them.
constexpr double neighbours_of_a_team_level = 8192;

// A breadth-first search: the rows reached, level after level, in queue
// (room for every row), the levels' sizes in sizes. Inside a level the
// rows come in any order: only the levels are used.
struct _SEARCH {
   const _GRAPH     *g;
   _MARKS           *marks;
   _CLAIMS          *claims;
   int               mark;
   std::vector<int> *queue, *sizes;
   size_t            team_level_rows;
};

// Expands queue[begin, end) on this thread alone; the new level's end.
size_t expand_alone(const _SEARCH &s, size_t begin, size_t end) {
   size_t tail = end;
   for (size_t q = begin; q < end; q++)
      for_each_neighbour(*s.g, (*s.queue)[q], [&](int w) {
         std::atomic<int> &m = (*s.marks)[(size_t)w];
         if (m.load(std::memory_order_relaxed) == s.mark) return;
         m.store(s.mark, std::memory_order_relaxed);
         (*s.queue)[tail++] = w;
      });
   return tail;
}

// A level held in the threads' lists, one after another.
struct _TEAM_LEVEL {
   const std::vector<const std::vector<int> *> *lists;
   const size_t                                *sizes;   // per list
   int                                          team;
};

// A level's rows lie all over the graph's arrays, and a visit waits for
// its row's heads and then for its lists: both are asked for ahead, the
// heads of the row so many places on, the lists (whose heads are in by
// then) of a nearer one.
constexpr size_t heads_ahead = 16, lists_ahead = 6;

void fetch_heads(const _GRAPH &g, int v) {
   __builtin_prefetch(&g.p->row_head_pointers[v]);
   __builtin_prefetch(&g.p->no_elements_in_rows[v]);
   __builtin_prefetch(&g.head[(size_t)v]);
}

void fetch_lists(const _GRAPH &g, int v) {
   __builtin_prefetch(&g.p->index[g.p->row_head_pointers[v]]);
   __builtin_prefetch(g.above.data() + g.head[(size_t)v]);   // may be the end
}

// Calls visit(row) for rows [from, to) of the level.
template <typename VISIT>
void for_rows_of_level(const _GRAPH &g, const _TEAM_LEVEL &level, size_t from, size_t to,
                       VISIT visit) {
   size_t list_first = 0;
   for (int k = 0; k < level.team && list_first < to; k++) {
      const size_t list_end = list_first + level.sizes[k];
      const int   *rows = (*level.lists)[(size_t)k]->data();
      const size_t first = std::max(from, list_first) - list_first;
      const size_t end = std::min(to, list_end) - list_first;
      for (size_t q = first; q < end; q++) {
         if (q + heads_ahead < end) fetch_heads(g, rows[q + heads_ahead]);
         if (q + lists_ahead < end) fetch_lists(g, rows[q + lists_ahead]);
         visit(rows[q]);
      }
      list_first = list_end;
   }
}

// The rest of a search on the team from the level queue[begin, end). A
// level lives in the threads' lists of its parity: each thread expands its
// share of it (all of it to thread 0 when it is small) into its list of
// the other parity, claiming the unmarked neighbours; after a wait it keeps
// the rows its claims stand for, and after a second it writes them to the
// queue after those of the threads before it. The next level is read from
// the lists, not the queue, so nobody waits for the queue; a list is
// cleared again two levels on, when every thread has read it.
void expand_on_team(const _SEARCH &s, size_t begin, size_t end, int team) {
   std::vector<const std::vector<int> *> lists[2];   // [parity][thread]
   std::vector<size_t>                   kept[2];    // the lists' sizes
   for (int parity = 0; parity < 2; parity++) {
      lists[parity].resize((size_t)team);
      kept[parity].resize((size_t)team);
   }
   TEAM_BARRIER barrier;
#pragma omp parallel num_threads(team)
   {
      const int        t = omp_get_thread_num();
      std::vector<int> mine[2];
      lists[0][(size_t)t] = &mine[0];
      lists[1][(size_t)t] = &mine[1];
      const size_t rows0 = end - begin;
      mine[0].assign(s.queue->begin() + (long)(begin + rows0 * (size_t)t / (size_t)team),
                     s.queue->begin() + (long)(begin + rows0 * (size_t)(t + 1) / (size_t)team));
      kept[0][(size_t)t] = mine[0].size();
      if (t == 0) s.sizes->push_back((int)rows0);
      size_t at = end;   // where the next level goes in the queue
      size_t rows = rows0;
      barrier.wait(team);
      for (int parity = 0;; parity ^= 1) {
         const _TEAM_LEVEL level = {&lists[parity], kept[parity].data(), team};
         std::vector<int> &found = mine[parity ^ 1];
         found.clear();
         const bool   alone = rows < s.team_level_rows;
         const size_t from = alone ? 0 : rows * (size_t)t / (size_t)team;
         const size_t to = alone ? (t == 0 ? rows : 0) : rows * (size_t)(t + 1) / (size_t)team;
         for_rows_of_level(*s.g, level, from, to, [&](int v) {
            for_each_neighbour(*s.g, v, [&](int w) {
               std::atomic<int> &m = (*s.marks)[(size_t)w];
               if (m.load(std::memory_order_relaxed) == s.mark) return;
               m.store(s.mark, std::memory_order_relaxed);
               (*s.claims)[(size_t)w].store((unsigned char)t, std::memory_order_relaxed);
               found.push_back(w);
            });
         });
         barrier.wait(team);
         size_t k = 0;
         for (const int w : found)
            if ((*s.claims)[(size_t)w].load(std::memory_order_relaxed) == t) found[k++] = w;
         found.resize(k);
         kept[parity ^ 1][(size_t)t] = k;
         barrier.wait(team);
         size_t next_rows = 0, before = 0;   // the new level's, and the threads' before t
         for (int j = 0; j < team; j++) {
            if (j == t) before = next_rows;
            next_rows += kept[parity ^ 1][(size_t)j];
         }
         if (next_rows == 0) break;
         if (t == 0) s.sizes->push_back((int)next_rows);
         std::copy(found.begin(), found.end(), s.queue->begin() + (long)(at + before));
         at += next_rows;
         rows = next_rows;
      }
   }
}

// Searches from root over the rows not marked s.mark, marking them; the
// rows reached. The first levels go on one thread until one is large.
size_t search(const _SEARCH &s, int root, int team) {
   s.sizes->clear();
   (*s.queue)[0] = root;
   (*s.marks)[(size_t)root].store(s.mark, std::memory_order_relaxed);
   size_t begin = 0, end = 1;
   while (begin < end) {
      if (team > 1 && end - begin >= s.team_level_rows) {
         expand_on_team(s, begin, end, team);
         return (size_t)std::accumulate(s.sizes->begin(), s.sizes->end(), 0L);
      }
      s.sizes->push_back((int)(end - begin));
      const size_t next_end = expand_alone(s, begin, end);
      begin = end;
      end = next_end;
   }
   return end;
}

// The row of least degree on the last level of a search, the lowest of
// equals: the same whatever order the level's rows were found in.
int far_row(const _GRAPH &g, const std::vector<int> &queue, size_t reached, int last_size) {
   int far = -1, far_degree = 0;
   for (size_t q = reached - (size_t)last_size; q < reached; q++) {
      const int v = queue[q], d = degree(g, v);
      if (far < 0 || d < far_degree || (d == far_degree && v < far)) {
         far = v;
         far_degree = d;
      }
   }
   return far;
}

// The level (over all pieces) of every row, and the size of every level.
std::pair<std::vector<int>, std::vector<int>> levels_of(const _GRAPH &g, int n, int threads) {
   std::vector<int> level((size_t)n, -1), queue((size_t)n), sizes, all_sizes;
   _MARKS           marks((size_t)n);
   for (auto &m : marks) m.store(-1, std::memory_order_relaxed);
   const int team = std::min(working_team(threads), most_claimants);
   _CLAIMS claims(team > 1 ? (size_t)n : 0);
   const double mean_degree = 2.0 * g.head[(size_t)n] / std::max(n, 1);
   const size_t team_level_rows =
       (size_t)(neighbours_of_a_team_level / std::max(mean_degree, 1.0));
   for (int root = 0; root < n; root++) {
      if (level[(size_t)root] >= 0) continue;
      const size_t reached =
          search({&g, &marks, &claims, root, &queue, &sizes, team_level_rows}, root, team);
      const int far = far_row(g, queue, reached, sizes.back());
      search({&g, &marks, &claims, n + root, &queue, &sizes, team_level_rows}, far, team);
      size_t q = 0;
      for (const int size : sizes) {
         for (int k = 0; k < size; k++) level[(size_t)queue[q++]] = (int)all_sizes.size();
         all_sizes.push_back(size);
      }
   }
   return {level, all_sizes};
}

// The separators when every group but the last takes levels while its
// weight stays within `most` (at least one level, and no more than leaves
// room for the groups after it); the last group takes the rest, whose
// weight goes to last_weight.
std::vector<int> greedy_separators(const std::vector<double> &weights, int groups, double most,
                                   double *last_weight) {
   const int        m = (int)weights.size();
   std::vector<int> s;
   int              l = 0;
   for (int g = 1; g < groups; g++) {
      double taken = weights[(size_t)l++];
      while (l < m && taken + weights[(size_t)l] <= most) taken += weights[(size_t)l++];
      l = std::min(l, m - 2 * (groups - g));
      s.push_back(l++);
   }
   *last_weight = std::accumulate(weights.begin() + l, weights.end(), 0.0);
   return s;
}

// The separator levels s_1 < ... < s_{groups-1}, each at least two above
// the one before, the first at least 1 and the last at most m - 2, such
// that the heaviest group (a level's weight: the work of its rows) is as
// light as the greedy split allows: the groups are swept side by side, so
// the heaviest sets the pace. The bound is halved down to where the last
// group would outweigh it.
std::vector<int> separator_levels(const std::vector<double> &weights, int groups) {
   double light = 0, heavy = std::accumulate(weights.begin(), weights.end(), 0.0), last = 0;
   for (int step = 0; step < 64; step++) {
      const double most = 0.5 * (light + heavy);
      greedy_separators(weights, groups, most, &last);
      (last <= most ? heavy : light) = most;
   }
   return greedy_separators(weights, groups, heavy, &last);
}

// The work of every level: its rows, each with its entries (the diagonal
// and about half its neighbours on either side of it).
std::vector<double> level_weights(const _GRAPH &g, const std::vector<int> &level, int levels) {
   std::vector<double> weights((size_t)levels, 0.0);
   for (size_t i = 0; i < level.size(); i++)
      weights[(size_t)level[i]] += 2 + g.p->no_elements_in_rows[i] + g.head[i + 1] - g.head[i];
   return weights;
}

}   // namespace

// The rows of every separator, most bound to the two groups first (equals
// in their old order). A separator is factorised after both its groups, so
// each of its pivots takes the updates of all its group neighbours, and the
// couplings those neighbours would add between separator rows are dropped:
// rows that take the most go first, and the rows after them get the groups'
// influence through their couplings with them. Measured against the rows'
// old order, the threaded solves of a rotor mesh with sliding faces take
// about 8 % fewer iterations (its thick levels put a third of the rows in
// separators), those of block meshes from 7 % fewer to 2 % more. The groups
// keep the old order, which the numbering chose for the one-thread factor.
template <typename PART>
static void order_separators(const _GRAPH &g, PART part_of_row, int threads,
                             _SEPARATED_ORDER *order) {
   const int n = (int)order->new_of_old.size(), groups = order->groups;
   std::vector<std::vector<std::pair<int, int>>> rows((size_t)groups - 1);   // (-links, row)
   for (int i = 0; i < n; i++)
      if (const int part = part_of_row(i); part >= groups)
         rows[(size_t)(part - groups)].emplace_back(0, i);
   const int team = working_team(threads);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
   for (int k = 0; k < groups - 1; k++) {
      std::vector<std::pair<int, int>> &separator = rows[(size_t)k];
      for (auto &row : separator)
         for_each_neighbour(g, row.second, [&](int w) { row.first -= part_of_row(w) < groups; });
      std::sort(separator.begin(), separator.end());
      int next = order->first[(size_t)(groups + k)];
      for (const auto &row : separator) order->new_of_old[(size_t)row.second] = next++;
   }
}

// The split from the graph; groups 0 when it has too few levels.
static _SEPARATED_ORDER order_from_graph(const _GRAPH &g, int n, int groups, int threads) {
   _SEPARATED_ORDER order;
   const auto levels = levels_of(g, n, threads);
   const std::vector<int> &level = levels.first, &sizes = levels.second;
   if ((int)sizes.size() < 2 * groups - 1) return order;
   const std::vector<int> s = separator_levels(level_weights(g, level, (int)sizes.size()), groups);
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
      if (const int part = part_of_level[(size_t)level[(size_t)i]]; part < groups)
         order.new_of_old[(size_t)i] = fill[(size_t)part]++;
   order.groups = groups;
   order_separators(g, [&](int i) { return part_of_level[(size_t)level[(size_t)i]]; }, threads,
                    &order);
   return order;
}

_SEPARATED_ORDER separated_order(const _MATRIX_PROFILE *p, int groups) {
   const int n = p->no_rows;
   if (groups < 2 || n < 2 * groups) return _SEPARATED_ORDER{};
   return order_from_graph(graph_of(p, 1), n, groups, 1);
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
#pragma omp parallel for schedule(dynamic, 4096) num_threads(team) if (team > 1)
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
#pragma omp for schedule(dynamic, 4096)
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
   layout.order = order_from_graph(g, n, groups, threads);
   if (layout.order.groups == 0) return layout;
   layout.pattern =
       permuted_from_graph(p, g, layout.order.new_of_old, threads, values, per_entry, &layout.values);
   return layout;
}

_PERMUTED_PROFILE permuted_profile(const _MATRIX_PROFILE *p, const std::vector<int> &new_of_old) {
   return permuted_from_graph(p, graph_of(p, 1), new_of_old, 1);
}
