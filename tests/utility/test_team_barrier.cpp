// tests/utility/test_team_barrier.cpp
// Every thread of a team passes the barrier only when all have come, and
// sees what each wrote before it came, round after round, for teams larger
// and smaller than the machine; turns are taken in order.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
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

// Turns handed out by a dynamic loop are taken in loop order, whatever
// thread holds each and however long the work before it takes.
TEST(TurnOrder, TurnsAreTakenInLoopOrder) {
   for (int team : {1, 3, 8}) {
      const int        turns = 1000;
      TURN_ORDER       order;
      std::vector<int> taken;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
      for (int j = 0; j < turns; j++) {
         volatile double work = 0;
         for (int k = 0; k < (j * 7919) % 3000; k++) work = work + k;
         order.wait_for(j);
         taken.push_back(j);
         order.pass(j);
      }
      ASSERT_EQ((int)taken.size(), turns) << "team " << team;
      for (int j = 0; j < turns; j++) ASSERT_EQ(taken[(size_t)j], j) << "team " << team;
   }
}
