// The queries the run settings answer for the whole program.
#include <gtest/gtest.h>

#include "settings/run_settings.h"

// Writes each row of switches to the global job_task and expects IsOnlyDoPostprocessing to give 1
// only when pre- or post-processing is on and both middle switches are off.
TEST(RunSettings, OnlyPreOrPostProcessing) {
   static const struct {
      _JOB_TASK switches;
      int result;
   } cases[] = {
      {{1, 0, 0, 0}, 1}, {{0, 0, 0, 1}, 1}, {{1, 0, 0, 1}, 1},
      {{0, 0, 0, 0}, 0}, {{1, 1, 0, 0}, 0}, {{0, 0, 1, 1}, 0},
   };
   for (const auto &c : cases) {
      job_task = c.switches;
      EXPECT_EQ(IsOnlyDoPostprocessing(), c.result)
          << c.switches.PRE_PROCESSING << c.switches.MAKE_SYSTEM_MATRICES
          << c.switches.SOLVE_EQUATION << c.switches.POST_PROCESSING;
   }
   // job_task is global, so the last row would otherwise leak into later tests.
   job_task = {0, 0, 0, 0};
}
