// Sorting over the whole int range and binary search, also where nothing
// may be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "utility/sort.h"

// Runs the in-place int sort, the index sort and the two binary searches on fixed tables, and the
// int sort also on 5000 generated values. The searches expect ascending input and return a
// position or -1; the same table drives the int and the double version.
TEST(Sort, SortIntOverTheWholeRange) {
   static const struct {
      std::vector<int> in, out;
   } cases[] = {
      {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}},
      {{0, INT_MIN, INT_MAX, -1, 1, INT_MIN}, {INT_MIN, INT_MIN, -1, 0, 1, INT_MAX}},
      {{3, 1, 2, 3, 1}, {1, 1, 2, 3, 3}},
      {{42}, {42}},
      {{}, {}},
   };
   // Each case is taken by value because sortInt overwrites its input and the table is const.
   for (auto c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.in));
      sortInt((int)c.in.size(), c.in.data());
      EXPECT_EQ(c.in, c.out);
   }
}

TEST(Sort, SortIntOnRandomValuesKeepsTheMultiset) {
   // A fixed seed makes a failure repeatable.
   std::mt19937 random(7);
   std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
   std::vector<int> values(5000);
   // The division leaves values from -2147 to 2147, so 2500 draws are bound to collide in
   // practice.
   for (size_t k = 0; k < values.size(); k++)   // every other value from a narrow range: duplicates
      values[k] = k % 2 ? any(random) : any(random) / 1000000;
   std::vector<int> sorted = values;
   sortInt((int)sorted.size(), sorted.data());
   EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
   // Order alone would also pass if a value were lost and another doubled.
   EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), values.begin()));
}

TEST(Sort, SortByIndexOrdersTheIndicesByValue) {
   const int values[] = {30, 10, 20, INT_MIN, INT_MAX};
   int index[] = {0, 1, 2, 3, 4};
   // Only index is rearranged; values stays as it is. INT_MIN sits at 3, so 3 comes first.
   sort_by_index(5, index, values);
   EXPECT_EQ(std::vector<int>(index, index + 5), (std::vector<int>{3, 1, 2, 0, 4}));

   int subset[] = {4, 0};   // only the listed entries are touched
   // The count is that of the index entries, not of values. Entry 0 (30) goes before entry 4
   // (INT_MAX).
   sort_by_index(2, subset, values);
   EXPECT_EQ(subset[0], 0);
   EXPECT_EQ(subset[1], 4);
}

TEST(Search, BinsearchFindsOrGivesMinusOne) {
   static const std::vector<int> odd = {1, 3, 5, 7, 9};
   // With duplicates the hit need not be the first one: positions 0 to 4 have midpoint 2, and that
   // is returned.
   static const std::vector<int> same = {2, 2, 2, 2, 2};
   static const std::vector<int> wide = {INT_MIN, -5, 0, INT_MAX};
   static const struct {
      const std::vector<int> *a;
      int v, found;
   } cases[] = {
      {&odd, 7, 3},  {&odd, 4, -1},  {&odd, 1, 0},       {&odd, 9, 4},
      {&odd, 0, -1}, {&odd, 10, -1}, {&same, 2, 2},      // the first midpoint
      {&wide, INT_MIN, 0}, {&wide, INT_MAX, 3}, {&wide, 1, -1},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.v << " in " << ::testing::PrintToString(*c.a));
      EXPECT_EQ(binsearch((int)c.a->size(), c.a->data(), c.v), c.found);
      // A double holds every 32-bit int exactly, so both searches must give the same position.
      std::vector<double> as_doubles(c.a->begin(), c.a->end());
      EXPECT_EQ(binsearch_d((int)as_doubles.size(), as_doubles.data(), c.v), c.found);
   }
}

TEST(Search, EmptyArrayIsNeverRead) {
   // The null pointer makes any read before the length test crash.
   EXPECT_EQ(binsearch(0, nullptr, 7), -1);
   EXPECT_EQ(binsearch_d(0, nullptr, 7.0), -1);
}

TEST(Search, BinsearchDoubleNeedsExactEquality) {
   // No tolerance is applied, so a computed value may miss an entry that prints the same when
   // rounded.
   const double a[] = {0.1, 0.2, 0.3, 0.5};
   EXPECT_EQ(binsearch_d(4, a, 0.1 + 0.2), -1);   // 0.30000000000000004
   EXPECT_EQ(binsearch_d(4, a, 0.3), 2);
}
