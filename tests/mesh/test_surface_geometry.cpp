// mesh/test_surface_geometry.cpp
// Surface-element geometry against closed forms on the unit square and the
// unit triangle, the integrated function products against hand integrals,
// and the face maps against the volume kinds' own corner tables.
#include <gtest/gtest.h>

#include <cmath>

#include "element/element.h"
#include "mesh/surface_geometry.h"
#include "model/mesh.h"
#include "settings/run_settings.h"

namespace {

class SurfaceGeometry : public ::testing::Test {
 protected:
   void SetUp() override {
      if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
      set_v_element_types();
      Phi_gauge = 0;
   }
   void TearDown() override { Phi_gauge = 0; }

   _S_ELEMENT element_on(_S_ELEMENT_TYPE *kind, std::initializer_list<int> order) {
      _S_ELEMENT element = {};
      element.type = kind;
      int k = 0;
      for (int j : order) node_pointers[k++] = &corners[j];
      element.nodes = node_pointers;
      return element;
   }

   // The unit square of z = 0, counter-clockwise from +z.
   _NODE  corners[9] = {};
   _NODE *node_pointers[9] = {};
   void   place(int j, double x, double y) { corners[j].x = x, corners[j].y = y, corners[j].z = 0; }
   void   unit_square() { place(0, 0, 0), place(1, 1, 0), place(2, 1, 1), place(3, 0, 1); }
   // Every node of a quadrilateral kind at its local point carried onto
   // the unit square.
   void   square_of(const _S_ELEMENT_TYPE *kind) {
      for (int j = 0; j < kind->no_nodes; j++)
         place(j, (kind->node_local_coordinates[j][0] + 1) / 2,
               (kind->node_local_coordinates[j][1] + 1) / 2);
   }
};

TEST_F(SurfaceGeometry, UnitSquareAndTriangle) {
   unit_square();
   _S_ELEMENT quad = element_on(QUAD_N4E4, {0, 1, 2, 3});
   s_element_functions(&quad, 0.3, -0.6, 1);
   EXPECT_DOUBLE_EQ(s_djacob, 0.25);
   EXPECT_DOUBLE_EQ(s_unit_normal[2], 1.0);
   EXPECT_DOUBLE_EQ(area_of_surface_element(&quad), 1.0);
   EXPECT_EQ(quad.area, 0.0);   // not a thin conductor: the field stays
   double centre[3];
   global_position_in_s_element(&quad, centre);
   EXPECT_DOUBLE_EQ(centre[0], 0.5);
   EXPECT_DOUBLE_EQ(centre[1], 0.5);

   _S_ELEMENT tria = element_on(TRIANGLE_N3E3, {0, 1, 3});
   s_element_functions(&tria, 0.2, 0.2, 0);
   EXPECT_DOUBLE_EQ(s_djacob, 1.0);
   EXPECT_DOUBLE_EQ(s_unit_normal[2], 1.0);
   EXPECT_DOUBLE_EQ(area_of_surface_element(&tria), 0.5);
   _S_ELEMENT reversed = element_on(TRIANGLE_N3E3, {0, 3, 1});
   s_element_functions(&reversed, 0.2, 0.2, 0);
   EXPECT_DOUBLE_EQ(s_unit_normal[2], -1.0);
}

// On the unit square an edge function has unit circulation along its edge
// and falls linearly to 0 at the opposite edge: its square integrates to
// 1/3; a bilinear nodal function's gradient squared integrates to 2/3.
TEST_F(SurfaceGeometry, NeiNejCountsAndHandIntegrals) {
   square_of(QUAD_N9E12);
   static const struct {
      int  nine_nodes;
      int  phi_gauge;
      int  count;
   } cases[] = {{0, 1, 10}, {0, 0, 36}, {1, 1, 78}, {1, 0, 231}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.count);
      Phi_gauge = c.phi_gauge;
      _S_ELEMENT element = c.nine_nodes ? element_on(QUAD_N9E12, {0, 1, 2, 3, 4, 5, 6, 7, 8})
                                        : element_on(QUAD_N4E4, {0, 1, 2, 3});
      double out[MAX_NEINEJ];
      int    count = -1;
      NeiNej_and_area_of_s_element(&element, out, &count);
      EXPECT_EQ(count, c.count);
      EXPECT_NEAR(element.area, 1.0, 1e-14);
      if (c.nine_nodes) continue;
      for (int a = 0; a < 4; a++) EXPECT_NEAR(out[a * (a + 1) / 2 + a], 1.0 / 3.0, 1e-14);
      if (c.phi_gauge == 0) {
         int column = 10;
         for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(out[column + 4 + i], 2.0 / 3.0, 1e-14);
            column += 4 + i + 1;
         }
      }
   }
}

TEST_F(SurfaceGeometry, OnePointRuleGivesFourTimesCentreJacobian) {
   place(0, 0, 0), place(1, 2, 0), place(2, 3, 1), place(3, 1, 1);   // a parallelogram
   _S_ELEMENT quad = element_on(QUAD_N4E4, {0, 1, 2, 3});
   GAUSS     *one_point = create_gauss(1, 1, 1);
   set_gauss(one_point);
   s_element_functions(&quad, 0.0, 0.0, 0);
   const double centre_jacobian = s_djacob;
   const double area = area_of_surface_element(&quad);
   set_gauss(global_gauss);
   free_gauss(one_point);
   EXPECT_DOUBLE_EQ(area, 4.0 * centre_jacobian);
   EXPECT_DOUBLE_EQ(area, 2.0);
}

// Each face's corners, mapped into the volume element, land on the volume
// kind's own outward corner nodes.
TEST_F(SurfaceGeometry, FaceMapsMatchTheCornerTables) {
   for (_V_ELEMENT_TYPE *kind : {HEXA_N8E12, PRISM_N6E9, TETRA_N4E6, PYRAMID_N5E8}) {
      SCOPED_TRACE(kind->name);
      for (int f = 0; f < kind->no_faces; f++) {
         const _S_ELEMENT_TYPE *face = kind->s_element_types[f];
         for (int m = 0; m < face->no_corners; m++) {
            double local[3] = {9, 9, 9};
            kind->s_to_v_element_local(f, face->node_local_coordinates[m][0],
                                       face->node_local_coordinates[m][1], local);
            const double *node = kind->node_local_coordinates[kind->outward_surface_nodes[f][m] - 1];
            for (int d = 0; d < 3; d++) EXPECT_NEAR(local[d], node[d], 1e-15) << f << " " << m;
         }
      }
      double untouched[3] = {7, 7, 7};
      kind->s_to_v_element_local(kind->no_faces, 0.0, 0.0, untouched);
      EXPECT_EQ(untouched[0], 7.0);
   }
   double local[3];
   HEXA_N8E12->s_to_v_element_local(0, 0.0, 0.0, local);
   EXPECT_EQ(local[2], -1.0);
   PYRAMID_N5E8->s_to_v_element_local(1, 1.0 / 3.0, 1.0 / 3.0, local);
   EXPECT_NEAR(local[0], 0.0, 1e-15);
   EXPECT_NEAR(local[1], -2.0 / 3.0, 1e-15);
   EXPECT_NEAR(local[2], 1.0 / 3.0, 1e-15);
}

// Shifting the corners once per corner brings every point back; one shift
// carries the local point of corner m to that of corner m - 1.
TEST_F(SurfaceGeometry, RotationsCycleBack) {
   for (const _S_ELEMENT_TYPE *kind : {QUAD_N4E4, TRIANGLE_N3E3}) {
      SCOPED_TRACE(kind->name);
      double s = 0.13, t = 0.29;
      for (int k = 0; k < kind->no_corners; k++) kind->rotation_local(1, s, t, &s, &t);
      EXPECT_NEAR(s, 0.13, 1e-15);
      EXPECT_NEAR(t, 0.29, 1e-15);
      const int n = kind->no_corners;
      for (int m = 0; m < n; m++) {
         double s2, t2;
         kind->rotation_local(1, kind->node_local_coordinates[m][0],
                              kind->node_local_coordinates[m][1], &s2, &t2);
         EXPECT_EQ(s2, kind->node_local_coordinates[(m + n - 1) % n][0]);
         EXPECT_EQ(t2, kind->node_local_coordinates[(m + n - 1) % n][1]);
      }
   }
}

TEST_F(SurfaceGeometry, CountsByPropertyType) {
   _S_ELEMENT elements[4] = {};
   elements[0].property = S_IMPEDANCE;
   elements[2].property = S_IMPEDANCE;
   elements[3].property = S_GAP;
   EXPECT_EQ(count_s_element_proprty_type(4, elements, S_IMPEDANCE), 2);
   EXPECT_EQ(count_s_element_proprty_type(2, elements, S_IMPEDANCE), 1);
   EXPECT_EQ(count_s_element_proprty_type(4, elements, S_GAP), 1);
}

}  // namespace
