// The topology build: edge numbers and direction bits, shared edges, the
// reduced region without edge unknowns, conductor and permittivity flags,
// element centres, and the small operations other subsystems call (interval
// division, the cylindrical metric, local coordinates of a global point,
// edge and domain queries).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "element/element_test_support.h"
#include "mesh/mesh_geometry.h"
#include "mesh/mesh_test_support.h"
#include "mesh/metric.h"
#include "mesh/topology.h"
#include "mesh/volume_domain.h"
#include "settings/run_settings.h"
#include "utility/processor_load.h"

using Topology = MeshRun;

// Two unit hexahedra sharing the face x = 1. The second is turned by 180
// degrees about z, so two of the shared edges run against its local edges.
static std::string two_hexahedra(int material_a = 1, int material_b = 2) {
   static const double xyz[12][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                     {2, 1, 0}, {2, 0, 0}, {2, 1, 1}, {2, 0, 1}};
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k < 12; k++) text += node_line(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
   text += "      -1\nCONC\n";
   text += "1 308 " + std::to_string(material_a) + " 1 2 3 4 5 6 7 8\n";
   text += "2 308 " + std::to_string(material_b) + " 9 3 2 10 11 7 6 12\n";
   return text;
}

static double volume_by_gauss(const _V_ELEMENT *e) {
   const GAUSSN *g = *e->type->gauss;
   double volume = 0.0;
   for (int k = 0; k < g->no_points; k++)
      volume += g->w[k] * Jacobian_and_gradients(e, g->p[0][k], g->p[1][k], g->p[2][k], gradients);
   return volume;
}

TEST_F(Topology, OneHexahedronNumbersItsEdgesBackwards) {
   TestMaterials materials({false});
   _MESHED_MODEL *m = read(hexahedron_only());
   materials.bind(m);
   define_mesh(m);
   ASSERT_EQ(m->no_edges, 12);
   const _V_ELEMENT &e = m->v_elements[0];
   for (int j = 0; j < 12; j++) EXPECT_EQ(e.edges[j]->number, 12 - j);
   EXPECT_EQ(e.directions, 0xfffu);
   int number = 0;   // the chain from the mesh's first edge runs 1, 2, ...
   for (const _EDGE *g = m->edges; g != nullptr; g = g->next) EXPECT_EQ(g->number, ++number);
   EXPECT_EQ(number, 12);
}

TEST_F(Topology, CubeAndPyramidShareTheTopFace) {
   TestMaterials materials({false});
   _MESHED_MODEL *m = read(CUBE_AND_PYRAMID);
   materials.bind(m);
   define_mesh(m);
   EXPECT_EQ(m->no_edges, 16);
   // The quadrilateral on the bottom face takes the hexahedron's edges.
   const _S_ELEMENT &quad = m->input_s_elements[0];
   for (int j = 0; j < 4; j++) {
      const _EDGE *g = quad.edges[j];
      EXPECT_TRUE(g->start->z == 0.0 && g->end->z == 0.0);
   }
   const _V_ELEMENT &hexa = m->v_elements[0], &pyramid = m->v_elements[1];
   EXPECT_NEAR(hexa.center[0], 0.005, 1e-15);
   EXPECT_NEAR(hexa.center[2], 0.005, 1e-15);
   EXPECT_NEAR(pyramid.center[2], 0.010 + 0.005 / 3, 1e-15);
   for (int i = 0; i < 9; i++) EXPECT_EQ(m->nodes[i].mesh_index, 0u);
}

TEST_F(Topology, SharedFaceGivesTwentyEdgesAndTheNeighbourRunsAgainst) {
   TestMaterials materials({false, false});
   _MESHED_MODEL *m = read(two_hexahedra());
   materials.bind(m);
   define_mesh(m);
   ASSERT_EQ(m->no_edges, 20);
   const _V_ELEMENT &a = m->v_elements[0], &b = m->v_elements[1];
   EXPECT_GT(volume_by_gauss(&b), 0.0);   // the turn keeps it a proper element
   EXPECT_EQ(a.directions, 0xfffu);
   EXPECT_EQ(b.directions, 0xfffu & ~(1u << 6) & ~(1u << 7));
   EXPECT_EQ(b.edges[6], a.edges[6]);    // 7-6 against 6-7
   EXPECT_EQ(b.edges[7], a.edges[7]);    // 3-2 against 2-3
   EXPECT_EQ(b.edges[9], a.edges[10]);   // 3-7 along 3-7
   EXPECT_EQ(b.edges[10], a.edges[9]);   // 2-6 along 2-6
   EXPECT_EQ(a.edges[0]->number, 20);    // the first edge made
   EXPECT_EQ(b.edges[11]->number, 1);    // the last edge made
   for (int j = 0; j < 12; j++) {        // every bit says which way the edge runs
      const int *pair = b.type->edge_nodes[j];
      EXPECT_EQ(edge_direction(&b, j), b.edges[j]->start == b.nodes[pair[0] - 1] ? 1 : 0);
   }
}

TEST_F(Topology, ReducedRegionWithoutEdgeUnknownsGetsNoEdges) {
   TestMaterials materials({false, false});
   Potential_in_reduced_region = 1;
   _MESHED_MODEL *m = read(two_hexahedra());
   materials.bind(m);
   m->v_elements[1].rgn = 1;
   define_mesh(m);
   EXPECT_EQ(m->no_edges, 12);
   EXPECT_EQ(m->v_elements[1].edges, nullptr);
   for (int j = 0; j < 12; j++) EXPECT_EQ(m->v_elements[0].edges[j]->number, 12 - j);
}

TEST_F(Topology, ConductorsMarkTheirEdgesAndNodes) {
   TestMaterials materials({true, false});
   _MESHED_MODEL *m = read(two_hexahedra());
   materials.bind(m);
   define_mesh(m);
   const _V_ELEMENT &a = m->v_elements[0], &b = m->v_elements[1];
   for (int j = 0; j < 12; j++) EXPECT_EQ(a.edges[j]->cnd, 1);
   int conducting_edges_of_b = 0;
   for (int j = 0; j < 12; j++) conducting_edges_of_b += b.edges[j]->cnd;
   EXPECT_EQ(conducting_edges_of_b, 4);   // the shared face
   for (int k = 0; k < 12; k++) EXPECT_EQ(m->nodes[k].cnd, k < 8 ? 1 : 0);
}

TEST_F(Topology, ImpedanceFaceMarksItsEdgesInAReducedRegion) {
   TestMaterials materials({false, false});
   // An impedance element on the outer face x = 2 of the second element.
   _MESHED_MODEL *m = read(two_hexahedra() + "3 204 5 10 9 11 12\n");
   materials.bind(m);
   m->v_elements[1].rgn = 1;
   m->input_s_elements[0].property = S_IMPEDANCE;
   define_mesh(m);
   const _S_ELEMENT &face = m->input_s_elements[0];
   for (int j = 0; j < 4; j++) {
      EXPECT_EQ(face.edges[j]->cnd, 1);
      EXPECT_EQ(face.edges[j]->total, 1);
   }
   for (int k = 8; k < 12; k++) EXPECT_EQ(m->nodes[k].cnd, 1);
   const _V_ELEMENT &b = m->v_elements[1];
   EXPECT_EQ(b.edges[0]->total, 0);   // 9-3: reduced region only
   EXPECT_EQ(m->v_elements[0].edges[0]->total, 1);
}

TEST_F(Topology, PermittivityMarksNodesOnlyWithDisplacementCurrents) {
   static const struct {
      const char *run;
      int AC, high_frequency, displacement_current, phi_option;
      int marked;
   } cases[] = {
       {"AC 4", 1, 1, 0, 0, 1},
       {"TRANSIENT 3", 0, 0, 1, 0, 1},
       {"AC 3", 1, 0, 1, 0, 1},
       {"AC 3 with member codes", 1, 0, 1, 1, 0},
       {"static", 0, 0, 0, 0, 0},
   };
   const int kept_phi_option = Phi_option;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.run);
      TestMaterials materials({false, false}, {true, false});
      _MESHED_MODEL *m = read(two_hexahedra());
      materials.bind(m);
      calculation.AC = c.AC;
      calculation.high_frequency = c.high_frequency;
      calculation.displacement_current = c.displacement_current;
      Phi_option = c.phi_option;
      define_mesh(m);
      EXPECT_EQ(m->nodes[0].eps, c.marked);
      EXPECT_EQ(m->nodes[9].eps, 0);
   }
   Phi_option = kept_phi_option;
}

TEST_F(Topology, ElementFlagsFollowTheirEdges) {
   TestMaterials materials({false, false});
   _MESHED_MODEL *m = read(two_hexahedra());
   materials.bind(m);
   m->v_elements[1].rgn = 2;
   define_mesh(m);
   m->v_elements[1].edges[3]->int_code = 2;
   m->v_elements[1].edges[5]->slide = 1;
   calculation.rotor_motion = 1;
   define_v_elements(m);
   EXPECT_EQ(m->v_elements[0].interface, 0);   // total region: never an interface element
   EXPECT_EQ(m->v_elements[1].interface, 1);
   EXPECT_EQ(m->v_elements[1].sliding, 1);
   EXPECT_EQ(m->v_elements[0].sliding, 0);
   calculation.rotor_motion = 0;
   define_v_elements(m);
   EXPECT_EQ(m->v_elements[1].sliding, 0);
}

// ---- interval division ------------------------------------------------------------

TEST(Division, GeometricSeries) {
   static const struct {
      int n;
      double ratio;
      std::vector<double> points;
   } cases[] = {
       {3, 2.0, {0, 1.0 / 7, 3.0 / 7, 1}},
       {3, -2.0, {0, 4.0 / 7, 6.0 / 7, 1}},   // -r counts as 1/r
       {4, 0.0, {0, 0.25, 0.5, 0.75, 1}},
       {1, 5.0, {0, 1}},
       {0, 2.0, {0}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.ratio);
      std::vector<double> points(c.points.size() + 1, -7.0);
      equal_ratio_division(0.0, 1.0, c.n, c.ratio, points.data());
      for (size_t k = 0; k < c.points.size(); k++) EXPECT_NEAR(points[k], c.points[k], 1e-15);
      EXPECT_EQ(points[c.points.size()], -7.0);   // nothing written beyond n
   }
}

TEST(Division, GivenWeights) {
   const double weights[3] = {1, 2, 1};
   double *points = given_ratio_division(2.0, 6.0, 3, weights);
   EXPECT_DOUBLE_EQ(points[1], 3.0);
   EXPECT_DOUBLE_EQ(points[2], 5.0);
   EXPECT_DOUBLE_EQ(points[3], 6.0);
   FREE(&points, "division");
   const double zero[2] = {1, -1};
   const ChildResult child = run_in_child([&] { given_ratio_division(0.0, 1.0, 2, zero); });
   EXPECT_EQ(child.status, 1);
}

// ---- metric -------------------------------------------------------------------------

TEST(CylindricalMetric, NodeOnTheAxisGivesTheCartesianMatrix) {
   prepare_element_kinds();
   distance_for_judgement2 = 1e-8;
   TEST_ELEMENT t(HEXA_N8E12, general_affine_map(), 0.05);
   t.nodes[0].x = t.nodes[0].y = 0.0;
   const double xi = 0.2, eta = -0.3, zeta = 0.4;
   double dN[MAX_V_ELEMENT_NODES][3], cylindrical[9], cartesian[9];
   HEXA_N8E12->local_gradients_fn(xi, eta, zeta, dN);
   cylindrical_metric_matrix(&t.element, xi, eta, zeta, dN, cylindrical);
   metric_matrix_in_Cartecian(&t.element, xi, eta, zeta, dN, cartesian);
   for (int k = 0; k < 9; k++) EXPECT_EQ(cylindrical[k], cartesian[k]);
}

// A hexahedron spanning radii 1..2, angles 0.1..0.6 rad and z 0..0.5 maps
// onto the annular sector itself, whose volume is known.
TEST(CylindricalMetric, SectorElementHasTheSectorVolume) {
   prepare_element_kinds();
   const double r[2] = {1.0, 2.0}, angle[2] = {0.1, 0.6}, z[2] = {0.0, 0.5};
   _NODE nodes[8];
   _NODE *pointers[8];
   for (int i = 0; i < 8; i++) {
      const double *u = HEXA_N8E12->node_local_coordinates[i];
      const double radius = r[u[0] > 0], theta = angle[u[1] > 0];
      nodes[i] = _NODE{};
      nodes[i].x = radius * std::cos(theta);
      nodes[i].y = radius * std::sin(theta);
      nodes[i].z = z[u[2] > 0];
      pointers[i] = &nodes[i];
   }
   _V_ELEMENT e = {};
   e.type = HEXA_N8E12;
   e.nodes = pointers;
   set_cylindrical_metric_matrix();
   const double volume = volume_by_gauss(&e);
   metric_matrix = metric_matrix_in_Cartecian;
   EXPECT_NEAR(volume, (angle[1] - angle[0]) / 2 * (r[1] * r[1] - r[0] * r[0]) * (z[1] - z[0]),
               1e-12);
   EXPECT_NE(volume_by_gauss(&e), volume);   // the straight element differs
}

// ---- local coordinates ------------------------------------------------------------------

TEST_F(Topology, LocalCoordinatesOfTheNodes) {
   for (_V_ELEMENT_TYPE *kind : {HEXA_N8E12, PRISM_N6E9, TETRA_N4E6, PYRAMID_N5E8}) {
      SCOPED_TRACE(kind->name);
      TEST_ELEMENT t(kind, general_affine_map(), 0.08);
      for (int i = 0; i < kind->no_nodes; i++) {
         const double *local = kind->node_local_coordinates[i];
         if (kind == PYRAMID_N5E8 && local[2] == 1.0) continue;   // the apex is singular
         const double point[3] = {t.nodes[i].x, t.nodes[i].y, t.nodes[i].z};
         double u, v, w;
         ASSERT_EQ(get_local_coordinate(&t.element, point, &u, &v, &w), 0);
         EXPECT_NEAR(u, local[0], 1e-6);
         EXPECT_NEAR(v, local[1], 1e-6);
         EXPECT_NEAR(w, local[2], 1e-6);
         double back[3];
         point_in_v_element(&t.element, u, v, w, back);
         for (int c = 0; c < 3; c++) EXPECT_NEAR(back[c], point[c], 1e-9);
      }
   }
   EXPECT_EQ(check(), "");
}

TEST_F(Topology, FlatElementReportsNoConvergence) {
   AFFINE_MAP flat = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};   // every node at z = 0
   TEST_ELEMENT t(HEXA_N8E12, flat);
   t.element.number = 17;
   const double point[3] = {0.5, 0.25, 0.3};
   double u = 9, v = 9, w = 9;
   EXPECT_EQ(get_local_coordinate(&t.element, point, &u, &v, &w), 1);
   EXPECT_TRUE(std::isfinite(u) && std::isfinite(v) && std::isfinite(w));
   EXPECT_EQ(check(), "*** get_local_coordinate: no convergence in element No. 17 ***\n");
}

// ---- edges and domains ---------------------------------------------------------------

TEST_F(Topology, EdgeQueries) {
   TestMaterials materials({false, false});
   _MESHED_MODEL *m = read(two_hexahedra() + "3 204 5 10 9 11 12\n");
   materials.bind(m);
   m->input_s_elements[0].property = S_IMPEDANCE;
   define_mesh(m);
   const _V_ELEMENT &a = m->v_elements[0];
   const _EDGE *e = a.edges[0];   // local 1-2: node 1 to node 2 along x
   EXPECT_EQ(edge_node_connection(e, e->start, e->end), 1);
   EXPECT_EQ(edge_node_connection(e, e->end, e->start), -1);
   EXPECT_EQ(edge_node_connection(e, e->start, &m->nodes[6]), 0);
   EXPECT_DOUBLE_EQ(edge_length(a.edges[2]), 1.0);
   const LINE x_axis = {-1, 0, 0, 5, 0, 0}, backwards = {5, 0, 0, -1, 0, 0},
              other = {0, 1, 0, 1, 1, 0};
   EXPECT_EQ(edge_on_line(e, &x_axis, 0), 1);
   EXPECT_EQ(edge_on_line(e, &backwards, 0), -1);
   EXPECT_EQ(edge_on_line(e, &other, 0), 0);
   const _EDGE *outer = m->input_s_elements[0].edges[0];
   EXPECT_EQ(edge_on_s_elements(outer, m->input_s_elements, 1, S_IMPEDANCE), 1);
   EXPECT_EQ(edge_on_s_elements(outer, m->input_s_elements, 1, S_GAP), 0);
   EXPECT_EQ(edge_on_s_elements(e, m->input_s_elements, 1, S_IMPEDANCE), 0);
   _V_ELEMENT copy = m->v_elements[1];
   _NODE *list[8];
   std::copy(copy.nodes, copy.nodes + 8, list);
   copy.nodes = list;
   replaceVelementNode(&copy, &m->nodes[2], &m->nodes[0]);
   EXPECT_EQ(copy.nodes[1], &m->nodes[0]);
}

TEST_F(Topology, DomainListsFollowTheArrays) {
   TestMaterials materials({false, false});
   _MESHED_MODEL *m = read(two_hexahedra());
   materials.bind(m);
   define_mesh(m);
   _VOLUME_DOMAIN_PART part = {&materials.records[0]};
   _VOLUME_DOMAIN domains[2] = {};
   domains[0].material = &materials.records[1];
   domains[1].material = &materials.records[0];
   domains[1].parts = &part;
   domains[1].no_parts = 1;
   const _VOLUME_DOMAINS set = {2, domains};
   EXPECT_EQ(in_domains(&set, &materials.records[0]), &domains[1]);
   EXPECT_EQ(in_domains_DC_current(&set, &materials.records[0]), &domains[1]);
   EXPECT_EQ(in_domains_DC_current(&set, &materials.records[1]), nullptr);
   domain_nodes_and_elements(&domains[0]);
   ASSERT_EQ(domains[0].nodes->no_nodes, 8);
   static const int numbers[8] = {2, 3, 6, 7, 9, 10, 11, 12};
   for (int k = 0; k < 8; k++) EXPECT_EQ(domains[0].nodes->nodes[k]->number, numbers[k]);
   ASSERT_EQ(domains[0].v_elements->no_v_elements, 1);
   EXPECT_EQ(domains[0].v_elements->elements[0], &m->v_elements[1]);
   FREE(&domains[0].nodes->nodes, " domain->nodes->nodes");
   FREE(&domains[0].nodes, "part->nodes");
   FREE(&domains[0].v_elements->elements, "domain->v_elements->elements");
   FREE(&domains[0].v_elements, "part->v_elements");
}

// ---- edges found on a team -----------------------------------------------------------

// A block of n^3 hexahedra large enough for the team: every third element
// conducting, every fifth written from another corner (its local edges
// then run against the edges its neighbours made), every seventh in the
// reduced region; quadrilaterals on the bottom face, some turned round or
// carrying current, and a few across cell diagonals that make edges of
// their own.
static std::string mixed_hexahedron_block(int n) {
   auto node = [&](int i, int j, int k) { return block_node(n, i, j, k); };
   std::string text = block_nodes_text(n);
   int number = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++) {
            int c[8];
            block_cell_corners(n, i, j, k, c);
            if (number % 5 == 0) {   // the same cell from its far corner of the bottom face
               const int turned[8] = {c[2], c[3], c[0], c[1], c[6], c[7], c[4], c[5]};
               std::copy(turned, turned + 8, c);
            }
            ++number;
            text += std::to_string(number) + " 308 " + (number % 3 == 0 ? "2" : "1");
            for (int corner : c) text += " " + std::to_string(corner);
            text += "\n";
         }
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
         const int a = node(i, j, 0), b = node(i + 1, j, 0), c = node(i + 1, j + 1, 0),
                   d = node(i, j + 1, 0);
         const bool turned = (i + j) % 4 == 1;
         text += std::to_string(++number) + " 204 7 " +
                 (turned ? std::to_string(d) + " " + std::to_string(c) + " " + std::to_string(b) +
                               " " + std::to_string(a)
                         : std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                               " " + std::to_string(d)) +
                 "\n";
      }
   for (int i = 0; i + 2 < n; i += 3)   // across cells: edges no hexahedron has
      text += std::to_string(++number) + " 204 7 " + std::to_string(node(i, 0, 0)) + " " +
              std::to_string(node(i + 2, 1, 0)) + " " + std::to_string(node(i + 2, 2, 1)) + " " +
              std::to_string(node(i, 2, 2)) + "\n";
   return text + "-1\n";
}

// Every element's edges (number, ends, conductor flag) and direction
// bits, then the chain from the first edge.
static std::vector<long> edge_picture(const _MESHED_MODEL *m) {
   std::vector<long> picture;
   auto add_list = [&](_EDGE *const *list, int count, uint64_t directions) {
      picture.push_back(list == nullptr ? -1 : (long)directions);
      for (int j = 0; list != nullptr && j < count; j++)
         picture.insert(picture.end(), {list[j]->number, list[j]->start - m->nodes,
                                        list[j]->end - m->nodes, list[j]->cnd});
   };
   for (int k = 0; k < m->no_v_elements; k++) {
      const _V_ELEMENT &e = m->v_elements[k];
      add_list(e.edges, e.type->no_edges, e.directions);
   }
   for (int k = 0; k < m->no_input_s_elements; k++) {
      const _S_ELEMENT &s = m->input_s_elements[k];
      add_list(s.edges, s.type->no_edges, s.directions);
   }
   picture.push_back(no_edges);
   for (const _EDGE *g = edges; g != nullptr; g = g->next)
      picture.insert(picture.end(), {g->number, g->start - m->nodes, g->end - m->nodes});
   return picture;
}

// The team makes the edges one thread makes: the same numbers, ends,
// directions, conductor flags and chain, at any team size; and the same
// element centres, node flags and total-potential edges.
TEST_F(Topology, EdgesFoundOnATeamAreTheOneThreadEdges) {
   const int saved_threads = numthreads;
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   TestMaterials materials({false, true});
   Potential_in_reduced_region = 1;
   _MESHED_MODEL *m = read(mixed_hexahedron_block(28));
   ASSERT_GE(m->no_v_elements, 20000);
   materials.bind(m);
   for (int k = 0; k < m->no_v_elements; k++) m->v_elements[k].rgn = k % 7 == 3 ? 1 : 0;
   for (int k = 0; k < m->no_input_s_elements; k++)
      if (k % 3 == 0) m->input_s_elements[k].property = S_IMPEDANCE;
   get_global_mesh(m);
   std::vector<long> one;
   for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      numthreads = threads;
      for (int k = 0; k < m->no_v_elements; k++) m->v_elements[k].directions = 0;
      define_edges();
      define_v_elements(m);
      for (int k = 0; k < m->no_nodes; k++) m->nodes[k].cnd = m->nodes[k].gap_rim = 1;
      define_nodes(m);
      set_potential_region_on_edges();
      int total_edges = 0;
      for (const _EDGE *g = edges; g != nullptr; g = g->next) total_edges += g->total;
      EXPECT_GT(total_edges, 0);
      EXPECT_LT(total_edges, no_edges);
      // A pass over every edge meets each once (a flag toggled twice
      // would read 0), on the team's block or along the chain.
      EXPECT_EQ(edges_in_one_block() != nullptr, threads > 1);
      for_every_edge([](_EDGE *e) { e->regular_contact = !e->regular_contact; });
      int met = 0;
      for (_EDGE *g = edges; g != nullptr; g = g->next) met += g->regular_contact, g->regular_contact = 0;
      EXPECT_EQ(met, no_edges);
      std::vector<long> picture = edge_picture(m);
      for (const _EDGE *g = edges; g != nullptr; g = g->next) picture.push_back(g->total);
      int conducting_nodes = 0;
      for (int k = 0; k < m->no_nodes; k++) {
         const _NODE &n = m->nodes[k];
         picture.insert(picture.end(), {n.cnd, n.gap, n.gap_rim, n.eps, n.mesh_index});
         conducting_nodes += n.cnd;
      }
      EXPECT_GT(conducting_nodes, 0);
      EXPECT_LT(conducting_nodes, m->no_nodes);
      for (int k = 0; k < m->no_v_elements; k++)   // the centres, bit for bit
         for (int c = 0; c < 3; c++) {
            long bits;
            memcpy(&bits, &m->v_elements[k].center[c], sizeof bits);
            picture.push_back(bits);
         }
      if (threads == 1) {
         one = picture;
         continue;
      }
      EXPECT_EQ(picture, one);
      // the team's edges lie in one block, the last made first
      bool one_block = true;
      for (const _EDGE *g = edges; g->next != nullptr; g = g->next) one_block &= g->next == g - 1;
      EXPECT_TRUE(one_block);
   }
   EXPECT_GT(no_edges, 40000);   // more than one block of the one-thread build
   // A chain that is not the team's block as it was laid out is not taken for it.
   _EDGE *head = edges;
   edges = head->next;
   no_edges--;
   EXPECT_EQ(edges_in_one_block(), nullptr);
   edges = head;
   no_edges++;
   EXPECT_NE(edges_in_one_block(), nullptr);
   numthreads = saved_threads;
   follow_processor_load = saved_follow;
}
