// The second-order conversion on a hand-made mesh: one conducting
// tetrahedron and a surface triangle that shares only its first edge with
// it. The tetrahedron's six edges take mid-nodes, numbered from the next
// thousand in the order the tetrahedron lists its edges; the triangle,
// whose two other edges have none, stays a first-order triangle, and every
// pointer of the mesh lands on the grown node array.
#include <gtest/gtest.h>

#include "element/element_types.h"
#include "element/gauss.h"
#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/second_order.h"
#include "mesh/topology.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"

namespace {

bool in_array(const _NODE *n, const _MESHED_MODEL &m) {
   for (int k = 0; k < m.no_nodes; k++)
      if (n == &m.nodes[k]) return true;
   return false;
}

TEST(SecondOrderConversion, SurfaceSharingOnlyItsFirstEdgeStaysFirstOrder) {
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   const CALCULATION saved = calculation;
   calculation = CALCULATION{};
   Phi_gauge = Potential_in_reduced_region = 0;
   create_mesh_pools();

   _MESHED_MODEL m = {};
   const double at[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
   m.no_nodes = m.max_node_no = 5;
   m.nodes = (_NODE *)CALLOC(5, sizeof(_NODE), "nodes");
   for (int k = 0; k < 5; k++) {
      m.nodes[k].number = k + 1;
      m.nodes[k].x = at[k][0];
      m.nodes[k].y = at[k][1];
      m.nodes[k].z = at[k][2];
   }
   static _MAT_PROPERTY conductor = {};
   conductor.flags = MAT_CONDUCTOR;
   m.no_v_elements = 1;
   m.v_elements = (_V_ELEMENT *)CALLOC(1, sizeof(_V_ELEMENT), "v_elements");
   _V_ELEMENT *tet = &m.v_elements[0];
   tet->number = 1;
   tet->type = TETRA_N4E6;
   tet->material = &conductor;
   tet->nodes = (_NODE **)get_element_from_blocked_array(v_element_nodes_list, 4);
   for (int j = 0; j < 4; j++) tet->nodes[j] = &m.nodes[j];
   m.no_input_s_elements = 1;
   m.input_s_elements = (_S_ELEMENT *)CALLOC(1, sizeof(_S_ELEMENT), "s_elements");
   _S_ELEMENT *triangle = &m.input_s_elements[0];
   triangle->number = 1;
   triangle->property = S_IMPEDANCE;
   triangle->type = TRIANGLE_N3E3;
   triangle->nodes = (_NODE **)get_element_from_blocked_array(s_element_nodes_list, 3);
   const int corners[3] = {0, 1, 4};   // its first edge is the tetrahedron's first
   for (int j = 0; j < 3; j++) triangle->nodes[j] = &m.nodes[corners[j]];

   nodes = m.nodes;
   no_nodes = m.no_nodes;
   v_elements = m.v_elements;
   no_v_elements = m.no_v_elements;
   input_s_elements = m.input_s_elements;
   no_input_s_elements = m.no_input_s_elements;
   define_edges();
   m.edges = edges;
   m.no_edges = no_edges;
   ASSERT_EQ(m.no_edges, 8);
   convert_to_second_order(&m);

   EXPECT_EQ(m.no_nodes, 11);
   EXPECT_EQ(m.max_node_no, 1006);
   EXPECT_EQ(tet->type, TETRA_N10E6);
   EXPECT_EQ(triangle->type, TRIANGLE_N3E3);
   for (int j = 0; j < 4; j++) EXPECT_EQ(tet->nodes[j], &m.nodes[j]);
   for (int j = 0; j < 3; j++) EXPECT_EQ(triangle->nodes[j], &m.nodes[corners[j]]);
   for (int j = 0; j < 6; j++) {
      // the mid-node of the tetrahedron's j-th edge is the j-th made
      const _EDGE *e = tet->edges[j];
      const _NODE *mid = tet->nodes[TETRA_N4E6->mid_node[j] - 1];
      EXPECT_EQ(mid, &m.nodes[5 + j]);
      EXPECT_EQ(mid->number, 1001 + j);
      EXPECT_EQ(mid->x, 0.5 * (e->start->x + e->end->x));
      EXPECT_EQ(mid->y, 0.5 * (e->start->y + e->end->y));
      EXPECT_EQ(mid->z, 0.5 * (e->start->z + e->end->z));
   }
   int edges_seen = 0;
   for (const _EDGE *e = m.edges; e != nullptr; e = e->next, edges_seen++) {
      EXPECT_TRUE(in_array(e->start, m)) << "edge " << e->number;
      EXPECT_TRUE(in_array(e->end, m)) << "edge " << e->number;
   }
   EXPECT_EQ(edges_seen, 8);

   free_mesh_pools();
   FREE(&m.nodes, "nodes");
   FREE(&m.v_elements, "v_elements");
   FREE(&m.input_s_elements, "s_elements");
   nodes = nullptr;
   v_elements = nullptr;
   input_s_elements = nullptr;
   edges = nullptr;
   no_nodes = no_v_elements = no_input_s_elements = no_edges = 0;
   calculation = saved;
}

}  // namespace
