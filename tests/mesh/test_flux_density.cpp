// The flux density of volume elements: the patch test through the unknown
// maps of a numbered mesh (real, complex, centre and thread-private forms),
// the direction bits, reduced elements, and the non-linear change measure
// with its printed line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mesh/field_test_support.h"
#include "mesh/flux_density.h"

namespace {

const double B0[3] = {0.4, -1.1, 0.75};   // T

void expect_vector(const double *value, const double *truth, int stride, const char *what) {
   const double scale = std::sqrt(dot(truth, truth));
   for (int c = 0; c < 3; c++) EXPECT_NEAR(value[stride * c], truth[c], 1e-12 * scale) << what << c;
}

using FluxDensity = FieldRun;

TEST_F(FluxDensity, UniformFieldComesBackFromTheMapsInEveryKind) {
   build_and_number(first_order_elements());
   ASSERT_EQ(no_v_elements, (int)fixture.size());
   set_edge_integrals(x, B0);
   std::vector<double> X(2 * no_total, 0.0);
   for (int u = 0; u < no_total; u++) X[2 * u] = x[u];
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      for (const auto &p : interior_points(e->type)) {
         SCOPED_TRACE(::testing::Message() << e->type->name << " at " << p[0] << " " << p[1] << " "
                                           << p[2]);
         double B[3], B6[6];
         B_in_a_v_element(e, p[0], p[1], p[2], B);
         expect_vector(B, B0, 1, "real ");
         complex_B_in_a_v_element(e, 2 * M_PI * 50, X.data(), p[0], p[1], p[2], B6);
         expect_vector(B6, B0, 2, "complex re ");
         for (int c = 0; c < 3; c++) EXPECT_NEAR(B6[2 * c + 1], 0.0, 1e-15);
         B_in_a_v_element_in_total_region(e, p.data(), x.data(), B);
         expect_vector(B, B0, 1, "total region ");
      }
      double B[3], B6[6];
      B_at_element_center_in_total_region(e, x.data(), B);
      expect_vector(B, B0, 1, "centre ");
      complex_B_at_element_center_in_total_region(e, 1.0, X.data(), B6);
      expect_vector(B6, B0, 2, "complex centre ");
   }
}

TEST_F(FluxDensity, SecondOrderElementsThroughTheMaps) {
   for (_V_ELEMENT_TYPE *tetra : {TETRA_N10E24, TETRA_N10E18}) {
      SCOPED_TRACE(tetra->name);
      free_potentials();
      second_order(tetra);
      build_and_number(second_order_elements(tetra));
      ASSERT_EQ(v_elements[1].type, tetra);
      ASSERT_EQ(v_elements[0].type, HEXA_N20E36);
      set_edge_integrals(x, B0);
      for (int k = 0; k < no_v_elements; k++)
         for (const auto &p : interior_points(v_elements[k].type)) {
            double B[3];
            B_in_a_v_element(&v_elements[k], p[0], p[1], p[2], B);
            expect_vector(B, B0, 1, v_elements[k].type->name);
         }
   }
}

// The shared evaluation of the post files gives at the centre and at each
// node the bits of the single-point form, on any field (every unknown
// drawn, some exactly 0), in every kind and order, also in an element of a
// reduced region, and only at the points asked for.
TEST_F(FluxDensity, CentreAndNodesGiveTheBitsOfSinglePoints) {
   auto expect_same_bits = [&](const char *what) {
      std::mt19937                     draw(7);
      std::uniform_real_distribution<> value(-1.0, 1.0);
      for (double &v : x) v = draw() % 5 == 0 ? 0.0 : value(draw);
      for (int k = 0; k < no_v_elements; k++) {
         const _V_ELEMENT *e = &v_elements[k];
         SCOPED_TRACE(::testing::Message() << what << " " << e->type->name);
         const int n = e->type->no_nodes;
         double    shared[28][3], only_nodes[28][3];
         B_at_centre_and_nodes(e, true, true, shared);
         only_nodes[0][0] = 1234.5;
         B_at_centre_and_nodes(e, false, true, only_nodes);
         EXPECT_EQ(only_nodes[0][0], 1234.5);
         for (int p = 0; p <= n; p++) {
            const double *u = p == 0 ? e->type->center : e->type->node_local_coordinates[p - 1];
            double        single[3];
            B_in_a_v_element(e, u[0], u[1], u[2], single);
            for (int c = 0; c < 3; c++) {
               EXPECT_EQ(shared[p][c], single[c]) << p;
               if (p > 0) {
                  EXPECT_EQ(only_nodes[p][c], single[c]) << p;
               }
            }
         }
      }
   };
   build_and_number(first_order_elements());
   expect_same_bits("first order");

   _V_ELEMENT *e = &v_elements[2];   // the tetrahedron, in a reduced region
   std::vector<_POTENTIAL *> saved(e->type->no_nodes);
   for (int j = 0; j < e->type->no_nodes; j++) {
      saved[j] = e->nodes[j]->potential;
      x.push_back(0.1 * (j + 1));
      e->nodes[j]->potential = set_variable(nullptr, OMEGA_NODE, (int)x.size(), 1.0);
   }
   solution = x.data();
   e->rgn = 1;
   Potential_in_reduced_region = 1;
   expect_same_bits("reduced");
   Potential_in_reduced_region = 0;
   e->rgn = 0;
   for (int j = 0; j < e->type->no_nodes; j++) e->nodes[j]->potential = saved[j];

   free_potentials();
   second_order(TETRA_N10E24);
   build_and_number(second_order_elements(TETRA_N10E24));
   expect_same_bits("second order");
}

// With no complex vector the instantaneous value and derivative of a
// sinusoid give the complex amplitude: x = Re, x' = -omega Im.
TEST_F(FluxDensity, ComplexFormFromTheInstantaneousSolution) {
   build_and_number(first_order_elements());
   const double omega = 2 * M_PI * 50, C[3] = {0.3, 0.2, -0.5};
   set_edge_integrals(x, B0);
   set_edge_integrals(x_dot, C);
   for (double &v : x_dot) v *= -omega;
   for (int k = 0; k < no_v_elements; k++) {
      double B6[6];
      complex_B_in_a_v_element(&v_elements[k], omega, nullptr, 0.1, 0.2, 0.3, B6);
      expect_vector(B6, B0, 2, "re ");
      expect_vector(B6 + 1, C, 2, "im ");
   }
}

// The centre forms take signed local values: those of the maps give B0,
// and the thread-private form gives the same bits in parallel threads.
TEST_F(FluxDensity, CentreFromPreparedValuesAndInParallelThreads) {
   build_and_number(first_order_elements());
   set_edge_integrals(x, B0);
   const int n = no_v_elements;
   std::vector<double> a(54 * n), serial(3 * n), parallel(3 * n), serial_im(3 * n), parallel_im(3 * n);
   for (int k = 0; k < n; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      for (int i = 0; i < e->type->no_edges; i++) {
         const double value = A_on_an_edge_in_total_region(e->edges[i], x.data());
         a[54 * k + i] = edge_direction(e, i) ? value : -value;
      }
      calculate_B_center(e, &a[54 * k], &serial[3 * k]);
      expect_vector(&serial[3 * k], B0, 1, "plain ");
      double B_re[3], B_im[3], B6[6], pairs[108];
      std::vector<double> twice(54);
      for (int i = 0; i < 54; i++) twice[i] = 2 * a[54 * k + i];
      calculate_B_center_complex(e, &a[54 * k], twice.data(), B_re, B_im);
      for (int i = 0; i < e->type->no_edges; i++) pairs[2 * i] = a[54 * k + i], pairs[2 * i + 1] = twice[i];
      calculate_complex_B_center(e, pairs, B6);
      for (int c = 0; c < 3; c++) {
         EXPECT_EQ(B_re[c], serial[3 * k + c]);
         EXPECT_EQ(B_im[c], 2 * serial[3 * k + c]);
         EXPECT_EQ(B6[2 * c], B_re[c]);
         EXPECT_EQ(B6[2 * c + 1], B_im[c]);
      }
      serial_im[3 * k] = B_im[0], serial_im[3 * k + 1] = B_im[1], serial_im[3 * k + 2] = B_im[2];
   }
   // Plain threads rather than an OpenMP team: a team's idle threads would
   // outlive the test and disturb the forked children of later tests.
   const _V_ELEMENT *elements = v_elements;
   auto slice = [&](int first, int step) {
      V_ELEMENT_SHAPE_FUNCTION scratch;
      std::vector<double> twice(54);
      for (int k = first; k < n; k += step) {
         for (int i = 0; i < 54; i++) twice[i] = 2 * a[54 * k + i];
         calculate_B_center_struct(&elements[k], &a[54 * k], &parallel[3 * k], &scratch);
         double B_re[3];
         calculate_B_center_complex_struct(&elements[k], &a[54 * k], twice.data(), B_re,
                                           &parallel_im[3 * k], &scratch);
      }
   };
   std::vector<std::thread> threads;
   for (int t = 0; t < 3; t++) threads.emplace_back(slice, t, 3);
   for (std::thread &t : threads) t.join();
   for (int k = 0; k < 3 * n; k++) {
      EXPECT_EQ(parallel[k], serial[k]) << k;
      EXPECT_EQ(parallel_im[k], serial_im[k]) << k;
   }
}

// Turning one bit turns that edge's contribution; values of 0 never read
// their bit, so all-zero values give 0 whatever the bits say.
TEST_F(FluxDensity, DirectionBitsSignEachEdge) {
   build_and_number(first_order_elements());
   set_edge_integrals(x, B0);
   _V_ELEMENT *e = &v_elements[0];
   const double p[3] = {0.3, -0.2, 0.5};
   double before[3], after[3];
   B_in_a_v_element(e, p[0], p[1], p[2], before);
   Jacobian_and_rotations(e, p[0], p[1], p[2], rotations);
   const int i = 5;
   const double a = A_on_an_edge(0, e->edges[i]) * (edge_direction(e, i) ? 1 : -1);
   const double curl_i[3] = {rotations[i][0], rotations[i][1], rotations[i][2]};
   e->directions ^= 1ull << i;
   B_in_a_v_element(e, p[0], p[1], p[2], after);
   for (int c = 0; c < 3; c++) EXPECT_NEAR(after[c], before[c] - 2 * a * curl_i[c], 1e-12);
   std::fill(x.begin(), x.end(), 0.0);
   e->directions = ~0ull;
   B_in_a_v_element(e, p[0], p[1], p[2], after);
   for (int c = 0; c < 3; c++) EXPECT_EQ(after[c], 0.0);
}

// A reduced element carries B = -grad Omega through its nodes; without
// OMEGA_NODE terms it gives 0; with the reduced region off it is ordinary.
TEST_F(FluxDensity, ReducedElementTakesOmegaFromItsNodes) {
   build_and_number(first_order_elements());
   set_edge_integrals(x, B0);
   _V_ELEMENT *e = &v_elements[2];   // the tetrahedron
   const double H[3] = {0.2, -0.7, 1.3};
   std::vector<_POTENTIAL *> saved(e->type->no_nodes);
   std::vector<double> vector = x;
   for (int j = 0; j < e->type->no_nodes; j++) {
      _NODE *node = e->nodes[j];
      saved[j] = node->potential;
      vector.push_back(-(H[0] * node->x + H[1] * node->y + H[2] * node->z));
      node->potential = set_variable(nullptr, OMEGA_NODE, (int)vector.size(), 1.0);
   }
   solution = vector.data();
   e->rgn = 1;
   double B[3];
   Potential_in_reduced_region = 0;
   B_in_a_v_element(e, 0.2, 0.3, 0.1, B);
   expect_vector(B, B0, 1, "ordinary ");
   Potential_in_reduced_region = 1;
   B_in_a_v_element(e, 0.2, 0.3, 0.1, B);
   expect_vector(B, H, 1, "reduced ");
   std::vector<double> X(2 * vector.size());
   for (size_t u = 0; u < vector.size(); u++) X[2 * u + 1] = vector[u];
   double B6[6];
   complex_B_in_a_v_element(e, 1.0, X.data(), 0.2, 0.3, 0.1, B6);
   const double zero[3] = {0, 0, 0};
   expect_vector(B6, zero, 2, "complex re ");
   expect_vector(B6 + 1, H, 2, "complex im ");
   for (int j = 0; j < e->type->no_nodes; j++) e->nodes[j]->potential->variables[0].type = PHI_NODE;
   B_in_a_v_element(e, 0.2, 0.3, 0.1, B);
   for (int c = 0; c < 3; c++) EXPECT_EQ(B[c], 0.0);
   for (int j = 0; j < e->type->no_nodes; j++) e->nodes[j]->potential = saved[j];
   Potential_in_reduced_region = 0;
}

// Sources join A in direct-current mode and on interface elements only.
TEST_F(FluxDensity, SourceTermsOnInterfaceElements) {
   build_and_number(first_order_elements());
   _V_ELEMENT *e = &v_elements[0];
   std::vector<double> source;
   for (int i = 0; i < e->type->no_edges; i++) {
      _EDGE *edge = e->edges[i];
      source.push_back(line_integral(B0, edge->start, edge->end));
      edge->potential = set_variable(edge->potential, A_EDGE_SOURCE, (int)source.size(), 1.0);
   }
   A_source = source.data();
   double B[3];
   B_in_a_v_element(e, 0.1, 0.2, 0.3, B);
   for (int c = 0; c < 3; c++) EXPECT_EQ(B[c], 0.0);
   e->interface = 1;
   B_in_a_v_element(e, 0.1, 0.2, 0.3, B);
   expect_vector(B, B0, 1, "interface ");
}

// The change measure over the elements of the non-linear material 2.
TEST_F(FluxDensity, LargestChangeOverNonLinearElements) {
   build_and_number(first_order_elements());
   set_edge_integrals(x, B0);
   const double scale = 0.25, norm = std::sqrt(dot(B0, B0));
   int count = -1;
   double max = -1;
   const _V_ELEMENT *where = nullptr;
   check_dB_in_nonlinear_calculation(v_elements, no_v_elements, x.data(), scale, 0.0, &count, &max,
                                     &where);
   EXPECT_NEAR(max, scale * norm, 1e-12);
   ASSERT_NE(where, nullptr);
   EXPECT_EQ(where->material, &materials.records[1]);
   EXPECT_EQ(count, 2);   // the prism and the pyramid
   // A tolerance just above the change counts none; one equal to the
   // change of the prism, read back exactly, counts it.
   check_dB_in_nonlinear_calculation(v_elements, no_v_elements, x.data(), scale, 2 * max, &count,
                                     &max, &where);
   EXPECT_EQ(count, 0);
   double prism_change;
   {
      double dB[3];
      B_at_element_center_in_total_region(&v_elements[1], x.data(), dB);
      prism_change = std::sqrt(dot(dB, dB)) * scale;
   }
   check_dB_in_nonlinear_calculation(v_elements, 2, x.data(), scale, prism_change, &count, &max,
                                     &where);
   EXPECT_EQ(count, 1);
   // Linear materials only: nothing.
   check_dB_in_nonlinear_calculation(v_elements, 1, x.data(), scale, 0.0, &count, &max, &where);
   EXPECT_EQ(count, 0);
   EXPECT_EQ(max, 0.0);
   EXPECT_EQ(where, nullptr);
}

// Two copies of one element change by the same bits: the first keeps the place.
TEST_F(FluxDensity, TieKeepsTheEarlierElement) {
   build_and_number(first_order_elements());
   set_edge_integrals(x, B0);
   const _V_ELEMENT twins[2] = {v_elements[1], v_elements[1]};
   int count;
   double max;
   const _V_ELEMENT *where;
   check_dB_in_nonlinear_calculation(twins, 2, x.data(), 1.0, 0.0, &count, &max, &where);
   EXPECT_EQ(where, &twins[0]);
   EXPECT_EQ(count, 2);
}

TEST_F(FluxDensity, ComplexChangeAddsTheNormsOfBothParts) {
   build_and_number(first_order_elements());
   const double re[3] = {3, 4, 0}, im[3] = {0, 0, 1};
   std::vector<double> g_re(no_total), g_im(no_total), dX(2 * no_total);
   set_edge_integrals(g_re, re);
   set_edge_integrals(g_im, im);
   for (int u = 0; u < no_total; u++) dX[2 * u] = g_re[u], dX[2 * u + 1] = g_im[u];
   int count;
   double max;
   const _V_ELEMENT *where;
   check_complex_dB_in_nonlinear_calculation(v_elements, no_v_elements, 1.0, dX.data(), 1.0, 6.5,
                                             &count, &max, &where);
   EXPECT_NEAR(max, 6.0, 1e-12);
   ASSERT_NE(where, nullptr);
   EXPECT_EQ(where->material, &materials.records[1]);
   EXPECT_EQ(count, 0);
}

TEST(CheckDBLine, PrintsTheLargestChangeOrZero) {
   ScratchDirectory dir;
   const std::string path = dir.file("output");
   FILE *stream = fopen(path.c_str(), "w");
   ASSERT_NE(stream, nullptr);
   _V_ELEMENT element{};
   element.number = 37;
   print_result_of_check_dB(stream, 4, 1.5e-3, &element);
   print_result_of_check_dB(stream, 0, 0.0, nullptr);
   fclose(stream);
   EXPECT_EQ(read_whole_file(path),
             "Max delta B =    1.50e-03, Element No.= 37, Number of unsatisfied elements= 4\n"
             "Max delta B = 0.0\n");
}

}  // namespace
