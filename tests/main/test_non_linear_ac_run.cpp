// Non-linear iron in AC runs through the real program: a UNIF source of
// 50 Hz on a block mesh, iron of a B-H curve (material 1, total potential)
// in air, the complex B read back at the element centres. Truth: the linear
// AC run of a straight curve's permeability, with eddy currents so that
// both parts of the phasor matter; and the magnetic circuit whose bar sees
// the source's H0 cos(wt), so B's amplitude B1 is the one whose waveform
// through the curve has the fundamental H0, found by bisection on the
// test's own cubature.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
const double PI = 3.141592653589793;

// The iron's straight curve of the linear runs (a function: GCC 12 at -O1
// takes the list of a member initializer for an uninitialized read).
CURVE straight_iron_curve() { return {{0.0, 0.0}, {1000.0, 1000.0 * 1000.0 * MU0}}; }

struct AC_RUN {
   int         non_linear = 1;
   int         method = 0;        // NON_LINEAR_METHOD
   int         line_search = 0;
   int         mat_points = 0;
   int         no_iterations = 20;
   double      non_linear_conv = 1e-10;
   double      iccg_conv_ratio = 0.0;
   double      phase_last = 360.0, phase_interval = 30.0;
   double      sigma = 1e4;       // of the iron
   double      mu_r = 1000.0;     // of the iron when linear
   int         far_boundary = 0;
   CURVE       curve = straight_iron_curve();
   std::string coil = "UNIF 0 0 0.1 0";
   AXIS        x = {-0.3, -0.04, 0.04, 0.3, 3, 4}, y = x, z = x;
};

// The static run's cards turned into a 50 Hz AC job with a post pass.
std::string leading_cards(const AC_RUN &r) {
   std::string s = static_run_leading_cards(STATIC_RUN_CARDS{});
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n", "MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   s = replaced(s, "1 0 0 0 0 0 0 0\n* POTENTIAL",
                "0 0 1 0 0 " + std::to_string(r.non_linear) + " 0 0\n* POTENTIAL");
   s = replaced(s, "0 0 1 0 0 0\n", "0 0 1 0 " + std::to_string(r.line_search) + " 0\n");
   s = replaced(s, "1.e-10 1.1 10.0", "1.e-12 1.1 10.0");
   std::ostringstream non_linear;
   non_linear << r.non_linear_conv << " 1.0 " << r.no_iterations << " 0 " << r.iccg_conv_ratio
              << " 0 0 " << r.method << "\n";
   s = replaced(s, "1.e-4 1.0 30 0 0 0 0 0\n", non_linear.str());
   s = replaced(s, "2 3 0\n", "2 3 " + std::to_string(r.mat_points) + "\n");
   const size_t from = s.find("* NO_STEPS *"), to = s.find("* INPUT_MESH_FILE *");
   std::ostringstream phases;
   phases << "* FREQUENCY *\n50 0 0 0\n* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 "
          << r.phase_last << " " << r.phase_interval << "\n";
   s.replace(from, to - from, phases.str());
   return replaced(s, "* FAR_BOUNDARY_CONDITION *\n0\n",
                   "* FAR_BOUNDARY_CONDITION *\n" + std::to_string(r.far_boundary) + "\n");
}

std::string control_input(const AC_RUN &r) {
   std::ostringstream s;
   s.precision(17);
   s << leading_cards(r)
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n";
   put_axis_cards(s, r.x, r.y, r.z);
   const bool curve = r.non_linear != 0;
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
     << "1 0 " << (curve ? 1 : 0) << " " << r.sigma << " " << (curve ? 1.0 : r.mu_r)
     << " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << "* SOURCE *\nSOURCE\nCOIL 1 1 1 0 0 1 0\n" << r.coil << "\nEND\n* END *\nEND\n"
     << "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 2\n"
     << "* AMPLITUDE * TCYCLE(s) * PHASE(deg) *\n1.0 0.02 0\n"
     << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * "
        "NO_T_DEPEND_B_H_MAGNET_CURVES *\n";
   if (!curve) {
      s << "0 0 0 0 0\n";
      return s.str();
   }
   return s.str() + curve_cards(r.curve);
}

// The phasor of B at the centre of one total-region element.
struct ELEMENT_PHASOR {
   std::array<double, 3> centre;
   std::array<double, 6> B;   // Bx re, Bx im, By re, ...
};

std::vector<ELEMENT_PHASOR> total_region_phasors(const std::string &directory,
                                                 std::string *failure) {
   const ChildResult child = run_in_child([&] {
      read_back_model(directory);
      _FFILE *file = ffile_create("solutions", BINARY_FILE);
      ffile_open(file, "r");
      const _SOLUTIONS_HEADER header = pass_over_solutions_table(file);
      int moving = 0, count = 0;
      read_moving_source_words(file, &moving, &count);
      int32_t step = 0;
      double  time = 0;
      std::vector<double> X(2 * (size_t)header.total_no_unknowns);
      blocked_read(&step, sizeof step, 1, file);
      blocked_read(&time, sizeof time, 1, file);
      blocked_read(X.data(), sizeof(double), X.size(), file);
      FILE *out = fopen((directory + "phasors").c_str(), "w");
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         if (e->rgn != 0) continue;
         double        B6[6];
         const double *c = e->type->center;
         complex_B_in_a_v_element(e, 1.0, X.data(), c[0], c[1], c[2], B6);
         fprintf(out, "%.17g %.17g %.17g", e->center[0], e->center[1], e->center[2]);
         for (double b : B6) fprintf(out, " %.17g", b);
         fputc('\n', out);
      }
      fclose(out);
   });
   std::vector<ELEMENT_PHASOR> field;
   if (child.status != 0) {
      *failure = "read back: " + child.err;
      return field;
   }
   std::istringstream in(read_whole_file(directory + "phasors"));
   ELEMENT_PHASOR e;
   while (in >> e.centre[0] >> e.centre[1] >> e.centre[2] >> e.B[0] >> e.B[1] >> e.B[2] >>
          e.B[3] >> e.B[4] >> e.B[5])
      field.push_back(e);
   return field;
}

struct RUN_RESULT {
   std::string                 failure;
   std::vector<ELEMENT_PHASOR> field;
   std::string                 listing, check, json;
};

RUN_RESULT run(const AC_RUN &r) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   if (const char *keep = std::getenv("NL_KEEP")) write_whole_file(keep, control_input(r));
   RUN_RESULT result;
   result.failure = run_program(dir.path());
   result.listing = read_whole_file(dir.file("output"));
   result.check = read_whole_file(dir.file("check"));
   result.json = read_whole_file(dir.file("output.json"));
   if (result.failure.empty()) result.field = total_region_phasors(dir.path(), &result.failure);
   return result;
}

size_t count_of(const std::string &text, const std::string &what) {
   size_t n = 0;
   for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
   return n;
}

double modulus(const ELEMENT_PHASOR &e) {
   double sum = 0.0;
   for (double b : e.B) sum += b * b;
   return std::sqrt(sum);
}

// ---- a straight curve is the linear AC run ------------------------------------------------

// Eddy currents in the iron (skin depth about 7 mm in an 80 mm cube of
// 2 x 2 x 2 cells) give B a phase; the curve's straight line, taken
// through the harmonic Newton iteration, must give the linear run's phasor
// in both parts.
TEST(NonLinearACRun, StraightCurveGivesTheLinearACField) {
   const AXIS small = {-0.3, -0.04, 0.04, 0.3, 2, 2};
   AC_RUN     linear;
   linear.non_linear = 0;
   linear.x = linear.y = linear.z = small;
   linear.sigma = 1e5;
   const RUN_RESULT truth = run(linear);
   ASSERT_EQ(truth.failure, "") << tail(truth.check);
   double largest = 0.0, largest_im = 0.0;
   for (const ELEMENT_PHASOR &e : truth.field) {
      largest = std::max(largest, modulus(e));
      for (int c = 1; c < 6; c += 2) largest_im = std::max(largest_im, std::fabs(e.B[c]));
   }
   ASSERT_GT(largest, 0.1);
   ASSERT_GT(largest_im, 0.01 * largest) << "the eddy currents give B no phase";
   // Three samples, the fewest the iteration takes, already carry both parts
   // of a sinusoid's fundamental exactly.
   const struct {
      int    line_search, mat_points;
      size_t samples;
   } cases[] = {{0, 0, 12}, {1, 1, 12}, {0, 1, 3}};
   for (const auto &c : cases) {
      SCOPED_TRACE("line search " + std::to_string(c.line_search) + ", MAT_POINTS " +
                   std::to_string(c.mat_points) + ", samples " + std::to_string(c.samples));
      AC_RUN r;
      r.x = r.y = r.z = small;
      r.sigma = 1e5;
      r.line_search = c.line_search, r.mat_points = c.mat_points;
      r.phase_interval = 360.0 / c.samples;
      const RUN_RESULT got = run(r);
      ASSERT_EQ(got.failure, "") << tail(got.check);
      ASSERT_EQ(got.field.size(), truth.field.size());
      double worst = 0.0;
      for (size_t k = 0; k < got.field.size(); k++)
         for (int i = 0; i < 6; i++)
            worst = std::max(worst, std::fabs(got.field[k].B[i] - truth.field[k].B[i]));
      EXPECT_LT(worst, 1e-5 * largest);
      EXPECT_EQ(newton_record(got.json).find("\"NEWTON\":{\"CONVERGE\":[true],"), 0u)
          << newton_record(got.json);
      // Every iteration assembles: per iron element (eight) one sample line
      // of three vectors per phase and one line of nine fundamentals.
      const size_t iterations = count_of(got.listing, "Non_linear iteration No.");
      EXPECT_GE(iterations, 2u);
      EXPECT_EQ(count_of(got.check, "),   ("), iterations * 8u * c.samples * 2u);
      EXPECT_EQ(count_of(got.check, "]   ["), iterations * 8u * 8u);
      EXPECT_EQ(got.listing.find("Max non_linear iteration."), std::string::npos);
      if (c.line_search) {
         EXPECT_NE(got.listing.find("searched tau="), std::string::npos);
      }
   }
}

// ---- the magnetic circuit -----------------------------------------------------------------

double H_of_curve(const CURVE &curve, double B) {
   const double sign = B < 0.0 ? -1.0 : 1.0, b = std::fabs(B);
   size_t k = 1;
   while (k + 1 < curve.size() && curve[k].second < b) k++;
   const auto &p = curve[k - 1], &q = curve[k];
   return sign * (p.first + (q.first - p.first) * (b - p.second) / (q.second - p.second));
}

// The fundamental of H(B1 cos t): (1/pi) integral of H cos t over a period.
double fundamental_of_H(const CURVE &curve, double B1) {
   const int    M = 20000;
   double       sum = 0.0;
   for (int i = 0; i < M; i++) {
      const double t = 2.0 * PI * (i + 0.5) / M;
      sum += H_of_curve(curve, B1 * std::cos(t)) * std::cos(t);
   }
   return 2.0 * sum / M;
}

double amplitude_for(const CURVE &curve, double H0) {
   double lo = 0.0, hi = curve.back().second;
   for (int i = 0; i < 100; i++) {
      const double mid = 0.5 * (lo + hi);
      (fundamental_of_H(curve, mid) < H0 ? lo : hi) = mid;
   }
   return 0.5 * (lo + hi);
}

// An iron bar spanning the box along x closes its circuit through the free
// end walls, so every point of it sees H0 cos(wt): B's phasor is real and
// its amplitude the B1 whose waveform has the fundamental H0 (one degree
// between samples, so the sampling adds little). H0 at the knee of the
// curve, where the waveform of H is far from a sinusoid.
TEST(NonLinearACRun, MagneticCircuitFollowsTheFundamentalOfTheCurve) {
   const CURVE  curve = {{0, 0}, {100, 0.8}, {300, 1.4}, {1000, 1.7}, {5000, 2.0}};
   const double H0 = 300.0, B1 = amplitude_for(curve, H0);
   ASSERT_GT(B1, 1.4);
   AC_RUN r;
   r.curve = curve;
   r.sigma = 0.0;
   r.far_boundary = 1;
   r.phase_interval = 1.0;
   r.line_search = 1;
   r.no_iterations = 40, r.non_linear_conv = 1e-8;
   r.x = {-0.02, -0.02, 0.02, 0.02, 0, 3};
   r.y = r.z = {-0.02, -0.005, 0.005, 0.02, 2, 2};
   std::ostringstream coil;
   coil.precision(17);
   coil << "UNIF " << MU0 * H0 << " 0 0 0";
   r.coil = coil.str();
   const RUN_RESULT got = run(r);
   ASSERT_EQ(got.failure, "") << tail(got.check);
   EXPECT_NE(newton_record(got.json).find("\"CONVERGE\":[true]"), std::string::npos)
       << newton_record(got.json);
   int in_bar = 0;
   for (const ELEMENT_PHASOR &e : got.field) {
      if (!inside(r.y, e.centre[1]) || !inside(r.z, e.centre[2])) continue;
      in_bar++;
      EXPECT_NEAR(e.B[0], B1, 1e-3 * B1);
      for (int c = 1; c < 6; c++) EXPECT_LT(std::fabs(e.B[c]), 1e-5 * B1) << c;
   }
   EXPECT_EQ(in_bar, 12);
}

// ---- Newton at the knee ------------------------------------------------------------------

// The iron cube driven to the knee of a smooth curve by a 0.5 T field,
// Newton without line search or relaxation, each solve to 1e-8 of its
// starting residual: each step squares the error (e_k+1 <= 100 e_k^2 once
// e_k <= 1e-3). Without eddy currents B keeps one time phase, and the
// tangent of H's fundamental along the waveform is exact Newton (the period
// mean of dH/dB falls short of that slope: its error only shrinks by about
// 0.3 a step here). Per element the material sees the element's mean B
// with the fixed tangent at 0 inside, which keeps the tangent exact (taken
// at the centre's B with the centre's slope inside, it was not).
//
// Conducting iron turns parts of the waveform in quadrature, and no complex
// matrix is the tangent any more: the increment is solved on the real form
// (re and im as one real system), and the order must hold as well, with B
// given a phase by the eddy currents (a coarser cube driven by 1 T into
// saturation; with the complex matrix alone the error there went 1, 0.11,
// 2.6e-3, 1.0e-3, 4.0e-4, ..., 8e-8 at the 14th iteration). A conductivity
// too small to matter takes that path too and must land on the field of
// the insulating run.
TEST(NonLinearACRun, NewtonConvergesAtTheKnee) {
   const AXIS small = {-0.3, -0.04, 0.04, 0.3, 2, 2};
   const struct {
      int         mat_points;
      double      sigma;
      bool        small_mesh;
      const char *coil;
   } cases[] = {{1, 0.0, false, "UNIF 0 0 0.5 0"},
                {0, 0.0, false, "UNIF 0 0 0.5 0"},
                {1, 1e-6, false, "UNIF 0 0 0.5 0"},
                {1, 3e5, true, "UNIF 0 0 1.0 0"}};
   std::vector<ELEMENT_PHASOR> insulating;
   for (const auto &c : cases) {
      SCOPED_TRACE("MAT_POINTS " + std::to_string(c.mat_points) + ", sigma " +
                   std::to_string(c.sigma) + (c.small_mesh ? ", 216 elements" : ""));
      AC_RUN r;
      r.curve = smooth_curve(200);
      r.coil = c.coil;
      r.sigma = c.sigma;
      r.mat_points = c.mat_points;
      r.no_iterations = 15, r.non_linear_conv = 1e-9, r.iccg_conv_ratio = 1e-8;
      if (c.small_mesh) r.x = r.y = r.z = small;
      const RUN_RESULT got = run(r);
      ASSERT_EQ(got.failure, "") << tail(got.check);
      EXPECT_EQ(newton_record(got.json).find("\"NEWTON\":{\"CONVERGE\":[true],"), 0u)
          << newton_record(got.json);
      const std::vector<double> e = iteration_errors(got.listing);
      ASSERT_GE(e.size(), 3u);
      int squared = 0;
      for (size_t k = 0; k + 1 < e.size(); k++) {
         std::printf("k %2zu  e_k %10.3e  e_k+1/e_k^2 %10.3e\n", k + 1, e[k],
                     e[k + 1] / (e[k] * e[k]));
         if (e[k] > 1e-3 || e[k + 1] <= 1e-11) continue;
         EXPECT_LE(e[k + 1] / (e[k] * e[k]), 100.0) << "k " << k + 1;
         squared++;
      }
      EXPECT_GT(squared, 0);
      EXPECT_EQ(got.listing.find("Real form FGMRES") != std::string::npos, c.sigma > 0.0);
      double largest = 0.0, largest_im = 0.0;
      for (const ELEMENT_PHASOR &p : got.field) {
         largest = std::max(largest, modulus(p));
         for (int i = 1; i < 6; i += 2) largest_im = std::max(largest_im, std::fabs(p.B[i]));
      }
      EXPECT_GT(largest, 1.0) << "the iron is not at the knee";
      if (c.sigma >= 1.0) {
         EXPECT_GT(largest_im, 0.02 * largest) << "B has no phase";
      }
      if (c.sigma == 0.0 && c.mat_points == 1) insulating = got.field;
      if (c.sigma > 0.0 && c.sigma < 1.0) {
         ASSERT_EQ(got.field.size(), insulating.size());
         double worst = 0.0;
         for (size_t k = 0; k < got.field.size(); k++)
            for (int i = 0; i < 6; i++)
               worst = std::max(worst, std::fabs(got.field[k].B[i] - insulating[k].B[i]));
         EXPECT_LT(worst, 1e-6 * largest);
      }
   }
}

// ---- what stops and what the listing says --------------------------------------------------

// Settings the iteration cannot serve stop with their message and exit 1;
// a run that reaches its limit says so and files CONVERGE false.
TEST(NonLinearACRun, StopsAndTheLimit) {
   const struct {
      const char *name;
      int         method;
      double      last, interval;
      const char *message;
   } stops[] = {
       {"fixed point", 1, 360, 30, "*** NON_LINEAR_METHOD 1 is not available in AC runs. Job stops.\n"},
       {"vacuum fixed point", -1, 360, 30,
        "*** NON_LINEAR_METHOD -1 is not available in AC runs. Job stops.\n"},
       {"half a period", 0, 180, 30,
        "*** The non-linear AC iteration needs AC output phases from 0 to 360 degrees with 3 or "
        "more samples. Job stops.\n"},
       {"one sample", 0, 360, 360,
        "*** The non-linear AC iteration needs AC output phases from 0 to 360 degrees with 3 or "
        "more samples. Job stops.\n"},
       // Samples at 0 and 180 degrees only: sin theta is 0 at both, so the
       // imaginary part of B would never reach the material.
       {"two samples", 0, 360, 180,
        "*** The non-linear AC iteration needs AC output phases from 0 to 360 degrees with 3 or "
        "more samples. Job stops.\n"},
   };
   for (const auto &c : stops) {
      SCOPED_TRACE(c.name);
      AC_RUN r;
      r.x = r.y = r.z = {-0.3, -0.04, 0.04, 0.3, 1, 1};
      r.method = c.method, r.phase_last = c.last, r.phase_interval = c.interval;
      const RUN_RESULT got = run(r);
      EXPECT_EQ(got.failure.find("status "), 0u) << got.failure;
      EXPECT_NE(got.failure.find(std::to_string(256)), std::string::npos) << got.failure;
      EXPECT_NE(got.failure.find(c.message), std::string::npos) << got.failure;
      EXPECT_NE(got.check.find(c.message), std::string::npos);
   }
   AC_RUN r;
   r.x = r.y = r.z = {-0.3, -0.04, 0.04, 0.3, 1, 1};
   r.no_iterations = 1;
   const RUN_RESULT got = run(r);
   ASSERT_EQ(got.failure, "") << tail(got.check);
   EXPECT_NE(got.listing.find("Max non_linear iteration.\n"), std::string::npos);
   EXPECT_EQ(newton_record(got.json).find("\"NEWTON\":{\"CONVERGE\":[false],\"ITERATION\":[1],"),
             0u)
       << newton_record(got.json);
}

}  // namespace
