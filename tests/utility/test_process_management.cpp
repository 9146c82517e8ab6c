// The fatal-signal handler raised from inside a run.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/test_support.h"
#include "utility/ProcessManagement.h"
#include "utility/ZDLIO.h"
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

// What the card reader wrote to the check file before a fatal signal is all
// there, in order, before the handler's line: also a header whose card the
// reader was still waiting for, which no line end had pushed out.
TEST(ProcessManagement, SignalKeepsEverythingTheReaderWroteToCheck) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      setCatchErrorFunctions();
      ffile_set();
      ffile_open(ffile_check, "w");
      ZDLIO::setCheckFile(check_stream());
      fputs("* PlayModel_ID * dimension*\n1   2\n", ZDLIO::checkfout_);
      fputs("* No.ShapeFunction * Zeta *", ZDLIO::checkfout_);
      raise(SIGTERM);
   });
   EXPECT_EQ(child.status, 255);
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "* PlayModel_ID * dimension*\n1   2\n* No.ShapeFunction * Zeta *"
             "exception error occured!! no.= -1\n");
}

// Once the check file is closed the reader writes nowhere: not into the
// closed stream, whose memory may belong to another file by then.
TEST(ProcessManagement, ClosingCheckTakesItFromTheReader) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ZDLIO::setCheckFile(check_stream());
      ffile_close(ffile_check);
      printf("%d\n", ZDLIO::checkfout_ == nullptr ? 1 : 0);
   });
   EXPECT_EQ(child.status, 0) << child.err;
   EXPECT_EQ(child.out, "1\n");
}
