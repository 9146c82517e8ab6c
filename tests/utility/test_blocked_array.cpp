// Pools: when a request starts a new block, oversize requests on dedicated
// blocks that leave the current block current, zero-filled elements, reuse,
// and the stops on a failed block and a negative request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/test_support.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"

// A block opens with its link to the next block.
static int no_blocks_in_chain(const void *first) {
   int count = 0;
   for (const void *block = first; block != nullptr; block = *static_cast<void *const *>(block))
      count++;
   return count;
}

static bool all_zero(const void *run, size_t bytes) {
   const char *c = static_cast<const char *>(run);
   return std::all_of(c, c + bytes, [](char b) { return b == 0; });
}

TEST(Pool, RequestsFillBlocksOfFortyThousand) {
   static const struct {
      std::vector<int> requests;
      int no_blocks;
      int elements_left;
   } cases[] = {
      {{30000, 30000}, 2, 10000},   // the second does not fit in the 10000 left
      {{10000, 40000}, 2, 0},       // a whole block on a partly used pool
      {{40000, 1}, 2, 39999},
      {{39999, 1}, 1, 0},           // exactly fills the block
      {{1, 39999, 1}, 2, 39999},
      {{0}, 0, 0},                  // nothing asked, no block made
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.requests));
      _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(16);
      for (int n : c.requests) {
         char *run = static_cast<char *>(get_element_from_blocked_array(pool, n));
         if (n > 0) {
            ASSERT_TRUE(all_zero(run, (size_t)n * 16));
            std::fill(run, run + (size_t)n * 16, 'x');   // the whole run is ours
            EXPECT_EQ(pool->next_element, run + (size_t)n * 16);
         }
      }
      EXPECT_EQ(no_blocks_in_chain(pool->first_block), c.no_blocks);
      EXPECT_EQ(pool->elements_left, c.elements_left);
      free_blocked_array_list(&pool);
   }
}

TEST(Pool, ConsecutiveRequestsAreAdjacent) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(24);
   char *first = static_cast<char *>(get_element_from_blocked_array(pool, 3));
   char *second = static_cast<char *>(get_element_from_blocked_array(pool, 1));
   char *third = static_cast<char *>(get_element_from_blocked_array(pool, 2));
   EXPECT_EQ(second, first + 3 * 24);
   EXPECT_EQ(third, second + 24);
   EXPECT_EQ(pool->current_block, pool->first_block);
   free_blocked_array_list(&pool);
}

// Blocks start elements at the strictest alignment, so records whose size
// keeps that alignment stay aligned in every run.
TEST(Pool, ElementsSuitAnyRecord) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(3 * alignof(std::max_align_t));
   for (int n : {1, 1, 40000, 50000}) {
      const void *run = get_element_from_blocked_array(pool, n);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % alignof(std::max_align_t), 0u) << n;
   }
   free_blocked_array_list(&pool);
}

// The sanitizers watch every byte of the oversize run and the release of its
// block with the pool.
TEST(Pool, OversizeRequestGetsItsOwnBlockAndTheCurrentBlockGoesOn) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(16);
   char *small = static_cast<char *>(get_element_from_blocked_array(pool, 100));
   void *const current = pool->current_block;

   char *large = static_cast<char *>(get_element_from_blocked_array(pool, 50000));
   ASSERT_TRUE(all_zero(large, 50000 * 16));
   std::fill(large, large + 50000 * 16, 'x');
   EXPECT_EQ(pool->current_block, current);
   EXPECT_EQ(pool->elements_left, 39900);
   EXPECT_EQ(no_blocks_in_chain(pool->first_block), 1);

   char *next_small = static_cast<char *>(get_element_from_blocked_array(pool, 1));
   EXPECT_EQ(next_small, small + 100 * 16);
   EXPECT_EQ(pool->elements_left, 39899);
   free_blocked_array_list(&pool);
   EXPECT_EQ(pool, nullptr);
}

TEST(Pool, OversizeRequestOnAnEmptyPoolLeavesItWithoutARegularBlock) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(16);
   char *large = static_cast<char *>(get_element_from_blocked_array(pool, 40001));
   std::fill(large, large + 40001 * 16, 'x');
   EXPECT_EQ(pool->first_block, nullptr);
   EXPECT_EQ(pool->current_block, nullptr);
   get_element_from_blocked_array(pool, 1);
   EXPECT_EQ(no_blocks_in_chain(pool->first_block), 1);
   EXPECT_EQ(pool->elements_left, 39999);
   free_blocked_array_list(&pool);
}

TEST(Pool, FreeingAnUnusedPoolNullsThePointer) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(16);
   EXPECT_EQ(pool->first_block, nullptr);
   EXPECT_EQ(pool->current_block, nullptr);
   EXPECT_EQ(pool->elements_left, 0);
   EXPECT_EQ(pool->element_size, 16);
   free_blocked_array_list(&pool);
   EXPECT_EQ(pool, nullptr);
   free_blocked_array_list(&pool);   // a null pool does nothing
   EXPECT_EQ(pool, nullptr);
}

TEST(Pool, ReuseCarvesTheOldChainAgainAsZeros) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(16);
   char *first = static_cast<char *>(get_element_from_blocked_array(pool, 40000));
   char *second = static_cast<char *>(get_element_from_blocked_array(pool, 5));
   std::fill(first, first + 40000 * 16, 'x');
   std::fill(second, second + 5 * 16, 'x');
   get_element_from_blocked_array(pool, 45000);

   reuse_blocked_array_list(pool);
   EXPECT_EQ(pool->oversize_blocks, nullptr);
   EXPECT_EQ(get_element_from_blocked_array(pool, 30000), first);
   EXPECT_TRUE(all_zero(first, 30000 * 16));
   EXPECT_EQ(get_element_from_blocked_array(pool, 30000), second);
   EXPECT_TRUE(all_zero(second, 30000 * 16));
   get_element_from_blocked_array(pool, 30000);   // beyond the old chain: a new block
   EXPECT_EQ(no_blocks_in_chain(pool->first_block), 3);
   free_blocked_array_list(&pool);
}

TEST(Pool, BlockThatCannotBeHadStopsWithItsLabel) {
   const ChildResult child = run_in_child([] {
      _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(16);
      fail_allocation_after(0);
      get_element_from_blocked_array(pool, 1);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("*** Calloc error name:ANY_block, size:", 0), 0u) << child.err;
   EXPECT_EQ(child.out, "job is finished\n");
}

TEST(Pool, NegativeRequestOrElementSizeStops) {
   static void (*const bodies[])() = {
      [] { get_element_from_blocked_array(create_blocked_array_list(16), -1); },
      [] { create_blocked_array_list(0); },
   };
   for (auto body : bodies) {
      const ChildResult child = run_in_child(body);
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("exception error occured!! no.= 1\n"), std::string::npos);
   }
}
