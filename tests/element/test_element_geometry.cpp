// Element geometry at a local point: the box Jacobian, mirrored and flat
// elements, the inverse applied to a Jacobian column, positions at nodes and
// centres, exact gradients of linear fields, and the three forms agreeing
// bit for bit with only the plain one touching the shared scratch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "element/element_test_support.h"
#include "support/test_support.h"

// Checks the mapping from local to global coordinates at single points: elements are built from an
// affine map, and the computed Jacobian, inverse, positions and gradients are compared with values
// worked out from that map or from the nodes. A test usually takes the local gradients of a kind
// first, then passes them with the same local point to the Jacobian routines. The plain routines
// also leave their determinant and inverse in the shared djacob and xjacob, so a test that reads
// those must do so before another plain call overwrites them.
class ElementGeometry : public ::testing::Test {
 protected:
   void SetUp() override { set_up_element_kinds(); }
};

// With local coordinates running from -1 to 1, an edge of length 2a gives dx/dxi = a, so the
// Jacobian is diag(0.5, 2, 0.125), its determinant 0.125 and its inverse diag(2, 0.5, 8). The
// offset (1, -3, 7) must cancel out of the derivatives.
TEST_F(ElementGeometry, BoxJacobianIsDiagonal) {
   const double a = 0.5, b = 2.0, c = 0.125;   // edges 2a, 2b, 2c
   const AFFINE_MAP box = {{1, -3, 7}, {{a, 0, 0}, {0, b, 0}, {0, 0, c}}};
   for (_V_ELEMENT_TYPE *type : {HEXA_N8E12, HEXA_N20E36, HEXA_N27E54}) {
      SCOPED_TRACE(type->name);
      TEST_ELEMENT e(type, box);
      double dN[27][3], J[9], X[3][3];
      type->local_gradients_fn(0.3, -0.6, 0.1, dN);
      metric_matrix_in_Cartecian(&e.element, 0.3, -0.6, 0.1, dN, J);
      const double expected_J[9] = {a, 0, 0, 0, b, 0, 0, 0, c};
      for (int k = 0; k < 9; k++) EXPECT_NEAR(J[k], expected_J[k], 1e-14) << k;   // nodes near 7
      EXPECT_NEAR(v_jacobian(&e.element, 0.3, -0.6, 0.1, dN, X), a * b * c, 1e-14);
      // The plain v_jacobian leaves the determinant it returns in djacob as well.
      EXPECT_NEAR(djacob, a * b * c, 1e-14);
      const double expected_X[3][3] = {{1 / a, 0, 0}, {0, 1 / b, 0}, {0, 0, 1 / c}};
      for (int i = 0; i < 3; i++)
         for (int j = 0; j < 3; j++) EXPECT_NEAR(X[i][j], expected_X[i][j], 1e-12);
   }
}

TEST_F(ElementGeometry, MirroredNodeOrderGivesNegativeDeterminant) {
   const AFFINE_MAP map = general_affine_map();
   TEST_ELEMENT e(HEXA_N8E12, map);
   // Exchanging the first four nodes with the last four turns the element over along one local
   // axis. That negates one Jacobian column, hence the determinant, while its size stays that of
   // the map.
   for (int i = 0; i < 4; i++) std::swap(e.node_pointers[i], e.node_pointers[i + 4]);
   double dN[27][3], J[9], X[3][3];
   HEXA_N8E12->local_gradients_fn(0.2, 0.1, -0.3, dN);
   const double det = v_jacobian(&e.element, 0.2, 0.1, -0.3, dN, X);
   metric_matrix_in_Cartecian(&e.element, 0.2, 0.1, -0.3, dN, J);
   const double det_map = map.M[0][0] * (map.M[1][1] * map.M[2][2] - map.M[1][2] * map.M[2][1]) -
                          map.M[0][1] * (map.M[1][0] * map.M[2][2] - map.M[1][2] * map.M[2][0]) +
                          map.M[0][2] * (map.M[1][0] * map.M[2][1] - map.M[1][1] * map.M[2][0]);
   EXPECT_NEAR(det, -det_map, 1e-14);
   for (int i = 0; i < 3; i++)   // X is the inverse of the mirrored J
      for (int j = 0; j < 3; j++) {
         // J is stored by rows, J[3 * k + j] being the derivative of global coordinate k by local
         // coordinate j, so this sums X[i][k] * J[k][j] over k.
         const double product = X[i][0] * J[j] + X[i][1] * J[3 + j] + X[i][2] * J[6 + j];
         EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-14);
      }
}

// The map sends z to 0, so the Jacobian has a zero row and the determinant is exactly zero. The
// call must neither stop the process nor print anything: the exit status and both output streams
// are compared.
TEST_F(ElementGeometry, FlatElementGivesZeroAndANonFiniteInverseQuietly) {
   const ChildResult child = run_in_child([] {
      const AFFINE_MAP flat = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
      TEST_ELEMENT e(TETRA_N4E6, flat);
      double C[6][3];
      const double det = Jacobian_and_rotations(&e.element, 0.2, 0.2, 0.2, C);
      // The second number is 0 as soon as one of the two diagonal entries is infinite or NaN. A
      // determinant of negative zero would print as "-0" and fail the comparison.
      printf("%g %d", det, std::isfinite(xjacob[0][0]) && std::isfinite(xjacob[2][2]));
   });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.out, "0 0");
   EXPECT_EQ(child.err, "");
}

TEST_F(ElementGeometry, InverseTurnsAJacobianColumnIntoALocalStep) {
   TEST_ELEMENT e(PRISM_N15E9, general_affine_map(), 0.05);
   double dN[27][3], J[9], out[3];
   PRISM_N15E9->local_gradients_fn(0.2, 0.3, 0.1, dN);
   metric_matrix_in_Cartecian(&e.element, 0.2, 0.3, 0.1, dN, J);
   for (int a = 0; a < 3; a++) {
      // Column a of J is the global step for a unit step in local coordinate a, so the inverse
      // must return the unit vector a. This holds only if J and the inverse use the same point and
      // the same dN.
      const double column[3] = {J[a], J[3 + a], J[6 + a]};
      jacobian_inverse(&e.element, 0.2, 0.3, 0.1, dN, out, column);
      for (int b = 0; b < 3; b++) EXPECT_NEAR(out[b], a == b ? 1.0 : 0.0, 1e-14);
   }
}

TEST_F(ElementGeometry, PositionsAtNodesAndCentres) {
   const AFFINE_MAP map = general_affine_map();
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      SCOPED_TRACE(type->name);
      TEST_ELEMENT e(type, map);
      double r[3], expected[3];
      // At its own local coordinates a node's shape function is 1 and the others are 0, so the
      // position must be that node, which relies on both tables sharing one node order.
      for (int i = 0; i < type->no_nodes; i++) {
         const double *u = type->node_local_coordinates[i];
         global_position_in_v_element(&e.element, u[0], u[1], u[2], r);
         EXPECT_NEAR(r[0], e.nodes[i].x, 1e-14);
         EXPECT_NEAR(r[1], e.nodes[i].y, 1e-14);
         EXPECT_NEAR(r[2], e.nodes[i].z, 1e-14);
      }
      const double *centre = type->center;
      global_position_in_v_element(&e.element, centre[0], centre[1], centre[2], r);
      // The centre need not be a node; its expected position comes straight from the map, as
      // interpolation on an affine element reproduces linear functions.
      map.apply(type->center, expected);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(r[c], expected[c], 1e-14);
   }
}

// grad f of f = g . r + f0 from the nodal values, exact on affine elements.
TEST_F(ElementGeometry, GradientsOfALinearFieldAreExact) {
   const double g[3] = {0.7, -1.9, 2.3};
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      TEST_ELEMENT e(type, general_affine_map());
      for (const auto &p : interior_points(type)) {
         SCOPED_TRACE(type->name);
         double grad[27][3];
         Jacobian_and_gradients(&e.element, p[0], p[1], p[2], grad);
         double sum[3] = {0, 0, 0};
         for (int i = 0; i < type->no_nodes; i++) {
            // The constant 4 adds 4 times the sum of the shape function gradients, which must
            // vanish, so gradients that do not sum to zero fail here too.
            const double f = g[0] * e.nodes[i].x + g[1] * e.nodes[i].y + g[2] * e.nodes[i].z + 4;
            for (int c = 0; c < 3; c++) sum[c] += f * grad[i][c];
         }
         for (int c = 0; c < 3; c++) EXPECT_NEAR(sum[c], g[c], 1e-12);
      }
   }
}

TEST_F(ElementGeometry, ThreeFormsAgreeAndOnlyThePlainOneWritesTheScratch) {
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      SCOPED_TRACE(type->name);
      TEST_ELEMENT e(type, general_affine_map(), 0.08, 7);
      const double xi = type->center[0], eta = type->center[1], zeta = type->center[2];
      // The value -99 marks the scratch as untouched. The openmp and struct forms run first and
      // the marks are checked before the plain form, which would overwrite them.
      for (int i = 0; i < 3; i++)
         for (int j = 0; j < 3; j++) xjacob[i][j] = -99;
      djacob = -99;
      double C_openmp[54][3], X_openmp[3][3], dN[27][3], r_struct[3], r_plain[3];
      static V_ELEMENT_SHAPE_FUNCTION s;
      const double det_openmp = Jacobian_and_rotations_openmp(&e.element, xi, eta, zeta, C_openmp);
      const double det_struct = Jacobian_and_rotations_struct(&e.element, xi, eta, zeta, &s);
      type->local_gradients_fn(xi, eta, zeta, dN);
      const double det_v_openmp = v_jacobian_openmp(&e.element, xi, eta, zeta, dN, X_openmp);
      global_position_in_v_element_struct(&e.element, xi, eta, zeta, r_struct, &s);
      EXPECT_EQ(djacob, -99);
      EXPECT_EQ(xjacob[1][2], -99);

      double C_plain[54][3];
      const double det_plain = Jacobian_and_rotations(&e.element, xi, eta, zeta, C_plain);
      EXPECT_EQ(djacob, det_plain);
      EXPECT_EQ(det_openmp, det_plain);
      EXPECT_EQ(det_struct, det_plain);
      EXPECT_EQ(det_v_openmp, det_plain);
      // Only the first no_edges rows are compared, since the arrays have room for 54 and the rest
      // is not set for smaller kinds. Comparing bytes is stricter than EXPECT_EQ, which takes 0.0
      // and -0.0 as equal.
      EXPECT_EQ(std::memcmp(C_openmp, C_plain, sizeof(double) * 3 * type->no_edges), 0);
      EXPECT_EQ(std::memcmp(s.rotations, C_plain, sizeof(double) * 3 * type->no_edges), 0);
      EXPECT_EQ(std::memcmp(s.xjacob, xjacob, sizeof xjacob), 0);
      EXPECT_EQ(std::memcmp(X_openmp, xjacob, sizeof xjacob), 0);
      EXPECT_EQ(v_jacobian_struct(&e.element, xi, eta, zeta, &s), det_plain);
      global_position_in_v_element(&e.element, xi, eta, zeta, r_plain);
      EXPECT_EQ(std::memcmp(r_plain, r_struct, sizeof r_plain), 0);
   }
}

// Plain TEST under its own suite name, because googletest does not allow TEST and TEST_F to share
// one; no element kinds are needed here.
TEST(ElementGeometryHelpers, GradientsAndCofactors) {
   const double dN[2][3] = {{1, 2, 3}, {-1, 0, 0.5}};
   const double X[3][3] = {{2, 0, 1}, {0, 1, 0}, {1, 1, 1}};
   double out[2][3] = {{7, 7, 7}, {7, 7, 7}};
   gradient_func_of_v_element(2, dN, X, out);
   EXPECT_EQ(out[0][0], 5);   // 1*2 + 2*0 + 3*1
   EXPECT_EQ(out[0][1], 5);
   EXPECT_EQ(out[0][2], 4);
   EXPECT_EQ(out[1][2], -0.5);
   // A count of zero or below must write no rows, so the last row keeps its earlier result.
   gradient_func_of_v_element(0, dN, X, out);
   gradient_func_of_v_element(-1, dN, X, out);
   EXPECT_EQ(out[1][2], -0.5);

   // Small integers keep each product exact, which allows EXPECT_EQ. The first cofactor row is (0,
   // 1, 4) x (5, 6, 0) = (-24, 20, -5), and its product with (1, 2, 3) is -24 + 40 - 15 = 1, the
   // determinant.
   const double m[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
   double cof[9];
   cross_product(m, cof);
   // Rows of the cofactor matrix are row2 x row3, row3 x row1, row1 x row2;
   // each is orthogonal to the two rows it is made of and m . cof^T = det I.
   const double det = 1;   // of m
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
         const double dot =
             m[3 * i] * cof[3 * j] + m[3 * i + 1] * cof[3 * j + 1] + m[3 * i + 2] * cof[3 * j + 2];
         EXPECT_EQ(dot, i == j ? det : 0.0);
      }
}
