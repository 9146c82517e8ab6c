// mesh/test_unknown_numbering.cpp
// The edge rule: which edges take an A_EDGE unknown.
#include <gtest/gtest.h>

#include "boundary/boundary_cond.h"
#include "io/read_control_input.h"
#include "mesh/mesh.h"
#include "element/element.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/tree.h"
#include "mesh/unknown_numbering.h"

namespace {

struct Settings {
   int static_on, steady, phi_gauge, condition;
};

TEST(EdgeRule, WhichEdgesTakeAnUnknown) {
   enum { PLAIN, BN0, BND, TREE, CONDUCTOR_TREE, CONTACT, HIGHER_ORDER };
   static const struct {
      int      edge;
      Settings s;
      int      expected;
   } cases[] = {
       {PLAIN, {1, 0, 0, 0}, 1},          {BN0, {1, 0, 0, 1}, 0},
       {BND, {1, 0, 0, 0}, 0},            {BND, {1, 0, 0, 1}, 1},
       {TREE, {1, 0, 0, 0}, 0},           {CONDUCTOR_TREE, {1, 0, 1, 0}, 0},   // magnetostatic
       {CONDUCTOR_TREE, {0, 0, 1, 0}, 1}, {CONDUCTOR_TREE, {0, 0, 0, 0}, 0},
       {CONDUCTOR_TREE, {1, 1, 1, 0}, 1}, {TREE, {0, 0, 1, 0}, 0},
       {CONTACT, {1, 0, 0, 0}, 0},        {HIGHER_ORDER, {1, 0, 0, 0}, 0},
   };
   const CALCULATION saved = calculation;
   const int         saved_gauge = Phi_gauge, saved_condition = far_boundary_condition;
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.edge << " " << c.s.static_on << c.s.steady
                                        << c.s.phi_gauge << c.s.condition);
      calculation = CALCULATION{};
      calculation.STATIC = c.s.static_on;
      calculation.STEADY_CURRENT = c.s.steady;
      Phi_gauge = c.s.phi_gauge;
      far_boundary_condition = c.s.condition;
      _EDGE e = {};
      e.Bn0 = c.edge == BN0;
      e.bnd = c.edge == BND;
      e.tree = c.edge == TREE || c.edge == CONDUCTOR_TREE;
      e.cnd = c.edge == CONDUCTOR_TREE;
      e.regular_contact = c.edge == CONTACT;
      e.high_order_boundary = c.edge == HIGHER_ORDER;
      EXPECT_EQ(unknown_A_edge(&e), c.expected);
   }
   calculation = saved;
   Phi_gauge = saved_gauge;
   far_boundary_condition = saved_condition;
}

}  // namespace

namespace {

// One HEXA_N8E12 on the unit cube, its edges an array in local order and
// chained for the tree, every node and edge a conductor's.
class CubeNumbering : public ::testing::Test {
 protected:
   void SetUp() override {
      if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
      set_v_element_types();
      saved = calculation;
      calculation = CALCULATION{};
      calculation.STATIC = 1;
      Phi_gauge = Phi_gauge0 = 0;
      Direct_Current = Potential_in_reduced_region = 0;
      far_boundary_condition = 1;
      gauge_of_tree_edges = 0;
      for (int k = 0; k < 8; k++) {
         node[k] = _NODE{};
         node[k].x = HEXA_N8E12->node_local_coordinates[k][0];
         node[k].y = HEXA_N8E12->node_local_coordinates[k][1];
         node[k].z = HEXA_N8E12->node_local_coordinates[k][2];
         node[k].cnd = 1;
         node_pointer[k] = &node[k];
      }
      for (int j = 0; j < 12; j++) {
         edge[j] = _EDGE{};
         edge[j].start = &node[HEXA_N8E12->edge_nodes[j][0] - 1];
         edge[j].end = &node[HEXA_N8E12->edge_nodes[j][1] - 1];
         edge[j].next = j == 0 ? nullptr : &edge[j - 1];
         edge[j].cnd = 1;
         edge_pointer[j] = &edge[j];
      }
      element = _V_ELEMENT{};
      element.type = HEXA_N8E12;
      element.nodes = node_pointer;
      element.edges = edge_pointer;
      nodes = node, no_nodes = 8;
      edges = &edge[11], no_edges = 12;
      s_elements = nullptr, no_s_elements = 0;
      identify_tree();
      edges = edge;   // the numbering walks the edges as an array
      v_elements = &element, no_v_elements = 1;
   }
   void TearDown() override {
      free_potentials();
      calculation = saved;
      Phi_gauge = Phi_gauge0 = 0;
      Direct_Current = Potential_in_reduced_region = 0;
      far_boundary_condition = 0;
      nodes = nullptr, edges = nullptr, v_elements = nullptr;
      no_nodes = no_edges = no_v_elements = 0;
   }
   int count(int kind) const {
      int n = 0;
      for (const _EDGE &e : edge) n += find_variable(e.potential, kind) != nullptr;
      for (const _NODE &p : node) n += find_variable(p.potential, kind) != nullptr;
      return n;
   }
   CALCULATION saved;
   _NODE       node[8];
   _EDGE       edge[12];
   _NODE      *node_pointer[8];
   _EDGE      *edge_pointer[12];
   _V_ELEMENT  element;
};

// Magnetostatic: the cotree edges, numbered in local order; tree edges get
// nothing, in conductors too; no node unknowns.
TEST_F(CubeNumbering, MagnetostaticNumbersTheCotree) {
   int no_tree = 0;
   for (const _EDGE &e : edge) no_tree += e.tree;
   ASSERT_EQ(no_tree, 7);   // N - 1
   EXPECT_EQ(define_unknowns(), 12 - 7);
   EXPECT_EQ(no_unknowns, 5);
   int next = 1;
   for (const _EDGE &e : edge) {
      if (e.tree) {
         EXPECT_EQ(e.potential, nullptr);
         continue;
      }
      ASSERT_NE(e.potential, nullptr);
      ASSERT_EQ(e.potential->no_variables, 1);
      EXPECT_EQ(e.potential->variables[0].unknown, next++);
      EXPECT_EQ(e.potential->variables[0].coefficient, 1.0);
   }
   EXPECT_EQ(count(PHI_NODE), 0);
}

TEST_F(CubeNumbering, SettingsChooseTheKinds) {
   static const struct {
      int static_on, phi_gauge, phi_gauge0, direct_current, reduced;
      int a_edges, phi_nodes, omega_nodes;
   } cases[] = {
       {0, 1, 1, 0, 0, 12, 0, 0},   // conductor tree edges keep their unknowns
       {0, 0, 0, 0, 0, 5, 8, 0},    // the potential on conductor nodes
       {1, 0, 0, 1, 0, 0, 0, 0},    // Direct_Current: no A_EDGE
       {1, 0, 0, 0, 1, 0, 0, 7},    // reduced: nodes but the Ht0 one
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.static_on << c.phi_gauge << c.phi_gauge0
                                        << c.direct_current << c.reduced);
      calculation.STATIC = c.static_on;
      calculation.TRANSIENT = c.static_on ? 0 : 1;
      Phi_gauge = c.phi_gauge;
      Phi_gauge0 = c.phi_gauge0;
      Direct_Current = c.direct_current;
      Potential_in_reduced_region = c.reduced;
      element.rgn = c.reduced;
      node[0].Ht0 = c.reduced;
      const int total = define_unknowns();
      EXPECT_EQ(count(A_EDGE), c.a_edges);
      EXPECT_EQ(count(PHI_NODE), c.phi_nodes);
      EXPECT_EQ(count(OMEGA_NODE), c.omega_nodes);
      EXPECT_EQ(total, c.a_edges + c.phi_nodes + c.omega_nodes);
   }
}

}  // namespace
