// output/test_slab_ramp_run.cpp
// The replay of a transient run through the real program, against a closed
// form. A conducting slab (w x d x L = 100 x 10 x 20 mm, sigma = 1 MS/m)
// sits at the centre of a Helmholtz pair of filament loops (R = 0.5 m, five
// times the slab's largest side) whose current rises at a constant rate.
// Once the start-up has decayed (mu0 sigma d^2 = 0.13 ms against steps of
// 0.1 ms, backward Euler) the eddy currents are steady: the Saint-Venant
// torsion problem of the w x d section, with the Joule loss
//   P = sigma dB/dt^2 beta w d^3 L / 4,
//   beta = (1/3) (1 - (192 / pi^5) (d / w) sum_{n odd} tanh(n pi w / 2d) / n^5).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/files.h"
#include "mesh/solutions_file.h"
#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double SIGMA = 1e6, W = 0.1, D = 0.01, L = 0.02;
const double R = 0.5, CURRENT_RATE = 1e6;   // A/s in each loop: RAMP below

double closed_form_loss() {
   const double B_dot = std::pow(0.8, 1.5) * MU0 * CURRENT_RATE / R;
   double sum = 0.0;
   for (int n = 1; n < 200; n += 2) sum += std::tanh(n * M_PI * W / (2 * D)) / std::pow(n, 5);
   const double beta = (1.0 / 3.0) * (1.0 - 192.0 / std::pow(M_PI, 5) * (D / W) * sum);
   return SIGMA * B_dot * B_dot * beta * W * D * D * D * L / 4.0;
}

// The ramp of the coil current, 1e6 A/s from 0.
const char *const RAMP =
    "* TIME_ID * OPTION *\n1 0\n"
    "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
    "0 1.e6 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";

struct SLAB_RUN {
   int         cells_across = 1;   // cells across d; 10x as many across w, 2x along L
   int         time_diff = 3;
   int         solve = 1;          // 0: post-processing only, on an earlier job's files
   std::string time_variation = RAMP;   // the cards after "* NO_DATA *"
};

std::string axis_card(const char *axis, double half) {
   std::ostringstream s;
   s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
     << axis << "_AIR_UPPER *\n-0.3 " << -half << " " << half << " 0.3\n";
   return s.str();
}

std::string control_input(const SLAB_RUN &r) {
   const int          air = 5;
   std::ostringstream s;
   s << "* RLS_NO *\nr12.0\n* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n"
     << r.solve << " " << r.solve << "\n* SOLVE_EQUATION * POST_PROCESSING *\n"
     << r.solve << " 1\n"
     << "* STATIC * STEP * AC * TRANSIENT * MOTION * NON_LINEAR * TEMP_DEPEND * STEADY_CURRENT *\n"
        "0 0 0 1 0 0 0 0\n"
        "* POTENTIAL * NODAL_FORCE_OPTION * PHI_OPTION * FIXED_COORDINATE *\n0 0 0 0\n"
        "* TREE_GAUGE * REGULARIZATION * RENUMBERING * SCALING * LINE_SEARCH * MATRIX_ASYMMETRICITY *\n"
        "-1 1 1 0 0 0\n"
        "* NODE_ORDER * EDGE_ORDER * METRIC_MOD * QUAD_TRI * CALC_IND * THIN_ELEM * PARALLEL_NO * PARALLEL_OPTION *\n"
        "1 1 0 0 0 0 1 0\n"
        "* ICCG_CONV * ACCEL_FACTOR * DIV_FACTOR * DIV_ITERATIONS * SOLVER * THETA * THETA_NETWORK * THETA_MOTION * MAX_ITERATIONS *\n"
        "1.e-10 1.1 10.0 100 0 1.0 0 0 0\n"
        "* NON_LINEAR_CONV * RELAXATION * NO_ITERATIONS * INIT_OPTION * ICCG_CONV_RATIO * CHECK_B * DELTA_A * NON_LINEAR_METHOD *\n"
        "1.e-4 1.0 30 0 0 0 0 0\n"
        "* POINTS_IN_1D * POINT_IN_TRIANGLE * MAT_POINTS *\n2 3 0\n"
        "* INITIAL_STEP * DATA_TYPE * INITIAL_PHASE * MULTI *\n-1 0 0 0\n"
        "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
        "10 0.0 1.e-4 0 0 0 0 0 0 0\n"
        "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * ALL_STEP_OUTPUT * CONT *\n"
     << "1 10 1 " << r.time_diff << " 0 0 0\n"
     << "* INPUT_MESH_FILE * UNIT * NO_MESH * MESHLESS *\n0 0 0 0\n"
        "* POST_DATA_FILE * ELEM_OUT * NODE_OUT * NUMBER_OUTPUT_MATS * AVERAGE * WIDE * SUF_OPTION * POST_COORDINATE * COIL_OPTION * POST_FFT *\n"
        "0 1 1 0 0 1 0 0 0 0\n"
        "* MESH * CURRENT * MAGNETIC * FORCE_J_B * FORCE_NODAL * DISP * ELEM * HEAT * MAGNETIZATION * IRON_LOSS * E * COIL_FORCE *\n"
        "0 0 0 0 0 0 0 0 0 0 0 0\n"
        "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n"
        "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n"
        "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
        "* GEOMETRY * DELTA * NO_LAYERS * ADD_SYMMETRY * PITCH *\n0 0 0 0 0\n"
        "* COORDINATE * NO_COORDINATES *\nCOORDINATE 0\n"
        "* FAR_BOUNDARY_CONDITION *\n0\n* DISTANCE_JUDGE(m) *\n1.e-6\n"
        "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n* NO_A0_LINES *\n0\n"
        "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n"
     << axis_card("X", W / 2) << axis_card("Y", D / 2) << axis_card("Z", L / 2);
   const int n = r.cells_across;
   const struct {
      const char *axis;
      int         cells;
   } divisions[] = {{"X", 10 * n}, {"Y", n}, {"Z", 2 * n}};
   for (const auto &a : divisions)
      s << "*  " << a.axis << "DIV_AIR_LOWER * " << a.axis << "DIV_MAT  * " << a.axis
        << "DIV_AIR_UPPER *\n-" << air << " " << a.cells << " -" << air << "\n";
   // Air cells growing by 1.6 away from the slab on every side.
   for (int side = 0; side < 6; side++) {
      s << "* DIVISION_RATIO *\n";
      for (int k = 0; k < air; k++)
         s << std::pow(1.6, side % 2 == 0 ? air - 1 - k : k) << (k + 1 < air ? " " : "\n");
   }
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 0 " << SIGMA << " 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 2 0 0 1 0\n"
     << "LOOP 1 " << R << " " << R / 2 << " 0 0\nLOOP 1 " << R << " " << -R / 2 << " 0 0\n"
     << "END\n* END *\nEND\n* NO_DATA *\n1 0\n"
     << r.time_variation << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return s.str();
}

// The total of the last Joule table of the listing; NaN without one.
double last_joule_total(const std::string &listing) {
   const std::string key = "        Total      ";
   const size_t      at = listing.rfind(key);
   if (at == std::string::npos) return NAN;
   return std::strtod(listing.c_str() + at + key.size(), nullptr);
}

// The printed steps: from the first step banner to the missing-step line.
std::string step_blocks(const std::string &listing) {
   const size_t first = listing.find("*                            Step No.");
   const size_t end = listing.find("****  time step");
   if (first == std::string::npos || end == std::string::npos) return "";
   return listing.substr(first, end - first);
}

struct RUN_RESULT {
   std::string failure, listing;
};

RUN_RESULT run_in(const ScratchDirectory &dir, const SLAB_RUN &r) {
   write_whole_file(dir.file("input"), control_input(r));
   RUN_RESULT result;
   result.failure = run_program(dir.path());
   result.listing = read_whole_file(dir.file("output"));
   return result;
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
