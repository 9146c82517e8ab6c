// tests/utility/test_processor_load.cpp
// The free processors from two samples of processor times: others' use
// counts, this process's own does not; the team never leaves [1, wanted]
// and only the allowed processors bound it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "utility/processor_load.h"

struct _LOAD_CASE {
   const char *what;
   int         allowed;
   double      busy_ticks, total_ticks, own_seconds, wall_seconds;
   int         free;
};

TEST(ProcessorLoad, FreeProcessorsFromTwoSamples) {
   // 8 processors over one second: 800 ticks in all.
   const _LOAD_CASE cases[] = {
       {"idle machine", 8, 0, 800, 0, 1, 8},
       {"slight noise still leaves every processor", 8, 15, 800, 0, 1, 8},
       {"eight busy processes", 8, 800, 800, 0, 1, 1},
       {"our own eight threads are not others", 8, 800, 800, 8, 1, 8},
       {"half the processors busy", 8, 400, 800, 0, 1, 4},
       {"four busy of which two ours", 8, 400, 800, 2, 1, 6},
       {"more own time than ticks seen (rounding)", 8, 100, 800, 2, 1, 8},
       {"two allowed processors, both busy", 2, 200, 200, 0, 1, 1},
       {"half a processor of kernel writing on two keeps both", 2, 150, 200, 1, 1, 2},
       {"three quarters of one taken leaves one of two", 2, 175, 200, 1, 1, 1},
       {"no interval: every processor", 8, 0, 0, 0, 0, 8},
       {"no allowed processor known", 0, 0, 800, 0, 1, 1},
   };
   for (const _LOAD_CASE &c : cases)
      EXPECT_EQ(free_processors_from(c.allowed, c.busy_ticks, c.total_ticks, c.own_seconds,
                                     c.wall_seconds),
                c.free)
          << c.what;
}

TEST(ProcessorLoad, TeamStaysWithinWantedAndAllowed) {
   start_processor_load_interval();
   const int free = free_processors();
   EXPECT_GE(free, 1);
   EXPECT_LE(free, allowed_processors());
   EXPECT_EQ(working_team(1), 1);
   EXPECT_EQ(working_team(0), 1);
   // Other work does not shrink the team: only the processors the run may
   // use bound it.
   EXPECT_EQ(working_team(64), std::min(64, allowed_processors()));
   EXPECT_EQ(working_team(2), std::min(2, allowed_processors()));
   // Work for spare processors is held to the free ones.
   EXPECT_GE(spare_team(64), 1);
   EXPECT_LE(spare_team(64), allowed_processors());
   EXPECT_EQ(spare_team(1), 1);
   follow_processor_load = false;
   EXPECT_EQ(working_team(64), 64);
   EXPECT_EQ(spare_team(64), 64);
   follow_processor_load = true;
}

// Others' use over the recent intervals: bursts in one interval do not
// shrink the team, but an interval that ended over a second ago no longer
// speaks for the machine.
TEST(ProcessorLoad, RecentIntervalsCountForLessThanASecond) {
   struct _STEP {
      double others, seconds, least;
   };
   const struct {
      const char         *what;
      std::vector<_STEP> steps;
   } cases[] = {
       {"a burst among quiet quarter seconds is forgotten only after four",
        {{0.0, 0.25, 0.0}, {0.5, 0.25, 0.0}, {0.5, 0.25, 0.0}, {0.5, 0.25, 0.0}, {0.5, 0.25, 0.5}}},
       {"a quiet spell, then a long loaded interval: the load counts at once",
        {{0.0, 0.25, 0.0}, {0.0, 0.25, 0.0}, {8.0, 3.0, 8.0}}},
       {"a loaded second after quiet ones: the quiet ones still count within the second",
        {{0.0, 0.3, 0.0}, {8.0, 0.9, 0.0}, {8.0, 0.3, 8.0}}},
       {"at most four intervals", {{0, .1, 0}, {1, .1, 0}, {1, .1, 0}, {1, .1, 0}, {1, .1, 1}}},
   };
   for (const auto &c : cases) {
      RECENT_LOAD recent;
      for (size_t k = 0; k < c.steps.size(); k++)
         EXPECT_EQ(recent.least_after(c.steps[k].others, c.steps[k].seconds), c.steps[k].least)
             << c.what << ", interval " << k;
   }
}

// Before the first interval the tasks running now stand for others' work:
// the caller is one of them.
TEST(ProcessorLoad, FirstEstimateFromTheTasksRunningNow) {
   const struct {
      const char *what;
      int         allowed, running, free;
   } cases[] = {
       {"only the caller runs", 8, 1, 8},
       {"eight busy processes besides", 8, 9, 1},
       {"three others", 8, 4, 5},
       {"more others than processors", 2, 40, 1},
       {"unknown: every processor", 8, -1, 8},
   };
   for (const auto &c : cases)
      EXPECT_EQ(free_processors_beside_running(c.allowed, c.running), c.free) << c.what;
}
