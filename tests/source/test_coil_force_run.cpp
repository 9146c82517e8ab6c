// The coil-force table of a real run: two coaxial rings of 0.1 m, 0.05 m
// apart, with 2 mm square sections and 1 A each, every ring a field
// element and its integrated twin of 12 divisions; a static step with the
// COIL_FORCE post switch and a B-integration card naming both series, over
// a small iron-free block model. The rows of each ring sum to the force
// between coaxial filament rings (the derivative of Maxwell's mutual
// inductance by central differences), equal and opposite, since a ring's
// own field gives it no net axial force.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "output/korva_box_support.h"
#include "source/program_run_support.h"

namespace {

const double MU0 = 4e-7 * M_PI;

double maxwell_mutual(double a, double b, double d) {
   const double k = std::sqrt(4 * a * b / ((a + b) * (a + b) + d * d));
   return MU0 * std::sqrt(a * b) *
          ((2 / k - k) * boost::math::ellint_1(k) - 2 / k * boost::math::ellint_2(k));
}

std::string ring(double z) {
   std::ostringstream s;
   s << "LOOP 1 0.1 " << z << " 0.002 0.002\nLOOP- 1 0.1 " << z << " 0.002 0.002\n12 5 5 5\n";
   return s.str();
}

std::string control_input() {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 1 0 0 0 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 1\n");
   s = replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
                "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
                "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n0 0 2 0 0\n"
                "* COIL_SERIES *\n1 2\n");
   std::ostringstream m;
   m << block_mesh_cards("-0.3 -0.04 0.04 0.3", {"-2 2 -2", "-2 2 -2", "-2 2 -2"});
   for (int k = 0; k < 6; k++) m << "* DIVISION_RATIO *\n1 1\n";
   m << material_cards(2, "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n");
   // Meshed coils far from the rings: series 3 of two bricks carrying 1 A,
   // series 4 of one brick carrying none, and series 5, a field element of
   // the two bricks of series 3 carrying 2 A, which no force pass lists.
   return s + m.str() +
          static_run_closing_cards("COIL 1 1 2 0 0 1 0\n" + ring(0.0) + "END\nCOIL 2 1 2 0 0 1 0\n" +
                                   ring(0.05) + "END\nCOIL 3 1 1 0 0 1 0\nMESH- 1.0 1\n3 2 2 2\n" +
                                   "END\nCOIL 4 1 1 0 0 1 0\nMESH- 0.0 2\n1 2 2 2\n" +
                                   "END\nCOIL 5 1 1 0 0 1 0\nMESH 2.0 1\n");
}

// Three 10 mm cubes along x from 0.5 m: the first two of material 1.
std::string coil_mesh() {
   KORVA_BOX box;
   box.xs = {0.5, 0.51, 0.52, 0.53}, box.ys = {0.0, 0.01}, box.zs = {0.0, 0.01};
   return korva_box_text(box, [](double x, double, double) { return x < 0.52 ? 1 : 2; }, {}, {});
}

TEST(CoilForceRun, TableOfTwoCoaxialRings) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input());
   write_whole_file(dir.file("COIL_geom"), coil_mesh());
   ASSERT_EQ(run_program(dir.path()), "");
   const std::string output = read_whole_file(dir.file("output"));
   const std::string heading =
       "*** COIL Forces ****************************************************************"
       "************************\n"
       "  Ser. Type Div.    Fx(N)          Fy(N)          Fz(N)\n";
   const size_t at = output.find(heading);
   ASSERT_NE(at, std::string::npos) << output;
   std::istringstream rows(output.substr(at + heading.size()));
   double Fz_sum[2] = {0, 0}, Fx_sum[2] = {0, 0};
   std::string line;
   for (int r = 0; r < 24; r++) {
      ASSERT_TRUE(std::getline(rows, line));
      int    series = 0, division = 0;
      double F[3];
      char   kind[5] = {};
      ASSERT_EQ(sscanf(line.c_str(), " %4d  %4c%2d  %lf   %lf  %lf", &series, kind, &division, &F[0],
                       &F[1], &F[2]),
                6)
          << line;
      EXPECT_EQ(std::string(kind), "LOOP");
      EXPECT_EQ(series, r / 12 + 1);
      EXPECT_EQ(division, r % 12 + 1);
      char again[128];
      snprintf(again, sizeof again, " %4d  LOOP%2d  %13.5e   %13.5e  %13.5e", series, division,
               F[0], F[1], F[2]);
      EXPECT_EQ(line, again);
      Fx_sum[r / 12] += F[0];
      Fz_sum[r / 12] += F[2];
   }
   // One row per brick of the meshed coils; the brick without current has
   // a force of exactly 0.
   char zero_row[80];
   snprintf(zero_row, sizeof zero_row, " %4d  MESH%2d  %13.5e   %13.5e  %13.5e", 4, 1, 0.0, 0.0, 0.0);
   const char *const brick_rows[3] = {"    3  MESH 1 ", "    3  MESH 2 ", zero_row};
   double brick_Fx[2] = {0, 0};
   for (int r = 0; r < 3; r++) {
      ASSERT_TRUE(std::getline(rows, line));
      EXPECT_EQ(line.substr(0, strlen(brick_rows[r])), brick_rows[r]);
      if (r < 2) brick_Fx[r] = std::strtod(line.c_str() + 14, nullptr);
   }
   EXPECT_NE(brick_Fx[0], 0.0);
   ASSERT_TRUE(std::getline(rows, line));
   EXPECT_EQ(line, "");   // the table ends with an empty line
   const double h = 1e-5;
   const double truth = (maxwell_mutual(0.1, 0.1, 0.05 + h) - maxwell_mutual(0.1, 0.1, 0.05 - h)) / (2 * h);
   EXPECT_NEAR(Fz_sum[1], truth, 1e-3 * std::fabs(truth));
   EXPECT_NEAR(Fz_sum[0], -truth, 1e-3 * std::fabs(truth));
   for (const double Fx : Fx_sum) EXPECT_LT(std::fabs(Fx), 1e-3 * std::fabs(truth));

   // Both passes over 2 rings of 12 divisions of 125 points and over the
   // three bricks of 8 points.
   const std::string check = read_whole_file(dir.file("check"));
   const size_t time_line = check.find("*** Time for force calculation ");
   ASSERT_NE(time_line, std::string::npos);
   EXPECT_NE(check.find(" (sec) , Evaluation points: 6048 ***\n", time_line), std::string::npos);
   const std::string json = read_whole_file(dir.file("output.json"));
   EXPECT_NE(json.find("\"COIL_FORCE\""), std::string::npos);

   // The post file holds the two bricks of series 3 (elements 1 and 2 of
   // the coil mesh), not the brick without force.
   const std::string post = read_whole_file(dir.file("COIL_force"));
   const size_t values = post.find("EVAL");
   ASSERT_NE(values, std::string::npos) << post;
   EXPECT_NE(post.find("\n       1 ", values), std::string::npos) << post;
   EXPECT_NE(post.find("\n       2 ", values), std::string::npos) << post;
   EXPECT_EQ(post.find("\n       3 ", values), std::string::npos) << post;

   // The current file lists the bricks of the meshed coil without
   // divisions: 2 A over 1 cm^2 along z.
   const std::string current = read_whole_file(dir.file("COIL_current"));
   const size_t densities = current.find("EVAL");
   ASSERT_NE(densities, std::string::npos) << current;
   for (const char *element : {"\n       1 ", "\n       2 "}) {
      const size_t row = current.find(element, densities);
      ASSERT_NE(row, std::string::npos) << current;
      double J[4];
      std::istringstream in(current.substr(row + 9));
      in >> J[0] >> J[1] >> J[2] >> J[3];
      EXPECT_NEAR(std::fabs(J[2]), 2e4, 1e-6 * 2e4) << current;
      EXPECT_NEAR(J[3], 2e4, 1e-6 * 2e4) << current;
   }
   EXPECT_EQ(current.find("\n       3 ", densities), std::string::npos) << current;
}

}  // namespace
