// What "check" says of the threads' wait, from the environment the runtime
// loaded with; the heap's tunables for the fresh start; and the ordered
// hand-over of work computed on many threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "utility/ordered_parallel.h"
#include "utility/runtime_start.h"

TEST(ThreadWait, Description) {
   static const struct {
      const char *marker, *policy, *spin_count, *expected;
   } cases[] = {
      {"passive", "passive", nullptr, "passive (chosen by the program)"},
      {nullptr, "passive", nullptr, "OMP_WAIT_POLICY=passive (set by the user)"},
      {"passive", "active", nullptr, "OMP_WAIT_POLICY=active (set by the user)"},
      {nullptr, nullptr, "1000", "GOMP_SPINCOUNT=1000 (set by the user)"},
      {"passive", "passive", "5", "OMP_WAIT_POLICY=passive GOMP_SPINCOUNT=5 (set by the user)"},
      {nullptr, "", "", "the OpenMP runtime's default (spinning)"},
      {"passive", nullptr, nullptr, "the OpenMP runtime's default (spinning)"},   // no fresh start
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.expected);
      const ChildResult child = run_in_child([&c] {
         const std::pair<const char *, const char *> settings[] = {
             {thread_wait_marker, c.marker}, {"OMP_WAIT_POLICY", c.policy},
             {"GOMP_SPINCOUNT", c.spin_count}};
         for (const auto &[name, value] : settings)
            value != nullptr ? setenv(name, value, 1) : unsetenv(name);
         fputs(thread_wait_description(), stdout);
      });
      EXPECT_EQ(child.out, c.expected);
   }
}

// The heap's huge pages are added to the user's tunables, never over a
// choice of the user's own; a tunable whose name only begins the same is
// another one.
TEST(RuntimeStart, HeapTunables) {
   static const struct {
      const char *user, *expected;
   } cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", ""},
      {"glibc.malloc.hugetlb", ""},
      {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.user != nullptr ? c.user : "unset");
      EXPECT_EQ(tunables_with_heap_pages(c.user), c.expected);
   }
}

// Items taken out of order, or a value taken before it was computed, show
// as a wrong sequence; chunks of 4096 are crossed.
TEST(OrderedParallel, TakesEveryItemInOrderAtAnyThreadCount) {
   for (int threads : {1, 3, 8}) {
      for (int no_items : {0, 1, 4096, 10001}) {
         SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(no_items));
         std::vector<int> taken;
         compute_in_parallel_take_in_order<long>(
             no_items, threads,
             [](int i, long &value) { value = 3L * i + 1; },
             [&](int i, const long &value) {
                EXPECT_EQ(value, 3L * i + 1);
                taken.push_back(i);
             });
         ASSERT_EQ((int)taken.size(), no_items);
         for (int i = 0; i < no_items; i++) ASSERT_EQ(taken[i], i);
      }
   }
}
