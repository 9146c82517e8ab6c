// The magnetic post file of a real run: a filament ring of 0.1 m carrying
// 1000 A about an iron-free block (|x|, |y|, |z| <= 0.04 m, total
// potential) in reduced-potential air, one static step with MESH 1,
// MAGNETIC 1 and node values. Bz at the axis nodes inside the block, read
// from the STRE block at the coordinates of "post_geom", meets the ring's
// closed form on its axis, and the error falls when the mesh is refined.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double RADIUS = 0.1, CURRENT = 1000.0;

std::string control_input(int block_cells, int air_cells) {
   std::ostringstream s;
   // No tree, regularized coil load: the tree-gauged field at a fraction of
   // the iterations (the coil-run tests compare the two).
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   std::string leading = static_run_leading_cards(cards);
   leading = replaced(leading, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                      "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   leading = replaced(leading, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                      "COIL_OPTION * POST_FFT *\n2 1 1 0 0 0 0 0 1 0\n");
   leading = replaced(leading, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                      "* COIL_FORCE *\n1 0 1 0 0 0 0 0 0 0 0 0\n");
   leading = replaced(leading, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                      "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   s << leading
     << "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* ELEMENT_TYPE * DIVISION_TYPE * RATIO_TYPE * HYBRID *\n0 0 0 0\n";
   for (const char *axis : {"X", "Y", "Z"})
      s << "* " << axis << "_AIR_LOWER * " << axis << "_MAT_LOWER * " << axis << "_MAT_UPPER * "
        << axis << "_AIR_UPPER *\n-0.3 -0.04 0.04 0.3\n";
   for (const char *axis : {"X", "Y", "Z"})
      s << "*  " << axis << "DIV_AIR_LOWER * " << axis << "DIV_MAT  * " << axis
        << "DIV_AIR_UPPER *\n-" << air_cells << " " << block_cells << " -" << air_cells << "\n";
   // Graded air: each cell 1.6^(5/air_cells) times the one nearer the block.
   for (int k = 0; k < 6; k++) {
      s << "* DIVISION_RATIO *\n";
      for (int c = 0; c < air_cells; c++) {
         const int step = k % 2 == 0 ? air_cells - 1 - c : c;
         s << std::pow(1.6, 5.0 * step / air_cells) << (c + 1 < air_cells ? " " : "\n");
      }
   }
   s << "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n2 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n"
     << static_run_closing_cards("COIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\n");
   return s.str();
}

struct AXIS_RESULT {
   double worst = 0.0;   // the largest |Bz - closed form| at the axis nodes
   int    no_axis_nodes = 0;
};

AXIS_RESULT run_and_compare(int block_cells, int air_cells) {
   AXIS_RESULT      result;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(block_cells, air_cells));
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "");
   if (!failure.empty()) return result;
   const auto grid = block_records(read_whole_file(dir.file("post_geom")), "GRID");
   const std::string magnetic = read_whole_file(dir.file("magnetic"));
   const auto        B_nodes = block_records(magnetic, "STRE   4");
   const auto        B_elements = block_records(magnetic, "EVAL   3");
   EXPECT_FALSE(B_nodes.empty());
   EXPECT_FALSE(B_elements.empty());
   // Every record's magnitude is that of its components.
   for (const auto *records : {&B_nodes, &B_elements})
      for (const auto &[number, B] : *records) {
         EXPECT_EQ(B.size(), 4u) << number;
         if (B.size() != 4u) continue;
         EXPECT_NEAR(B[3], std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]), 2e-5 * B[3] + 1e-12)
             << number;
      }
   for (const auto &[number, xyz] : grid) {
      if (std::fabs(xyz[0]) > 1e-9 || std::fabs(xyz[1]) > 1e-9 || std::fabs(xyz[2]) > 0.04 - 1e-6)
         continue;
      const auto found = B_nodes.find(number);
      EXPECT_NE(found, B_nodes.end()) << number;
      if (found == B_nodes.end()) continue;
      const double z = xyz[2];
      const double truth =
          MU0 * CURRENT * RADIUS * RADIUS / (2 * std::pow(RADIUS * RADIUS + z * z, 1.5));
      result.worst = std::max(result.worst, std::fabs(found->second[2] - truth));
      result.no_axis_nodes++;
   }
   return result;
}

TEST(PostCoilRun, AxisFieldOfTheRingFromTheNodeValues) {
   const double B_centre = MU0 * CURRENT / (2 * RADIUS);
   const AXIS_RESULT coarse = run_and_compare(8, 5);
   EXPECT_GE(coarse.no_axis_nodes, 7);
   EXPECT_LT(coarse.worst, 0.03 * B_centre);
   const AXIS_RESULT fine = run_and_compare(16, 10);
   EXPECT_GE(fine.no_axis_nodes, 15);
   EXPECT_LT(fine.worst, 0.5 * coarse.worst);
   std::printf("axis error %.3e T (h), %.3e T (h/2), B(0) = %.4e T\n", coarse.worst, fine.worst,
               B_centre);
}

}  // namespace
