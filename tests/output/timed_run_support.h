// output/timed_run_support.h
// What the whole-run tests of the quantities share: edits of a standard
// control input, and the program run on a prepared directory, timed.
#ifndef ZENDREL_TESTS_OUTPUT_TIMED_RUN_SUPPORT_H
#define ZENDREL_TESTS_OUTPUT_TIMED_RUN_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "source/program_run_support.h"
#include "support/test_support.h"

// Runs the program on the directory's "input" and mesh; the seconds it took
// in `seconds`. False, with the failure and the head of "check" recorded,
// when the run did not finish.
inline bool timed_run(const ScratchDirectory &dir, double *seconds, size_t check_shown = 3000) {
   const auto        start = std::chrono::steady_clock::now();
   const std::string failure = run_program(dir.path());
   *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, check_shown);
   return failure.empty();
}

#endif
