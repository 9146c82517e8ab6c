// Whole AC jobs on a conducting slab in a uniform 50 Hz field: the stored
// solution is one complex record at step 0, time 0, and its B at the
// element centres follows the one-dimensional skin-effect solution
// B_x(z) = B0 cosh((1 + j) z / delta) / cosh((1 + j) d / delta), with an
// error that falls as h^2 and is the same for every complex solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "json/libZDLOJson.h"
#include "main/phases.h"
#include "main/slab_column_support.h"
#include "main/zendrel.h"
#include "mesh/flux_density.h"
#include "mesh/mesh_dump.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"

namespace {

typedef std::complex<double> C;

const double mu0 = 1.2566370614359173e-6;   // H/m
const double pi = 3.14159265358979323846;
const double slab = 0.02;          // m, d: the conductor 0 < z < d
const double air = 0.01;           // m above it
const double cell_width = 0.01;    // m, the one cell across x and y
const double sigma = 5.0e7;        // S/m
const double B0 = 1.0e-3;          // T
const double frequency = 50.0;     // Hz

double skin_depth() { return std::sqrt(2.0 / (2.0 * pi * frequency * mu0 * sigma)); }

C exact_Bx(double z) {
   const C k = C(1.0, 1.0) / skin_depth();
   return B0 * std::cosh(k * z) / std::cosh(k * slab);
}

// A linear AC job on a generated column: the conductor (MAT 1, no electric
// potential) under air (MAT 2, reduced potential), the field of one UNIF
// element at 50 Hz, Bn0 on z = 0 and both y faces, the far boundary free.
// The same slab as a transient job: the source on its sinusoid, THETA 0.5,
// steps_per_period steps of a period for no_periods periods, every step
// stored.
struct TRANSIENT_PLAN {
   int steps_per_period = 0, no_periods = 0;   // 0: the AC job
};

std::string ac_cards() {
   std::ostringstream in;
   in << "* FREQUENCY *\n" << frequency << " 0 0 0\n"
      << "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 180 30\n";
   return in.str();
}

std::string transient_cards(const TRANSIENT_PLAN &plan) {
   std::ostringstream in;
   in.precision(17);
   in << "* NO_STEPS * INITIAL_TIME * DELTA_TIME * NO_DATA * CYCLE * N_CORRECT * N_BACK * "
         "TP_EEC_OPTION * TP_STEP * CYCLE_OPTION *\n"
      << plan.steps_per_period * plan.no_periods << " 0.0 "
      << 1.0 / frequency / plan.steps_per_period << " 0 0 0 0 0 0 0\n"
      << "* INITIAL_STEP * LAST_STEP * STEP_INTERVAL * TIME_DIFF * RESTART_FILE_OPTION * "
         "ALL_STEP_OUTPUT * CONT *\n1 1 1 0 0 0 0\n";
   return in.str();
}

std::string control_input(int no_cells, int solver, const char *job1 = "1 1",
                          const char *job2 = "1 0", TRANSIENT_PLAN plan = {},
                          bool average_heat = false, bool asymmetric = false) {
   const bool transient = plan.steps_per_period > 0;
   std::ostringstream sources;
   sources.precision(17);
   sources << "COIL 1 1 1 0 0 1 0\nUNIF " << B0 << " 0 0 0\nEND\n";
   SLAB_COLUMN_JOB j;
   j.job1 = job1, j.job2 = job2;
   j.kinds = transient ? "0 0 0 1 0 0 0 0" : "0 0 1 0 0 0 0 0";
   j.asymmetric = asymmetric ? 1 : 0;
   j.solver = solver;
   j.theta = transient ? 0.5 : 0.0;
   j.time_cards = transient ? transient_cards(plan) : ac_cards();
   j.average_heat = average_heat ? 1 : 0;
   j.cell_width = cell_width;
   j.slab = slab, j.air = air;
   j.slab_cells = no_cells, j.air_cells = no_cells / 4;
   j.sigma = sigma;
   j.air_potential = 1;
   j.sources = sources.str();
   j.period = 1.0 / frequency;
   return slab_column_input(j);
}

ChildResult run_whole_job(const ScratchDirectory &dir) {
   const std::string directory = dir.path();
   return run_in_child([&] {
      run_zendrel_in(directory);
      // The summary the run filed (the post pass writes "output.json").
      printf("%s\n", toJSONZDLOJson("%18.11e").c_str());
      fflush(stdout);
   });
}

// In a child: the record of "solutions" ("record <step> <time> <doubles>
// <total_no_unknowns> <bytes left>") and the complex B at the centre of
// every conductor element ("B <z> <Bx re> <Bx im> <By re> ... <Bz im>").
void print_stored_record(const std::string &directory) {
   read_model_and_numbering(directory);
   ffile_open(ffile_solutions, "r");
   const _SOLUTIONS_HEADER header = pass_over_solutions_table(ffile_solutions);
   int moving = 0, count = 0;
   read_moving_source_words(ffile_solutions, &moving, &count);
   const unsigned long before = bytes_left_in_file(ffile_solutions);
   int    step = -1;
   double time = -1.0;
   std::vector<double> X(2 * (size_t)header.total_no_unknowns);
   blocked_read(&step, sizeof step, 1, ffile_solutions);
   blocked_read(&time, sizeof time, 1, ffile_solutions);
   blocked_read(X.data(), sizeof(double), X.size(), ffile_solutions);
   printf("record %d %.17g %lu %d %lu\n", step, time,
          (before - sizeof step - sizeof time) / sizeof(double), header.total_no_unknowns,
          bytes_left_in_file(ffile_solutions));
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->center[2] > slab) continue;
      const double *c = e->type->center;
      double B6[6];
      complex_B_in_a_v_element(e, omega_control->omega, X.data(), c[0], c[1], c[2], B6);
      printf("B %.17g", e->center[2]);
      for (double b : B6) printf(" %.17g", b);
      printf("\n");
   }
   fflush(stdout);
}

struct SlabField {
   int                 step = -1;
   double              time = -1.0;
   unsigned long       doubles = 0, bytes_left = 1;
   int                 total_no_unknowns = 0;
   std::vector<double> z;
   std::vector<C>      Bx;
   double              largest_transverse = 0.0;   // |By|, |Bz| over B0
   std::string         summary;                    // the JSON document of the run
};

// A solver setting from 100 on is setting - 100 on asymmetric storage.
SlabField run_slab(int no_cells, int solver) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(no_cells, solver % 100, "1 1", "1 0", {},
                                                     false, solver >= 100));
   SlabField f;
   const ChildResult job = run_whole_job(dir);
   EXPECT_EQ(job.status, 0) << job.err;
   if (job.status != 0) return f;
   f.summary = job.out;
   const std::string directory = dir.path();
   const ChildResult replay = run_in_child([&] { print_stored_record(directory); });
   EXPECT_EQ(replay.status, 0) << replay.err;
   std::istringstream lines(replay.out);
   for (std::string tag; lines >> tag;) {
      if (tag == "record") {
         lines >> f.step >> f.time >> f.doubles >> f.total_no_unknowns >> f.bytes_left;
      } else if (tag == "B") {
         double z, b[6];
         lines >> z >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5];
         f.z.push_back(z);
         f.Bx.push_back(C(b[0], b[1]));
         f.largest_transverse = std::max(
             {f.largest_transverse, std::hypot(b[2], b[3]) / B0, std::hypot(b[4], b[5]) / B0});
      }
   }
   return f;
}

struct SlabErrors {
   double magnitude, phase_degrees;
};

SlabErrors errors_of(const SlabField &f) {
   SlabErrors e = {0.0, 0.0};
   for (size_t k = 0; k < f.z.size(); k++) {
      const C exact = exact_Bx(f.z[k]);
      e.magnitude = std::max(e.magnitude, std::fabs(std::abs(f.Bx[k]) - std::abs(exact)) /
                                              std::abs(exact));
      e.phase_degrees =
          std::max(e.phase_degrees, std::fabs(std::arg(f.Bx[k] / exact)) * 180.0 / pi);
   }
   return e;
}

// Each mesh is solved once per process.
const SlabField &slab_of(int no_cells, int solver) {
   static std::map<std::pair<int, int>, SlabField> solved;
   auto found = solved.find({no_cells, solver});
   if (found == solved.end()) found = solved.emplace(std::make_pair(no_cells, solver),
                                                     run_slab(no_cells, solver)).first;
   return found->second;
}

}  // namespace

TEST(AcSlab, TheSolutionIsOneComplexRecordAtStepZero) {
   const SlabField &f = slab_of(8, 0);
   EXPECT_EQ(f.step, 0);
   EXPECT_EQ(f.time, 0.0);
   EXPECT_GT(f.total_no_unknowns, 0);
   EXPECT_EQ(f.doubles, 2ul * (unsigned long)f.total_no_unknowns);
   EXPECT_EQ(f.bytes_left, 0ul);
   EXPECT_EQ(f.z.size(), 8u);
   // One solve: one entry in each of the summary's solver lists.
   const size_t start = f.summary.find("\"ICCG\":{");
   ASSERT_NE(start, std::string::npos) << f.summary;
   const std::string lists = f.summary.substr(start, f.summary.find('}', start) - start);
   EXPECT_EQ(lists.find("\"ICCG\":{\"CONVERGE\":[[true]],\"ITERATION\":[["), 0u) << lists;
   EXPECT_NE(lists.find("],\"RESIDUAL\":[["), std::string::npos) << lists;
   EXPECT_EQ(std::count(lists.begin(), lists.end(), ','), 2) << lists;   // between the lists only
}

// NaN in the stored H block reaches the residual of the solve, which stops
// the run instead of storing a meaningless phasor.
TEST(AcSlab, ANonFiniteResidualStopsTheRun) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(8, 0, "1 1", "0 0"));
   const ChildResult make = run_whole_job(dir);
   ASSERT_EQ(make.status, 0) << make.err;
   std::string matrices = read_whole_file(dir.file("system_matrices"));
   int32_t no_entries = 0;
   std::memcpy(&no_entries, &matrices[4], sizeof no_entries);
   const double nan = std::numeric_limits<double>::quiet_NaN();
   // H stands before C, the last block of the file.
   std::memcpy(&matrices[matrices.size() - 16 * (size_t)no_entries], &nan, sizeof nan);
   write_whole_file(dir.file("system_matrices"), matrices);
   write_whole_file(dir.file("input"), control_input(8, 0, "0 0", "1 0"));
   const ChildResult solve = run_whole_job(dir);
   EXPECT_EQ(solve.status, 1);
   EXPECT_NE(solve.err.find("Residual have NaN"), std::string::npos) << solve.err;
   EXPECT_NE(read_whole_file(dir.file("check")).find("Residual have NaN"), std::string::npos);
}

TEST(AcSlab, SkinEffectFollowsTheExactSolutionAndConvergesAsHSquared) {
   const SlabErrors coarse = errors_of(slab_of(8, 0)), fine = errors_of(slab_of(16, 0));
   printf("[ AC slab ] d = %.2f delta: 8 cells |B| %.3f%%, phase %.3f deg; 16 cells |B| %.3f%%, "
          "phase %.3f deg\n",
          slab / skin_depth(), 100 * coarse.magnitude, coarse.phase_degrees,
          100 * fine.magnitude, fine.phase_degrees);
   EXPECT_LE(coarse.magnitude, 0.02);
   EXPECT_LE(coarse.phase_degrees, 0.6);
   EXPECT_LE(fine.magnitude, 0.005);
   EXPECT_LE(fine.phase_degrees, 0.15);
   EXPECT_LT(fine.magnitude, 0.35 * coarse.magnitude);
   EXPECT_LT(fine.phase_degrees, 0.35 * coarse.phase_degrees);
   EXPECT_LT(slab_of(16, 0).largest_transverse, 1e-6);
}

// Asymmetric storage (the same values in both triangles) takes the
// incomplete-LU solvers: BiCGSTAB for SOLVER 0, BiCG for SOLVER 1.
TEST(AcSlab, EveryComplexSolverGivesTheSameField) {
   const SlabField &cocg = slab_of(8, 0);
   ASSERT_EQ(cocg.Bx.size(), 8u);
   for (int solver : {1, 3, 4, 100, 101}) {
      SCOPED_TRACE(solver);
      const SlabField &f = slab_of(8, solver);
      ASSERT_EQ(f.Bx.size(), cocg.Bx.size());
      for (size_t k = 0; k < f.Bx.size(); k++) EXPECT_LE(std::abs(f.Bx[k] - cocg.Bx[k]), 1e-7 * B0);
   }
}

namespace {

// In a child: B at the centre of every conductor element for every stored
// step of a transient job ("S <step> <time>", then "B <z> <Bx> <By> <Bz>").
void print_stored_steps(const std::string &directory) {
   read_model_and_numbering(directory);
   for_each_stored_step([](int step, double time, const std::vector<double> &x) {
      printf("S %d %.17g\n", step, time);
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->center[2] > slab) continue;
         double B[3];
         B_at_element_center_in_total_region(e, x.data(), B);
         printf("B %.17g %.17g %.17g %.17g\n", e->center[2], B[0], B[1], B[2]);
      }
   });
   fflush(stdout);
}

}  // namespace

// The transient job driven by the sinusoid settles into the periodic state
// whose first harmonic over the sixth period is the AC phasor.
TEST(AcSlab, TheSixthPeriodOfATransientRunHasTheAcPhasor) {
   const TRANSIENT_PLAN plan = {64, 6};
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(8, 0, "1 1", "1 0", plan));
   const ChildResult job = run_whole_job(dir);
   ASSERT_EQ(job.status, 0) << job.err;
   const std::string directory = dir.path();
   const ChildResult replay = run_in_child([&] { print_stored_steps(directory); });
   ASSERT_EQ(replay.status, 0) << replay.err;
   const int M = plan.steps_per_period, first = (plan.no_periods - 1) * M + 1;
   const double omega = 2.0 * pi * frequency;
   std::map<double, C> harmonic;   // by the element centre's z
   int step = -1, no_steps = 0;
   double time = 0.0;
   std::istringstream lines(replay.out);
   for (std::string tag; lines >> tag;) {
      if (tag == "S") {
         lines >> step >> time;
         no_steps++;
      } else if (tag == "B") {
         double z, B[3];
         lines >> z >> B[0] >> B[1] >> B[2];
         if (step >= first) harmonic[z] += 2.0 / M * B[0] * std::exp(C(0.0, -omega * time));
      }
   }
   EXPECT_EQ(no_steps, plan.no_periods * M + 1);   // step 0 and every step after it
   const SlabField &ac = slab_of(8, 0);
   ASSERT_EQ(harmonic.size(), ac.z.size());
   double largest = 0.0;
   for (size_t k = 0; k < ac.z.size(); k++) {
      const auto found = harmonic.lower_bound(ac.z[k] - 1e-9);
      ASSERT_NE(found, harmonic.end());
      EXPECT_NEAR(found->first, ac.z[k], 1e-9);
      largest = std::max(largest, std::abs(found->second - ac.Bx[k]) / B0);
   }
   printf("[ AC slab ] transient sixth period against the phasor: %.3f%% of B0\n", 100 * largest);
   EXPECT_LT(largest, 0.01);
}

namespace {

// The one-cycle Joule loss of the conductor per unit face area of a slab
// of thickness 2d between two faces at H0 (the model is its half above the
// mid-plane, one face): (H0^2 / (2 sigma delta)) (sinh u - sin u) / (cosh u + cos u),
// u = 2d / delta.
double exact_loss_per_area() {
   const double delta = skin_depth(), u = 2.0 * slab / delta, H0 = B0 / mu0;
   return H0 * H0 / (2.0 * sigma * delta) * (std::sinh(u) - std::sin(u)) /
          (std::cosh(u) + std::cos(u));
}

// The total of the one-cycle table the AVERAGE pass filed in the summary.
double filed_joule_total(const std::string &summary) {
   const std::string key = "\"TOTAL\":[";
   const size_t      heat = summary.find("\"HEAT\":{\"JOULE\":");
   const size_t      at = heat == std::string::npos ? heat : summary.find(key, heat);
   return at == std::string::npos ? NAN : std::strtod(summary.c_str() + at + key.size(), nullptr);
}

double slab_loss_error(int no_cells) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(no_cells, 0, "1 1", "1 1", {}, true));
   const ChildResult job = run_whole_job(dir);
   EXPECT_EQ(job.status, 0) << job.err;
   const double total = filed_joule_total(job.out);
   EXPECT_TRUE(std::isfinite(total)) << job.out;
   return std::fabs(total / (exact_loss_per_area() * cell_width * cell_width) - 1.0);
}

}  // namespace

// The post-processing pass averages the Joule loss over one cycle straight
// from the phasors: it meets the skin-effect loss of the slab.
TEST(AcSlab, TheOneCycleJouleLossMeetsTheSkinEffectLoss) {
   const double coarse = slab_loss_error(8), fine = slab_loss_error(16);
   printf("[ AC slab ] one-cycle loss: 8 cells %.3f%%, 16 cells %.3f%%\n", 100 * coarse,
          100 * fine);
   EXPECT_LE(coarse, 0.015);
   EXPECT_LE(fine, 0.004);
   EXPECT_LT(fine, 0.35 * coarse);
}
