// Sorted int lists: ascending distinct values whatever the order of
// insertion, and copies with new cells.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "utility/list_int.h"

// Checks the sorted int list through plain vectors: sorted() builds a list with one put_sorted per
// value, contents() reads it back, and the tests compare the result with a literal. The global
// linked_int_array_block, sized for _LINKABLE_INT cells, exists only between SetUp and TearDown,
// so lists are built and read inside a test body.
class IntLists : public ::testing::Test {
 protected:
   void SetUp() override { linked_int_array_block = create_blocked_array_list(sizeof(_LINKABLE_INT)); }
   void TearDown() override { free_blocked_array_list(&linked_int_array_block); }

   // Follows next from first until null, so an initialized list without values gives an empty
   // vector.
   static std::vector<int> contents(const _LINKED_LIST_INT *l) {
      std::vector<int> out;
      for (const _LINKABLE_INT *c = l->first; c != nullptr; c = c->next) out.push_back(c->value);
      return out;
   }
   static _LINKED_LIST_INT sorted(std::initializer_list<int> values) {
      _LINKED_LIST_INT l;
      initialize_list(&l);
      for (int v : values) put_sorted(&l, v);
      return l;
   }
};

TEST_F(IntLists, PutSortedKeepsAscendingDistinctValues) {
   static const struct {
      std::initializer_list<int> inserted;
      std::vector<int> list;
   } cases[] = {
      {{5, 3, 5, 9, 7}, {3, 5, 7, 9}},
      {{}, {}},
      {{1, 1, 1}, {1}},
      {{4, 3, 2, 1}, {1, 2, 3, 4}},
      {{1, 2, 3, 3}, {1, 2, 3}},
      {{INT_MAX, INT_MIN, 0, INT_MIN}, {INT_MIN, 0, INT_MAX}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.list));
      // For 5, 3, 5, 9, 7 the 3 goes before the first cell, the second 5 is dropped and 7 lands
      // between 5 and 9. The INT_MAX and INT_MIN row would expose an order found by subtraction,
      // which overflows there.
      _LINKED_LIST_INT l = sorted(c.inserted);
      EXPECT_EQ(contents(&l), c.list);
   }
}

TEST_F(IntLists, CopyBelowLimitReturnsTheLastNewCell) {
   const _LINKED_LIST_INT source = sorted({1, 3, 5, 7});
   static const struct {
      int limit;
      std::vector<int> copy;
   } cases[] = {{4, {1, 3}}, {1, {}}, {8, {1, 3, 5, 7}}, {7, {1, 3, 5}}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.limit);
      _LINKED_LIST_INT copy;
      initialize_list(&copy);
      // The limit itself is excluded: 7 copies 1, 3, 5 and returns the cell holding 5, while 1
      // copies nothing and returns null.
      const _LINKABLE_INT *last = copy_linkable_int2(&copy, &source, c.limit);
      EXPECT_EQ(contents(&copy), c.copy);
      if (c.copy.empty()) {
         EXPECT_EQ(last, nullptr);
      } else {
         ASSERT_NE(last, nullptr);
         EXPECT_EQ(last->value, c.copy.back());
         EXPECT_EQ(last->next, nullptr);
      }
      // Compares cell addresses, not values, since equal values alone would not show a shared
      // cell.
      for (const _LINKABLE_INT *c1 = copy.first; c1 != nullptr; c1 = c1->next)
         for (const _LINKABLE_INT *c2 = source.first; c2 != nullptr; c2 = c2->next)
            EXPECT_NE(c1, c2);   // new cells, never shared
   }
   EXPECT_EQ(contents(&source), (std::vector<int>{1, 3, 5, 7}));
}

TEST_F(IntLists, CopyMakesAnIndependentList) {
   _LINKED_LIST_INT source = sorted({2, 4, 6});
   // The 9 must be gone after the copy: a source with values replaces what the target held.
   _LINKED_LIST_INT copy = sorted({9});
   copy_linkable_int(&copy, &source);
   // With shared cells this 5 would also turn up in the source.
   put_sorted(&copy, 5);
   EXPECT_EQ(contents(&copy), (std::vector<int>{2, 4, 5, 6}));
   EXPECT_EQ(contents(&source), (std::vector<int>{2, 4, 6}));

   const _LINKED_LIST_INT empty = sorted({});
   copy_linkable_int(&copy, &empty);   // an empty source changes nothing
   EXPECT_EQ(contents(&copy), (std::vector<int>{2, 4, 5, 6}));
}
