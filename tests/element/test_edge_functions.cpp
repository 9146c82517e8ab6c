// Edge functions and curls of every family: the circulation of each edge
// function along each edge of its kind (identity, or the partial pattern of
// the second-order triangle and tetrahedron), curls against central
// differences for the identity and a general affine map, and the building
// blocks of the module against the functions they make up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "element/element_test_support.h"

class EdgeFunctions : public ::testing::Test {
 protected:
   void SetUp() override { set_up_element_kinds(); }
};

static const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Inverse of a 3 x 3 matrix by cofactors (the test's own).
static void invert(const double M[3][3], double X[3][3]) {
   const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                      M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                      M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
         const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
         X[i][j] = (M[i1][j1] * M[i2][j2] - M[i1][j2] * M[i2][j1]) / det;
      }
}

// Kinds whose edge families differ, one per family.
static std::vector<_V_ELEMENT_TYPE *> volume_families() {
   return {HEXA_N8E12,   HEXA_N20E36,  HEXA_N27E54,  PRISM_N6E9,
           TETRA_N4E6,   TETRA_N10E18, TETRA_N10E24, PYRAMID_N5E8};
}
static std::vector<_S_ELEMENT_TYPE *> surface_families() {
   return {QUAD_N4E4, QUAD_N8E10, QUAD_N9E12, TRIANGLE_N3E3, TRIANGLE_N6E6, TRIANGLE_N6E9};
}

static const int no_line_points = 8;

// Circulation of every edge function along every edge of a kind, with the
// local coordinates as the global ones: M[k][e] along edge k of function e.
template <typename KIND, typename EVALUATE>
static std::vector<std::vector<double>> circulations(const KIND *type, int dimension,
                                                     EVALUATE evaluate) {
   long double x[no_line_points], w[no_line_points];
   gauss_legendre(no_line_points, x, w);
   const int n = type->no_edges;
   std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0));
   for (int k = 0; k < n; k++) {
      const double *a = type->node_local_coordinates[type->edge_nodes[k][0] - 1];
      const double *b = type->node_local_coordinates[type->edge_nodes[k][1] - 1];
      for (int q = 0; q < no_line_points; q++) {
         const double t = (1 + (double)x[q]) / 2;
         double point[3] = {0, 0, 0}, W[54][3];
         for (int d = 0; d < dimension; d++) point[d] = a[d] + t * (b[d] - a[d]);
         evaluate(point, W);
         for (int e = 0; e < n; e++) {
            double tangential = 0;
            for (int d = 0; d < dimension; d++) tangential += W[e][d] * (b[d] - a[d]);
            M[k][e] += (double)w[q] / 2 * tangential;
         }
      }
   }
   return M;
}

static std::vector<std::vector<double>> volume_circulations(const _V_ELEMENT_TYPE *type) {
   return circulations(type, 3, [type](const double *p, double (*W)[3]) {
      type->edge_shape_functions_fn(p[0], p[1], p[2], identity, W);
   });
}

static std::vector<std::vector<double>> surface_circulations(const _S_ELEMENT_TYPE *type) {
   return circulations(type, 2, [type](const double *p, double (*W)[3]) {
      double w2[12][2];
      type->local_edge_functions_fn(p[0], p[1], w2);
      for (int e = 0; e < type->no_edges; e++) W[e][0] = w2[e][0], W[e][1] = w2[e][1], W[e][2] = 0;
   });
}

// The pattern of the second-order triangle and tetrahedron: the first
// no_corner functions belong to corner edges (or their halves); the others
// come in threes, one three per face, along the edges between mid-nodes.
static double expected_circulation(int no_corner, int k, int e, bool *known) {
   *known = true;
   if (e < no_corner) {
      if (k < no_corner) return k == e ? 1.0 : 0.0;
      *known = false;   // corner functions along mid-node edges: 1/8 or 1/4 in size
      return 0;
   }
   if (k < no_corner) return 0.0;
   if ((k - no_corner) / 3 != (e - no_corner) / 3) return 0.0;   // another face
   return k == e ? 0.5 : -0.25;
}

TEST_F(EdgeFunctions, CirculationsAreTheEdgeUnknowns) {
   static const struct {
      const char *name;
      int no_corner;   // edges with the identity pattern; all when equal to the count
   } patterns[] = {{"TETRA_N10E18", 6}, {"TETRA_N10E24", 12}, {"TRIANGLE_N6E6", 3},
                   {"TRIANGLE_N6E9", 6}};
   const auto corner_count = [](const char *name, int no_edges) {
      for (const auto &p : patterns)
         if (std::string(p.name) == name) return p.no_corner;
      return no_edges;
   };
   const auto check = [&](const char *name, int n, const std::vector<std::vector<double>> &M) {
      const int no_corner = corner_count(name, n);
      for (int k = 0; k < n; k++)
         for (int e = 0; e < n; e++) {
            bool known;
            const double expected = expected_circulation(no_corner, k, e, &known);
            if (!known) continue;
            EXPECT_NEAR(M[k][e], expected, 1e-14) << name << " edge " << k + 1 << " function "
                                                  << e + 1;
         }
   };
   for (_V_ELEMENT_TYPE *type : volume_families())
      check(type->name, type->no_edges, volume_circulations(type));
   for (_S_ELEMENT_TYPE *type : surface_families())
      check(type->name, type->no_edges, surface_circulations(type));
}

// Central-difference curl of the global edge functions of an affine element
// whose inverse Jacobian is X: d/dx_j = sum over a of X[a][j] d/dxi_a.
static void difference_curls(const _V_ELEMENT_TYPE *type, const double *p, const double X[3][3],
                             double (*curl)[3]) {
   const double h = 1e-6;
   double dW[3][54][3];   // d W / d xi_a
   for (int a = 0; a < 3; a++) {
      double plus[3] = {p[0], p[1], p[2]}, minus[3] = {p[0], p[1], p[2]}, Wp[54][3], Wm[54][3];
      plus[a] += h, minus[a] -= h;
      type->edge_shape_functions_fn(plus[0], plus[1], plus[2], X, Wp);
      type->edge_shape_functions_fn(minus[0], minus[1], minus[2], X, Wm);
      for (int e = 0; e < type->no_edges; e++)
         for (int k = 0; k < 3; k++) dW[a][e][k] = (Wp[e][k] - Wm[e][k]) / (2 * h);
   }
   for (int e = 0; e < type->no_edges; e++) {
      double D[3][3];   // D[j][k] = d W_k / d x_j
      for (int j = 0; j < 3; j++)
         for (int k = 0; k < 3; k++)
            D[j][k] = X[0][j] * dW[0][e][k] + X[1][j] * dW[1][e][k] + X[2][j] * dW[2][e][k];
      curl[e][0] = D[1][2] - D[2][1];
      curl[e][1] = D[2][0] - D[0][2];
      curl[e][2] = D[0][1] - D[1][0];
   }
}

TEST_F(EdgeFunctions, CurlsAgreeWithCentralDifferences) {
   const AFFINE_MAP map = general_affine_map();
   double X_affine[3][3];
   invert(map.M, X_affine);
   for (const auto *X : {identity, static_cast<const double(*)[3]>(X_affine)})
      for (_V_ELEMENT_TYPE *type : volume_families())
         for (const auto &p : interior_points(type)) {
            SCOPED_TRACE(::testing::Message() << type->name << " at " << p[0] << " " << p[1]
                                              << " " << p[2] << (X == identity ? "" : " affine"));
            double C[54][3], D[54][3];
            type->rotations_fn(p[0], p[1], p[2], X, C);
            difference_curls(type, p.data(), X, D);
            for (int e = 0; e < type->no_edges; e++)
               for (int k = 0; k < 3; k++) EXPECT_NEAR(C[e][k], D[e][k], 1e-7) << "edge " << e + 1;
         }
}

TEST_F(EdgeFunctions, SurfaceCurlsAgreeWithCentralDifferences) {
   const double h = 1e-6;
   const double points[][2] = {{0.2, 0.3}, {0.1, 0.6}, {-0.4, 0.15}};
   for (_S_ELEMENT_TYPE *type : surface_families())
      for (const auto &p : points) {
         if (type->no_corners == 3 && p[0] < 0) continue;
         SCOPED_TRACE(::testing::Message() << type->name << " at " << p[0] << " " << p[1]);
         double R[12], Wxp[12][2], Wxm[12][2], Wyp[12][2], Wym[12][2];
         type->rotation_functions_fn(p[0], p[1], R);
         type->local_edge_functions_fn(p[0] + h, p[1], Wxp);
         type->local_edge_functions_fn(p[0] - h, p[1], Wxm);
         type->local_edge_functions_fn(p[0], p[1] + h, Wyp);
         type->local_edge_functions_fn(p[0], p[1] - h, Wym);
         for (int e = 0; e < type->no_edges; e++)
            EXPECT_NEAR(R[e], (Wxp[e][1] - Wxm[e][1] - Wyp[e][0] + Wym[e][0]) / (2 * h), 1e-8)
                << "edge " << e + 1;
      }
}

TEST_F(EdgeFunctions, LinearTetrahedronCurlsAreConstant) {
   const AFFINE_MAP map = general_affine_map();
   double X[3][3], C1[6][3], C2[6][3];
   invert(map.M, X);
   rotation_func_of_L_tetra(0.1, 0.2, 0.3, X, C1);
   rotation_func_of_L_tetra(0.6, 0.05, 0.2, X, C2);
   // 2 grad la x grad lb with grad l1 = -(sum of the rows of X).
   const double grad[4][3] = {{-(X[0][0] + X[1][0] + X[2][0]), -(X[0][1] + X[1][1] + X[2][1]),
                               -(X[0][2] + X[1][2] + X[2][2])},
                              {X[0][0], X[0][1], X[0][2]},
                              {X[1][0], X[1][1], X[1][2]},
                              {X[2][0], X[2][1], X[2][2]}};
   const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}};
   for (int e = 0; e < 6; e++) {
      const double *a = grad[pairs[e][0]], *b = grad[pairs[e][1]];
      const double expected[3] = {2 * (a[1] * b[2] - a[2] * b[1]), 2 * (a[2] * b[0] - a[0] * b[2]),
                                  2 * (a[0] * b[1] - a[1] * b[0])};
      for (int k = 0; k < 3; k++) {
         EXPECT_EQ(C1[e][k], C2[e][k]);
         EXPECT_NEAR(C1[e][k], expected[k], 1e-14);
      }
   }
}

TEST_F(EdgeFunctions, PyramidApexIsFinite) {
   double W[8][3], C[8][3];
   edge_shape_functions_of_L_pyramid(0, 0, 1, identity, W);
   rotation_func_of_L_pyramid(0, 0, 1, identity, C);
   for (int e = 0; e < 8; e++)
      for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(W[e][k]) && std::isfinite(C[e][k]));
   EXPECT_DOUBLE_EQ(W[0][2], -0.25);   // edge 1-2 at the apex: -(grad zeta)/4 with x = y = 0
}

TEST_F(EdgeFunctions, SurfaceGradientRoutinesAreTheCurls) {
   static const struct {
      void (*gradient)(double, double, double *);
      void (*curl)(double, double, double *);
      int n;
   } cases[] = {
      {gradient_of_edge_func_of_LQ, rotation_functions_of_LQ, 4},
      {gradient_of_edge_func_of_QQ, rotation_functions_of_QQ, 10},
      {gradient_of_edge_func_of_LT, rotation_functions_of_LT, 3},
      {gradient_of_edge_func_of_QT, rotation_functions_of_QT, 6},
      {gradient_of_edge_func_of_QT2, rotation_functions_of_QT2, 9},
   };
   for (const auto &c : cases)
      for (double s : {0.1, 0.3})
         for (double t : {0.2, 0.45}) {
            double G[10], R[10];
            c.gradient(s, t, G);
            c.curl(s, t, R);
            for (int e = 0; e < c.n; e++) EXPECT_EQ(G[e], R[e]);
         }
}

TEST_F(EdgeFunctions, HexahedronFactorsAndTheirDerivatives) {
   const double h = 1e-6, p[3] = {0.3, -0.45, 0.2};
   double phi[36], W[54][3];
   // A hexahedron edge function is phi grad u: its u component with X = I.
   local_edge_functions_of_LH(p[0], p[1], p[2], phi);
   edge_shape_functions_of_LH(p[0], p[1], p[2], identity, W);
   for (int e = 0; e < 12; e++) EXPECT_EQ(phi[e], W[e][e / 4]);
   local_edge_functions_of_QH(p[0], p[1], p[2], phi);
   edge_shape_functions_of_QH(p[0], p[1], p[2], identity, W);
   for (int e = 0; e < 36; e++) EXPECT_EQ(phi[e], W[e][e / 12]);

   static const struct {
      void (*derivatives)(double, double, double, double (*)[3]);
      void (*functions)(double, double, double, const double[3][3], double (*)[3]);
      int per_direction;
   } cases[] = {
      {derivatives_of_edge_chape_function_QH, edge_shape_functions_of_QH, 12},
      {derivatives_of_edge_chape_function_QH2, edge_shape_functions_of_QH2, 18},
   };
   for (const auto &c : cases) {
      double D[54][3], Wp[54][3], Wm[54][3];
      c.derivatives(p[0], p[1], p[2], D);
      for (int a = 0; a < 3; a++) {
         double plus[3] = {p[0], p[1], p[2]}, minus[3] = {p[0], p[1], p[2]};
         plus[a] += h, minus[a] -= h;
         c.functions(plus[0], plus[1], plus[2], identity, Wp);
         c.functions(minus[0], minus[1], minus[2], identity, Wm);
         for (int e = 0; e < 3 * c.per_direction; e++) {
            const int u = e / c.per_direction;
            if (a == u) continue;   // only the derivatives across the edge
            EXPECT_NEAR(D[e][a], (Wp[e][u] - Wm[e][u]) / (2 * h), 1e-8) << "edge " << e + 1;
         }
      }
   }
}

TEST_F(EdgeFunctions, PrismLocalComponents) {
   double local[9][3], W[9][3];
   local_edge_functions_of_LP(0.2, 0.3, -0.4, local);
   edge_shape_functions_of_LP(0.2, 0.3, -0.4, identity, W);
   for (int e = 0; e < 9; e++)
      for (int k = 0; k < 3; k++) EXPECT_EQ(local[e][k], W[e][k]);
}

// The tetrahedron and triangle building blocks: each G against its closed
// form, and each GG against a central-difference curl of its G.
TEST_F(EdgeFunctions, SecondOrderBuildingBlocks) {
   static const double dl[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
   const auto l = [](const double *u, int a) { return a == 0 ? 1 - u[0] - u[1] - u[2] : u[a - 1]; };
   const int a = 1, b = 3, c = 0;   // la = xi, lb = zeta, lc = l1
   const auto cross = [](const double *x, const double *y, double *out) {
      out[0] = x[1] * y[2] - x[2] * y[1], out[1] = x[2] * y[0] - x[0] * y[2];
      out[2] = x[0] * y[1] - x[1] * y[0];
   };
   // The three fields and their curls, as functions of the local point.
   const auto field = [&](int which, const double *u, double *out) {
      if (which == 0) G1_TETRA_N10E18(l(u, a), l(u, b), dl[a], dl[b], out);
      else if (which == 1) G2_TETRA_N10E18(l(u, a), l(u, b), l(u, c), dl[a], dl[b], out);
      else G1_TETRA_N10E24(l(u, a), l(u, b), dl[a], dl[b], out);
   };
   const auto curl = [&](int which, const double *u, double *out) {
      double A[3], B[3], C[3];
      cross(dl[a], dl[b], A);
      cross(dl[b], dl[c], B);
      cross(dl[c], dl[a], C);
      if (which == 0) GG1_TETRA_N10E18(l(u, a), l(u, b), A, out);
      else if (which == 1) GG2_TETRA_N10E18(l(u, a), l(u, b), l(u, c), A, B, C, out);
      else GG1_TETRA_N10E24(l(u, a), A, out);
   };
   const double u[3] = {0.2, 0.15, 0.35}, h = 1e-6;
   for (int which = 0; which < 3; which++) {
      double dF[3][3], plus[3], minus[3], expected[3];
      for (int j = 0; j < 3; j++) {
         double up[3] = {u[0], u[1], u[2]}, um[3] = {u[0], u[1], u[2]};
         up[j] += h, um[j] -= h;
         field(which, up, plus);
         field(which, um, minus);
         for (int k = 0; k < 3; k++) dF[j][k] = (plus[k] - minus[k]) / (2 * h);
      }
      curl(which, u, expected);
      EXPECT_NEAR(expected[0], dF[1][2] - dF[2][1], 1e-8) << which;
      EXPECT_NEAR(expected[1], dF[2][0] - dF[0][2], 1e-8) << which;
      EXPECT_NEAR(expected[2], dF[0][1] - dF[1][0], 1e-8) << which;
   }
   double out[3];
   G2_TETRA_N10E24(0.2, 0.3, 0.4, dl[1], dl[2], out);   // 4 lc (la grad lb - lb grad la)
   EXPECT_NEAR(out[0], 1.6 * -0.3, 1e-15);
   EXPECT_NEAR(out[1], 1.6 * 0.2, 1e-15);
   double A[3] = {1, 2, 3}, B[3] = {0, 1, 0}, C[3] = {0, 0, 1};
   GG2_TETRA_N10E24(0.1, 0.2, 0.3, A, B, C, out);   // 8 lc A - 4 la B - 4 lb C
   EXPECT_NEAR(out[0], 2.4, 1e-15);
   EXPECT_NEAR(out[1], 4.8 - 0.4, 1e-15);
   EXPECT_NEAR(out[2], 7.2 - 0.8, 1e-15);

   const double ga[2] = {-1, -1}, gb[2] = {1, 0};   // l1 and l2 of the triangle
   double t[2];
   G1_TRIANGLE_N6E6(0.5, 0.2, ga, gb, t);   // (2(la + lb) - 1) W_ab, W_ab = (0.7, 0.2)
   EXPECT_NEAR(t[0], 0.4 * 0.7, 1e-15);
   EXPECT_NEAR(t[1], 0.4 * 0.2, 1e-15);
   G2_TRIANGLE_N6E9(0.5, 0.2, ga, gb, t);   // 4(1 - la - lb) W_ab
   EXPECT_NEAR(t[0], 1.2 * 0.7, 1e-15);
   G1_TRIANGLE_N6E9(0.5, 0.2, ga, gb, t);   // (4 la - 1) W_ab
   EXPECT_NEAR(t[1], 1.0 * 0.2, 1e-15);
   G2_TRIANGLE_N6E6(0.5, 0.2, ga, gb, t);
   EXPECT_NEAR(t[1], 1.2 * 0.2, 1e-15);
}
