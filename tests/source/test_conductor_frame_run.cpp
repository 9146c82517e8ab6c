// A square frame of ELMCUR elements fed by a current-driven supply, run by
// the real program on a KORVA mesh of bricks. The frame is 6 x 6 cells of
// 10 mm across with a 2 x 2-cell hole, 2 cells thick; its arms carry the
// current straight through (faces 3 y-, 4 x+, 5 y+, 6 x-), and in each
// corner block every strand of the arms turns in its own diagonal brick and
// runs straight through the others, so the current joins up from brick to
// brick. In graded air with A_t = 0 on the walls the curl-curl system
// without a tree gauge is singular but the load is consistent: the raw
// load, the regularized one and the tree-gauged run all give one field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

const double CELL = 0.01;

// Grid lines: five graded air cells from the wall to the core, the core's
// cells of CELL, five graded cells out to the other wall.
std::vector<double> graded_lines(double wall, int core_cells) {
   const double ratios[] = {5.0, 3.4, 2.25, 1.5, 1.0};
   const double core = 0.5 * core_cells * CELL;
   double       sum = 0.0;
   for (double r : ratios) sum += r;
   std::vector<double> lines = {-wall};
   for (double r : ratios) lines.push_back(lines.back() + r / sum * (wall - core));
   lines.back() = -core;
   for (int k = 1; k <= core_cells; k++) lines.push_back(-core + k * CELL);
   for (int k = 4; k >= 0; k--) lines.push_back(lines.back() + ratios[k] / sum * (wall - core));
   lines.back() = wall;
   return lines;
}

// Materials 1..4 the arms (bottom, right, top, left), 5..8 the corners,
// 9 the air and the hole.
KORVA_BRICKS frame_mesh() {
   KORVA_BRICKS m;
   m.x = m.y = graded_lines(0.3, 6);
   m.z = graded_lines(0.3, 2);
   m.material = [x = m.x, y = m.y, z = m.z](int i, int j, int k) {
      const double cx = 0.5 * (x[i] + x[i + 1]), cy = 0.5 * (y[j] + y[j + 1]);
      const double cz = 0.5 * (z[k] + z[k + 1]);
      const bool in_frame = std::fabs(cx) < 3 * CELL && std::fabs(cy) < 3 * CELL &&
                            std::fabs(cz) < CELL &&
                            !(std::fabs(cx) < CELL && std::fabs(cy) < CELL);
      if (!in_frame) return 9;
      const int codes[3][3] = {{5, 1, 6}, {4, 9, 2}, {8, 3, 7}};   // [row][column]
      const int X = (int)std::floor((cx + 3 * CELL) / CELL), Y = (int)std::floor((cy + 3 * CELL) / CELL);
      const int code = codes[Y / 2][X / 2];
      if (code < 5) return code;
      // In a corner, a and b count the cells from the outer sides of the
      // vertical and the horizontal arm: strand a turns where b == a.
      const bool left = X < 2, bottom = Y < 2;
      const int  a = left ? X : 5 - X, b = bottom ? Y : 5 - Y;
      if (a == b) return code;
      if (b > a) return left ? 4 : 2;
      return bottom ? 1 : 3;
   };
   return m;
}

// Each element of the frame carries a quarter of the supply's current from
// face IN to face OUT, so the frame as a whole carries the supply's 1 A.
std::string control_input(int tree_gauge, int regularization) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = tree_gauge;
   cards.regularization = regularization;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   // The residual of the graded, ungauged system may rise above its start
   // for a while before it falls; 2000 iterations end the raw run.
   s = replaced(s, "\n1.e-10 1.1 10.0 100 0 0 0 0 0\n", "\n1.e-10 1.1 1000.0 100000 0 0 0 0 2000\n");
   // KORVA post files with the B of every element ("magnetic"), 8 digits.
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 1 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   std::string materials, parts;
   const int   faces[8][2] = {{6, 4}, {3, 5}, {4, 6}, {5, 3}, {5, 4}, {6, 5}, {3, 6}, {4, 3}};
   for (int k = 1; k <= 9; k++) materials += std::to_string(k) + " 0 0 0 1 0 0 0 0 0\n";
   for (int k = 1; k <= 8; k++)
      parts += std::to_string(k) + " " + std::to_string(faces[k - 1][0]) + " " +
               std::to_string(faces[k - 1][1]) + " 0.25 1e6 0\n";
   return s +
          "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
          "0 0 0 0 0 0 0 0\n"
          "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n9 0 0\n"
          "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n" +
          materials + "* SOURCE *\nSOURCE\nELMCUR 1 8 0 0\n" + parts +
          "CIRCUIT\n1 1 0 2 2 1 0\n1\n1 0 1 0\nEND\nEND\n"
          "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
          "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
          "1.0 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
          "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
          "0 0 0 0 0\n";
}

struct FRAME_RUN {
   std::string                        failure, output;
   std::map<int, std::vector<double>> B;   // by element
};

FRAME_RUN run_frame(int tree_gauge, int regularization) {
   FRAME_RUN        result;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(tree_gauge, regularization));
   write_whole_file(dir.file("pre_geom"), frame_mesh().text());
   result.failure = run_program(dir.path());
   result.output = read_whole_file(dir.file("output"));
   if (result.failure.empty())
      result.B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   return result;
}

bool says(const std::string &text, const char *what) {
   return text.find(what) != std::string::npos;
}

// The field of a run is the other's to 1e-6 of the largest B.
void expect_one_field(const FRAME_RUN &run, const FRAME_RUN &gauged) {
   ASSERT_EQ(run.B.size(), gauged.B.size());
   ASSERT_GT(gauged.B.size(), 0u);
   double largest = 0.0, worst = 0.0;
   for (const auto &[element, b] : gauged.B) {
      const auto other = run.B.find(element);
      ASSERT_NE(other, run.B.end()) << element;
      ASSERT_GE(b.size(), 3u);
      ASSERT_GE(other->second.size(), 3u);
      largest = std::max(largest, std::hypot(b[0], b[1], b[2]));
      worst = std::max(worst, std::hypot(b[0] - other->second[0], b[1] - other->second[1],
                                         b[2] - other->second[2]));
   }
   EXPECT_GT(largest, 0.0);
   EXPECT_LT(worst, 1e-6 * largest);
}

}   // namespace

// Without a tree the raw frame load and the regularized one both solve,
// and the field they give is the tree-gauged run's to 1e-6 of the largest B.
TEST(ConductorFrameRun, RegularizedLoadSolvesWithoutATreeAsTheTreeGaugedRun) {
   const FRAME_RUN raw = run_frame(-1, 0);
   ASSERT_EQ(raw.failure, "");
   EXPECT_TRUE(says(raw.output, "*** ICCG converges ***\n")) << raw.output.substr(0, 2000);
   EXPECT_FALSE(says(raw.output, "--- Calculation of regularization potential -----"));

   const FRAME_RUN regularized = run_frame(-1, 1);
   ASSERT_EQ(regularized.failure, "");
   EXPECT_TRUE(says(regularized.output, "--- Calculation of regularization potential -----"));
   EXPECT_TRUE(says(regularized.output, "*** ICCG converges ***\n"));
   EXPECT_FALSE(says(regularized.output, "*** ICCG doesn't converge ***\n"));

   const FRAME_RUN gauged = run_frame(0, 1);
   ASSERT_EQ(gauged.failure, "");
   EXPECT_TRUE(says(gauged.output, "*** ICCG converges ***\n"));

   for (const FRAME_RUN *ungauged : {&raw, &regularized}) expect_one_field(*ungauged, gauged);
   double largest = 0.0;
   for (const auto &[element, b] : gauged.B) largest = std::max(largest, std::hypot(b[0], b[1], b[2]));
   // The current goes round counter-clockwise seen from +z, through the
   // corners as through the arms: the field is strongest in the hole,
   // along +z. Bricks are numbered x fastest, 16 x 16 x 12 of them; the
   // hole's eight are columns 7 and 8, rows 7 and 8, layers 5 and 6.
   for (int k : {5, 6})
      for (int j : {7, 8})
         for (int i : {7, 8}) {
            const std::vector<double> &b = gauged.B.at(1 + i + 16 * (j + 16 * k));
            EXPECT_GT(b[2], 0.9 * largest) << i << " " << j << " " << k;
         }
}
