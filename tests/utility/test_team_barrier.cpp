// tests/utility/test_team_barrier.cpp
// Every thread of a team passes the barrier only when all have come, and
// sees what each wrote before it came, round after round, for teams larger
// and smaller than the machine; items finished in any order are taken in
// order, one at a time, within their window.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <thread>
#include <vector>

#include "utility/team_barrier.h"

TEST(TeamBarrier, EveryThreadSeesEveryWriteOfTheRoundBefore) {
   for (int team : {1, 2, 3, 8, 13}) {
      const int         rounds = 500;
      TEAM_BARRIER      barrier;
      std::vector<int>  written((size_t)team, -1);
      std::atomic<long> stale{0};
#pragma omp parallel num_threads(team)
      {
         const int t = omp_get_thread_num(), n = omp_get_num_threads();
         for (int round = 0; round < rounds; round++) {
            written[(size_t)t] = round;
            barrier.wait(n);
            // Nobody writes again before every thread has read this round.
            for (int other = 0; other < n; other++)
               if (written[(size_t)other] != round) stale++;
            barrier.wait(n);
         }
      }
      EXPECT_EQ(stale.load(), 0) << "team " << team;
   }
}

// Items of a dynamic loop, finished after work of uneven length, are taken
// in loop order, one take at a time, each seeing its item's writes; no
// item starts before the one a window earlier is taken; and a thread held
// up on one item does not stop the others from finishing later ones.
TEST(OrderedTaking, ItemsAreTakenInOrderWithinTheirWindow) {
   for (int team : {1, 3, 8}) {
      for (int window : {1, 2, 16}) {
         SCOPED_TRACE(::testing::Message() << "team " << team << " window " << window);
         const int         items = 2000;
         ORDERED_TAKING    taking(window);
         std::vector<int>  slot_value((size_t)window, -1), taken;
         std::atomic<int>  inside{0}, most_inside{0}, early_starts{0};
         std::atomic<long> taken_count{0};
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
         for (int j = 0; j < items; j++) {
            taking.wait_for_room(j);
            if (taken_count.load() <= j - window) early_starts++;
            volatile double work = 0;
            for (int k = 0; k < (j * 7919) % 3000; k++) work = work + k;
            slot_value[(size_t)(j % window)] = j;
            taking.finish(j, [&](long k) {
               const int now = ++inside;
               if (now > most_inside.load()) most_inside.store(now);
               taken.push_back(slot_value[(size_t)(k % window)]);
               taken_count.store(k + 1);
               --inside;
            });
         }
         EXPECT_EQ(early_starts.load(), 0);
         EXPECT_EQ(most_inside.load(), 1);
         ASSERT_EQ((int)taken.size(), items);
         for (int j = 0; j < items; j++) ASSERT_EQ(taken[(size_t)j], j);
      }
   }
}

TEST(OrderedTaking, AHeldThreadLeavesTheOthersFinishingLaterItems) {
   ORDERED_TAKING    taking(8);
   std::atomic<bool> release{false};
   std::atomic<int>  finished_while_held{0};
   std::vector<long> taken;
#pragma omp parallel num_threads(4)
   {
#pragma omp single
      if (omp_get_num_threads() < 2) release.store(true);   // nobody else to finish them
      // Item 0 waits until the other threads have finished items 1..6.
#pragma omp for schedule(dynamic, 1)
      for (int j = 0; j < 7; j++) {
         taking.wait_for_room(j);
         if (j == 0)
            while (!release.load()) std::this_thread::yield();
         else if (++finished_while_held == 6)
            release.store(true);
         taking.finish(j, [&](long k) { taken.push_back(k); });
      }
   }
   EXPECT_EQ(finished_while_held.load(), 6);
   EXPECT_EQ(taken, (std::vector<long>{0, 1, 2, 3, 4, 5, 6}));
}
