// mesh/test_unknown_numbering.cpp
// The edge rule, the numbering of a cube under the analysis settings and
// the far-boundary expansion, the thin-conductor nodes, the shared unknown
// of SUFCUR surfaces, the given potentials of MPOTSUF surfaces, and the
// listing of the maps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/tree.h"
#include "mesh/unknown_numbering.h"
#include "model/field_sources.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/files.h"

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
      no_boundary_terms = 3;
      normal_boundary_term = 1;
      no_thin_conductor_elements = 0;
      input_s_elements = nullptr, no_input_s_elements = 0;
      field_sources = {0, nullptr, nullptr};
      nodes = nullptr, edges = nullptr, v_elements = nullptr;
      no_nodes = no_edges = no_v_elements = 0;
   }
   // The tree again after the boundary marks changed, as the topology build
   // would have made it.
   void grow_tree_again() {
      for (_EDGE &e : edge) e.tree = 0;
      edges = &edge[11];
      identify_tree();
      edges = edge;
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

// A steady moving-conductor run with rotor meshes numbers the rotor
// meshes' elements first: their edges in local order, then their potential
// nodes; other runs take the elements as they come. The cube is here both a
// stator element (its edges and nodes listed backwards) and, after it, a
// rotor element: whichever is numbered first hands out 1, 2, ... in its
// own order.
TEST_F(CubeNumbering, SteadyCurrentNumbersTheRotorMeshesFirst) {
   _EDGE *backward_edges[12];
   _NODE *backward_nodes[8];
   for (int j = 0; j < 12; j++) backward_edges[j] = edge_pointer[11 - j];
   for (int k = 0; k < 8; k++) backward_nodes[k] = node_pointer[7 - k];
   _V_ELEMENT pair[2] = {element, element};
   pair[0].edges = backward_edges, pair[0].nodes = backward_nodes, pair[0].mesh_index = 0;
   pair[1].mesh_index = 1;
   v_elements = pair, no_v_elements = 2;
   calculation.STATIC = 1;
   calculation.STEADY_CURRENT = 1;
   for (int rotor_motion : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "rotor_motion " << rotor_motion);
      free_potentials();
      for (_EDGE &e : edge) e.potential = nullptr;
      for (_NODE &n : node) n.potential = nullptr;
      calculation.rotor_motion = rotor_motion;
      EXPECT_EQ(define_unknowns(), 5 + 8);
      const _V_ELEMENT &first = pair[rotor_motion != 0 ? 1 : 0];
      int               next = 1;
      for (int j = 0; j < 12; j++) {
         const _EDGE *e = first.edges[j];
         if (e->tree) continue;
         const _VARIABLE *v = find_variable(e->potential, A_EDGE);
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->unknown, next++) << "edge slot " << j;
      }
      for (int k = 0; k < 8; k++) {
         const _VARIABLE *v = find_variable(first.nodes[k]->potential, PHI_NODE);
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->unknown, next++) << "node slot " << k;
      }
   }
   v_elements = &element, no_v_elements = 1;
}

// Permittivity nodes outside conductors carry the electric potential in the
// dielectric runs, which the analysis card's AC 3, AC 4 and TRANSIENT 3
// leave as these flags, and in no other run.
TEST_F(CubeNumbering, DielectricRunsNumberPermittivityNodes) {
   static const struct {
      const char *run;
      int         AC, TRANSIENT, displacement_current, high_frequency, phi_nodes;
   } cases[] = {
       {"AC 3", 1, 0, 1, 0, 8},
       {"AC 4", 1, 0, 0, 1, 8},
       {"TRANSIENT 3", 0, 1, 1, 0, 8},
       {"TRANSIENT 1", 0, 1, 0, 0, 0},
       {"AC 1", 1, 0, 0, 0, 0},
   };
   for (_NODE &n : node) n.cnd = 0, n.eps = 1;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.run);
      free_potentials();
      for (_EDGE &e : edge) e.potential = nullptr;
      for (_NODE &n : node) n.potential = nullptr;
      calculation.STATIC = 0;
      calculation.AC = c.AC, calculation.TRANSIENT = c.TRANSIENT;
      calculation.displacement_current = c.displacement_current;
      calculation.high_frequency = c.high_frequency;
      define_unknowns();
      EXPECT_EQ(count(PHI_NODE), c.phi_nodes);
   }
}

// The elimination and the corner rule mark edges of second-order edge
// elements only: the cube's linear hexahedra keep every unknown.
TEST_F(CubeNumbering, HigherOrderRulesLeaveLinearElementsAlone) {
   const int plain = define_unknowns();
   order_of_edge_shape_functions = 2;
   eliminate_higher_order_edges = 1;
   high_order_element_biro_style = 1;
   const int ruled = define_unknowns();
   order_of_edge_shape_functions = 1;
   eliminate_higher_order_edges = high_order_element_biro_style = 0;
   EXPECT_EQ(ruled, plain);
   for (int k = 0; k < no_edges; k++) EXPECT_EQ(edges[k].high_order_boundary, 0) << k;
}

}  // namespace

namespace {

// Every unknown from 1 to the total is handed out exactly once.
void expect_no_gap_and_no_repeat(const std::vector<const _POTENTIAL *> &maps, int total) {
   std::multiset<int> seen;
   for (const _POTENTIAL *p : maps)
      if (p != nullptr)
         for (int k = 0; k < p->no_variables; k++) seen.insert(p->variables[k].unknown);
   ASSERT_EQ((int)seen.size(), total);
   int expected = 1;
   for (int u : seen) EXPECT_EQ(u, expected++);
}

// The terms of a map are n unknowns in a row, all A_EDGE with coefficient 1.
void expect_consecutive(const _POTENTIAL *p, int n) {
   ASSERT_NE(p, nullptr);
   ASSERT_EQ(p->no_variables, n);
   for (int k = 0; k < n; k++) {
      EXPECT_EQ(p->variables[k].type, A_EDGE);
      EXPECT_EQ(p->variables[k].coefficient, 1.0);
      EXPECT_EQ(p->variables[k].unknown, p->variables[0].unknown + k);
   }
}

}  // namespace

namespace {

// Reduced elements under condition 1: neither Ht0 nodes nor outer nodes
// take OMEGA_NODE, and no edge takes anything.
TEST_F(CubeNumbering, ReducedRegionSkipsHt0AndOuterNodesUnderCondition1) {
   Potential_in_reduced_region = 1;
   element.rgn = 2;
   node[0].Ht0 = 1;
   node[5].bnd = node[6].bnd = 1;
   EXPECT_EQ(define_unknowns(), 5);
   EXPECT_EQ(count(A_EDGE), 0);
   for (int k = 0; k < 8; k++) {
      SCOPED_TRACE(k);
      const bool skipped = k == 0 || k == 5 || k == 6;
      EXPECT_EQ(find_variable(node[k].potential, OMEGA_NODE) == nullptr, skipped);
   }
   far_boundary_condition = 0;   // the outer nodes are free again
   EXPECT_EQ(define_unknowns(), 7);
}

// Condition 2: the outer face z = -1 carries NO_BE_TERMS unknowns in a row
// on each of its edges and, with the normal term, on each of its nodes; the
// rest of the cube keeps its cotree numbering and no number is skipped.
TEST_F(CubeNumbering, FarBoundaryExpansionTermsInARow) {
   static const struct {
      int no_terms, normal, bn0_node;
   } cases[] = {{3, 1, -1}, {3, 0, -1}, {2, 1, 2}, {0, 1, -1}};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.no_terms << c.normal << c.bn0_node);
      far_boundary_condition = 2;
      no_boundary_terms = c.no_terms;
      normal_boundary_term = c.normal;
      for (_NODE &n : node) n.bnd = n.z < 0.0, n.Bn0 = 0;
      for (_EDGE &e : edge) e.bnd = e.start->bnd && e.end->bnd;
      if (c.bn0_node >= 0) {
         ASSERT_TRUE(node[c.bn0_node].bnd);   // an outer node that the plane fixes
         node[c.bn0_node].Bn0 = 1;
      }
      grow_tree_again();
      int no_tree = 0, no_outer_edges = 0, no_outer_nodes = 0;
      for (const _EDGE &e : edge) no_tree += e.tree, no_outer_edges += e.bnd;
      for (const _NODE &n : node) no_outer_nodes += n.bnd && !n.Bn0;
      ASSERT_EQ(no_outer_edges, 4);
      ASSERT_EQ(no_tree, 4);   // the outer face is one class: five classes left
      const int expected = (12 - no_tree - no_outer_edges) + no_outer_edges * c.no_terms +
                           (c.normal ? no_outer_nodes * c.no_terms : 0);
      EXPECT_EQ(define_unknowns(), expected);
      std::vector<const _POTENTIAL *> maps;
      for (const _EDGE &e : edge) {
         maps.push_back(e.potential);
         if (e.bnd && c.no_terms > 0) expect_consecutive(e.potential, c.no_terms);
      }
      for (const _NODE &n : node) {
         maps.push_back(n.potential);
         if (n.bnd && !n.Bn0 && c.normal && c.no_terms > 0)
            expect_consecutive(n.potential, c.no_terms);
         else EXPECT_EQ(n.potential, nullptr);
      }
      expect_no_gap_and_no_repeat(maps, expected);
      free_potentials();
   }
}

// Thin-conductor surface elements give their flagged nodes PHI_NODE after
// the volume elements; a magnetostatic run flags none.
// A gap insulates: the conductor nodes of its first face carry a potential
// of their own even where the gauge leaves conductor nodes without one, and
// are numbered first; a rim node stays shared and takes none.
TEST_F(CubeNumbering, GapFaceNodesCarryTheirOwnPotential) {
   static _NODE       *face[4];
   static _S_ELEMENT   surface;
   static _GAP_ELEMENT gap;
   for (int k = 0; k < 4; k++) face[k] = &node[4 + k];
   surface = _S_ELEMENT{};
   surface.type = QUAD_N4E4;
   surface.property = S_GAP;
   surface.nodes = face;
   gap = _GAP_ELEMENT{};
   gap.s_element = &surface;
   gap.v_element1 = &element;
   gap.nodes1 = face;
   gap_elements = &gap, no_gap_elements = 1;
   node[7].gap_rim = 1;
   calculation.STATIC = 0, calculation.TRANSIENT = 1;
   Phi_gauge0 = 1;
   define_unknowns();
   for (int k = 0; k < 8; k++) {
      const _VARIABLE *v = find_variable(node[k].potential, PHI_NODE);
      if (k < 4 || k == 7) {
         EXPECT_EQ(v, nullptr) << k;
         continue;
      }
      ASSERT_NE(v, nullptr) << k;
      EXPECT_EQ(v->unknown, k - 3);
   }
   free_potentials();
   // A magnetostatic run numbers no potential at all.
   calculation.STATIC = 1, calculation.TRANSIENT = 0;
   define_unknowns();
   for (int k = 0; k < 8; k++) EXPECT_EQ(find_variable(node[k].potential, PHI_NODE), nullptr);
   free_potentials();
   gap_elements = nullptr, no_gap_elements = 0;
   node[7].gap_rim = 0;
}

TEST_F(CubeNumbering, ThinConductorNodesFollowTheVolumeElements) {
   // static: the run's surface-element globals point at them
   static _NODE sheet[4];
   static _NODE *sheet_nodes[4];
   static _S_ELEMENT thin;
   for (int k = 0; k < 4; k++) sheet[k] = _NODE{}, sheet[k].cnd = 1, sheet_nodes[k] = &sheet[k];
   sheet_nodes[0] = &node[4];   // one node shared with the cube
   thin = _S_ELEMENT{};
   thin.property = S_THIN_CONDUCTOR;
   thin.type = QUAD_N4E4;
   thin.nodes = sheet_nodes;
   input_s_elements = &thin, no_input_s_elements = 1;
   no_thin_conductor_elements = 1;
   for (int static_on = 0; static_on <= 1; static_on++) {
      SCOPED_TRACE(static_on);
      calculation.STATIC = static_on;
      calculation.TRANSIENT = !static_on;
      const int before = static_on ? 5 : 5 + 8;   // cotree, and the cube's conductor nodes
      EXPECT_EQ(define_unknowns(), static_on ? before : before + 3);
      for (int k = 1; k < 4; k++) {
         const _VARIABLE *v = find_variable(sheet[k].potential, PHI_NODE);
         if (static_on) {
            EXPECT_EQ(v, nullptr);
            continue;
         }
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->unknown, before + k);
      }
      for (int k = 1; k < 4; k++) sheet[k].potential = nullptr;
      free_potentials();
   }
}

}  // namespace

namespace {

// A strip of 2 x 10 nodes split into quadrilaterals, every node a
// conductor's unless told otherwise, with no volume element: the surface
// passes alone decide the numbers.
class SurfaceSources : public ::testing::Test {
 protected:
   void SetUp() override {
      if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
      set_v_element_types();
      saved = calculation;
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      Phi_gauge = Phi_gauge0 = 0;
      far_boundary_condition = 1;
      node.assign(22, _NODE{});
      for (int k = 0; k < 22; k++) node[k].number = k + 1, node[k].cnd = k < 20;
      nodes = node.data(), no_nodes = 22;
      edges = nullptr, no_edges = 0;
      v_elements = nullptr, no_v_elements = 0;
   }
   void TearDown() override {
      free_potentials();
      calculation = saved;
      Phi_gauge = Phi_gauge0 = 0;
      far_boundary_condition = 0;
      input_s_elements = nullptr, no_input_s_elements = 0;
      field_sources = {0, nullptr, nullptr};
      no_given_potentials = 0;
      nodes = nullptr, edges = nullptr, no_nodes = no_edges = 0;
   }
   // A quadrilateral of the mesh file's surface material id on nodes a-d.
   void add_quad(int material_id, int a, int b, int c, int d, int property = S_NO_PROPERTY) {
      quad_nodes.push_back({&node[a], &node[b], &node[c], &node[d]});
      _S_ELEMENT e = {};
      e.property = property;
      e.type = QUAD_N4E4;
      if (property == S_GAP) e.material = &gap_material;
      else set_material_code(&e, material_id);
      quads.push_back(e);
   }
   void install_quads() {
      for (size_t k = 0; k < quads.size(); k++) quads[k].nodes = quad_nodes[k].data();
      input_s_elements = quads.data(), no_input_s_elements = (int)quads.size();
   }
   void add_source(int series_no, int kind, int surface_mat_id) {
      surfaces.push_back({surface_mat_id, nullptr, 1.0, kind == MPOTSUF_SOURCE});
      _FIELD_SOURCE source = {};
      source.series_no = series_no;
      source.source_type = kind;
      sources.push_back(source);
   }
   void install_sources() {
      for (size_t k = 0; k < sources.size(); k++) sources[k].field = &surfaces[k];
      field_sources = {(int)sources.size(), sources.data(), nullptr};
   }

   CALCULATION                          saved;
   std::vector<_NODE>                   node;
   std::vector<std::vector<_NODE *>>    quad_nodes;
   std::vector<_S_ELEMENT>              quads;
   std::vector<_SURFACE_SOURCE>         surfaces;
   std::vector<_FIELD_SOURCE>           sources;
   _SMAT_PROPERTY                       gap_material = {};
};

void expect_only_term(const _POTENTIAL *p, int unknown, int kind) {
   ASSERT_NE(p, nullptr);
   ASSERT_EQ(p->no_variables, 1);
   EXPECT_EQ(p->variables[0].unknown, unknown);
   EXPECT_EQ(p->variables[0].type, kind);
   EXPECT_EQ(p->variables[0].coefficient, 1.0);
}

// Nine quadrilaterals of material 5 cover the 20 conductor nodes, most of
// them shared by two quadrilaterals: one unknown for all, once per node.
// The two non-conductor nodes on a quadrilateral of the surface take
// nothing; a gap element of the same id and a surface of another id are
// not the surface.
TEST_F(SurfaceSources, SufcurSurfaceSharesOneUnknown) {
   for (int k = 0; k < 9; k++) add_quad(5, k, k + 1, k + 11, k + 10);
   add_quad(5, 9, 19, 20, 21);   // the two non-conductor nodes
   add_quad(5, 0, 1, 11, 10, S_GAP);
   add_quad(6, 0, 1, 11, 10);
   install_quads();
   add_source(31, SUFCUR_SOURCE, 5);
   install_sources();
   EXPECT_EQ(define_unknowns(), 1);
   for (int k = 0; k < 20; k++) {
      SCOPED_TRACE(k);
      expect_only_term(node[k].potential, 1, PHI_NODE);
   }
   EXPECT_EQ(node[20].potential, nullptr);
   EXPECT_EQ(node[21].potential, nullptr);
   expect_only_term(surfaces[0].potential, 1, PHI_NODE);
}

// A second SUFCUR surface takes the next unknown, and a node it shares with
// the first stays with the first; a source of another kind is passed over.
TEST_F(SurfaceSources, SecondSufcurSurfaceAndEarlierPotentials) {
   add_quad(5, 0, 1, 11, 10);
   add_quad(6, 1, 2, 12, 11);
   install_quads();
   add_source(31, SUFCUR_SOURCE, 5);
   add_source(32, MAGNET_SOURCE, 6);   // not a surface source
   add_source(33, SUFCUR_SOURCE, 6);
   install_sources();
   EXPECT_EQ(define_unknowns(), 2);
   expect_only_term(node[1].potential, 1, PHI_NODE);
   expect_only_term(node[11].potential, 1, PHI_NODE);
   expect_only_term(node[2].potential, 2, PHI_NODE);
   expect_only_term(surfaces[2].potential, 2, PHI_NODE);
   EXPECT_EQ(surfaces[1].potential, nullptr);
}

// Two MPOTSUF surfaces are the given potentials 1 and 2 and take no system
// unknown; an edge on both keeps the first, a Bn0 edge takes none.
TEST_F(SurfaceSources, MpotsufSurfacesAreGivenPotentials) {
   std::vector<_EDGE> edge(7, _EDGE{});
   edges = edge.data(), no_edges = 7;
   edge[6].Bn0 = 1;
   // quadrilateral A (id 7): edges 0, 1, 2, 3; quadrilateral B (id 8): 2, 4, 5, 6
   _EDGE *edges_a[4] = {&edge[0], &edge[1], &edge[2], &edge[3]};
   _EDGE *edges_b[4] = {&edge[2], &edge[4], &edge[5], &edge[6]};
   add_quad(7, 0, 1, 11, 10);
   add_quad(8, 1, 2, 12, 11);
   install_quads();
   quads[0].edges = edges_a;
   quads[1].edges = edges_b;
   add_source(41, MPOTSUF_SOURCE, 7);
   add_source(42, MPOTSUF_SOURCE, 8);
   install_sources();
   no_given_potentials = 5;   // whatever came before, the surfaces count from 1
   EXPECT_EQ(define_unknowns(), 0);
   EXPECT_EQ(no_given_potentials, 2);
   expect_only_term(surfaces[0].potential, 1, A_EDGE_GIVEN);
   expect_only_term(surfaces[1].potential, 2, A_EDGE_GIVEN);
   const int expected[7] = {1, 1, 1, 1, 2, 2, 0};
   for (int k = 0; k < 7; k++) {
      SCOPED_TRACE(k);
      if (expected[k] == 0) EXPECT_EQ(edge[k].potential, nullptr);
      else expect_only_term(edge[k].potential, expected[k], A_EDGE_GIVEN);
   }
   for (const _NODE &n : node) EXPECT_EQ(n.potential, nullptr);
}

}  // namespace

namespace {

// The listing of the maps, column by column as the listing "output" shows
// them; entities without a map are left out and a kind an edge or node
// does not name shows its number and coefficient alone.
TEST(PotentialListing, EdgeAndNodeMaps) {
   ScratchDirectory dir;
   run_directory = dir.path().c_str();
   ffile_set();
   ffile_open(ffile_print_out, "w");
   _EDGE edge[3] = {};
   _NODE node[2] = {};
   edge[0].number = 4, edge[1].number = 17, edge[2].number = 21;
   node[0].number = 8, node[1].number = 1002;
   edge[0].potential = set_variable(nullptr, A_EDGE, 3, 1.0);
   edge[0].potential = set_variable(edge[0].potential, A_EDGE_GIVEN, 1, -1.0);
   edge[2].potential = set_variable(nullptr, LOOP_CURRENT, 12, 0.5);
   node[1].potential = set_variable(nullptr, OMEGA_NODE, 123456, -2.0);
   node[1].potential = set_variable(node[1].potential, PHI_NODE, 7, 1.0);
   edges = edge, no_edges = 3;
   nodes = node, no_nodes = 2;
   print_potentials();
   ffile_close(ffile_print_out);
   const std::string stars(97, '*'), blank = "*" + std::string(95, ' ') + "*\n";
   auto frame = [&](const std::string &title) {
      return stars + "\n" + blank + "*" + std::string(30, ' ') + title +
             std::string(50, ' ') + "*\n" + blank + stars + "\n\n" +
             "                  Variable\n" +
             "      No.  name         position    coefficient  \n";
   };
   const std::string expected =
       frame("Edge potentials") +
       "       4:  A_EDGE               3    1.0  A_EDGE_GIVEN        1   -1.0 \n"
       "      21:      12    0.5 \n"
       "\n\n" +
       frame("Node potentials") +
       "    1002:    OMEGA_NODE    123456   -2.0    PHI_NODE           7    1.0 \n"
       "\n\n";
   EXPECT_EQ(read_whole_file(dir.file("output")), expected);
   free_potentials();
   edges = nullptr, nodes = nullptr, no_edges = no_nodes = 0;
   run_directory = "";
}

}  // namespace
