// The orderly stop: status modulo 256, the exception line only for a
// non-zero code, "job is finished" always, and the check file closed with the
// exception line in it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "support/test_support.h"
#include "utility/exit.h"
#include "utility/files.h"

TEST(Exit, StatusIsTheCodeModulo256) {
   static const struct {
      int code;
      int status;
   } cases[] = {{0, 0}, {1, 1}, {-1, 255}, {999, 231}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.code);
      const ChildResult child = run_in_child([&] { EXIT(c.code); });
      EXPECT_EQ(child.status, c.status);
      EXPECT_EQ(child.out, "job is finished\n");
      const std::string exception_line =
          c.code ? "exception error occured!! no.= " + std::to_string(c.code) + "\n" : "";
      EXPECT_EQ(child.err, exception_line);
   }
}

TEST(Exit, DetailedMessageIsNotPrinted) {
   const ChildResult child =
       run_in_child([] { EXIT_WITH_DETAILED_MESSAGE(1, "the detail nobody sees"); });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err, "exception error occured!! no.= 1\n");
   EXPECT_EQ(child.out, "job is finished\n");
}

TEST(Exit, CheckFileGetsTheExceptionLineAndIsClosed) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      open_files();
      fputs("a line before the stop\n", ffile_check->stream);
      EXIT(7);
   });
   EXPECT_EQ(child.status, 7);
   EXPECT_EQ(read_whole_file(dir.file("check")),
             "a line before the stop\nexception error occured!! no.= 7\n");
}

TEST(Exit, StopsNameTheFeatureAndTheDamagedFile) {
   static const struct {
      void (*stop)();
      const char *message;
   } cases[] = {
      {[] { stop_combination("MOTION 2", "TP_EEC"); },
       "*** MOTION 2 cannot be combined with TP_EEC. Job stops.\n"},
      {[] { stop_internal_error("a region without its table"); },
       "*** internal error: a region without its table. Job stops.\n"},
      {[] { stop_damaged_file("potentials", "12 unknowns, 10 expected"); },
       "****  file potentials is damaged (12 unknowns, 10 expected). Job stops. ****\n"},
   };
   for (const auto &c : cases) {
      ScratchDirectory dir;
      const ChildResult child = run_in_child([&] {
         run_directory = dir.path().c_str();
         open_files();
         c.stop();
      });
      const std::string expected = std::string(c.message) + "exception error occured!! no.= 1\n";
      EXPECT_EQ(child.status, 1);
      EXPECT_EQ(child.err, expected);
      EXPECT_EQ(read_whole_file(dir.file("check")), expected);
   }
}

TEST(Exit, MessageContinueDoesNothing) {
   const ChildResult child = run_in_child([] { cpp_messageContinue("ignored"); });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.out + child.err, "");
}

// A child that makes its own scratch directory and then stops, or dies by a
// signal, runs no destructor: the directory must go with the child all the
// same, or every such test leaves one in the temporary directory.
TEST(Exit, ScratchDirectoryOfAStoppedChildGoesWithIt) {
   for (const int signal_number : {0, SIGKILL}) {
      SCOPED_TRACE(signal_number);
      const ChildResult child = run_in_child([signal_number] {
         ScratchDirectory dir;
         write_whole_file(dir.file("left"), "a file the child leaves");
         printf("%s\n", dir.path().c_str());
         fflush(stdout);
         if (signal_number != 0) raise(signal_number);
         EXIT(7);
      });
      EXPECT_EQ(child.status, signal_number != 0 ? 128 + signal_number : 7);
      const std::string made = child.out.substr(0, child.out.find('\n'));
      ASSERT_FALSE(made.empty());
      EXPECT_FALSE(file_exists(made));
   }
}
