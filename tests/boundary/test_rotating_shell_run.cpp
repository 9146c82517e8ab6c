// A thin conducting shell (radius R, radial thickness d, one brick deep in
// z) turning about the z axis under a stationary field, solved in one
// steady non-symmetric solve on a quarter-turn sector (periodic condition
// of rotation, 90 degrees). The field comes from two small magnets outside
// the shell, magnetised outward and inward, so its radial part at the
// shell has zero mean. For a current sheet on a circle the potential of a
// harmonic of order n at the sheet is mu0 K R / (2n), the plane sheet's
// mu0 K / (2k) with k = n / R, so the plane sheet's closed form holds for
// every harmonic: with B_a the radial field at the shell with the shell at
// rest and S = mu0 sigma d v / 2 (v = omega R), the loss per unit area is
// sigma d v^2 <B_a^2> / (1 + S^2). The walls at R/2 and 2R change S by
// under 1 %, the loss at S = 0.02 by under 1e-4.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "boundary/moving_sheet_support.h"
#include "output/timed_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

namespace {

using namespace moving_sheet;

const double R = 0.1, PI = 3.14159265358979323846, SECTOR = PI / 2;
const int    SHELL_ROW = 5;   // the radial cell that holds the shell
const double MAGNET_ANGLE[2] = {PI / 8, 3 * PI / 8};

struct SHELL_CASE {
   int    layers = 40;
   bool   steady = true;
   double degrees_per_second = 30000.0;
   double sigma = 0.0;
};

double speed(const SHELL_CASE &c) { return c.degrees_per_second * PI / 180.0 * R; }

KORVA_BRICKS shell_mesh(const SHELL_CASE &c) {
   KORVA_BRICKS m;
   const double h = THICKNESS / 2;
   m.x = {0.05, 0.08, 0.09, 0.095, 0.098, 0.1 - h, 0.1 + h, 0.102, 0.105, 0.11, 0.12, 0.129,
          0.131, 0.15, 0.2};
   for (int j = 0; j <= c.layers; j++) m.y.push_back(SECTOR * j / c.layers);
   m.z = {0.0, DEPTH};
   const std::vector<double> angle = m.y;
   m.material = [angle](int i, int j, int) {
      const double centre = 0.5 * (angle[(size_t)j] + angle[(size_t)j + 1]);
      if (i == SHELL_ROW) return 2;
      for (int k = 0; k < 2; k++)
         if (i == 11 && std::fabs(centre - MAGNET_ANGLE[k]) < 0.06) return 3 + k;
      return 1;
   };
   m.place = [](double *x, double *y, double *) {
      const double r = *x, theta = *y;
      *x = r * std::cos(theta);
      *y = r * std::sin(theta);
   };
   return m;
}

std::string shell_input(const SHELL_CASE &c) {
   SHEET_CASE s;
   s.layers = c.layers;
   s.steady = c.steady;
   s.sigma = c.sigma;
   s.velocity = c.degrees_per_second;
   std::string input = replaced(
       sheet_input(s), "1 0 0 0 0 0 0 0\n* DX(m) * DY(m) * DZ(m) *\n0.2 0 0\n",
       "2 0 0 0 0 0 0 0\n*   ANGLE(deg) *\n90\n");
   char magnets[128];
   snprintf(magnets, sizeof magnets, "3 0 %.12f %.12f 0\n4 0 %.12f %.12f 0\n",
            std::cos(MAGNET_ANGLE[0]), std::sin(MAGNET_ANGLE[0]), -std::cos(MAGNET_ANGLE[1]),
            -std::sin(MAGNET_ANGLE[1]));
   return replaced(input, "3 0 0 1.0 0\n4 0 0 -1.0 0\n", magnets);
}

struct SHELL_RESULT {
   bool                ran = false;
   double              loss = 0.0;
   std::vector<double> Br;   // T, shell cells in angle order
};

SHELL_RESULT run_shell(const SHELL_CASE &c) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), shell_mesh(c).text());
   write_whole_file(dir.file("input"), shell_input(c));
   SHELL_RESULT r;
   double seconds = 0.0;
   r.ran = timed_run(dir, &seconds);
   if (!r.ran) return r;
   const std::vector<double> loss =
       json_values(read_whole_file(dir.file("output.json")), "HEAT", "JOULE", "2");
   r.loss = loss.empty() ? 0.0 : loss[0];
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   const int radial_cells = 14;
   for (int j = 0; j < c.layers; j++) {
      const auto found = B.find(j * radial_cells + SHELL_ROW + 1);
      const double theta = SECTOR * (j + 0.5) / c.layers;
      r.Br.push_back(found == B.end() ? NAN
                                      : found->second[0] * std::cos(theta) +
                                            found->second[1] * std::sin(theta));
   }
   return r;
}

double shell_loss(const SHELL_CASE &c, const std::vector<double> &rest_Br) {
   const double v = speed(c), S = MU0 * c.sigma * THICKNESS * v / 2.0;
   double mean_square = 0.0;
   for (double b : rest_Br) mean_square += b * b / (double)rest_Br.size();
   return c.sigma * THICKNESS * v * v * mean_square / (1.0 + S * S) * R * SECTOR * DEPTH;
}

SHELL_CASE at_rest(int layers) {
   SHELL_CASE c;
   c.layers = layers;
   c.steady = false;
   return c;
}

TEST(RotatingShellRun, LossMeetsTheThinSheetFormulaAndGrowsWithTheSquareOfTheSpeed) {
   const SHELL_RESULT field = run_shell(at_rest(40)), fine_field = run_shell(at_rest(80));
   ASSERT_TRUE(fine_field.ran);
   ASSERT_TRUE(field.ran);
   double sum = 0.0, largest = 0.0;
   for (double b : field.Br) sum += b, largest = std::fmax(largest, std::fabs(b));
   ASSERT_GT(largest, 0.0);
   EXPECT_LE(std::fabs(sum / (double)field.Br.size()), 0.02 * largest);

   SHELL_CASE slow;
   slow.sigma = 2.0 * 0.02 / (MU0 * THICKNESS * speed(slow));   // S = 0.02
   SHELL_CASE fast = slow;
   fast.degrees_per_second *= 2;
   SHELL_CASE fine = slow;
   fine.layers = 80;
   const SHELL_RESULT slow_run = run_shell(slow), fast_run = run_shell(fast);
   const SHELL_RESULT fine_run = run_shell(fine);
   ASSERT_TRUE(slow_run.ran && fast_run.ran && fine_run.ran);
   const double slow_error = std::fabs(slow_run.loss / shell_loss(slow, field.Br) - 1.0);
   const double fast_error = std::fabs(fast_run.loss / shell_loss(fast, field.Br) - 1.0);
   const double fine_error = std::fabs(fine_run.loss / shell_loss(fine, fine_field.Br) - 1.0);
   RecordProperty("loss_error_slow", std::to_string(slow_error));
   RecordProperty("loss_error_fine", std::to_string(fine_error));
   RecordProperty("loss_error_fast", std::to_string(fast_error));
   EXPECT_LE(slow_error, 0.02) << slow_run.loss;
   EXPECT_LE(fast_error, 0.02) << fast_run.loss;
   EXPECT_LE(fine_error, 0.6 * slow_error) << fine_run.loss;
   EXPECT_NEAR(fast_run.loss / slow_run.loss, 4.0, 0.04);
}

}   // namespace
