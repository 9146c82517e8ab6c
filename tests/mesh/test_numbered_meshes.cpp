// The unknowns of whole built meshes: the one-hexahedron run from its mesh
// file through the surfaces, the tree, the numbering and "potentials", and
// the count of edge unknowns on larger meshes against the cotree count the
// test works out on its own (edges not fixed, less a spanning forest of the
// node classes that the fixed edges join).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boundary/boundary_cond.h"
#include "mesh/block_mesh.h"
#include "mesh/dump_test_support.h"
#include "mesh/plane.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/unknown_numbering.h"
#include "solver/solve_state.h"

namespace {

class NumberedMesh : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      gauge_of_tree_edges = 0;
      Phi_gauge = Phi_gauge0 = 0;
      Direct_Current = 0;
   }
   void TearDown() override {
      free_potentials();
      free_compact_potentials();
      free_planes(&Bn0_planes);
      far_boundary_condition = 0;
      total_no_unknowns = 0;
      DumpRun::TearDown();
   }
   // Built, written to "mesh_data" and read back, so that the edges are an
   // array in number order as the numbering expects.
   void build_and_restore(_MESHED_MODEL *m) {
      define_mesh(m);
      write_and_read_back(m);
   }
};

// H's cube alone, condition 1, magnetostatic, no conductor: seven tree edges
// (N - 1), the cotree numbered in local edge order, and a 344-byte table.
TEST_F(NumberedMesh, OneHexahedronFromFileToPotentials) {
   far_boundary_condition = 1;
   TestMaterials materials({false});
   _MESHED_MODEL *m = read(hexahedron_only());
   materials.bind(m);
   build_and_restore(m);
   ASSERT_EQ(no_edges, 12);
   std::vector<int> tree;
   for (int k = 0; k < no_edges; k++) {
      EXPECT_EQ(edges[k].number, k + 1);
      if (edges[k].tree) tree.push_back(edges[k].number);
   }
   EXPECT_EQ(tree, (std::vector<int>{1, 2, 3, 4, 5, 7, 9}));
   EXPECT_EQ(define_unknowns(), 5);
   const int numbered_edges[5] = {12, 11, 10, 8, 6};   // local edges 1, 2, 3, 5, 7
   for (int u = 1; u <= 5; u++) {
      const _POTENTIAL *p = edges[numbered_edges[u - 1] - 1].potential;
      ASSERT_NE(p, nullptr) << u;
      ASSERT_EQ(p->no_variables, 1);
      EXPECT_EQ(p->variables[0].type, A_EDGE);
      EXPECT_EQ(p->variables[0].unknown, u);
      EXPECT_EQ(p->variables[0].coefficient, 1.0);
   }
   for (int k = 0; k < no_nodes; k++) EXPECT_EQ(nodes[k].potential, nullptr);

   total_no_unknowns = 5;
   no_source_variables = 0;
   compress_potentials();
   EXPECT_EQ(read_whole_file(dir.file("potentials")).size(), 344u);
   EXPECT_EQ(edges[0].potential, nullptr);   // edge 1 is a tree edge: no record
   EXPECT_EQ(edges[11].potential->variables[0].unknown, 1);
   EXPECT_EQ(edges[5].potential->variables[0].unknown, 5);
}

// ---- the cotree count ----------------------------------------------------------------------

int node_classes(int no_nodes_total, const std::vector<std::pair<int, int>> &joined) {
   std::vector<int> parent(no_nodes_total);
   std::iota(parent.begin(), parent.end(), 0);
   auto root = [&](int k) {
      while (parent[k] != k) k = parent[k];
      return k;
   };
   int classes = no_nodes_total;
   for (const auto &[a, b] : joined) {
      const int ra = root(a), rb = root(b);
      if (ra != rb) parent[ra] = rb, classes--;
   }
   return classes;
}

int expected_edge_unknowns(const std::vector<std::pair<int, int>> &fixed_edges) {
   const int classes = node_classes(no_nodes, fixed_edges);
   return (no_edges - (int)fixed_edges.size()) - (classes - 1);
}

int count_A_edge_unknowns() {
   int count = 0;
   for (int k = 0; k < no_edges; k++) count += find_variable(edges[k].potential, A_EDGE) != nullptr;
   return count;
}

// A 3 x 3 x 3 block of unit hexahedra with a Bn0 plane on its face x = 0
// and condition 1: only the plane's edges are fixed.
TEST_F(NumberedMesh, CotreeCountOnAHexahedralBlockWithABn0Plane) {
   double ones[4] = {1, 1, 1, 1};
   const mesh_of_block axis = {0, 1, 2, 3, 1, ones, 1, ones, 1, ones};
   x_mesh = y_mesh = z_mesh = axis;
   element_type = division_type = hybrid = 0;
   far_boundary_condition = 1;
   Bn0_planes = add_plane(nullptr, 1, 0, 0, 0);
   TestMaterials materials({false, false});
   release_read_model();
   _MESHED_MODEL *m = set_meshed_model();
   generate_block_mesh(m);
   materials.bind(m);
   build_and_restore(m);
   ASSERT_EQ(no_nodes, 64);
   ASSERT_EQ(no_edges, 3 * 3 * 4 * 4);
   std::vector<std::pair<int, int>> fixed;
   for (int k = 0; k < no_edges; k++) {
      const _EDGE &e = edges[k];
      if (e.start->x == 0 && e.end->x == 0)
         fixed.push_back({(int)(e.start - nodes), (int)(e.end - nodes)});
      EXPECT_EQ(e.Bn0, e.start->x == 0 && e.end->x == 0) << e.number;
   }
   ASSERT_EQ(fixed.size(), 24u);
   const int expected = expected_edge_unknowns(fixed);
   EXPECT_EQ(expected, 72);
   EXPECT_EQ(define_unknowns(), expected);
   EXPECT_EQ(count_A_edge_unknowns(), expected);
}

// Condition 2 on the same block: the outer faces become far-boundary
// elements; each outer edge and, with the normal term, each outer node takes
// NO_BE_TERMS consecutive unknowns; inside, the edge rule numbers the cotree
// of the node classes the outer edges join. The test finds the outer edges
// and nodes from the coordinates.
TEST_F(NumberedMesh, FarBoundaryTermsOnTheOuterSurfaceOfABlock) {
   double ones[4] = {1, 1, 1, 1};
   const mesh_of_block axis = {0, 1, 2, 3, 1, ones, 1, ones, 1, ones};
   x_mesh = y_mesh = z_mesh = axis;
   element_type = division_type = hybrid = 0;
   far_boundary_condition = 2;
   no_boundary_terms = 3, normal_boundary_term = 1;
   TestMaterials materials({false, false});
   release_read_model();
   _MESHED_MODEL *m = set_meshed_model();
   generate_block_mesh(m);
   materials.bind(m);
   define_mesh(m);
   EXPECT_EQ(no_boundary_elements, 6 * 9);
   write_and_read_back(m);
   auto outer = [](const _NODE *n) {
      return n->x == 0 || n->x == 3 || n->y == 0 || n->y == 3 || n->z == 0 || n->z == 3;
   };
   auto on_one_face = [](const _EDGE &e) {
      const _NODE *a = e.start, *b = e.end;
      return (a->x == b->x && (a->x == 0 || a->x == 3)) || (a->y == b->y && (a->y == 0 || a->y == 3)) ||
             (a->z == b->z && (a->z == 0 || a->z == 3));
   };
   std::vector<std::pair<int, int>> outer_edges;
   for (int k = 0; k < no_edges; k++)
      if (on_one_face(edges[k]))
         outer_edges.push_back({(int)(edges[k].start - nodes), (int)(edges[k].end - nodes)});
   int no_outer_nodes = 0;
   for (int k = 0; k < no_nodes; k++) no_outer_nodes += outer(&nodes[k]);
   ASSERT_EQ(outer_edges.size(), 108u);
   ASSERT_EQ(no_outer_nodes, 56);
   const int expected = expected_edge_unknowns(outer_edges) + 3 * 108 + 3 * 56;
   const int total = define_unknowns();
   no_boundary_terms = 3, normal_boundary_term = 1;
   EXPECT_EQ(total, expected);
   std::vector<int> seen(total + 1, 0);
   auto runs_of_three = [&](const _POTENTIAL *p, bool on_surface) {
      const int n = p == nullptr ? 0 : p->no_variables;
      if (!on_surface) return n <= 1;
      if (n != 3) return false;
      for (int i = 1; i < 3; i++)
         if (p->variables[i].unknown != p->variables[0].unknown + i) return false;
      return true;
   };
   for (int k = 0; k < no_edges; k++) {
      EXPECT_TRUE(runs_of_three(edges[k].potential, on_one_face(edges[k]))) << edges[k].number;
      const _POTENTIAL *p = edges[k].potential;
      for (int i = 0; p != nullptr && i < p->no_variables; i++) seen[p->variables[i].unknown]++;
   }
   for (int k = 0; k < no_nodes; k++) {
      EXPECT_TRUE(runs_of_three(nodes[k].potential, outer(&nodes[k]))) << nodes[k].number;
      const _POTENTIAL *p = nodes[k].potential;
      for (int i = 0; p != nullptr && i < p->no_variables; i++) seen[p->variables[i].unknown]++;
   }
   for (int u = 1; u <= total; u++) EXPECT_EQ(seen[u], 1) << u;
}

// A 3 x 3 x 2 grid of unit cells whose columns are hexahedra, pairs of prisms
// split along a diagonal, or a centre node with a pyramid on each side face
// and two tetrahedra on each of the top and bottom halves. The test finds the
// outer faces itself (corner sets met once) from its own face lists.
struct MixedMesh {
   enum { HEXA, PRISMS, PYRAMIDS };
   std::string                   text;
   std::vector<std::vector<int>> faces;   // corner node numbers of every element face

   static int grid(int i, int j, int k) { return 1 + i + 4 * j + 16 * k; }
   std::map<int, std::array<double, 3>> xyz;
   int no_elements = 0;

   static double det(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c) {
      return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
   }
   std::array<double, 3> d(int from, int to) {
      return {xyz[to][0] - xyz[from][0], xyz[to][1] - xyz[from][1], xyz[to][2] - xyz[from][2]};
   }
   void element(int code, const std::vector<int> &n, const std::vector<std::vector<int>> &local) {
      text += std::to_string(++no_elements) + " " + std::to_string(code) + " 1";
      for (int v : n) text += " " + std::to_string(v);
      text += "\n";
      for (const auto &f : local) {
         std::vector<int> corners;
         for (int i : f) corners.push_back(n[i]);
         faces.push_back(corners);
      }
   }
   void tetra(int a, int b, int c, int e) {
      if (det(d(a, b), d(a, c), d(a, e)) < 0) std::swap(b, c);
      element(304, {a, b, c, e}, {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}});
   }
   void pyramid(std::array<int, 4> q, int apex) {
      if (det(d(q[0], q[1]), d(q[0], q[3]), d(q[0], apex)) < 0) std::swap(q[1], q[3]);
      element(305, {q[0], q[1], q[2], q[3], apex},
              {{0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
   }
   void prism(std::array<int, 3> t, std::array<int, 3> u) {
      if (det(d(t[0], t[1]), d(t[0], t[2]), d(t[0], u[0])) < 0)
         std::swap(t[1], t[2]), std::swap(u[1], u[2]);
      element(306, {t[0], t[1], t[2], u[0], u[1], u[2]},
              {{0, 1, 2}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}});
   }

   MixedMesh() {
      static const int kinds[3][3] = {{HEXA, PRISMS, PYRAMIDS},
                                      {PYRAMIDS, HEXA, PRISMS},
                                      {PRISMS, PYRAMIDS, HEXA}};   // [j][i]
      for (int k = 0; k < 3; k++)
         for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) xyz[grid(i, j, k)] = {(double)i, (double)j, (double)k};
      int centre = 100;
      for (int k = 0; k < 2; k++)
         for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
               if (kinds[j][i] == PYRAMIDS) xyz[++centre] = {i + 0.5, j + 0.5, k + 0.5};
      text = "GRID    (I8,3E16.8)\n";
      for (const auto &[number, p] : xyz) text += node_line(number, p[0], p[1], p[2]);
      text += "      -1\nCONC\n";
      centre = 100;
      for (int k = 0; k < 2; k++)
         for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++) {
               auto c = [&](int di, int dj, int dk) { return grid(i + di, j + dj, k + dk); };
               if (kinds[j][i] == HEXA)
                  element(308, {c(0, 0, 0), c(1, 0, 0), c(1, 1, 0), c(0, 1, 0), c(0, 0, 1),
                                c(1, 0, 1), c(1, 1, 1), c(0, 1, 1)},
                          {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6},
                           {3, 0, 4, 7}});
               if (kinds[j][i] == PRISMS) {
                  prism({c(0, 0, 0), c(1, 0, 0), c(1, 1, 0)}, {c(0, 0, 1), c(1, 0, 1), c(1, 1, 1)});
                  prism({c(0, 0, 0), c(1, 1, 0), c(0, 1, 0)}, {c(0, 0, 1), c(1, 1, 1), c(0, 1, 1)});
               }
               if (kinds[j][i] == PYRAMIDS) {
                  const int m = ++centre;
                  pyramid({c(0, 0, 0), c(1, 0, 0), c(1, 0, 1), c(0, 0, 1)}, m);
                  pyramid({c(1, 0, 0), c(1, 1, 0), c(1, 1, 1), c(1, 0, 1)}, m);
                  pyramid({c(1, 1, 0), c(0, 1, 0), c(0, 1, 1), c(1, 1, 1)}, m);
                  pyramid({c(0, 1, 0), c(0, 0, 0), c(0, 0, 1), c(0, 1, 1)}, m);
                  for (int dk = 0; dk < 2; dk++) {
                     tetra(c(0, 0, dk), c(1, 0, dk), c(1, 1, dk), m);
                     tetra(c(0, 0, dk), c(1, 1, dk), c(0, 1, dk), m);
                  }
               }
            }
      text += "-1\n";
   }

   // The edges of the faces met once, as ordered node-number pairs.
   std::set<std::pair<int, int>> outer_edges() const {
      std::map<std::vector<int>, int> seen;
      for (auto f : faces) {
         std::sort(f.begin(), f.end());
         seen[f]++;
      }
      std::set<std::pair<int, int>> outer;
      for (const auto &f : faces) {
         std::vector<int> key = f;
         std::sort(key.begin(), key.end());
         if (seen[key] != 1) continue;
         for (size_t i = 0; i < f.size(); i++) {
            const int a = f[i], b = f[(i + 1) % f.size()];
            outer.insert({std::min(a, b), std::max(a, b)});
         }
      }
      return outer;
   }
   size_t no_distinct_edges() const {
      std::set<std::pair<int, int>> all;
      for (const auto &f : faces)
         for (size_t i = 0; i < f.size(); i++) {
            const int a = f[i], b = f[(i + 1) % f.size()];
            all.insert({std::min(a, b), std::max(a, b)});
         }
      return all.size();
   }
};

double volume_by_gauss(const _V_ELEMENT *e) {
   const GAUSSN *g = *e->type->gauss;
   double volume = 0.0;
   for (int k = 0; k < g->no_points; k++)
      volume += g->w[k] * Jacobian_and_gradients(e, g->p[0][k], g->p[1][k], g->p[2][k], gradients);
   return volume;
}

// Condition 0 on the mixed mesh: the outer edges are fixed. The outer
// boundary found by the surfaces must be the one found here, which holds
// only if every shared face of every kind pair was paired.
TEST_F(NumberedMesh, CotreeCountOnAMixedMeshWithTheOuterBoundaryFixed) {
   const MixedMesh mixed;
   far_boundary_condition = 0;
   TestMaterials materials({false});
   _MESHED_MODEL *m = read(mixed.text);
   materials.bind(m);
   std::set<const _V_ELEMENT_TYPE *> kinds;
   for (int k = 0; k < m->no_v_elements; k++) {
      ASSERT_GT(volume_by_gauss(&m->v_elements[k]), 0.0) << k;
      kinds.insert(m->v_elements[k].type);
   }
   EXPECT_EQ(kinds, (std::set<const _V_ELEMENT_TYPE *>{HEXA_N8E12, PRISM_N6E9, PYRAMID_N5E8,
                                                       TETRA_N4E6}));
   build_and_restore(m);
   ASSERT_EQ((size_t)no_edges, mixed.no_distinct_edges());
   EXPECT_EQ(no_s_elements, 0);
   const std::set<std::pair<int, int>> outer = mixed.outer_edges();
   std::vector<std::pair<int, int>> fixed;
   for (int k = 0; k < no_edges; k++) {
      const _EDGE &e = edges[k];
      const int a = e.start->number, b = e.end->number;
      const bool on_outside = outer.count({std::min(a, b), std::max(a, b)}) != 0;
      EXPECT_EQ(e.bnd, on_outside) << a << "-" << b;
      if (on_outside) fixed.push_back({(int)(e.start - nodes), (int)(e.end - nodes)});
   }
   const int expected = expected_edge_unknowns(fixed);
   EXPECT_GT(expected, 0);
   EXPECT_EQ(define_unknowns(), expected);
   EXPECT_EQ(count_A_edge_unknowns(), expected);
}

}  // namespace
