// Joule-loss totals per element and material, in the time domain and in
// AC, against sigma |E0|^2 times the volumes for a uniform field, and the
// two AC averages against each other for random complex solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/field_test_support.h"
#include "mesh/joule_loss.h"
#include "model/field_sources.h"
#include "model/volume_domain.h"

namespace {

// Three unequal components of mixed sign, so a swapped axis or a lost sign would alter a result.
// |E0|^2 = 9 + 2.25 + 5.0625 = 16.3125, the factor that multiplies sigma and the volume in each
// expected loss.
const double E0[3] = {3.0, -1.5, 2.25};   // V/m
const double OMEGA = 2 * M_PI * 50;

// Minus the gradient of this potential is E0 everywhere. It is linear in x, y and z, so nodal
// interpolation reproduces it without discretisation error and the tests can ask for agreement
// near rounding level.
double potential_of(const _NODE *n) { return -(E0[0] * n->x + E0[1] * n->y + E0[2] * n->z); }

// Builds and numbers the first-order model before each test and supplies the closed-form losses to
// compare with. The result arrays are members, so a later call in the same test overwrites what an
// earlier one left there.
class JouleLoss : public FieldRun {
 protected:
   void SetUp() override {
      FieldRun::SetUp();
      build_and_number(first_order_elements());
      // A loss cannot be negative, so an entry still at -1 shows that the routine never wrote it,
      // while a 0 shows that it did.
      q_element.assign(no_v_elements, -1.0);
      q_material.assign(no_mat_properties, -1.0);
   }
   // sigma |E0|^2 times the volume of each conducting element.
   double expected_loss(int k) const {
      // A material without a sigma record counts as non-conducting and is expected to lose
      // nothing.
      const _LinearProperty *sigma = v_elements[k].material->sigma;
      return sigma == nullptr ? 0.0 : sigma->value.real * dot(E0, E0) * fixture[k].volume();
   }
   // Passing false drops the elements of the second material record, which is what remains when
   // that material carries an impressed direct current.
   double expected_total(bool with_material_2 = true) const {
      double total = 0.0;
      for (int k = 0; k < no_v_elements; k++)
         if (with_material_2 || v_elements[k].material != &materials.records[1]) total += expected_loss(k);
      return total;
   }
   std::vector<double> random_complex_vector(unsigned seed) const {
      // Two doubles per unknown, real part then imaginary part. Unknowns count from 1, so unknown
      // u sits at 2u - 2 and 2u - 1.
      std::vector<double> X(2 * no_total);
      unsigned state = seed;
      for (double &v : X) {
         // Unsigned arithmetic wraps by definition, so a seed gives the same vector on each run.
         // The shift leaves 24 bits, and dividing by 2^24 and subtracting 0.5 puts the values in
         // [-0.5, 0.5).
         state = state * 1664525u + 1013904223u;
         v = (state >> 8) / 16777216.0 - 0.5;
      }
      return X;
   }
   std::vector<double> q_element, q_material;
};

TEST_F(JouleLoss, TimeDomainLossOfAUniformField) {
   set_node_values(x_dot, potential_of);
   const double total = Q_average_in_elements(q_element.data(), q_material.data(), 0.0);
   EXPECT_NEAR(total, expected_total(), 1e-12 * expected_total());
   double by_material[3] = {0, 0, 0};
   for (int k = 0; k < no_v_elements; k++) {
      // The added 1 keeps an absolute tolerance of 1e-11 for elements whose expected loss is 0,
      // where a purely relative one would demand exact equality.
      EXPECT_NEAR(q_element[k], expected_loss(k), 1e-11 * (expected_loss(k) + 1)) << k;
      // The pointer difference is the material's position in the table, the same index that
      // q_material uses.
      by_material[v_elements[k].material - mat_properties] += expected_loss(k);
   }
   for (int m = 0; m < 3; m++) EXPECT_NEAR(q_material[m], by_material[m], 1e-11 * (by_material[m] + 1));
   EXPECT_NEAR(q_material[0] + q_material[1] + q_material[2], total, 1e-12 * total);
}

TEST_F(JouleLoss, SecondOrderElementsCarryTheUniformFieldToo) {
   for (_V_ELEMENT_TYPE *tetra : {TETRA_N10E24, TETRA_N10E18}) {
      SCOPED_TRACE(tetra->name);
      // The potentials of the first-order model from SetUp, or of the previous pass, are released
      // before the elements are rebuilt and numbered again. q_element is then sized anew, since it
      // must match the current element count.
      free_potentials();
      second_order(tetra);
      build_and_number(second_order_elements(tetra));
      q_element.assign(no_v_elements, -1.0);
      set_node_values(x_dot, potential_of);
      const double total = Q_average_in_elements(q_element.data(), q_material.data(), 0.0);
      EXPECT_NEAR(total, expected_total(), 1e-12 * expected_total());
      for (int k = 0; k < no_v_elements; k++)
         EXPECT_NEAR(q_element[k], expected_loss(k), 1e-11 * (expected_loss(k) + 1));
   }
}

// With STATIC on and TRANSIENT off the call returns 0 and writes to neither array, so the -1 marks
// must survive exactly.
TEST_F(JouleLoss, StaticRunWithoutSteadyCurrentsLeavesTheArrays) {
   set_node_values(x_dot, potential_of);
   calculation.STATIC = 1;
   calculation.TRANSIENT = 0;
   EXPECT_EQ(Q_average_in_elements(q_element.data(), q_material.data(), 0.0), 0.0);
   for (double q : q_element) EXPECT_EQ(q, -1.0);
   for (double q : q_material) EXPECT_EQ(q, -1.0);
}

// Unlike the static case, the arrays are written here: the -1 marks must turn into exact zeros.
// The AC calls get a random solution, so a zero result cannot come from a zero vector.
TEST_F(JouleLoss, NoConductorsNoLoss) {
   set_node_values(x_dot, potential_of);
   materials.records[0].sigma = materials.records[1].sigma = nullptr;
   const std::vector<double> X = random_complex_vector(3);
   EXPECT_EQ(Q_average_in_elements(q_element.data(), q_material.data(), 0.0), 0.0);
   for (double q : q_element) EXPECT_EQ(q, 0.0);
   for (double q : q_material) EXPECT_EQ(q, 0.0);
   EXPECT_EQ(Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data()), 0.0);
   EXPECT_EQ(Q_average_in_AC_Phi_option(OMEGA, X.data(), q_material.data(), q_element.data()), 0.0);
   for (double q : q_element) EXPECT_EQ(q, 0.0);
}

// A DCCURR conductor keeps its own loss out of the time-domain total only.
TEST_F(JouleLoss, DirectCurrentConductorsLeftOutOfTheTimeDomainLoss) {
   set_node_values(x_dot, potential_of);
   _VOLUME_DOMAIN_PART part = {&materials.records[1]};
   _VOLUME_DOMAIN domain{};
   domain.parts = &part;
   domain.no_parts = 1;
   _VOLUME_DOMAINS domains = {1, &domain};
   _FIELD_SOURCE source{};
   source.source_type = DCCURR_SOURCE;
   source.field = &domains;
   // The global source list now points at locals of this test, so it has to be emptied before they
   // go out of scope.
   field_sources = {1, &source, nullptr};
   const double total = Q_average_in_elements(q_element.data(), q_material.data(), 0.0);
   EXPECT_NEAR(total, expected_total(false), 1e-12 * total);
   EXPECT_EQ(q_material[1], 0.0);
   std::vector<double> X(2 * no_total, 0.0);
   // With this option the node entries are volts, so the potential goes in without division by
   // OMEGA.
   Phi_option = 1;
   for (int k = 0; k < no_nodes; k++) {
      const _VARIABLE *v = find_variable(nodes[k].potential, PHI_NODE);
      // Nodes without a PHI_NODE unknown have no entry in X and are skipped. Only the real part is
      // set, so the field has a single phase.
      if (v != nullptr) X[2 * (v->unknown - 1)] = potential_of(&nodes[k]);
   }
   const double ac = Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data());
   // The full total, second material included, is expected here, halved because cos^2 averages to
   // 1/2 over a cycle.
   EXPECT_NEAR(ac, expected_total() / 2, 1e-12 * ac);
   field_sources = {0, nullptr, nullptr};
}

// The one-cycle average of a uniform field of amplitude E0 is half of
// sigma |E0|^2 times the volume, whether the node vector holds V (Phi_option)
// or its time integral.
TEST_F(JouleLoss, AcAverageOfAUniformField) {
   for (int phi_option : {0, 1}) {
      SCOPED_TRACE(phi_option);
      Phi_option = phi_option;
      std::vector<double> X(2 * no_total, 0.0);
      for (int k = 0; k < no_nodes; k++) {
         const _VARIABLE *v = find_variable(nodes[k].potential, PHI_NODE);
         // Without Phi_option the field is OMEGA times the entry, so the potential is divided by
         // OMEGA, about 314.16: a node at 314.16 V gets an entry of about 1.
         if (v != nullptr) X[2 * (v->unknown - 1)] = potential_of(&nodes[k]) / (phi_option ? 1.0 : OMEGA);
      }
      const double half = expected_total() / 2;
      EXPECT_NEAR(Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data()), half,
                  1e-12 * half);
      EXPECT_NEAR(Q_average_in_AC_Phi_option(OMEGA, X.data(), q_material.data(), q_element.data()),
                  half, 1e-12 * half);
      // Both calls wrote to q_element, so these are the values of the second one. The next test
      // compares the two forms element by element.
      for (int k = 0; k < no_v_elements; k++)
         EXPECT_NEAR(q_element[k], expected_loss(k) / 2, 1e-11 * (expected_loss(k) + 1));
   }
}

// Random complex solutions on elements of every kind: the matrix form and
// the Gauss-point form agree, per element; doubling X quadruples both.
TEST_F(JouleLoss, MatrixAndGaussPointAveragesAgree) {
   for (int phi_option : {0, 1}) {
      SCOPED_TRACE(phi_option);
      Phi_option = phi_option;
      std::vector<double> X = random_complex_vector(11 + phi_option);
      std::vector<double> q_gauss(no_v_elements), m_gauss(no_mat_properties);
      const double by_matrix = Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data());
      // Separate output arrays keep the matrix results intact for the comparison per element.
      const double by_points = Q_average_in_AC_Phi_option(OMEGA, X.data(), m_gauss.data(), q_gauss.data());
      EXPECT_GT(by_matrix, 0.0);
      EXPECT_NEAR(by_points, by_matrix, 1e-12 * by_matrix);
      // The tolerance is scaled by the total and not by the element's own loss, which may be small
      // or 0.
      for (int k = 0; k < no_v_elements; k++)
         EXPECT_NEAR(q_gauss[k], q_element[k], 1e-12 * by_matrix) << v_elements[k].type->name;
      for (double &v : X) v *= 2;
      EXPECT_NEAR(Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data()),
                  4 * by_matrix, 1e-12 * by_matrix);
      EXPECT_NEAR(Q_average_in_AC_Phi_option(OMEGA, X.data(), m_gauss.data(), q_gauss.data()),
                  4 * by_matrix, 1e-12 * by_matrix);
   }
}

// An edge without a map adds nothing, whatever its unknown's entry holds:
// the same as its entry set to 0.
TEST_F(JouleLoss, EdgeWithoutAMapAddsNothing) {
   std::vector<double> X = random_complex_vector(5);
   _EDGE *edge = v_elements[0].edges[3];
   // The unknown's number has to be read while the edge still has its map, because the pointer is
   // cleared further down. For u = 5 the entries zeroed are 8 and 9.
   const int u = find_variable(edge->potential, A_EDGE)->unknown;
   std::vector<double> zeroed = X;
   zeroed[2 * u - 2] = zeroed[2 * u - 1] = 0.0;
   const double with_zero = Q_average_in_AC(OMEGA, zeroed.data(), q_material.data(), q_element.data());
   const double full = Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data());
   EXPECT_GT(std::fabs(full - with_zero), 1e-6 * full);   // the entry matters while mapped
   // Cleared only after both reference runs, which need the edge mapped. X keeps its nonzero
   // entry, so a routine that still read it would miss with_zero.
   edge->potential = nullptr;
   const double without_map = Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data());
   EXPECT_NEAR(without_map, with_zero, 1e-13 * with_zero);
}

// X is nonzero only at node unknowns. With Phi_gauge set these must be ignored, and since the edge
// entries are all 0, both averages come out as exactly 0.
TEST_F(JouleLoss, GaugeOnReadsNoNodePotentials) {
   std::vector<double> X(2 * no_total, 0.0);
   for (int k = 0; k < no_nodes; k++) {
      const _VARIABLE *v = find_variable(nodes[k].potential, PHI_NODE);
      if (v != nullptr) X[2 * (v->unknown - 1)] = potential_of(&nodes[k]);
   }
   Phi_gauge = 1;
   EXPECT_EQ(Q_average_in_AC(OMEGA, X.data(), q_material.data(), q_element.data()), 0.0);
   EXPECT_EQ(Q_average_in_AC_Phi_option(OMEGA, X.data(), q_material.data(), q_element.data()), 0.0);
}

}  // namespace
