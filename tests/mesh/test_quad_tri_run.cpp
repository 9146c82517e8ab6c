// The hybrid block mesh through the program: hexahedra in the block (total
// potential) against tetrahedra in the air (reduced), joined by the ties
// of the diagonal edges. A uniform field's linear potential fits both sides
// and the tie is exact on the block's square faces, so B is exact; a
// filament ring's B meets its closed form as the all-hexahedron run does,
// and the energy follows the all-hexahedron run ever closer as the
// divisions double.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "source/block_run_support.h"
#include "source/loop_field.h"

namespace {

double distance(const std::array<double, 3> &a, const std::array<double, 3> &b) {
   return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

RUN hybrid_run(const std::string &coil) {
   RUN r;
   r.coil = coil;
   r.element_type = 2, r.hybrid = 1, r.quad_tri = 1;
   r.block_cells = 4, r.air_cells = 3;
   return r;
}

// The block's 64 hexahedra hold the uniform field to 1e-8, whether the tree
// gauge fixes some of the tied edges' neighbours or none.
TEST(QuadTriRun, UniformFieldIsExactWithAndWithoutTheTree) {
   const std::array<double, 3> B0 = {0.3, -0.2, 1.0};
   for (const int tree_gauge : {0, -1}) {
      SCOPED_TRACE("TREE_GAUGE " + std::to_string(tree_gauge));
      RUN r = hybrid_run("UNIF 0.3 -0.2 1.0 0");
      r.tree_gauge = tree_gauge;
      r.div_iterations = 100000;
      std::string failure;
      const BLOCK_FIELD f = run_and_read_back(r, &failure);
      ASSERT_EQ(failure, "");
      ASSERT_EQ(f.B.size(), 64u);
      for (const auto &B : f.B) EXPECT_LT(distance(B, B0), 1e-8 * std::abs(B0[2]));
   }
}

double largest_loop_error(const BLOCK_FIELD &f) {
   double worst = 0;
   for (size_t k = 0; k < f.B.size(); k++)
      worst = std::max(worst, distance(f.B[k], loop_B(0.1, 1000.0, f.centre[k])));
   return worst;
}

// A ring of 0.1 m carrying 1000 A: B within 3 % of B(0) over the block,
// the block's energy within 1 % of the all-hexahedron run at the same
// divisions, and that difference at least halved when they double.
TEST(QuadTriRun, FilamentLoopFollowsTheAllHexahedronRun) {
   const double B_centre = 1.2566370614359173e-6 * 1000.0 / (2 * 0.1);
   double difference[2] = {};
   for (const int scale : {1, 2}) {
      SCOPED_TRACE("scale " + std::to_string(scale));
      RUN hybrid = hybrid_run("LOOP 1000 0.1 0 0 0");
      hybrid.block_cells *= scale, hybrid.air_cells *= scale;
      hybrid.tree_gauge = -1, hybrid.regularization = 1;
      hybrid.post_processing = 1;
      RUN hexahedra = hybrid;
      hexahedra.element_type = 0, hexahedra.hybrid = 0, hexahedra.quad_tri = 0;
      std::string failure;
      const BLOCK_FIELD h = run_and_read_back(hybrid, &failure);
      ASSERT_EQ(failure, "");
      const BLOCK_FIELD x = run_and_read_back(hexahedra, &failure);
      ASSERT_EQ(failure, "");
      ASSERT_FALSE(h.B.empty());
      ASSERT_GT(x.energy, 0.0);
      EXPECT_LT(largest_loop_error(h), 0.03 * B_centre);
      EXPECT_LT(largest_loop_error(h), 1.5 * largest_loop_error(x));
      difference[scale - 1] = std::abs(h.energy - x.energy);
      EXPECT_LT(difference[scale - 1], 0.01 * x.energy);
   }
   EXPECT_LE(2 * difference[1], difference[0]);
}

}  // namespace
