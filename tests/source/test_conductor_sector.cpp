// The resistance of a DCCURR annular sector through the real program: a
// quarter ring (radii a, b, height h) of bricks bent round the z axis, its
// terminal on the radial face at theta = 0 and its other radial face on
// the outer boundary, in air above, below, inside and outside. The printed
// resistance approaches theta / (sigma h ln(b / a)); the straight-sided
// elements miss the arcs by O(h^2), so halving the cells at least halves
// the error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"

namespace {

const double RA = 0.01, RB = 0.02, H = 0.01, SIGMA = 1e6;

// n cells of the conductor per radius and height, 4 n round the quarter.
KORVA_BRICKS quarter_ring(int n) {
   KORVA_BRICKS m;
   m.x.push_back(0.005);
   for (int k = 0; k <= n; k++) m.x.push_back(RA + (RB - RA) * k / n);
   m.x.push_back(0.025);
   for (int k = 0; k <= 4 * n; k++) m.y.push_back(0.5 * M_PI * k / (4 * n));
   m.z.push_back(-0.005);
   for (int k = 0; k <= n; k++) m.z.push_back(H * k / n);
   m.z.push_back(0.015);
   const int last = n + 1;
   m.material = [last](int i, int, int k) {
      return i >= 1 && i < last && k >= 1 && k < last ? 1 : 2;
   };
   m.place = [](double *r, double *theta, double *) {
      const double radius = *r, angle = *theta;
      *r = radius * std::cos(angle);
      *theta = radius * std::sin(angle);
   };
   for (int i = 1; i < last; i++)
      for (int k = 1; k < last; k++)
         m.quads.push_back(
             {7, m.node(i, 0, k), m.node(i + 1, 0, k), m.node(i + 1, 0, k + 1), m.node(i, 0, k + 1)});
   return m;
}

// The printed resistance of the run, or NaN.
double resistance(int n, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"),
                    conductor_run_input(2, "1 0 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n",
                                        "DCCURR 1 1 0\n1 7 1.0 1e6 1\n"));
   write_whole_file(dir.file("pre_geom"), quarter_ring(n).text());
   *failure = run_program(dir.path());
   const std::string output = read_whole_file(dir.file("output"));
   const std::string line = "DC_current resistance (calculated from conductance ) of source "
                            "series ID 1 is ";
   const size_t at = output.find(line);
   if (at == std::string::npos) return std::nan("");
   return std::strtod(output.c_str() + at + line.size(), nullptr);
}

TEST(ConductorSector, TheQuarterRingsResistanceConverges) {
   const double truth = 0.5 * M_PI / (SIGMA * H * std::log(RB / RA));
   std::string failure;
   const double coarse = resistance(2, &failure);
   ASSERT_EQ(failure, "");
   const double fine = resistance(4, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_NEAR(coarse, truth, 0.01 * truth);
   EXPECT_LT(std::fabs(fine - truth), 0.5 * std::fabs(coarse - truth)) << coarse << " " << fine;
}

}   // namespace
