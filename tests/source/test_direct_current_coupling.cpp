// The edge pass of the direct-current mode: every edge of the mesh gets the
// source potential along it, once, at each of its source variables. For a
// uniform field the one-point rule is exact on straight edges; and the
// pass gives the same bits on one thread as on several, for a ring whose
// kernel integrates over its section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/run_settings.h"
#include "source/coil_element.h"
#include "source/coupling_fixture.h"
#include "source/direct_current_coupling.h"

namespace {

const double B0[3] = {0.3, -0.2, 1.0};

class DirectCurrentEdges : public CouplingRun {
 protected:
   void TearDown() override {
      no_parallel_calculation = 1;
      CouplingRun::TearDown();
   }

   // A source variable on every edge but the last, numbered in edge order;
   // the first edge has a second one, numbered after all the others.
   int number_source_variables() {
      for (int k = 0; k + 1 < no_edges; k++)
         edges[k].potential = set_variable(edges[k].potential, A_EDGE_SOURCE, k + 1, 1.0);
      edges[0].potential = set_variable(edges[0].potential, A_EDGE_SOURCE, no_edges, 1.0);
      return no_edges;
   }

   std::vector<double> pass(const TestCoil &coil, int threads) {
      no_parallel_calculation = threads;
      std::vector<double> a_s((size_t)no_edges + 1, 7.0);
      std::vector<int>    flags((size_t)no_edges, 5);
      external_field_source_A_on_edges_direct_current(&coil.external, a_s.data(), flags.data());
      for (int k = 0; k < no_edges; k++) EXPECT_EQ(flags[(size_t)k], 0) << "edge " << k;
      return a_s;
   }
};

// A = B x r / 2: A at the edge's midpoint dotted with its chord, at each of
// the edge's source variables; the edge without one leaves its slot alone.
TEST_F(DirectCurrentEdges, UniformFieldOnStraightEdges) {
   make_block(3, 0.1, 1, 1, {MATERIAL_SPEC{}, MATERIAL_SPEC{}});
   ASSERT_FALSE(HasFatalFailure());
   const int n = number_source_variables();
   TestCoil coil;
   coil.add(uniform_field(B0[0], B0[1], B0[2]), UNIF_KIND);
   const std::vector<double> a_s = pass(coil, 3);
   for (int k = 0; k + 1 < no_edges; k++) {
      const _EDGE &e = edges[k];
      const double s[3] = {e.start->x, e.start->y, e.start->z};
      const double t[3] = {e.end->x, e.end->y, e.end->z};
      const double m[3] = {0.5 * (s[0] + t[0]), 0.5 * (s[1] + t[1]), 0.5 * (s[2] + t[2])};
      const double A[3] = {0.5 * (B0[1] * m[2] - B0[2] * m[1]), 0.5 * (B0[2] * m[0] - B0[0] * m[2]),
                           0.5 * (B0[0] * m[1] - B0[1] * m[0])};
      const double expected = A[0] * (t[0] - s[0]) + A[1] * (t[1] - s[1]) + A[2] * (t[2] - s[2]);
      EXPECT_NEAR(a_s[(size_t)k], expected, 1e-16) << "edge " << k;
   }
   EXPECT_EQ(a_s[(size_t)n - 1], a_s[0]);   // the first edge's second variable
   EXPECT_EQ(a_s[(size_t)n], 7.0);          // past the last variable
}

// A ring of square section through the block: 1 thread and 4 threads give
// the same bits.
TEST_F(DirectCurrentEdges, ThreadsGiveTheBitsOfOneThread) {
   make_block(4, 0.1, 1, 2, {MATERIAL_SPEC{}, MATERIAL_SPEC{}});
   ASSERT_FALSE(HasFatalFailure());
   number_source_variables();
   Z_SYMMETRIC_LOOP *ring = new Z_SYMMETRIC_LOOP;
   ring->current = 100.0, ring->radius = 0.12, ring->center_z = 0.01;
   ring->radial_width = ring->axial_width = 0.02;
   TestCoil coil;
   coil.add(ring, LOOP_KIND);
   const std::vector<double> one = pass(coil, 1), four = pass(coil, 4);
   int non_zero = 0;   // radial edges and edges on the axis see no potential
   for (int k = 0; k < no_edges; k++) non_zero += one[(size_t)k] != 0.0;
   EXPECT_GT(non_zero, no_edges / 3);
   EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(double)), 0);
}

}  // namespace
