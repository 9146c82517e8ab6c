// Non-linear iron through the real program: a UNIF source on a block mesh,
// iron of a B-H curve (material 1, total potential) in air (material 2,
// reduced potential), one static step, B read back at the element centres.
// Truth: the same model with a constant permeability, and the magnetic
// circuit whose every point sees the source's H0, so B = B_curve(H0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/non_linear_run_support.h"
#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

using namespace non_linear_run;

struct NL_RUN {
   int         non_linear = 1;
   int         method = 0;        // NON_LINEAR_METHOD
   int         line_search = 0;
   int         mat_points = 0;
   double      relaxation = 1.0;
   int         no_iterations = 30;
   double      non_linear_conv = 1e-10;
   double      iccg_conv = 1e-12;
   double      iccg_conv_ratio = 0.0;
   double      check_b = 0.0;
   int         parallel = 1;
   int         element_type = 0;
   int         far_boundary = 0;
   double      mu_r = 1000.0;     // of the iron when linear
   CURVE       curve = {{0.0, 0.0}, {1000.0, 1.2566370614359172}};
   std::string coil = "UNIF 0 0 0.1 0";
   AXIS        x = {-0.3, -0.04, 0.04, 0.3, 3, 4}, y = x, z = x;
   std::string restart = "-1 0 0 0";   // INITIAL_STEP card
   int         no_steps = 1;
};

std::string control_input(const NL_RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.parallel = r.parallel;
   std::string leading = static_run_leading_cards(cards);
   // Post-processing writes "output.json"; the energy listing is not wanted.
   leading = replaced(leading, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                      "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   leading = replaced(leading, "MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                      "MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   leading = replaced(leading, "1 0 0 0 0 0 0 0\n* POTENTIAL",
                      "1 0 0 0 0 " + std::to_string(r.non_linear) + " 0 0\n* POTENTIAL");
   leading = replaced(leading, "0 0 1 0 0 0\n", "0 0 1 0 " + std::to_string(r.line_search) + " 0\n");
   std::ostringstream solver, non_linear;
   solver.precision(17), non_linear.precision(17);
   solver << r.iccg_conv << " 1.1 10.0";
   leading = replaced(leading, "1.e-10 1.1 10.0", solver.str());
   non_linear << r.non_linear_conv << " " << r.relaxation << " " << r.no_iterations << " 0 "
              << r.iccg_conv_ratio << " " << r.check_b << " 0 " << r.method << "\n";
   leading = replaced(leading, "1.e-4 1.0 30 0 0 0 0 0\n", non_linear.str());
   leading = replaced(leading, "2 3 0\n", "2 3 " + std::to_string(r.mat_points) + "\n");
   if (r.restart != "-1 0 0 0" || r.no_steps != 1) {
      const std::string steps = std::to_string(r.no_steps);
      leading = replaced(leading, "-1 0 0 0\n* NO_STEPS", r.restart + "\n* NO_STEPS");
      leading = replaced(leading, "\n1 0.0 1.0 0", "\n" + steps + " 0.0 1.0 0");
      leading = replaced(leading, "\n1 1 1 0 0 0 0\n", "\n1 " + steps + " 1 0 0 0 0\n");
   }
   leading = replaced(leading, "* FAR_BOUNDARY_CONDITION *\n0\n",
                      "* FAR_BOUNDARY_CONDITION *\n" + std::to_string(r.far_boundary) + "\n");
   std::ostringstream s;
   s.precision(17);
   s << leading
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n"
     << r.element_type << " 0 0 0\n";
   put_axis_cards(s, r.x, r.y, r.z);
   const bool iron_curve = r.non_linear != 0;
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 " << (iron_curve ? 1 : 0) << " 0 " << (iron_curve ? 1.0 : r.mu_r)
     << " 0 0 0 0 0\n"
     << "2 1 0 0 1 0 0 0 0 0\n";
   std::string closing = static_run_closing_cards("COIL 1 1 1 0 0 1 0\n" + r.coil + "\n");
   // The curve counts close the input.
   if (iron_curve) closing = closing.substr(0, closing.rfind("0 0 0 0 0\n")) + curve_cards(r.curve);
   s << closing;
   return s.str();
}

struct RUN_RESULT {
   std::string              failure;
   std::vector<ELEMENT_B>   field;
   std::string              listing, check, json;
};

RUN_RESULT run(const NL_RUN &r) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   if (const char *keep = std::getenv("NL_KEEP")) write_whole_file(keep, control_input(r));
   RUN_RESULT result;
   result.failure = run_program(dir.path());
   result.listing = read_whole_file(dir.file("output"));
   result.check = read_whole_file(dir.file("check"));
   result.json = read_whole_file(dir.file("output.json"));
   if (result.failure.empty()) result.field = total_region_B(dir.path(), &result.failure);
   return result;
}

double norm(const std::array<double, 3> &v) { return std::hypot(v[0], v[1], v[2]); }

// ---- the linear curve through the non-linear path -----------------------------------------

CURVE straight_curve(double mu_r) { return {{0.0, 0.0}, {1000.0, mu_r * MU0 * 1000.0}}; }

// A straight curve is a constant permeability (the last segment goes on):
// every method, with and without line search, and both evaluation places
// give the linear run's B to 1e-5 of max |B|. The vacuum-reluctivity fixed
// point contracts by 1 - 1/mu_r per iteration, so it is shown on mu_r 2.
TEST(NonLinearRun, StraightCurveGivesTheLinearField) {
   const struct {
      int    method, line_search, mat_points;
      double mu_r;
   } cases[] = {{0, 0, 0, 1000}, {0, 1, 0, 1000}, {0, 0, 1, 1000}, {0, 1, 1, 1000},
                {1, 0, 0, 1000}, {1, 0, 1, 1000}, {-1, 0, 1, 2}};
   for (const auto &c : cases) {
      SCOPED_TRACE("method " + std::to_string(c.method) + ", line search " +
                   std::to_string(c.line_search) + ", MAT_POINTS " + std::to_string(c.mat_points));
      NL_RUN linear;
      linear.non_linear = 0, linear.mu_r = c.mu_r;
      const RUN_RESULT truth = run(linear);
      ASSERT_EQ(truth.failure, "") << tail(truth.check);
      double largest = 0.0;
      for (const ELEMENT_B &e : truth.field) largest = std::max(largest, norm(e.B));
      ASSERT_GT(largest, 0.1);
      NL_RUN r;
      r.method = c.method, r.line_search = c.line_search, r.mat_points = c.mat_points;
      r.curve = straight_curve(c.mu_r);
      r.no_iterations = 60;
      const RUN_RESULT got = run(r);
      ASSERT_EQ(got.failure, "") << tail(got.check);
      ASSERT_EQ(got.field.size(), truth.field.size());
      double worst = 0.0;
      for (size_t k = 0; k < got.field.size(); k++)
         for (int i = 0; i < 3; i++)
            worst = std::max(worst, std::fabs(got.field[k].B[i] - truth.field[k].B[i]));
      EXPECT_LT(worst, 1e-5 * largest);
      EXPECT_NE(newton_record(got.json).find("\"CONVERGE\":[true]"), std::string::npos)
          << newton_record(got.json);
      EXPECT_NE(got.listing.find("Non_linear iteration No.    1   error ="), std::string::npos);
      if (c.method != 0) {
         EXPECT_NE(got.listing.find("   Fixed-Point error = "), std::string::npos);
      }
      if (c.line_search != 0) {
         EXPECT_NE(got.listing.find("searched tau="), std::string::npos);
         EXPECT_NE(got.check.find("tau=   0.0000e+00  residual="), std::string::npos);
      }
   }
}

// ---- the magnetic circuit ----------------------------------------------------------------

// An iron bar 10 x 10 mm spanning the box along x in air; the free end
// walls close the circuit without reluctance, so every point of the bar sees
// the source's H0 and B_x = B_curve(H0): on the first segment, at the knee
// and beyond the last point, on hexahedra and on five-tetrahedron blocks.
TEST(NonLinearRun, MagneticCircuitFollowsTheCurve) {
   const CURVE curve = {{0, 0}, {100, 0.8}, {300, 1.4}, {1000, 1.7}, {5000, 2.0}};
   for (const int element_type : {0, 2})
      for (const double H0 : {50.0, 300.0, 8000.0}) {
         SCOPED_TRACE("element type " + std::to_string(element_type) + ", H0 " +
                      std::to_string(H0));
         NL_RUN r;
         r.curve = curve;
         r.element_type = element_type;
         r.far_boundary = 1;
         r.x = {-0.02, -0.02, 0.02, 0.02, 0, 3};
         r.y = r.z = {-0.02, -0.005, 0.005, 0.02, 2, 2};
         std::ostringstream coil;
         coil.precision(17);
         coil << "UNIF " << MU0 * H0 << " 0 0 0";
         r.coil = coil.str();
         r.line_search = 1;
         const RUN_RESULT got = run(r);
         ASSERT_EQ(got.failure, "") << tail(got.check);
         ASSERT_FALSE(got.field.empty());
         const double expected = B_of_curve(curve, H0);
         int in_bar = 0;
         for (const ELEMENT_B &e : got.field) {
            if (!inside(r.y, e.centre[1]) || !inside(r.z, e.centre[2])) continue;
            in_bar++;
            EXPECT_NEAR(e.B[0], expected, 1e-5 * expected);
            EXPECT_LT(std::fabs(e.B[1]), 1e-5 * expected);
            EXPECT_LT(std::fabs(e.B[2]), 1e-5 * expected);
         }
         EXPECT_GT(in_bar, 0);
      }
}

}  // namespace

namespace {

// The iron cube at the knee of a smooth 200-point curve: once the error is
// below 1e-3, each Newton step squares it (e_k+1 <= 100 e_k^2) until the
// linear solves' floor; the fixed point is shown for contrast.
TEST(NonLinearRun, NewtonConvergesQuadratically) {
   NL_RUN r;
   r.curve = smooth_curve(200);
   r.coil = "UNIF 0 0 0.5 0";
   r.iccg_conv = 1e-13, r.iccg_conv_ratio = 1e-8, r.non_linear_conv = 1e-11;
   // Per Gauss point and once per element.
   for (const int mat_points : {1, 0}) {
      SCOPED_TRACE("MAT_POINTS " + std::to_string(mat_points));
      r.mat_points = mat_points;
      const RUN_RESULT newton = run(r);
      ASSERT_EQ(newton.failure, "") << tail(newton.check);
      const std::vector<double> e = iteration_errors(newton.listing);
      ASSERT_GE(e.size(), 3u);
      int squared = 0;
      for (size_t k = 0; k + 1 < e.size(); k++) {
         std::printf("MAT_POINTS %d  k %2zu  e_k %10.3e  e_k+1/e_k^2 %10.3e\n", mat_points, k + 1,
                     e[k], e[k + 1] / (e[k] * e[k]));
         if (e[k] > 1e-3 || e[k + 1] <= 1e-11) continue;
         EXPECT_LE(e[k + 1] / (e[k] * e[k]), 100.0) << "k " << k + 1;
         squared++;
      }
      EXPECT_GT(squared, 0);
      EXPECT_NE(newton_record(newton.json).find("\"CONVERGE\":[true]"), std::string::npos);
   }
   r.mat_points = 1;
   r.method = 1, r.no_iterations = 10;
   const RUN_RESULT fixed_point = run(r);
   ASSERT_EQ(fixed_point.failure, "") << tail(fixed_point.check);
   for (double error : iteration_errors(fixed_point.listing)) std::printf("fixed point %10.3e\n", error);
}

// What the listing and the summary say: no iteration at all, a step that
// ends at its limit, and the flux-density test.
TEST(NonLinearRun, ListingAndSummaryOfTheIteration) {
   const struct {
      const char *name;
      int         no_iterations;
      double      non_linear_conv, check_b;
      std::string record, listing_line;
   } cases[] = {
       {"no iterations", 0, 1e-10, 0.0,
        "\"NEWTON\":{\"CONVERGE\":[false],\"ITERATION\":[0],", ""},
       {"the limit", 2, 1e-10, 0.0, "\"NEWTON\":{\"CONVERGE\":[false],\"ITERATION\":[2],",
        "Max non_linear iteration.\n"},
       {"flux-density test", 30, 1e-10, -0.01, "\"NEWTON\":{\"CONVERGE\":[true],",
        "Max delta B = "},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      NL_RUN r;
      r.curve = smooth_curve(50);
      r.coil = "UNIF 0 0 0.5 0";
      r.no_iterations = c.no_iterations;
      r.non_linear_conv = c.non_linear_conv;
      r.check_b = c.check_b;
      const RUN_RESULT got = run(r);
      ASSERT_EQ(got.failure, "") << tail(got.check);
      EXPECT_EQ(newton_record(got.json).find(c.record), 0u) << newton_record(got.json);
      if (c.no_iterations == 0) {
         // The solution stays the zero it started from.
         for (const ELEMENT_B &e : got.field) EXPECT_EQ(norm(e.B), 0.0);
         EXPECT_EQ(got.listing.find("Non_linear iteration No."), std::string::npos);
      } else {
         EXPECT_NE(got.listing.find(c.listing_line), std::string::npos) << c.listing_line;
      }
   }
}

}  // namespace

namespace {

// A restart from a converged step: from the run's second step on, a
// starting residual below NON_LINEAR_CONV ends the step before any solve,
// with the line of iteration 0 and that residual in the summary. The same
// two steps without the restart iterate at step 2.
TEST(NonLinearRun, RestartStepThatStartsConvergedEndsAtOnce) {
   ScratchDirectory dir;
   NL_RUN           r;
   r.curve = smooth_curve(50);
   r.coil = "UNIF 0 0 0.5 0";
   r.non_linear_conv = 1e-6;
   r.x = r.y = r.z = {-0.3, -0.04, 0.04, 0.3, 2, 2};
   write_whole_file(dir.file("input"), control_input(r));
   ASSERT_EQ(run_program(dir.path()), "");
   ASSERT_EQ(std::rename(dir.file("solutions").c_str(), dir.file("old_solutions").c_str()), 0);
   r.restart = "1 0 0 0", r.no_steps = 2;
   write_whole_file(dir.file("input"), control_input(r));
   ASSERT_EQ(run_program(dir.path()), "") << tail(read_whole_file(dir.file("check")));
   const std::string listing = read_whole_file(dir.file("output"));
   const size_t step_2 = listing.find("----- Time step     2");
   ASSERT_NE(step_2, std::string::npos);
   const std::string after = listing.substr(step_2);
   EXPECT_EQ(after.find("Non_linear iteration No.    1"), std::string::npos) << after;
   const std::string key = "Non_linear iteration No.    0   error = ";
   const size_t      zero = after.find(key);
   ASSERT_NE(zero, std::string::npos) << after;
   const double error = std::stod(after.substr(zero + key.size(), 14));
   EXPECT_LT(error, 1e-6);
   // The summary files the step's own starting residual.
   const std::string record = newton_record(read_whole_file(dir.file("output.json")));
   EXPECT_NE(record.find("\"CONVERGE\":[true,true],\"ITERATION\":["), std::string::npos)
       << record;
   EXPECT_NE(record.find(",0],\"RESIDUAL\""), std::string::npos) << record;
   const size_t last = record.rfind(',');
   ASSERT_NE(last, std::string::npos);
   EXPECT_NEAR(std::stod(record.substr(last + 1)), error, 1e-5 * error) << record;
   // Without the restart the second step iterates.
   r.restart = "-1 0 0 0";
   const RUN_RESULT plain = run(r);
   ASSERT_EQ(plain.failure, "") << tail(plain.check);
   const std::string plain_after = plain.listing.substr(plain.listing.find("----- Time step     2"));
   EXPECT_NE(plain_after.find("Non_linear iteration No.    1"), std::string::npos);
}

}  // namespace

namespace {

// Two threads assemble the iron and solve: the one-thread field to 1e-7
// of max |B| (the threaded solves round differently); both converge with
// the line search, whose residual is the one the Newton step solves.
TEST(NonLinearRun, ThreadedRunGivesTheSerialField) {
   NL_RUN r;
   r.curve = smooth_curve(50);
   r.coil = "UNIF 0 0 0.5 0";
   r.line_search = 1;
   const RUN_RESULT serial = run(r);
   ASSERT_EQ(serial.failure, "") << tail(serial.check);
   EXPECT_NE(newton_record(serial.json).find("\"CONVERGE\":[true]"), std::string::npos);
   r.parallel = 2;
   const RUN_RESULT threaded = run(r);
   EXPECT_NE(newton_record(threaded.json).find("\"CONVERGE\":[true]"), std::string::npos);
   ASSERT_EQ(threaded.failure, "") << tail(threaded.check);
   ASSERT_EQ(threaded.field.size(), serial.field.size());
   double largest = 0.0, worst = 0.0;
   for (size_t k = 0; k < serial.field.size(); k++) {
      largest = std::max(largest, norm(serial.field[k].B));
      for (int i = 0; i < 3; i++)
         worst = std::max(worst, std::fabs(serial.field[k].B[i] - threaded.field[k].B[i]));
   }
   EXPECT_GT(largest, 0.5);
   EXPECT_LT(worst, 1e-7 * largest);
}

}  // namespace

namespace {

// ---- a curve with a segment steeper than vacuum -----------------------------------------------

// The saturated ring round a line current of the non_linear example (its
// deck and mesh from the source tree). Truth: the magnetic circuit,
// Phi = l * integral over r of B(NI / (2 pi r)), on the curve's straight
// segments; the 48-sided ring gives it to -0.21 %. The ring's H stays below
// 4000 A/m, so the flux does not depend on the curve's last segment.
const double RING_INNER = 0.02, RING_OUTER = 0.04, RING_LENGTH = 0.1, LINE_CURRENT = 500.0;

CURVE ring_curve(double last_B) {
   return {{0, 0},       {100, 0.6},    {200, 1.0},      {400, 1.3},    {800, 1.45},
           {1600, 1.55}, {4000, 1.65},  {10000, 1.72},   {40000, 1.8},  {200000, last_B}};
}

double magnetic_circuit_flux(const CURVE &curve) {
   const int    steps = 20000;
   const double dr = (RING_OUTER - RING_INNER) / steps;
   double       sum = 0.0;
   for (int i = 0; i < steps; i++) {
      const double r = RING_INNER + (i + 0.5) * dr;
      sum += B_of_curve(curve, LINE_CURRENT / (2.0 * M_PI * r)) * dr;
   }
   return RING_LENGTH * sum;
}

struct RING_RUN {
   std::string failure, listing, check, json;
};

RING_RUN run_ring(double last_B, int line_search) {
   const std::string example = std::string(ZENDREL_SOURCE_ROOT) + "/examples/non_linear/";
   std::string       deck = read_whole_file(example + "input");
   deck = replaced(deck, "\n200000 2.01\n", "\n200000 " + std::to_string(last_B) + "\n");
   deck = replaced(deck, "MATRIX_ASYMMETRICITY *\n-1 1 1 0 0 0\n",
                   "MATRIX_ASYMMETRICITY *\n-1 1 1 0 " + std::to_string(line_search) + " 0\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), deck);
   write_whole_file(dir.file("pre_geom"), read_whole_file(example + "pre_geom"));
   RING_RUN r;
   r.failure = run_program(dir.path());
   r.listing = read_whole_file(dir.file("output"));
   r.check = read_whole_file(dir.file("check"));
   r.json = read_whole_file(dir.file("output.json"));
   return r;
}

// With a last point of 1.98 T (differential relative permeability 0.895)
// full Newton steps, with or without the line search, ran round a cycle of
// four states and ended unconverged at 9 % of the flux. The check names the
// curve's steep points, the listing the cycle; the steep segment then takes
// its own slope in the Newton matrix and the ring's flux is the magnetic
// circuit's. The valid curve (2.01 T) converges as before in 6 iterations
// without a word of a cycle.
TEST(NonLinearRun, CurveSteeperThanVacuumLeavesItsCycle) {
   const struct {
      double last_B;
      int    line_search;
      bool   steep;
   } cases[] = {{1.98, 0, true}, {1.98, 1, true}, {2.01, 0, false}};
   for (const auto &c : cases) {
      SCOPED_TRACE("last B " + std::to_string(c.last_B) + ", LINE_SEARCH " +
                   std::to_string(c.line_search));
      const RING_RUN got = run_ring(c.last_B, c.line_search);
      ASSERT_EQ(got.failure, "") << tail(got.check);
      EXPECT_NE(got.json.find("\"CONVERGE\":[true]"), std::string::npos) << got.listing;
      const std::string key = "\"MAG_FLUX\":{\"FLUX\":[[";
      const size_t      at = got.json.find(key);
      ASSERT_NE(at, std::string::npos) << got.json;
      const double flux = std::strtod(got.json.c_str() + at + key.size(), nullptr);
      const double truth = magnetic_circuit_flux(ring_curve(c.last_B));
      EXPECT_NEAR(std::fabs(flux), truth, 0.005 * truth);
      const bool named = got.check.find("Warning:BH_CURVE_ID 1 points 9 to 10 (H 40000 to 200000 "
                                        "A/m) are steeper than vacuum") != std::string::npos;
      const bool cycle = got.listing.find("repeats an earlier error") != std::string::npos;
      EXPECT_EQ(named, c.steep) << got.check;
      EXPECT_EQ(cycle, c.steep) << got.listing;
      if (!c.steep) {
         EXPECT_NE(got.json.find("\"ITERATION\":[6]"), std::string::npos) << got.json;
      }
   }
}

}  // namespace
