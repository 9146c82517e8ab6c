// The job switches that make a job only pre- or post-process, and the
// fatal-signal handler raised from inside a run.
#include <gtest/gtest.h>
#include <signal.h>

#include "io/files.h"
#include "io/read_control_input.h"
#include "support/test_support.h"
#include "utility/ProcessManagement.h"

TEST(ProcessManagement, OnlyPreOrPostProcessing) {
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
   job_task = {0, 0, 0, 0};
}

TEST(ProcessManagement, RaisedSignalEndsTheRunWith255) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      setCatchErrorFunctions();
      ffile_set();
      ffile_open(ffile_check, "w");
      fputs("a finished line\n", ffile_check->stream);
      raise(SIGINT);
   });
   EXPECT_EQ(child.status, 255);
   EXPECT_EQ(child.out, "TERMINATED NO=2\njob is finished\n");
   EXPECT_EQ(child.err, "exception error occured!! no.= -1\n");
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "a finished line\nexception error occured!! no.= -1\n");
}
