// The fatal-signal handler raised from inside a run.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/test_support.h"
#include "utility/ProcessManagement.h"
#include "utility/files.h"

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
