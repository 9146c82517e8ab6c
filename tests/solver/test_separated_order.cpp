// The separated order: a permutation whose groups couple only to their
// own separators, and no split where the graph is too shallow.
#include "solver/separated_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/profile_fixture.h"
#include "utility/processor_load.h"

// The solver's view of a fixture matrix: counts without the diagonal.
struct ProfileView {
   std::vector<int> off_diagonal;
   _MATRIX_PROFILE  p{};
   explicit ProfileView(ProfileMatrix &a) {
      for (int i = 0; i < a.n; i++)
         off_diagonal.push_back(a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1);
      p.no_rows = a.n;
      p.no_entries = a.no_entries();
      p.index = a.index.data();
      p.row_head_pointers = a.row_head_pointers.data();
      p.no_elements_in_rows = off_diagonal.data();
   }
};

// Part of a new row: group g as g, separator g as T + g.
static int part_of(const _SEPARATED_ORDER &o, int row) {
   int k = 0;
   while (o.first[(size_t)k + 1] <= row) k++;
   return k;
}

static bool may_couple(int T, int a, int b) {
   if (a > b) std::swap(a, b);
   if (b < T) return a == b;                         // two groups: the same one
   if (a >= T) return a == b;                        // two separators: the same one
   return b - T == a || b - T == a - 1;              // a group and a separator beside it
}

TEST(SeparatedOrder, GroupsCoupleOnlyToThemselvesAndTheSeparatorsBesideThem) {
   struct Case {
      int  m, T;
      bool shuffled;
   } cases[] = {{8, 2, false}, {8, 4, true}, {8, 8, false}, {9, 8, true}, {6, 3, true}};
   for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.m << "^3, " << c.T << " groups");
      const int n = c.m * c.m * c.m;
      ProfileMatrix a = laplacian_3d(c.m, false, c.shuffled ? shuffled_order(n, 7) : std::vector<int>{});
      const ProfileView view(a);
      const _SEPARATED_ORDER o = separated_order(&view.p, c.T);
      ASSERT_EQ(o.groups, c.T);
      ASSERT_EQ(o.first.size(), (size_t)(2 * c.T));
      EXPECT_EQ(o.first.front(), 0);
      EXPECT_EQ(o.first.back(), n);
      for (int k = 0; k + 1 < (int)o.first.size(); k++) EXPECT_LT(o.first[k], o.first[k + 1]) << k;
      EXPECT_EQ(std::set<int>(o.new_of_old.begin(), o.new_of_old.end()).size(), (size_t)n);
      int worst = 0;
      for (int i = 0; i < n; i++)
         for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1] - 1; k++) {
            const int pi = part_of(o, o.new_of_old[i]), pc = part_of(o, o.new_of_old[a.index[k] - 1]);
            if (!may_couple(c.T, pi, pc)) worst++;
         }
      EXPECT_EQ(worst, 0);
      // Groups balanced within a level or two: none holds twice its share.
      for (int g = 0; g < c.T; g++) EXPECT_LE(o.first[g + 1] - o.first[g], 2 * n / c.T) << g;
   }
}

// Inside a group the rows keep their old order; inside a separator the
// rows with the most neighbours in the groups come first, equals in their
// old order.
TEST(SeparatedOrder, GroupsKeepTheOldOrderAndSeparatorsPutTheirMostBoundRowsFirst) {
   struct Case {
      int  m, T;
      bool shuffled;
   } cases[] = {{8, 2, false}, {8, 4, true}, {9, 8, true}, {12, 3, true}};
   for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.m << "^3, " << c.T << " groups");
      const int n = c.m * c.m * c.m;
      ProfileMatrix a = laplacian_3d(c.m, false, c.shuffled ? shuffled_order(n, 3) : std::vector<int>{});
      const ProfileView view(a);
      const _SEPARATED_ORDER o = separated_order(&view.p, c.T);
      ASSERT_EQ(o.groups, c.T);
      std::vector<int> old_of_new(n), group_links(n, 0);
      for (int i = 0; i < n; i++) old_of_new[o.new_of_old[i]] = i;
      for (int i = 0; i < n; i++)
         for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1] - 1; k++) {
            const int j = a.index[k] - 1;
            group_links[i] += part_of(o, o.new_of_old[j]) < c.T;
            group_links[j] += part_of(o, o.new_of_old[i]) < c.T;
         }
      int out_of_order = 0, separator_rows = 0, distinct_links = 0;
      for (int r = 1; r < n; r++) {
         const int part = part_of(o, r), before = old_of_new[r - 1], now = old_of_new[r];
         if (part != part_of(o, r - 1)) continue;
         if (part < c.T) {
            out_of_order += before > now;
            continue;
         }
         separator_rows++;
         distinct_links += group_links[before] != group_links[now];
         out_of_order += group_links[before] < group_links[now] ||
                         (group_links[before] == group_links[now] && before > now);
      }
      EXPECT_EQ(out_of_order, 0);
      EXPECT_GT(separator_rows, 0);
      EXPECT_GT(distinct_links, 0);   // the count does order the rows
   }
}

// The pattern of the 27-point operator on an m^3 grid under a shuffled
// numbering: a graph of high degree whose levels grow large enough for a
// team to search them.
static ProfileMatrix shuffled_27_point_pattern(int m, unsigned seed) {
   const int n = m * m * m;
   const std::vector<int> order = shuffled_order(n, seed);
   std::vector<std::vector<int>> lower((size_t)n);
   for (int z = 0; z < m; z++)
      for (int y = 0; y < m; y++)
         for (int x = 0; x < m; x++) {
            const int u = order[x + m * (y + m * z)];
            for (int dz = -1; dz <= 1; dz++)
               for (int dy = -1; dy <= 1; dy++)
                  for (int dx = -1; dx <= 1; dx++) {
                     const int X = x + dx, Y = y + dy, Z = z + dz;
                     if (X < 0 || Y < 0 || Z < 0 || X >= m || Y >= m || Z >= m) continue;
                     const int v = order[X + m * (Y + m * Z)];
                     if (v < u) lower[(size_t)u].push_back(v);
                  }
         }
   ProfileMatrix a;
   a.n = n;
   for (int u = 0; u < n; u++) {
      std::sort(lower[(size_t)u].begin(), lower[(size_t)u].end());
      for (const int v : lower[(size_t)u]) {
         a.index.push_back(v + 1);
         a.values.push_back(-1.0);
      }
      a.index.push_back(u + 1);
      a.values.push_back(26.0);
      a.no_elements_in_rows.push_back((int)lower[(size_t)u].size());
      a.row_head_pointers.push_back((int)a.index.size());
   }
   return a;
}

// The searches take a team once their levels grow large; the levels, and
// so the order, are those of one thread whatever the team.
TEST(SeparatedOrder, SearchesOnATeamGiveTheOrderOfOneThread) {
   ProfileMatrix a = shuffled_27_point_pattern(40, 11);
   const ProfileView view(a);
   const _SEPARATED_ORDER alone = separated_order(&view.p, 8);
   ASSERT_EQ(alone.groups, 8);
   int worst = 0;
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1] - 1; k++)
         worst += !may_couple(8, part_of(alone, alone.new_of_old[i]),
                              part_of(alone, alone.new_of_old[a.index[k] - 1]));
   EXPECT_EQ(worst, 0);
   follow_processor_load = false;
   for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      const _SEPARATED_LAYOUT layout = separated_layout(&view.p, 8, threads);
      EXPECT_EQ(layout.order.new_of_old, alone.new_of_old);
      EXPECT_EQ(layout.order.first, alone.first);
   }
   follow_processor_load = true;
}

// A chain of cliques, each joined wholly to the next: the first half of
// twelve rows each, the second of three. A search from either end has the
// cliques for levels, the dense ones many times the work of the sparse.
static ProfileMatrix clique_chain(std::vector<int> *clique_of) {
   std::vector<int> first{0};
   for (int c = 0; c < 40; c++) first.push_back(first.back() + (c < 20 ? 12 : 3));
   const int n = first.back();
   clique_of->assign((size_t)n, 0);
   for (int c = 0; c < 40; c++)
      for (int i = first[c]; i < first[c + 1]; i++) (*clique_of)[(size_t)i] = c;
   ProfileMatrix a;
   a.n = n;
   for (int i = 0; i < n; i++) {
      const int c = (*clique_of)[(size_t)i];
      int count = 0;
      for (int j = first[std::max(c - 1, 0)]; j < i; j++, count++) {
         a.index.push_back(j + 1);
         a.values.push_back(-1.0);
      }
      a.index.push_back(i + 1);
      a.values.push_back(100.0);
      a.no_elements_in_rows.push_back(count);
      a.row_head_pointers.push_back((int)a.index.size());
   }
   return a;
}

// The groups share the work, not the rows: a row's work is its entries,
// and the heaviest group carries no more than its half of what the
// separator leaves and one level.
TEST(SeparatedOrder, GroupsShareTheEntriesNotTheRows) {
   std::vector<int> clique_of;
   ProfileMatrix    a = clique_chain(&clique_of);
   const ProfileView view(a);
   std::vector<double> weight((size_t)a.n, 2.0);
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1] - 1; k++) {
         weight[(size_t)i] += 1;
         weight[(size_t)a.index[k] - 1] += 1;
      }
   std::vector<double> clique_weight(40, 0.0);
   for (int i = 0; i < a.n; i++) clique_weight[(size_t)clique_of[(size_t)i]] += weight[(size_t)i];
   const double heaviest_level = *std::max_element(clique_weight.begin(), clique_weight.end());
   const _SEPARATED_ORDER o = separated_order(&view.p, 2);
   ASSERT_EQ(o.groups, 2);
   double part_weight[3] = {0, 0, 0};
   for (int i = 0; i < a.n; i++)
      part_weight[part_of(o, o.new_of_old[(size_t)i])] += weight[(size_t)i];
   const double total = part_weight[0] + part_weight[1] + part_weight[2];
   EXPECT_LE(std::max(part_weight[0], part_weight[1]),
             (total - part_weight[2]) / 2 + heaviest_level);
}

TEST(SeparatedOrder, ShallowGraphsAndOneGroupAreNotSplit) {
   ProfileMatrix cube = laplacian_3d(3, false);   // 7 levels: too few for 8 groups
   const ProfileView view(cube);
   EXPECT_EQ(separated_order(&view.p, 8).groups, 0);
   EXPECT_EQ(separated_order(&view.p, 1).groups, 0);
   EXPECT_EQ(separated_order(&view.p, 4).groups, 4);
   // Two unconnected chains: their levels follow one another.
   ProfileMatrix chains = profile_from_dense({{2, -1, 0, 0, 0, 0, 0, 0},
                                              {-1, 2, -1, 0, 0, 0, 0, 0},
                                              {0, -1, 2, -1, 0, 0, 0, 0},
                                              {0, 0, -1, 2, 0, 0, 0, 0},
                                              {0, 0, 0, 0, 2, -1, 0, 0},
                                              {0, 0, 0, 0, -1, 2, -1, 0},
                                              {0, 0, 0, 0, 0, -1, 2, -1},
                                              {0, 0, 0, 0, 0, 0, -1, 2}});
   const ProfileView pieces(chains);
   const _SEPARATED_ORDER o = separated_order(&pieces.p, 2);
   ASSERT_EQ(o.groups, 2);
   for (int i = 0; i < 8; i++)
      for (int k = chains.row_head_pointers[i]; k < chains.row_head_pointers[i + 1] - 1; k++)
         EXPECT_TRUE(may_couple(2, part_of(o, o.new_of_old[i]),
                                part_of(o, o.new_of_old[chains.index[k] - 1])));
}

TEST(SeparatedOrder, ThePermutedProfileHoldsEveryEntryOnceInTheLowerTriangle) {
   ProfileMatrix a = laplacian_3d(4, true, shuffled_order(64, 3));
   const ProfileView view(a);
   const _SEPARATED_ORDER o = separated_order(&view.p, 2);
   ASSERT_EQ(o.groups, 2);
   const _PERMUTED_PROFILE q = permuted_profile(&view.p, o.new_of_old);
   ASSERT_EQ(q.index.size(), a.index.size());
   std::vector<int> old_of_new(64);
   for (int i = 0; i < 64; i++) old_of_new[o.new_of_old[i]] = i;
   for (int i = 0; i < 64; i++) {
      const int first = q.row_head_pointers[i], diagonal = first + q.no_elements_in_rows[i];
      ASSERT_EQ(q.row_head_pointers[i + 1], diagonal + 1);
      EXPECT_EQ(q.index[diagonal], i + 1);
      for (int k = first; k <= diagonal; k++) {
         if (k > first) {
            EXPECT_LT(q.index[k - 1], q.index[k]);
         }
         EXPECT_EQ(a.values[q.source[k]], a.at(old_of_new[i], old_of_new[q.index[k] - 1]));
      }
   }
}

TEST(SeparatedOrder, TheLayoutOnThreadsIsTheOrderAndProfileOfTheSingleCalls) {
   ProfileMatrix a = laplacian_3d(12, true, shuffled_order(1728, 5));
   const ProfileView view(a);
   const _SEPARATED_ORDER o = separated_order(&view.p, 3);
   ASSERT_EQ(o.groups, 3);
   const _PERMUTED_PROFILE q = permuted_profile(&view.p, o.new_of_old);
   follow_processor_load = false;   // the team asked for, whatever the load
   for (const int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      const _SEPARATED_LAYOUT layout = separated_layout(&view.p, 3, threads);
      EXPECT_EQ(layout.order.new_of_old, o.new_of_old);
      EXPECT_EQ(layout.order.first, o.first);
      EXPECT_EQ(layout.pattern.row_head_pointers, q.row_head_pointers);
      EXPECT_EQ(layout.pattern.no_elements_in_rows, q.no_elements_in_rows);
      EXPECT_EQ(layout.pattern.index, q.index);
      EXPECT_EQ(layout.pattern.source, q.source);
      // Given the values (one or two doubles an entry), they come in the
      // new order and no source is kept.
      for (const int per_entry : {1, 2}) {
         std::vector<double> values;
         for (double v : a.values)
            for (int d = 0; d < per_entry; d++) values.push_back(v + 0.25 * d);
         const _SEPARATED_LAYOUT with = separated_layout(&view.p, 3, threads, values.data(), per_entry);
         EXPECT_TRUE(with.pattern.source.empty());
         ASSERT_EQ(with.values.size(), q.source.size() * (size_t)per_entry);
         int wrong = 0;
         for (size_t k = 0; k < q.source.size(); k++)
            for (int d = 0; d < per_entry; d++)
               wrong += with.values[k * per_entry + d] != a.values[(size_t)q.source[k]] + 0.25 * d;
         EXPECT_EQ(wrong, 0) << per_entry;
      }
   }
   follow_processor_load = true;
   EXPECT_EQ(separated_layout(&view.p, 1, 4).order.groups, 0);
   EXPECT_TRUE(separated_layout(&view.p, 1, 4).pattern.index.empty());
}

