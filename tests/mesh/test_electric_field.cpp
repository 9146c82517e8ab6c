// E, J, Q and the displacement current in volume elements of a numbered
// mesh, against manufactured fields: the induced field of a uniformly
// changing flux density through the edges, a uniform field through the
// node potentials; and the loss power of an element against sigma |E|^2
// times its volume.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <vector>

#include "mesh/conductance_matrix.h"
#include "mesh/electric_field.h"
#include "mesh/regular_mesh.h"
#include "mesh/field_test_support.h"
#include "mesh/joule_loss.h"
#include "utility/coordinate.h"

namespace {

const double B_DOT[3] = {0.6, -0.35, 1.2};   // T/s
const double E0[3] = {3.0, -1.5, 2.25};      // V/m

// The global point of a local one, by the fixture's own affine map.
void global_point(const FIXTURE_ELEMENT &f, const std::vector<double> &xi, double r[3]) {
   for (int c = 0; c < 3; c++)
      r[c] = f.origin[c] + f.M[c][0] * xi[0] + f.M[c][1] * xi[1] + f.M[c][2] * xi[2];
}

// E = -B' x r / 2, the field of A = B' x r / 2 changing at rate B'.
void induced_field(const double r[3], double E[3]) {
   E[0] = -(B_DOT[1] * r[2] - B_DOT[2] * r[1]) / 2;
   E[1] = -(B_DOT[2] * r[0] - B_DOT[0] * r[2]) / 2;
   E[2] = -(B_DOT[0] * r[1] - B_DOT[1] * r[0]) / 2;
}

double sigma_of(const _V_ELEMENT *e) {
   return e->material->sigma == nullptr ? 0.0 : e->material->sigma->value.real;
}

void expect_vector(const double *value, const double *truth, double scale, const char *what) {
   for (int c = 0; c < 3; c++) EXPECT_NEAR(value[c], truth[c], 1e-12 * scale) << what << c;
}

class ElectricField : public FieldRun {
 protected:
   // Edge rates from B_DOT; node potentials V_j = -E0 . r_j.
   void set_fields(bool edges, bool nodes) {
      build_and_number(first_order_elements());
      if (edges) set_edge_integrals(x_dot, B_DOT);
      if (nodes) set_node_values(x_dot, [](const _NODE *n) { return -(E0[0] * n->x + E0[1] * n->y + E0[2] * n->z); });
   }
};

TEST_F(ElectricField, InducedFieldThroughTheEdgesWithTheGaugeOn) {
   set_fields(true, false);
   set_node_values(x_dot, [](const _NODE *) { return 1.0e3; });   // must not be read
   Phi_gauge = 1;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      for (const auto &p : interior_points(e->type)) {
         SCOPED_TRACE(::testing::Message() << e->type->name << " at " << p[0] << " " << p[1] << " "
                                           << p[2]);
         double r[3], E[3], J[3], Q, sigma_E[3];
         global_point(fixture[k], p, r);
         induced_field(r, E);
         // The size of the field over the element: E vanishes at the origin.
         const double sigma = sigma_of(e);
         const double scale = std::sqrt(dot(B_DOT, B_DOT)) * std::fmax(1.0, std::sqrt(dot(r, r)));
         for (int c = 0; c < 3; c++) sigma_E[c] = sigma * E[c];
         J_and_Q_in_a_v_element(e, p[0], p[1], p[2], J, &Q);
         expect_vector(J, sigma_E, sigma * scale, "J ");
         EXPECT_NEAR(Q, sigma * dot(E, E), 1e-12 * sigma * scale * scale);
      }
   }
}

TEST_F(ElectricField, UniformFieldThroughTheNodes) {
   set_fields(false, true);
   std::vector<double> work(MAX_ELEMENT_C_MATRIX);
   const double E0_squared = dot(E0, E0);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      const double sigma = sigma_of(e);
      SCOPED_TRACE(e->type->name);
      for (const auto &p : interior_points(e->type)) {
         double E[3], J[3], Q;
         E_in_a_v_element(e, p[0], p[1], p[2], E);
         const double zero[3] = {0, 0, 0};
         expect_vector(E, sigma > 0 ? E0 : zero, 3.0, "E ");   // insulators carry no V
         J_and_Q_in_a_v_element(e, p[0], p[1], p[2], J, &Q);
         EXPECT_NEAR(Q, sigma * E0_squared, 1e-12 * sigma * E0_squared);
      }
      const double loss = Q_in_a_v_element(e, work.data(), (int)work.size());
      const double truth = sigma * E0_squared * fixture[k].volume();
      EXPECT_NEAR(loss, truth, 1e-11 * (truth + 1.0));
   }
}

// A diagonal conductivity tensor in the global frame: each component of J
// takes its own factor, Q = sum f_c E_c^2, and the element loss through the
// conductance matrix is that Q times the element volume.
TEST_F(ElectricField, DiagonalConductivityTensorActsPerAxis) {
   set_fields(false, true);
   _COORDINATE      global = {};
   LinearAnisotropy tensor = {&global, 1.0e6, 3.0e6, 0.5e6};
   materials.sigma1.anisotropy = 1;
   materials.sigma1.value.tensor = &tensor;
   const double factors[3] = {tensor.fx, tensor.fy, tensor.fz};
   double J_truth[3], Q_truth = 0.0;
   for (int c = 0; c < 3; c++) J_truth[c] = factors[c] * E0[c], Q_truth += factors[c] * E0[c] * E0[c];
   std::vector<double> work(MAX_ELEMENT_C_MATRIX);
   int tested = 0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->material->sigma != &materials.sigma1) continue;
      SCOPED_TRACE(e->type->name);
      for (const auto &p : interior_points(e->type)) {
         double J[3], Q;
         J_and_Q_in_a_v_element(e, p[0], p[1], p[2], J, &Q);
         expect_vector(J, J_truth, 3.0e6, "J ");
         EXPECT_NEAR(Q, Q_truth, 1e-12 * Q_truth);
      }
      const double truth = Q_truth * fixture[k].volume();
      EXPECT_NEAR(Q_in_a_v_element(e, work.data(), (int)work.size()), truth, 1e-11 * truth);
      tested++;
   }
   materials.sigma1.anisotropy = 0;
   materials.sigma1.value.real = SIGMA_1;
   EXPECT_GT(tested, 0);
}

// The loss power of the induced field through the conductance matrix
// equals the integral of sigma |E|^2, taken here point by point with the
// independent Gauss-Legendre rule of the element tests on the hexahedron.
TEST_F(ElectricField, LossPowerOfTheInducedFieldInTheHexahedron) {
   set_fields(true, false);
   std::vector<double> work(MAX_ELEMENT_C_MATRIX);
   const _V_ELEMENT *e = &v_elements[0];
   long double xg[4], wg[4];
   gauss_legendre(4, xg, wg);
   const FIXTURE_ELEMENT &f = fixture[0];
   const double det = f.volume() / 8.0;
   double truth = 0.0;
   for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
         for (int l = 0; l < 4; l++) {
            double r[3], E[3];
            global_point(f, {(double)xg[i], (double)xg[j], (double)xg[l]}, r);
            induced_field(r, E);
            truth += (double)(wg[i] * wg[j] * wg[l]) * SIGMA_1 * dot(E, E) * det;
         }
   const double loss = Q_in_a_v_element(e, work.data(), (int)work.size());
   EXPECT_NEAR(loss, truth, 1e-12 * truth);
   std::fill(x_dot.begin(), x_dot.end(), 0.0);
   EXPECT_EQ(Q_in_a_v_element(e, work.data(), (int)work.size()), 0.0);
}

// In AC the edge amplitudes of A = B' x r / 2 (taken here as the flux
// density's amplitude) give E = -j omega A: the average loss of the
// hexahedron is sigma omega^2 / 2 times the integral of |A|^2, taken with
// the independent Gauss-Legendre rule; both AC forms give it.
TEST_F(ElectricField, AcLossOfTheInducedFieldInTheHexahedron) {
   set_fields(true, false);
   const double omega = 2 * M_PI * 60;
   std::vector<double> X(2 * no_total, 0.0);
   for (int u = 0; u < no_total; u++) X[2 * u] = x_dot[u];
   long double xg[4], wg[4];
   gauss_legendre(4, xg, wg);
   const FIXTURE_ELEMENT &f = fixture[0];
   const double det = f.volume() / 8.0;
   double integral = 0.0;   // of |A|^2 = |E|^2 of the induced field above
   for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
         for (int l = 0; l < 4; l++) {
            double r[3], A[3];
            global_point(f, {(double)xg[i], (double)xg[j], (double)xg[l]}, r);
            induced_field(r, A);
            integral += (double)(wg[i] * wg[j] * wg[l]) * dot(A, A) * det;
         }
   const double truth = SIGMA_1 * omega * omega * integral / 2;
   std::vector<double> q_element(no_v_elements), q_material(no_mat_properties);
   for (int phi_option : {0, 1}) {
      Phi_option = phi_option;
      Q_average_in_AC(omega, X.data(), q_material.data(), q_element.data());
      EXPECT_NEAR(q_element[0], truth, 1e-12 * truth) << phi_option;
      Q_average_in_AC_Phi_option(omega, X.data(), q_material.data(), q_element.data());
      EXPECT_NEAR(q_element[0], truth, 1e-12 * truth) << phi_option;
   }
   Phi_option = 0;
}

// Insulators carry no current, yet the point's geometry is left for the
// caller's integration weights as in conductors.
TEST_F(ElectricField, InsulatorsLeaveThePointGeometry) {
   set_fields(true, false);
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      if (e->material->sigma != nullptr) continue;
      double J[3], Q;
      J_and_Q_in_a_v_element(&v_elements[0], 0.1, 0.2, 0.3, J, &Q);   // another element first
      J_and_Q_in_a_v_element(e, 0.1, 0.2, 0.3, J, &Q);
      EXPECT_EQ(Q, 0.0);
      // the insulating hexahedron is affine: its Jacobian is an eighth of its
      // volume at any point
      ASSERT_EQ(e->type, HEXA_N8E12);
      const double det = fixture[k].volume() / 8.0;
      EXPECT_NEAR(std::fabs(djacob), det, 1e-12 * det);
   }
}

// Outside displacement-current runs the electric field shows -grad V only;
// J always includes the induced part.
TEST_F(ElectricField, InducedPartOfEOnlyWithDisplacementCurrents) {
   set_fields(true, true);
   const _V_ELEMENT *e = &v_elements[2];
   const std::vector<double> p = {0.2, 0.3, 0.1};
   double r[3], induced[3], full[3], E[3], J[3], Q;
   global_point(fixture[2], p, r);
   induced_field(r, induced);
   for (int c = 0; c < 3; c++) full[c] = E0[c] + induced[c];
   E_in_a_v_element(e, p[0], p[1], p[2], E);
   expect_vector(E, E0, 3.0, "static ");
   J_and_Q_in_a_v_element(e, p[0], p[1], p[2], J, &Q);
   EXPECT_NEAR(J[0], SIGMA_1 * full[0], 1e-12 * SIGMA_1 * 3);
   for (int switch_on : {0, 1}) {
      calculation.displacement_current = switch_on;
      calculation.high_frequency = 1 - switch_on;
      E_in_a_v_element(e, p[0], p[1], p[2], E);
      expect_vector(E, full, 3.0, "dielectric ");
   }
}

TEST_F(ElectricField, DisplacementCurrentOnlyInDielectricRuns) {
   build_and_number(first_order_elements());
   std::vector<double> x_dot2(no_total, 0.0);
   set_edge_integrals(x_dot2, B_DOT);
   t_dot2_of_solution = x_dot2.data();
   _LinearProperty eps{};
   eps.kind = 1;
   eps.value.real = 4.0e-11;
   materials.records[0].eps = &eps;
   const _V_ELEMENT *e = &v_elements[0];
   const std::vector<double> p = {0.3, -0.2, 0.5};
   double D[3] = {7, 8, 9};
   displacement_current_in_a_v_element(e, p[0], p[1], p[2], D);
   EXPECT_EQ(D[0], 7.0);
   EXPECT_EQ(D[1], 8.0);
   EXPECT_EQ(D[2], 9.0);
   calculation.displacement_current = 1;
   displacement_current_in_a_v_element(e, p[0], p[1], p[2], D);
   double r[3], E_dot[3], truth[3];
   global_point(fixture[0], p, r);
   induced_field(r, E_dot);
   for (int c = 0; c < 3; c++) truth[c] = eps.value.real * E_dot[c];
   expect_vector(D, truth, eps.value.real, "D ");
   materials.records[0].eps = nullptr;
}

// An element of the first rotor mesh reads its sliding edges through the
// stored solutions; any other mesh reads the plain derivative.
TEST_F(ElectricField, SlidingEdgesOfTheFirstRotorMesh) {
   set_fields(true, false);
   Phi_gauge = 1;
   std::vector<double> zero(no_total, 0.0), current(no_total, 0.0);
   set_edge_integrals(current, B_DOT);
   double *vectors[2] = {zero.data(), current.data()};
   double times[2] = {0.0, 0.5};
   _SOLUTIONS_FOR_SLIDE slide = {2, times, vectors};
   t_dot_solutions_for_slide = &slide;
   std::fill(x_dot.begin(), x_dot.end(), 0.0);
   _V_ELEMENT *e = &v_elements[0];
   for (int i = 0; i < e->type->no_edges; i++) e->edges[i]->slide = 1;
   e->sliding = 1;
   const std::vector<double> p = {0.3, -0.2, 0.5};
   double r[3], E[3], J[3], Q;
   global_point(fixture[0], p, r);
   induced_field(r, E);
   for (int mesh : {1, 2}) {
      e->mesh_index = mesh;
      J_and_Q_in_a_v_element(e, p[0], p[1], p[2], J, &Q);
      const double factor = mesh == 1 ? 2.0 : 0.0;   // (x1 - 0) / 0.5 on the slide
      EXPECT_NEAR(J[1], factor * SIGMA_1 * E[1], 1e-12 * SIGMA_1);
   }
   e->sliding = 0;
   e->mesh_index = 0;
}

TEST_F(ElectricField, CentresOfConductorsOnly) {
   set_fields(false, true);
   std::vector<double> J(3 * no_v_elements, -1.0), Q(no_v_elements, -1.0);
   J_and_Q_at_element_centers(J.data(), Q.data());
   for (int k = 0; k < no_v_elements; k++) {
      const double sigma = sigma_of(&v_elements[k]);
      EXPECT_NEAR(Q[k], sigma * dot(E0, E0), 1e-12 * (sigma * dot(E0, E0) + 1));
      EXPECT_NEAR(J[3 * k], sigma * E0[0], 1e-12 * (sigma + 1));
   }
   EXPECT_EQ(Q[5], 0.0);
}

// The direct-current mode: the edges take the time derivative of the total
// source potential (here that of A = B' x r / 2), the nodes their
// potentials (V = -E0 . r); the edge unknowns of the solution do not enter.
TEST_F(ElectricField, DirectCurrentModeFromTheSourceDerivative) {
   build_and_number(first_order_elements());
   set_edge_integrals(x_dot, E0);   // must not be read
   const auto V = [](const _NODE *n) { return -(E0[0] * n->x + E0[1] * n->y + E0[2] * n->z); };
   set_node_values(x, V);
   set_node_values(x_dot, V);
   std::vector<double> derivative((size_t)no_edges);
   for (int k = 0; k < no_edges; k++)
      derivative[(size_t)k] = line_integral(B_DOT, edges[k].start, edges[k].end);
   A_source_time_derivative = derivative.data();
   Direct_Current = 1;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *e = &v_elements[k];
      const double sigma = sigma_of(e);
      for (const auto &p : interior_points(e->type)) {
         double r[3], E[3], J[3], Q, sigma_E[3];
         global_point(fixture[k], p, r);
         induced_field(r, E);
         for (int c = 0; c < 3; c++) E[c] += E0[c], sigma_E[c] = sigma * E[c];
         const double scale = 10.0 * std::fmax(1.0, std::sqrt(dot(r, r)));
         J_and_Q_in_a_v_element(e, p[0], p[1], p[2], J, &Q);
         expect_vector(J, sigma_E, sigma * scale + 1.0, "J ");
         EXPECT_NEAR(Q, sigma * dot(E, E), 1e-12 * (sigma * scale * scale + 1.0));
      }
   }
   Direct_Current = 0;
   A_source_time_derivative = nullptr;
}

// A material of a regular mesh takes the mesh's up-wind rate, and the
// element's current is evaluated with it.
TEST_F(ElectricField, RegularMeshMaterialIsEvaluated) {
   build_and_number(first_order_elements());
   const ChildResult r = run_in_child([&] {
      calculation.STEADY_CURRENT = 1;
      static _REGULAR_MESH mesh = {};
      mesh.delta_time_inverse = 5.0;
      v_elements[0].material->regular_mesh = &mesh;
      if (get_delta_time_inverse(&v_elements[0]) != 5.0) std::exit(2);
      double J[3], Q;
      J_and_Q_in_a_v_element(&v_elements[0], 0, 0, 0, J, &Q);
   });
   EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
