// Nodal shape functions of every node layout: one at their own node and zero
// at the others, a partition of unity, gradients that agree with central
// differences, and the pyramid apex.
#include <gtest/gtest.h>

#include <cmath>

#include "element/element_test_support.h"

// A node layout in the common form of both dimensions.
struct NODAL_FAMILY {
   const char *name;
   // A dimension of 2 leaves the third coordinate and the third gradient column out of the checks.
   // The node count may not exceed 27, the size of the arrays the tests pass in.
   int         dimension, no_nodes;
   void (*shape)(const double *u, double *N);
   // Row i of dN belongs to node i + 1 and column a to reference axis a, whatever the dimension.
   void (*gradients)(const double *u, double (*dN)[3]);
   const double *(*node)(int i);   // reference coordinates of node i (0-based)
};

// The lambdas capture nothing, so they convert to the plain function pointers of the struct. The
// kind pointer is read when node() is called, not when the table is built, so the table can exist
// before the kinds are set up.
#define VOLUME_FAMILY(family, n, kind)                                                        \
   {#family, 3, n,                                                                            \
    [](const double *u, double *N) { nodal_shape_functions_of_##family(u[0], u[1], u[2], N); }, \
    [](const double *u, double (*dN)[3]) {                                                    \
       local_gradients_of_##family(u[0], u[1], u[2], dN);                                     \
    },                                                                                        \
    [](int i) { return kind->node_local_coordinates[i]; }}
// The surface gradient functions fill rows of two, so they go through a local array that is
// widened to three columns with a zero third. Its nine rows are just enough for QQ2, the largest
// surface layout here.
#define SURFACE_FAMILY(family, n, kind)                                                       \
   {#family, 2, n,                                                                            \
    [](const double *u, double *N) { nodal_shape_functions_of_##family(u[0], u[1], N); },    \
    [](const double *u, double (*dN)[3]) {                                                    \
       double d[9][2];                                                                        \
       local_gradients_of_##family(u[0], u[1], d);                                            \
       for (int i = 0; i < n; i++) dN[i][0] = d[i][0], dN[i][1] = d[i][1], dN[i][2] = 0;      \
    },                                                                                        \
    [](int i) { return kind->node_local_coordinates[i]; }}

static const NODAL_FAMILY families[] = {
   SURFACE_FAMILY(LQ, 4, QUAD_N4E4),          SURFACE_FAMILY(QQ, 8, QUAD_N8E4),
   SURFACE_FAMILY(QQ2, 9, QUAD_N9E12),        SURFACE_FAMILY(LT, 3, TRIANGLE_N3E3),
   SURFACE_FAMILY(QT, 6, TRIANGLE_N6E6),      VOLUME_FAMILY(LH, 8, HEXA_N8E12),
   VOLUME_FAMILY(QH, 20, HEXA_N20E36),        VOLUME_FAMILY(QH2, 27, HEXA_N27E54),
   VOLUME_FAMILY(LP, 6, PRISM_N6E9),          VOLUME_FAMILY(QP, 15, PRISM_N15E9),
   VOLUME_FAMILY(L_tetra, 4, TETRA_N4E6),     VOLUME_FAMILY(Q_tetra, 10, TETRA_N10E24),
   VOLUME_FAMILY(L_pyramid, 5, PYRAMID_N5E8), VOLUME_FAMILY(Q_pyramid, 13, PYRAMID_N13E8),
};

// Interior points valid for every shape (inside the pyramid and simplex too).
static const double samples[][3] = {
   {0.1, 0.2, 0.15}, {0.3, 0.05, 0.4}, {0.05, 0.6, 0.2}, {0.25, 0.25, 0.1},
};

class NodalFunctions : public ::testing::Test {
 protected:
   // The node lambdas and all_v_kinds() read the kinds, so they have to be set up before a test
   // body runs.
   void SetUp() override { set_up_element_kinds(); }
};

TEST_F(NodalFunctions, OneAtTheirNodeZeroElsewhereAndSumToOne) {
   for (const NODAL_FAMILY &f : families) {
      SCOPED_TRACE(f.name);
      double N[27];
      for (int j = 0; j < f.no_nodes; j++) {
         const double *u = f.node(j);
         // For a surface layout the third entry of the node is not read at all; a zero takes its
         // place.
         const double point[3] = {u[0], u[1], f.dimension == 3 ? u[2] : 0};
         f.shape(point, N);
         for (int i = 0; i < f.no_nodes; i++)
            EXPECT_NEAR(N[i], i == j ? 1.0 : 0.0, 1e-15) << "N" << i + 1 << " at node " << j + 1;
      }
      for (const auto &p : samples) {
         f.shape(p, N);
         double sum = 0;
         for (int i = 0; i < f.no_nodes; i++) sum += N[i];
         EXPECT_NEAR(sum, 1.0, 1e-14);
      }
   }
}

TEST_F(NodalFunctions, GradientsAgreeWithCentralDifferences) {
   // The truncation error of the difference is of order h squared, about 1e-12, and rounding
   // contributes about 1e-16 / 1e-6 = 1e-10. Both stay well below the tolerance of 1e-8; a much
   // smaller step would let the rounding part grow past it.
   const double h = 1e-6;
   for (const NODAL_FAMILY &f : families) {
      SCOPED_TRACE(f.name);
      for (const auto &p : samples) {
         double dN[27][3], Np[27], Nm[27];
         f.gradients(p, dN);
         for (int a = 0; a < f.dimension; a++) {
            // Both points start again from p for each axis, so just one coordinate is displaced at
            // a time.
            double plus[3] = {p[0], p[1], p[2]}, minus[3] = {p[0], p[1], p[2]};
            plus[a] += h, minus[a] -= h;
            f.shape(plus, Np);
            f.shape(minus, Nm);
            for (int i = 0; i < f.no_nodes; i++)
               EXPECT_NEAR(dN[i][a], (Np[i] - Nm[i]) / (2 * h), 1e-8) << "node " << i + 1;
         }
      }
   }
}

TEST_F(NodalFunctions, PyramidApex) {
   double N[13], dN[13][3];
   nodal_shape_functions_of_L_pyramid(0, 0, 1, N);
   EXPECT_EQ(N[0], 1.0);
   for (int i = 1; i < 5; i++) EXPECT_EQ(N[i], 0.0);
   local_gradients_of_L_pyramid(0, 0, 1, dN);
   EXPECT_EQ(dN[0][2], 1.0);
   // Gradients of a partition of unity sum to zero. Along zeta the apex contributes 1, which the
   // four base nodes balance with -0.25 each.
   for (int a = 0; a < 3; a++) EXPECT_DOUBLE_EQ(dN[1][a], -0.25);
   nodal_shape_functions_of_Q_pyramid(0, 0, 1, N);
   EXPECT_EQ(N[0], 1.0);
   for (int i = 1; i < 13; i++) EXPECT_EQ(N[i], 0.0);
   local_gradients_of_Q_pyramid(0, 0, 1, dN);
   EXPECT_EQ(dN[0][0], 0.0);
   EXPECT_EQ(dN[0][1], 0.0);
   // Along the axis the quadratic vertex function is zeta (2 zeta - 1), with slope 4 zeta - 1,
   // which is 3 at the apex.
   EXPECT_EQ(dN[0][2], 3.0);
   for (int i = 0; i < 13; i++)
      for (int a = 0; a < 3; a++) EXPECT_TRUE(std::isfinite(dN[i][a]));

   // Just below the apex everything stays finite and near the apex values.
   const double zeta = 1 - 1e-12, xi = 0.3e-12, eta = -0.2e-12;
   // Here 1 - zeta is 1e-12, so xi and eta are 0.3 and -0.2 of the remaining half-width: the point
   // is inside the pyramid but clearly off its axis.
   nodal_shape_functions_of_Q_pyramid(xi, eta, zeta, N);
   local_gradients_of_Q_pyramid(xi, eta, zeta, dN);
   // With slope 3 the apex function has dropped by about 3e-12 here, which the tolerance has to
   // admit.
   EXPECT_NEAR(N[0], 1.0, 1e-11);
   for (int i = 0; i < 13; i++)
      for (int a = 0; a < 3; a++) EXPECT_TRUE(std::isfinite(dN[i][a]) && std::isfinite(N[i]));
   nodal_shape_functions_of_L_pyramid(xi, eta, zeta, N);
   local_gradients_of_L_pyramid(xi, eta, zeta, dN);
   for (int i = 0; i < 5; i++)
      for (int a = 0; a < 3; a++) EXPECT_TRUE(std::isfinite(dN[i][a]) && std::isfinite(N[i]));

   // The mid-node of the edge from the apex to node 2.
   nodal_shape_functions_of_Q_pyramid(-0.5, -0.5, 0.5, N);
   // Index 9 is node 10, halfway between the apex (0, 0, 1) and node 2 at (-1, -1, 0).
   for (int i = 0; i < 13; i++) EXPECT_NEAR(N[i], i == 9 ? 1.0 : 0.0, 1e-15) << i + 1;
}

TEST_F(NodalFunctions, KindsUseTheirFamilies) {
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      // Geometry and field must share one function, not merely agree in value, so the pointers
      // themselves are compared.
      EXPECT_EQ(type->geometry_shape_functions_fn, type->nodal_shape_functions_fn) << type->name;
      double N[27];   // a kind's functions interpolate its own reference nodes
      // The nodes come from the kind's own table, so a kind wired to functions with another node
      // order fails here.
      for (int j = 0; j < type->no_nodes; j++) {
         const double *u = type->node_local_coordinates[j];
         type->nodal_shape_functions_fn(u[0], u[1], u[2], N);
         EXPECT_NEAR(N[j], 1.0, 1e-15) << type->name << " node " << j + 1;
      }
   }
}
