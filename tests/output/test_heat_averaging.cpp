// output/test_heat_averaging.cpp
// The period-average pass over a synthetic "solutions": stored steps of a
// smooth series on the 12 edge unknowns of one hexahedron, 1e-3 s apart.
// Each case runs the pass in a child process and reads the listing, the
// check file and the JSON summary it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/output.h"
#include "output/pass_test_support.h"
#include "output/result_services.h"
#include "output/transient_output_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

const double DT = 1e-3;

struct AVERAGE_CASE {
   int transient = 1;
   int time_diff = 3;
   int average = 1;
   int first = 1, last = 100, interval = 10;
   int stored_steps = 100;
   int print_heat = 0;
   int print_iron_loss = 0;
};

struct AVERAGE_RESULT {
   int         status = -1;
   std::string err, listing, check, json;
};

AVERAGE_RESULT run_average(const AVERAGE_CASE &c) {
   ScratchDirectory dir;
   write_control_input(dir, "* no HISTORY line *\n");
   const ChildResult child = run_in_child([&] {
      open_run_files(dir, 0);
      number_hexahedron_edges();
      store_solutions(c.transient, c.stored_steps, DT, [](int u, int step) { return sin(0.3 * step + u); });
      static _OUTPUT_STEP_RANGE range;
      range = {c.first, c.last, c.interval};
      multi_output_steps = {1, &range, 0, 0};
      time_controls.TIME_DIFF = c.time_diff;
      time_controls.step = 0;
      job_task = _JOB_TASK{0, 0, 0, 1};
      post_data_file = 0;
      post_file_out = _POST_FILE_OUT{};
      post_file_out.AVERAGE = c.average;
      print_out = _PRINT_OUT{};
      print_out.HEAT = c.print_heat;
      print_out.IRON_LOSS = c.print_iron_loss;
      transient_output_control();
      ffile_close(ffile_print_out);
      ffile_close(ffile_check);
   });
   AVERAGE_RESULT r;
   r.status = child.status;
   r.err = child.err;
   r.listing = read_whole_file(dir.file("output"));
   r.check = read_whole_file(dir.file("check"));
   r.json = read_whole_file(dir.file("output.json"));
   return r;
}

std::string banner(int from, int to, double period) {
   char line[200];
   snprintf(line, sizeof line,
            "*             Average from  Step No. %5d to  Step No. %d. Period  %18.10e sec      *\n",
            from, to, period);
   return line;
}

int occurrences(const std::string &text, const std::string &part) {
   int n = 0;
   for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
   return n;
}

std::string check_lines_of(int periods, int left_over) {
   std::string lines;
   for (int k = 0; k < periods; k++) lines += "finish output average. interval step=0\n";
   return lines + "last stepNo.= " + std::to_string(left_over) + "\n";
}

TEST(PeriodAveragePass, CentreOfThreeMakesNinePeriodsOfTenSteps) {
   const AVERAGE_RESULT r = run_average(AVERAGE_CASE{});
   ASSERT_EQ(r.status, 0) << r.err;
   std::string expected;
   for (int from = 2; from <= 82; from += 10) {
      // Each weight is half the time across the window: one step length.
      const std::string b = banner(from, from + 9, 10 * DT);
      EXPECT_NE(r.listing.find(b), std::string::npos) << b << r.listing;
   }
   EXPECT_EQ(occurrences(r.listing, "Average from"), 9);
   EXPECT_EQ(r.check, check_lines_of(9, 8));
   EXPECT_NE(r.listing.find("\n****  time step 100 cannot be read from file_solutions ****\n"),
             std::string::npos);
   EXPECT_EQ(occurrences(r.json, "PERIOD"), 1) << r.json;   // one key, a list of periods
   EXPECT_EQ(occurrences(r.json, "1.00000000000e-02"), 9) << r.json;
}

TEST(PeriodAveragePass, HalfPeriodModeReadsTheFirstHalfAgainAsTheSecond) {
   AVERAGE_CASE c;
   c.average = -1;
   c.time_diff = 2;
   const AVERAGE_RESULT r = run_average(c);
   ASSERT_EQ(r.status, 0) << r.err;
   // Steps 2 to 7 then, read again, steps 2 to 5 counted as 8 to 11.
   EXPECT_EQ(r.listing.find(banner(2, 11, 10 * DT)), r.listing.find("*             Average"))
       << r.listing;
   // The file is read on from step 6 (counted 12) to its end at 100 (106):
   // periods up to step 101, five steps left over, nothing missing.
   for (int from = 12; from <= 92; from += 10)
      EXPECT_NE(r.listing.find(banner(from, from + 9, 10 * DT)), std::string::npos) << from;
   EXPECT_EQ(r.check, check_lines_of(10, 5));
   EXPECT_EQ(r.listing.find("cannot be read"), std::string::npos);
}

TEST(PeriodAveragePass, FewerStepsThanAPeriodPrintNoAverage) {
   AVERAGE_CASE c;
   c.stored_steps = 7;
   const AVERAGE_RESULT r = run_average(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(occurrences(r.listing, "Average from"), 0);
   EXPECT_EQ(r.check, check_lines_of(0, 5));
   EXPECT_NE(r.listing.find("\n****  time step 7 cannot be read from file_solutions ****\n"),
             std::string::npos);
}

TEST(PeriodAveragePass, AStepBeyondTheRangeEndsThePass) {
   AVERAGE_CASE c;
   c.last = 31;
   const AVERAGE_RESULT r = run_average(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(occurrences(r.listing, "Average from"), 3);
   EXPECT_EQ(r.check, check_lines_of(3, 0));
   EXPECT_EQ(r.listing.find("cannot be read"), std::string::npos);
}

TEST(PeriodAveragePass, AnEmptyFileStopsWhileTheWindowFills) {
   AVERAGE_CASE c;
   c.stored_steps = 1;
   const AVERAGE_RESULT r = run_average(c);
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find("****  time step 1 cannot be read from file_solutions ****\n"),
             std::string::npos)
       << r.err;
}

TEST(PeriodAveragePass, AStaticRunWithoutIronLossEndsNoPeriod) {
   AVERAGE_CASE c;
   c.transient = 0;
   const AVERAGE_RESULT r = run_average(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(occurrences(r.listing, "Average from"), 0);
   EXPECT_EQ(r.check, check_lines_of(0, 100));
}

// With iron loss printed, a static run's steps make cycles of the output
// interval: each ends with its banner and its loss table.
TEST(PeriodAveragePass, AStaticRunWithIronLossEndsAPeriodPerCycle) {
   AVERAGE_CASE c;
   c.transient = 0;
   c.print_iron_loss = 1;
   const AVERAGE_RESULT r = run_average(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(occurrences(r.listing, "Average from"), 10);
   EXPECT_EQ(occurrences(r.listing, "Total iron loss  in regions"), 10);
}

}  // namespace
