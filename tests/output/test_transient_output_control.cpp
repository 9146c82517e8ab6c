// output/test_transient_output_control.cpp
// The replay of a synthetic "solutions": stored steps 1 to 10 of
// x_u(t) = a_u + b_u t + c_u t^2 on the 12 edge unknowns of one hexahedron,
// t = 1e-3 s per step. Each case runs the pass in a child process with
// the service table replaced by recorders that print what they were handed:
// the step, its time, solution and time derivative at every printed step,
// and every post call in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/output.h"
#include "output/pass_test_support.h"
#include "output/result_calculation.h"
#include "output/result_services.h"
#include "output/transient_output_control.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

// Unknowns of the one hexahedron; a "print" line carries this many solution values, then as many
// derivatives if the pass has formed them.
const int    N = PASS_UNKNOWNS;
const double DT = 1e-3;

// The three coefficients differ from unknown to unknown, so values handed over in the wrong order
// show up as a mismatch. c_of is never zero here, which makes the rate change from step to step.
// For u = 0 at t = 0.002 the series gives 1 - 50 * 0.002 + 300 * 0.000004 = 0.9012.
double a_of(int u) { return 1.0 + u; }
double b_of(int u) { return 10.0 * (u - 5); }
double c_of(int u) { return 300.0 + 7.0 * u; }
double x_of(int u, double t) { return a_of(u) + b_of(u) * t + c_of(u) * t * t; }

// Called once per printed step: the state the pass handed over.
void record_printed_step() {
   std::ostringstream s;
   // Seventeen significant digits bring a double back unchanged from its text, which is what lets
   // the tests compare the replayed solution with EXPECT_EQ.
   s.precision(17);
   s << "print " << time_controls.step << " " << time_controls.time;
   for (int u = 0; u < N; u++) s << " " << solution[u];
   // Without a time derivative the line ends after the solution; printed_steps() then returns an
   // empty x_dot for it.
   if (t_dot_of_solution != nullptr)
      for (int u = 0; u < N; u++) s << " " << t_dot_of_solution[u];
   say(s.str());
}

void record_step_call(const char *name, int step) { say(std::string(name) + " " + std::to_string(step)); }

// Must run before transient_output_control(), which calls its services through this table. The
// recorders do no output work of their own: they write a line to the child's output, and the order
// of those lines is the order of the calls.
void install_recorders() {
   _RESULT_SERVICES &s = result_services;
   // This service stands as the hook for a printed step, because the globals for step, time,
   // solution and derivative are set by the time it is called.
   s.print_source_Q_data = record_printed_step;
   record_post_file_opening();
   s.HYPERVIEW_write_post_file_header = [](FILE *) { say("hyperview header"); };
   s.MERIX_write_step_header = [](FILE *, int step, double) { record_step_call("merix", step); };
   s.MERIX_write_step_end = [](FILE *) { say("merix end"); };
   s.output_magnetic_file = [](FILE *, int step, double) { record_step_call("magnetic", step); };
   s.output_current_file = [](FILE *, int step, double) { record_step_call("current", step); };
   // The array handed in is left as it is; just the fact and the place of the call are recorded.
   s.cal_source_Q_in_elements = [](double *) { say("source heat"); };
   s.output_heat_file = [](FILE *, int step, double, double *) { record_step_call("heat", step); };
}

// The defaults describe a transient run over stored steps 1 to 10, all of them output steps, with
// the three-slot derivative and no post file. A test changes just the fields it is about.
struct PASS_CASE {
   int  transient = 1;
   int  time_diff = 3;
   int  first = 1, last = 10, interval = 1;   // the one output range
   int  restart_file_option = 0, all_step_output = 0;
   bool post_only = false;
   int  stored_steps = 10;
   int  post_format = 0;
   int  post_magnetic = 0, post_heat = 0, print_heat = 0;
   const char *control_input = "* no HISTORY line *\n";
};

// Runs the pass on a fresh store in a child; its recorder lines, the
// listing, and the exit status.
struct PASS_RESULT {
   // Stays -1 until the child has ended, so a result that was never filled in cannot pass for exit
   // status 0.
   int         status = -1;
   std::string said, err, listing, check, json, history;
};

// The globals are set inside the child, so no case leaves state behind for the next one, and a
// pass that stops the run ends the child and not the test program. Results come back as the
// child's output, its exit status and the files in the scratch directory, which are read after it
// has ended.
PASS_RESULT run_pass(const PASS_CASE &c) {
   ScratchDirectory dir;
   PASS_RESULT      r;
   write_control_input(dir, c.control_input);
   const ChildResult child = run_in_child([&] {
      open_run_files(dir, c.post_format);
      number_hexahedron_edges();
      // Stored step k lies at time DT * k, starting with k = 1; there is no record for t = 0.
      store_solutions(c.transient, c.stored_steps, DT, [](int u, int step) { return x_of(u, DT * step); });

      // multi_output_steps keeps a pointer to the range, so the range is static and outlives this
      // block.
      static _OUTPUT_STEP_RANGE range;
      range = {c.first, c.last, c.interval};
      multi_output_steps = {1, &range, c.restart_file_option, c.all_step_output};
      time_controls.TIME_DIFF = c.time_diff;
      time_controls.step = 0;
      // A post-only job has just the last of the four task flags set; otherwise all four are on.
      job_task = c.post_only ? _JOB_TASK{0, 0, 0, 1} : _JOB_TASK{1, 1, 1, 1};
      post_data_file = c.post_format;
      post_file_out = _POST_FILE_OUT{};
      post_file_out.MAGNETIC = c.post_magnetic, post_file_out.HEAT = c.post_heat;
      print_out = _PRINT_OUT{};
      print_out.HEAT = c.print_heat;
      install_recorders();
      transient_output_control();
      // Closing writes out what is still buffered, so that the parent finds the listing and the
      // check file complete.
      ffile_close(ffile_print_out);
      ffile_close(ffile_check);
   });
   r.status = child.status;
   r.said = child.out;
   r.err = child.err;
   r.listing = read_whole_file(dir.file("output"));
   r.check = read_whole_file(dir.file("check"));
   r.json = read_whole_file(dir.file("output.json"));
   // The history file is optional: the default control input has no HISTORY line, so its absence
   // is not an error and leaves the string empty.
   if (file_exists(dir.file("history"))) r.history = read_whole_file(dir.file("history"));
   return r;
}

struct PRINTED_STEP {
   int                 step;
   double              time;
   std::vector<double> x, x_dot;
};

// The "print" lines: the solution, then its time derivative.
std::vector<PRINTED_STEP> printed_steps(const std::string &said) {
   std::vector<PRINTED_STEP> steps;
   for (const RECORDED_LINE &line : recorded_lines(said, "print")) {
      // The first N values are the solution and the rest the derivative: 24 values split into 12
      // and 12, while a static line of 12 leaves x_dot empty. The min keeps the split inside a
      // line that is too short.
      const auto middle = line.values.begin() + (ptrdiff_t)std::min(line.values.size(), (size_t)N);
      steps.push_back({line.step, line.time, {line.values.begin(), middle}, {middle, line.values.end()}});
   }
   return steps;
}

// Order and repeats are kept, so comparing with an expected list also catches a step printed twice
// or out of turn.
std::vector<int> step_numbers(const std::vector<PRINTED_STEP> &steps) {
   std::vector<int> numbers;
   for (const PRINTED_STEP &p : steps) numbers.push_back(p.step);
   return numbers;
}

// Both ends are included; a first above last gives an empty list.
std::vector<int> range_of(int first, int last) {
   std::vector<int> v;
   for (int k = first; k <= last; k++) v.push_back(k);
   return v;
}

// Step 10 itself is stored. As the centre of three it would also need step 11, and the message
// names the step that could not be completed.
const char *const MISSING_10 = "\n****  time step 10 cannot be read from file_solutions ****\n";

// A static replay needs no neighbouring steps, so steps 1 and 10 are printed as well, unlike in
// the transient cases.
TEST(TransientOutputPass, StaticReplaysEveryStoredStepAsStored) {
   PASS_CASE c;
   c.transient = 0;
   const PASS_RESULT r = run_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   const std::vector<PRINTED_STEP> steps = printed_steps(r.said);
   EXPECT_EQ(step_numbers(steps), range_of(1, 10));
   for (const PRINTED_STEP &p : steps) {
      EXPECT_DOUBLE_EQ(p.time, DT * p.step);
      for (int u = 0; u < N; u++) EXPECT_EQ(p.x[u], x_of(u, DT * p.step)) << p.step;
   }
   EXPECT_EQ(r.listing.find("cannot be read"), std::string::npos);
   EXPECT_NE(r.json.find("\"STEP\":{\"TIME\":["), std::string::npos) << r.json;
}

TEST(TransientOutputPass, CentreOfThreeDifferentiatesAQuadraticExactly) {
   const PASS_RESULT r = run_pass(PASS_CASE{});
   ASSERT_EQ(r.status, 0) << r.err;
   const std::vector<PRINTED_STEP> steps = printed_steps(r.said);
   EXPECT_EQ(step_numbers(steps), range_of(2, 9));
   for (const PRINTED_STEP &p : steps) {
      const double t = DT * p.step;
      EXPECT_DOUBLE_EQ(p.time, t);
      for (int u = 0; u < N; u++) {
         EXPECT_EQ(p.x[u], x_of(u, t));
         // The mean of the backward and forward differences is exact for a quadratic with even
         // steps. For u = 0 at step 5 both ways give -50 + 600 * 0.005 = -47.
         const double exact = b_of(u) + 2 * c_of(u) * t;
         // The bound is 1e-9, scaled by the size of the rate once that exceeds 1. The factor 1e3
         // is there because dividing by DT enlarges the rounding error of the stored values a
         // thousandfold.
         EXPECT_NEAR(p.x_dot[u], exact, 1e-12 * std::max(1.0, std::fabs(exact)) * 1e3) << u;
      }
   }
   ASSERT_GE(r.listing.size(), strlen(MISSING_10));
   EXPECT_NE(r.listing.find(MISSING_10), std::string::npos);
   // The banner of a printed step, and the line after the last one.
   EXPECT_NE(r.listing.find("*                            Step No.     2    Time   2.0000000000e-03 "
                            "sec                             *\n"),
             std::string::npos);
}

// Both forms use the backward difference and start at step 2, the first with a predecessor. Form 1
// reports the newer step itself, form 2 the middle of the interval. For u = 0 at step 2, x goes
// from 0.9503 to 0.9012: the rate is -49.1 in both, while form 2 hands over the time 0.0015 and
// the mean 0.92575.
TEST(TransientOutputPass, TwoSlotFormsTakeTheNewerStep) {
   for (int time_diff : {1, 2}) {
      PASS_CASE c;
      c.time_diff = time_diff;
      const PASS_RESULT r = run_pass(c);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<PRINTED_STEP> steps = printed_steps(r.said);
      ASSERT_EQ(step_numbers(steps), range_of(2, 10)) << time_diff;
      for (const PRINTED_STEP &p : steps) {
         const double t1 = DT * p.step, t0 = t1 - DT;
         EXPECT_DOUBLE_EQ(p.time, time_diff == 2 ? 0.5 * (t0 + t1) : t1);
         for (int u = 0; u < N; u++) {
            const double x0 = x_of(u, t0), x1 = x_of(u, t1);
            EXPECT_DOUBLE_EQ(p.x[u], time_diff == 2 ? 0.5 * (x0 + x1) : x1);
            EXPECT_NEAR(p.x_dot[u], (x1 - x0) / DT, 1e-9);
         }
      }
      EXPECT_EQ(r.listing.find("cannot be read"), std::string::npos);
   }
}

// One history row per printed step, with the time the step was printed at.
TEST(TransientOutputPass, EveryPrintedStepAddsOneHistoryRow) {
   PASS_CASE c;
   c.time_diff = 2;
   c.control_input = "HISTORY\nTIME QT\nEND\n";
   const PASS_RESULT r = run_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   std::string expected = "TIME         QT           \nsec                       \n";
   for (int step = 2; step <= 10; step++) {
      char row[64];
      // Form 2 prints at the middle of the interval, so the row of step 2 starts with 1.50000e-03.
      snprintf(row, sizeof row, " %11.5e  %11.5e \n", DT * (step - 0.5), 0.0);
      expected += row;
   }
   EXPECT_EQ(r.history, expected);
}

TEST(TransientOutputPass, OnlyOutputStepsAreProcessedWhenNothingElseWasKept) {
   for (bool post_only : {false, true}) {
      PASS_CASE c;
      // The range gives steps 2, 5 and 8. Step 2 can still be a centre because step 1 is stored,
      // although it is not an output step.
      c.first = 2, c.last = 8, c.interval = 3;
      c.restart_file_option = post_only ? 0 : 1;
      c.post_only = post_only;
      const PASS_RESULT r = run_pass(c);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<PRINTED_STEP> steps = printed_steps(r.said);
      ASSERT_EQ(step_numbers(steps), (std::vector<int>{2, 5, 8}));
      // The window still moved over the steps left out: step 5 is the
      // centre of the stored steps 4, 5 and 6.
      for (int u = 0; u < N; u++)
         EXPECT_NEAR(steps[1].x_dot[u], b_of(u) + 2 * c_of(u) * 5 * DT, 1e-9);
   }
}

TEST(TransientOutputPass, AllStepOutputPrintsEveryStepButPostsOnlyOutputSteps) {
   PASS_CASE c;
   c.transient = 0;
   // Output steps are 3, 6 and 9. Printing covers the steps between them too, but ends at 9
   // although step 10 is stored.
   c.first = 3, c.last = 9, c.interval = 3;
   c.all_step_output = 1;
   c.post_format = 2, c.post_magnetic = 1;
   const PASS_RESULT r = run_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(step_numbers(printed_steps(r.said)), range_of(1, 9));
   std::string posted;
   std::istringstream lines(r.said);
   // Keeps the "magnetic" lines alone; the child's output also holds the print lines and the
   // opening and closing of the post files.
   for (std::string line; std::getline(lines, line);)
      if (line.rfind("magnetic", 0) == 0) posted += line + ";";
   EXPECT_EQ(posted, "magnetic 3;magnetic 6;magnetic 9;");
}

TEST(TransientOutputPass, EndsAtTheFirstStepBeyondTheLastOutputStep) {
   PASS_CASE c;
   // Step 6 is the centre of 5, 6 and 7, so one record beyond the last output step is still used.
   // The pass then ends normally, with no message about a missing step.
   c.last = 6;
   const PASS_RESULT r = run_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(step_numbers(printed_steps(r.said)), range_of(2, 6));
   EXPECT_EQ(r.listing.find("cannot be read"), std::string::npos);
   EXPECT_FALSE(r.json.empty());
}

TEST(TransientOutputPass, ARecordMissingWhileTheWindowFillsStopsTheRun) {
   PASS_CASE c;
   // One record cannot fill the window of three, so nothing can be printed and the run stops with
   // status 1. Running out of records after the window has been filled is different: that ends the
   // replay with status 0 and a note in the listing.
   c.stored_steps = 1;
   const PASS_RESULT r = run_pass(c);
   const std::string message = "****  time step 1 cannot be read from file_solutions ****\n";
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
   EXPECT_NE(r.check.find(message), std::string::npos) << r.check;
   EXPECT_TRUE(r.json.empty());
}

// The post calls of one pass, in order, for each post format.
TEST(TransientOutputPass, PostCallsComeInTheirOrderPerFormat) {
   // The expected text is the recorded lines in order, each closed by a semicolon.
   struct ROW {
      int         format;
      const char *expected;
   } rows[] = {
       // No post format: no file is opened and nothing is posted.
       {0, ""},
       {2, "open 101;open 109;magnetic 1;source heat;heat 1;close;close;"},
       {6, "open 101;open 109;merix 1;magnetic 1;source heat;heat 1;merix end;close;close;"},
       {8, "hyperview header;open 101;open 109;magnetic 1;source heat;heat 1;close;close;"},
   };
   for (const ROW &row : rows) {
      PASS_CASE c;
      // A static pass over one step shows the whole sequence once, from opening to closing.
      c.transient = 0, c.last = 1;
      c.post_format = row.format, c.post_magnetic = 1, c.post_heat = 1;
      const PASS_RESULT r = run_pass(c);
      ASSERT_EQ(r.status, 0) << r.err;
      std::string calls;
      std::istringstream lines(r.said);
      // The print lines are left out because they appear whatever the format is.
      for (std::string line; std::getline(lines, line);)
         if (line.rfind("print", 0) != 0) calls += line + ";";
      EXPECT_EQ(calls, row.expected) << "format " << row.format;
      // The heat the post switch asked for is printed too, with a format.
      EXPECT_EQ(r.listing.find("Total Joule heatin loss") != std::string::npos, row.format != 0);
   }
}

}  // namespace
