// A permanent magnet in a high-permeability C-core (mu_r 2000) across a
// 1 mm gap, solved through the real program with and without the tree
// gauge. The tree-gauged system is badly conditioned there: its solve takes
// many times the iterations of the regularized ungauged one, and "check"
// says so once in the run, however many steps solve it again. Both gauges
// give the same field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "source/c_core_mesh.h"
#include "source/magnet_run_support.h"
#include "support/korva_bricks.h"
#include "support/run_directory_support.h"

namespace {

using namespace core_mesh;
const double BR = 1.2, MU_IRON = 2000, MU_MAGNET = 1.05, GAP_WIDTH = 0.001;
const char NOTE[] = "*** note: the tree-gauged solve took ";

// steps: static steps of the same magnet, each solved from zero.
std::string core_input(int tree_gauge, int regularization, int steps) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = tree_gauge;
   cards.regularization = regularization;
   cards.iccg_conv = "1.e-12";
   std::string s = static_run_leading_cards(cards);
   const std::string n = std::to_string(steps);
   s = replaced(s, "1.e-4 1.0 30 0 0", "1.e-4 1.0 30 1 0");
   s = replaced(s, "\n1 0.0 1.0 0", "\n" + n + " 0.0 1.0 0");
   s = replaced(s, "\n1 1 1 0 0 0 0\n", "\n1 " + n + " 1 0 0 0 0\n");
   return s + c_core_magnet_cards(BR, MU_IRON, MU_MAGNET);
}

struct CORE_RUN {
   std::string          check;
   std::vector<ELEMENT_B> field;   // B at every element's centre
   int                  iterations = -1;   // of the last solve
   int                  solves = 0;
};

size_t occurrences(const std::string &text, const std::string &what) {
   size_t count = 0;
   for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
   return count;
}

// The iteration count after the last "*** ICCG converges ***" of check.
int converged_iterations(const std::string &check) {
   const size_t at = check.rfind("*** ICCG converges ***\n");
   if (at == std::string::npos) return -1;
   std::istringstream line(check.substr(at + 23, 40));
   int iterations = -1;
   line >> iterations;
   return iterations;
}

CORE_RUN run_core(int tree_gauge, int regularization, int steps) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), c_core(GAP_WIDTH).text());
   write_whole_file(dir.file("input"), core_input(tree_gauge, regularization, steps));
   CORE_RUN run;
   double   seconds = 0.0;
   const bool finished = timed_run(dir, &seconds);
   run.check = read_whole_file(dir.file("check"));
   if (!finished) return run;
   run.iterations = converged_iterations(run.check);
   run.solves = (int)occurrences(run.check, "*** ICCG converges ***\n");
   std::string failure;
   run.field = total_region_B(dir.path(), &failure, 0, 1, 4);
   EXPECT_EQ(failure, "");
   return run;
}

TEST(TreeGaugeAdviceRun, ASlowTreeGaugedSolveIsNotedOnceAndTheRegularizedSolveGivesTheSameField) {
   const CORE_RUN tree = run_core(0, 0, 3), regularized = run_core(-1, 1, 1);
   ASSERT_GT(tree.iterations, 0) << tree.check.substr(0, 3000);
   ASSERT_GT(regularized.iterations, 0) << regularized.check.substr(0, 3000);
   RecordProperty("tree_gauged_iterations", tree.iterations);
   RecordProperty("regularized_iterations", regularized.iterations);

   // Every step of the tree-gauged run is as slow as the first: one note.
   EXPECT_EQ(tree.solves, 3);
   EXPECT_EQ(occurrences(tree.check, NOTE), 1u) << tree.check.substr(0, 3000);
   std::ostringstream said;
   said << NOTE << tree.iterations << " ICCG iterations for ";
   EXPECT_NE(tree.check.find(said.str()), std::string::npos);
   EXPECT_NE(tree.check.find("TREE_GAUGE -1 with REGULARIZATION 1"), std::string::npos);
   EXPECT_EQ(regularized.check.find("*** note:"), std::string::npos);
   // The note is earned: the regularized solve is several times quicker.
   EXPECT_GT(tree.iterations, 3 * regularized.iterations);

   ASSERT_EQ(tree.field.size(), regularized.field.size());
   ASSERT_FALSE(tree.field.empty());
   double largest = 0.0, difference = 0.0;
   for (size_t e = 0; e < tree.field.size(); e++)
      for (int c = 0; c < 3; c++) {
         largest = std::max(largest, std::fabs(tree.field[e].B[c]));
         difference = std::max(difference, std::fabs(tree.field[e].B[c] - regularized.field[e].B[c]));
      }
   // The gap's flux density of the magnetic circuit, Br l_m / (l_m + mu_r g),
   // is about 1.09 T: the core carries the magnet's flux.
   EXPECT_GT(largest, 0.8);
   EXPECT_LE(difference, 1e-6 * largest) << difference;
}

}   // namespace
