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
#include "source/square_winding_cards.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

const double CELL = 0.01;

// Materials 1..4 the arms (bottom, right, top, left), 5..8 the corners,
// 9 the air and the hole.
KORVA_BRICKS frame_mesh() {
   KORVA_BRICKS m;
   m.x = m.y = graded_air_lines(0.3, 3 * CELL, 6);
   m.z = graded_air_lines(0.3, CELL, 2);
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
   // KORVA post files with the B of every element ("magnetic"), 8 digits.
   std::string s = with_element_post_files(static_run_leading_cards(cards), "0 0 1 0 0 0 0 0 0 0 0 0");
   // The residual of the graded, ungauged system may rise above its start
   // for a while before it falls; 2000 iterations end the raw run.
   s = replaced(s, "\n1.e-10 1.1 10.0 100 0 0 0 0 0\n", "\n1.e-10 1.1 1000.0 100000 0 0 0 0 2000\n");
   return s + square_winding_cards("0.25 1e6 0");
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

   for (const FRAME_RUN *ungauged : {&raw, &regularized}) expect_one_element_field(ungauged->B, gauged.B);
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
