// output/test_slab_ramp_run.cpp
// The replay of a transient run through the real program, against a closed
// form: the slab of slab_run_support.h under a coil current that rises at a
// constant rate. Once the start-up has decayed (mu0 sigma d^2 = 0.13 ms
// against steps of 0.1 ms, backward Euler) the eddy currents are steady and
// their loss is the torsion loss of the section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/solutions_file.h"
#include "output/slab_run_support.h"
#include "utility/files.h"

namespace {

using namespace slab;

const double CURRENT_RATE = 1e6;   // A/s in each loop: RAMP

double closed_form_loss() { return torsion_loss(field_per_ampere() * CURRENT_RATE); }

double last_joule_total(const std::string &listing) { return joule_total(listing); }

// The printed steps: from the first step banner to the missing-step line.
std::string step_blocks(const std::string &listing) {
   const size_t first = listing.find("*                            Step No.");
   const size_t end = listing.find("****  time step");
   if (first == std::string::npos || end == std::string::npos) return "";
   return listing.substr(first, end - first);
}

TEST(SlabRampRun, JouleLossMatchesTheTorsionSolutionAndConvergesUnderRefinement) {
   const double truth = closed_form_loss();
   double       error[2];
   const double bound[2] = {0.05, 0.02};
   for (int level = 0; level < 2; level++) {
      ScratchDirectory dir;
      SLAB_RUN         r;
      r.cells_across = 1 << level;
      const RUN_RESULT run = run_in(dir, r);
      ASSERT_EQ(run.failure, "");
      error[level] = std::fabs(last_joule_total(run.listing) / truth - 1.0);
      EXPECT_LT(error[level], bound[level]) << "cells across d: " << r.cells_across;
   }
   EXPECT_LT(error[1], 0.75 * error[0]);
}

// On the settled ramp the solution is linear in time: every difference
// form gives the same derivative, so the same loss, and a job that only
// post-processes the first job's files prints what the first job printed.
TEST(SlabRampRun, DifferenceFormsAgreeAndAPostProcessingJobRepeatsTheSteps) {
   ScratchDirectory dir;
   const RUN_RESULT solved = run_in(dir, SLAB_RUN{});
   ASSERT_EQ(solved.failure, "");
   const double centre = last_joule_total(solved.listing);
   ASSERT_TRUE(std::isfinite(centre)) << solved.listing;

   SLAB_RUN replay;
   replay.solve = 0;
   const RUN_RESULT again = run_in(dir, replay);
   ASSERT_EQ(again.failure, "");
   EXPECT_EQ(step_blocks(again.listing), step_blocks(solved.listing));
   EXPECT_NE(step_blocks(again.listing), "");

   for (int time_diff : {1, 2}) {
      replay.time_diff = time_diff;
      const RUN_RESULT other = run_in(dir, replay);
      ASSERT_EQ(other.failure, "");
      EXPECT_NEAR(last_joule_total(other.listing) / centre, 1.0, 1e-6) << "TIME_DIFF " << time_diff;
   }
}

// The largest difference between the stored solutions of two runs of the
// same model, relative to the largest stored value; read in a child, since
// the readers set the program's globals. Negative when the files differ in
// their steps.
double stored_solutions_difference(const std::string &first, const std::string &second) {
   const ChildResult child = run_in_child([&] {
      ffile_set();
      _FFILE *file[2] = {ffile_create((first + "solutions").c_str(), BINARY_FILE),
                         ffile_create((second + "solutions").c_str(), BINARY_FILE)};
      int n = 0;
      for (_FFILE *f : file) {
         ffile_open(f, "r");
         n = pass_over_solutions_table(f).total_no_unknowns;
         int moving = 0, count = 0;
         read_moving_source_words(f, &moving, &count);
      }
      std::vector<double> x[2] = {std::vector<double>(n), std::vector<double>(n)};
      double              largest = 0.0, difference = 0.0;
      for (;;) {
         int    step[2] = {0, 0};
         double time[2] = {0, 0};
         const int read0 = file_solutions_read_1(&step[0], &time[0], n, x[0].data(), file[0]);
         const int read1 = file_solutions_read_1(&step[1], &time[1], n, x[1].data(), file[1]);
         if (read0 != read1 || step[0] != step[1] || time[0] != time[1]) difference = -1.0;
         if (read0 == 0 || read1 == 0 || difference < 0.0) break;
         for (int i = 0; i < n; i++) {
            largest = std::max(largest, std::fabs(x[0][i]));
            difference = std::max(difference, std::fabs(x[0][i] - x[1][i]));
         }
      }
      printf("%.17g\n", difference < 0.0 || largest == 0.0 ? -1.0 : difference / largest);
   });
   return child.status == 0 ? std::strtod(child.out.c_str(), nullptr) : -2.0;
}

// The printed source rows of every step: the amplitudes the run used.
std::string source_rows(const std::string &listing) {
   std::string        rows;
   std::istringstream lines(listing);
   bool               in_table = false;
   for (std::string line; std::getline(lines, line);) {
      if (line.rfind("***  Sources", 0) == 0) in_table = true;
      else if (in_table && line.rfind("           1 ", 0) == 0) rows += line + "\n";
      else if (line.empty()) in_table = false;
   }
   return rows;
}

// A coil current given as a formula of t runs exactly as the built-in
// sinusoid it spells out.
TEST(SlabRampRun, AFormulaTimeFunctionDrivesTheRunAsTheSinusoidItSpellsOut) {
   ScratchDirectory formula_dir, sinusoid_dir;
   SLAB_RUN         formula, sinusoid;
   formula.time_variation =
       "* TIME_ID * OPTION *\n1 11\n* FUNCTION f(t) * t(sec) *\nf(t) = cos(2*PI*50.*t);;\n";
   sinusoid.time_variation =
       "* TIME_ID * OPTION *\n1 2\n*  AMPLITUDE   *  TCYCLE(s)   *   PHASE(deg)  *\n1 0.02 0\n";
   const RUN_RESULT by_formula = run_in(formula_dir, formula);
   const RUN_RESULT by_sinusoid = run_in(sinusoid_dir, sinusoid);
   ASSERT_EQ(by_formula.failure, "");
   ASSERT_EQ(by_sinusoid.failure, "");
   const std::string rows = source_rows(by_formula.listing);
   EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 9) << rows;
   EXPECT_EQ(rows, source_rows(by_sinusoid.listing));
   const double difference = stored_solutions_difference(formula_dir.path(), sinusoid_dir.path());
   EXPECT_GE(difference, 0.0);
   EXPECT_LT(difference, 1e-12);
}

}  // namespace
