// Offsets laid out on a team: those of one walk over the items, whatever
// the team, and none written when the total passes the caller's bound.
#include "utility/ordered_parallel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int size_of(int k) { return (k * 7919) % 13; }

std::vector<int> one_walk(int n) {
   std::vector<int> first((size_t)n + 1, 0);
   for (int k = 0; k < n; k++) first[(size_t)k + 1] = first[(size_t)k] + size_of(k);
   return first;
}

TEST(TeamOffsets, EveryTeamLaysOutTheOffsetsOfOneWalk) {
   for (int n : {0, 1, 5, 100003}) {
      const std::vector<int> walked = one_walk(n);
      for (int team : {1, 3, 8}) {
         SCOPED_TRACE(testing::Message() << n << " items, team " << team);
         std::vector<int> first((size_t)n + 1, -1);
         EXPECT_EQ(team_offsets(n, size_of, first.data(), team, 1l << 40), (long)walked.back());
         EXPECT_EQ(first, walked);
      }
   }
}

TEST(TeamOffsets, ATotalBeyondTheBoundWritesNothing) {
   const int n = 50000;
   const long total = one_walk(n).back();
   for (int team : {1, 4}) {
      std::vector<int> first((size_t)n + 1, -1);
      EXPECT_EQ(team_offsets(n, size_of, first.data(), team, total - 1), total);
      EXPECT_EQ(first, std::vector<int>((size_t)n + 1, -1));
   }
}

}  // namespace
