// A ball of non-linear iron (radius R = 0.1 m) in the uniform field of a
// UNIF source, run through the real program on the Gmsh tetrahedral octant
// (Bn0 on x = 0 and y = 0, Ht0 on z = 0; the ball and the air shell to
// 0.25 m in the total region, the rest of the box reduced). A ball in a
// uniform field H0 is magnetised uniformly whatever its curve: inside,
// H = H0 - M/3 with B = mu0 (H + M), so B = mu0 (3 H0 - 2 H) and the curve
// gives the other relation, B = B_curve(H). The test finds that
// intersection by bisection on the curve's table and compares it with the
// mean B of the "magnetic" element records whose centres lie within R/2 of
// the centre. H0 is at the knee: B inside about 1.5 T on a curve that
// saturates at 1.8 T.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "io/converted_mesh.h"
#include "main/non_linear_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

using namespace non_linear_run;
const double RADIUS = 0.1, SOURCE_B = 0.5;   // mu0 H0 of the UNIF source, T

// The H where the load line mu0 (3 H0 - 2 H) meets the curve.
double load_line_H(const CURVE &curve, double H0) {
   double lo = 0.0, hi = 1.5 * H0;
   for (int i = 0; i < 200; i++) {
      const double mid = 0.5 * (lo + hi);
      (B_of_curve(curve, mid) < MU0 * (3.0 * H0 - 2.0 * mid) ? lo : hi) = mid;
   }
   return 0.5 * (lo + hi);
}

// With an empty curve, the linear ball of relative permeability mu_r.
std::string control_input(const CURVE &curve, double mu_r) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   const bool non_linear = !curve.empty();
   if (non_linear) s = replaced(s, "1 0 0 0 0 0 0 0\n* POTENTIAL", "1 0 0 0 0 1 0 0\n* POTENTIAL");
   s = replaced(s, "1.e-4 1.0 30 0 0 0 0 0\n", "1.e-8 1.0 30 0 0 0 0 0\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
                "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
                "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n");
   std::ostringstream ball, source;
   ball.precision(17), source.precision(17);
   ball << "1 0 " << (non_linear ? 1 : 0) << " 0 " << (non_linear ? 1.0 : mu_r) << " 0 0 0 0 0\n";
   s += NO_PERIODIC_CARDS + material_cards(3, ball.str() + "2 0 0 0 1 0 0 0 0 0\n3 1 0 0 1 0 0 0 0 0\n");
   source << "COIL 1 1 1 0 0 1 0\nUNIF 0 0 " << SOURCE_B << " 0\n";
   const std::string closing = static_run_closing_cards(source.str());
   if (!non_linear) return s + closing;
   // The curve counts close the input.
   return s + closing.substr(0, closing.rfind("0 0 0 0 0\n")) + curve_cards(curve);
}

struct BALL_FIELD {
   std::array<double, 3> mean = {0, 0, 0};   // of B, within R/2 of the centre
   int                   count = 0;
   std::string           listing;
};

// Runs the input on an octant mesh and averages B of the ball's centre.
BALL_FIELD run_ball(const std::string &input, const char *mesh_file = "sphere_octant.nas") {
   BALL_FIELD       field;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), input);
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/" + mesh_file));
   const std::string failure = run_program(dir.path());
   field.listing = read_whole_file(dir.file("output"));
   EXPECT_EQ(failure, "") << field.listing;
   if (!failure.empty()) return field;
   const std::vector<KorvaBlock> mesh = parse_korva(read_whole_file(dir.file("pre_geom")));
   EXPECT_EQ(mesh.size(), 2u);
   if (mesh.size() != 2) return field;
   std::map<int, std::array<double, 3>> nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   for (const KorvaElement &e : mesh[1].elements) {
      double centre[3] = {0, 0, 0};
      for (int n : e.nodes)
         for (int c = 0; c < 3; c++) centre[c] += nodes[n][c] / e.nodes.size();
      if (std::hypot(centre[0], centre[1], centre[2]) >= 0.5 * RADIUS) continue;
      EXPECT_EQ(e.property, 1);
      const auto found = B.find(e.id);
      EXPECT_NE(found, B.end()) << e.id;
      if (found == B.end() || found->second.size() < 3) continue;
      for (int c = 0; c < 3; c++) field.mean[c] += found->second[c];
      field.count++;
   }
   for (double &b : field.mean) b /= field.count > 0 ? field.count : 1;
   return field;
}

}  // namespace

// The ball at the knee against the load line: within 3 % on the graded
// mesh, closer than on the mesh of twice its size. The mesh's share of the
// error is taken out by the linear ball of the secant permeability
// B / (mu0 H) of the intersection, whose exact field is the same uniform B:
// the non-linear run meets its discrete field far closer.
TEST(NonLinearSphereRun, BallAtTheKneeMeetsTheLoadLine) {
   const CURVE  curve = smooth_curve(200);
   const double H0 = SOURCE_B / MU0, H = load_line_H(curve, H0), expected = B_of_curve(curve, H);
   ASSERT_GT(expected, 1.3);
   ASSERT_LT(expected, 1.7);
   const BALL_FIELD got = run_ball(control_input(curve, 0.0));
   ASSERT_GE(got.count, 50);
   EXPECT_EQ(got.listing.find("Max non_linear iteration."), std::string::npos);
   const double secant_mu_r = expected / (MU0 * H);
   const BALL_FIELD linear = run_ball(control_input(CURVE{}, secant_mu_r));
   ASSERT_EQ(linear.count, got.count);
   std::printf("mean B inside (%d elements): %.5e %.5e %.5e T; load line %.5e T at H %.1f A/m "
               "(error %.2f %%); linear ball of mu_r %.1f %.5e T (difference %.3f %%)\n",
               got.count, got.mean[0], got.mean[1], got.mean[2], expected, H,
               100 * (got.mean[2] / expected - 1), secant_mu_r, linear.mean[2],
               100 * (got.mean[2] / linear.mean[2] - 1));
   EXPECT_NEAR(got.mean[2], expected, 0.03 * expected);
   const BALL_FIELD coarse = run_ball(control_input(curve, 0.0), "sphere_octant_coarse.nas");
   ASSERT_GT(coarse.count, 0);
   EXPECT_LT(std::fabs(got.mean[2] - expected), std::fabs(coarse.mean[2] - expected));
   EXPECT_NEAR(got.mean[2], linear.mean[2], 5e-4 * expected);
   EXPECT_LT(std::fabs(got.mean[0]), 0.01 * got.mean[2]);
   EXPECT_LT(std::fabs(got.mean[1]), 0.01 * got.mean[2]);
}
