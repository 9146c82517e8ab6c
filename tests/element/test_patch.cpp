// The patch test: on an affine image of every volume kind, edge values set
// to the exact line integrals of A = B0 x r / 2 along the straight edges
// must give back B0 from the curls and A(r) from the edge functions, in
// every form of the geometry. Surface kinds, in their local form, must give
// back the field (a1 - c eta, a2 + c xi) and its curl 2c.
#include <gtest/gtest.h>

#include <cmath>

#include "element/element_test_support.h"

// No component is zero and all differ in size, so a swapped axis or a lost sign changes the
// result.
static const double B0[3] = {0.4, -1.1, 0.75};

// The curl of this field is B0 everywhere, and the field is linear in r.
static void potential(const double r[3], double A[3]) {   // B0 x r / 2
   A[0] = (B0[1] * r[2] - B0[2] * r[1]) / 2;
   A[1] = (B0[2] * r[0] - B0[0] * r[2]) / 2;
   A[2] = (B0[0] * r[1] - B0[1] * r[0]) / 2;
}

static void combine(int n, const double *a, const double (*v)[3], double sum[3]) {
   sum[0] = sum[1] = sum[2] = 0;
   for (int e = 0; e < n; e++)
      for (int c = 0; c < 3; c++) sum[c] += a[e] * v[e][c];
}

// The tolerance follows the length of the whole vector, so a component that happens to be small is
// not held to its own size. The truth must not be the zero vector, or only an exact match would
// pass.
static void expect_close(const double value[3], const double truth[3], const char *what) {
   const double scale = std::sqrt(truth[0] * truth[0] + truth[1] * truth[1] + truth[2] * truth[2]);
   for (int c = 0; c < 3; c++) EXPECT_NEAR(value[c], truth[c], 1e-12 * scale) << what << " " << c;
}

enum FORM { PLAIN, OPENMP, STRUCT };

TEST(PatchTest, EveryVolumeKindInEveryForm) {
   set_up_element_kinds();
   const AFFINE_MAP map = general_affine_map();
   static V_ELEMENT_SHAPE_FUNCTION s;
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      // No distortion is passed: the element has to stay an affine image for the linear field to
      // be reproduced exactly.
      TEST_ELEMENT element(type, map);
      double a[54];
      // The edge values depend on the element alone, so one set serves all points and forms.
      linear_edge_integrals(element.element, potential, a);
      for (const auto &p : interior_points(type))
         for (FORM form : {PLAIN, OPENMP, STRUCT}) {
            SCOPED_TRACE(::testing::Message() << type->name << " form " << form << " at " << p[0]
                                              << " " << p[1] << " " << p[2]);
            const _V_ELEMENT *e = &element.element;
            double curls[54][3], functions[54][3], X[3][3], dN[27][3], r[3], A[3], sum[3];
            if (form == PLAIN) {
               // This call comes first because the edge functions below take the shared xjacob,
               // which must belong to the same element and point.
               Jacobian_and_rotations(e, p[0], p[1], p[2], curls);
               type->edge_shape_functions_fn(p[0], p[1], p[2], xjacob, functions);
               global_position_in_v_element(e, p[0], p[1], p[2], r);
            } else if (form == OPENMP) {
               Jacobian_and_rotations_openmp(e, p[0], p[1], p[2], curls);
               type->local_gradients_fn(p[0], p[1], p[2], dN);
               // Here the Jacobian is built step by step in local arrays: gradients into dN, then
               // X from dN, then the edge functions from X.
               v_jacobian_openmp(e, p[0], p[1], p[2], dN, X);
               type->edge_shape_functions_fn(p[0], p[1], p[2], X, functions);
               global_position_in_v_element_struct(e, p[0], p[1], p[2], r, &s);
            } else {
               Jacobian_and_rotations_struct(e, p[0], p[1], p[2], &s);
               type->edge_shape_functions_fn(p[0], p[1], p[2], s.xjacob, s.edge_shape_functions);
               global_position_in_v_element_struct(e, p[0], p[1], p[2], r, &s);
               for (int k = 0; k < type->no_edges; k++)
                  for (int c = 0; c < 3; c++) {
                     // Copying out of the scratch lets the same checks below serve all three
                     // forms.
                     curls[k][c] = s.rotations[k][c];
                     functions[k][c] = s.edge_shape_functions[k][c];
                  }
            }
            combine(type->no_edges, a, curls, sum);
            expect_close(sum, B0, "B");
            combine(type->no_edges, a, functions, sum);
            // The potential is taken at the position the element mapping returned, so an error in
            // r shows up as a mismatch of A.
            potential(r, A);
            expect_close(sum, A, "A");
         }
   }
}

TEST(PatchTest, EverySurfaceKindInLocalForm) {
   set_up_element_kinds();
   const double a1 = 0.3, a2 = -0.8, c = 1.7;
   const auto field = [&](const double *u, double F[2]) {
      F[0] = a1 - c * u[1];
      F[1] = a2 + c * u[0];
   };
   for (_S_ELEMENT_TYPE *type : all_s_kinds()) {
      SCOPED_TRACE(type->name);
      double a[12];
      for (int e = 0; e < type->no_edges; e++) {
         // Edge node numbers count from 1, the coordinate table from 0.
         const double *start = type->node_local_coordinates[type->edge_nodes[e][0] - 1];
         const double *end = type->node_local_coordinates[type->edge_nodes[e][1] - 1];
         const double middle[2] = {(start[0] + end[0]) / 2, (start[1] + end[1]) / 2};
         double F[2];
         field(middle, F);
         // The field is linear along a straight edge, so its midpoint value times the edge vector
         // is the exact integral. From (1, 0) to (0, 1) the midpoint field is (-0.55, 0.05), which
         // gives 0.55 + 0.05 = 0.6.
         a[e] = F[0] * (end[0] - start[0]) + F[1] * (end[1] - start[1]);
      }
      // The coordinates of the first two points sum to less than 1, so they lie inside a unit
      // triangle as well as a square.
      const double points[][2] = {{0.2, 0.3}, {0.1, 0.55}, {type->center[0], type->center[1]}};
      for (const auto &p : points) {
         double W[12][2], R[12], F[2], sum[2] = {0, 0}, curl = 0;
         type->local_edge_functions_fn(p[0], p[1], W);
         type->rotation_functions_fn(p[0], p[1], R);
         for (int e = 0; e < type->no_edges; e++) {
            sum[0] += a[e] * W[e][0], sum[1] += a[e] * W[e][1];
            curl += a[e] * R[e];
         }
         field(p, F);
         EXPECT_NEAR(sum[0], F[0], 1e-13);
         EXPECT_NEAR(sum[1], F[1], 1e-13);
         EXPECT_NEAR(curl, 2 * c, 1e-13);
      }
   }
}
