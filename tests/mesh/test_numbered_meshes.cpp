// The unknowns of whole built meshes: the one-hexahedron run from its mesh
// file through the surfaces, the tree, the numbering and "potentials", and
// the count of edge unknowns on larger meshes against the cotree count the
// test works out on its own (edges not fixed, less a spanning forest of the
// node classes that the fixed edges join), and the groups of thin elements
// against the relation each pair of long edges asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "element/element_hooks.h"
#include "material/thin_element_region.h"
#include "mesh/block_mesh.h"
#include "mesh/dump_test_support.h"
#include "mesh/periodic_faces.h"
#include "mesh/periodic_test_support.h"
#include "mesh/plane.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/unknown_numbering.h"
#include "settings/boundary_conditions.h"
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
   // the table, then the cards of its one material, the count and a tag
   EXPECT_EQ(read_whole_file(dir.file("potentials")).size(), 344u + 12u + 8u);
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

// ---- periodic and anti-periodic models ---------------------------------------------------

using Vec = std::array<double, 3>;

// Gauss-Legendre points and weights on [0, 1], by Newton's method on P_n.
void gauss_on_unit_interval(int n, std::vector<double> *t, std::vector<double> *w) {
   t->clear(), w->clear();
   for (int i = 1; i <= n; i++) {
      double x = std::cos(M_PI * (i - 0.25) / (n + 0.5)), dp = 0.0;
      for (int iteration = 0; iteration < 100; iteration++) {
         double p0 = 1.0, p1 = x;
         for (int k = 2; k <= n; k++) {
            const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
            p0 = p1, p1 = p2;
         }
         dp = n * (x * p1 - p0) / (x * x - 1.0);
         const double step = p1 / dp;
         x -= step;
         if (std::fabs(step) < 1e-16) break;
      }
      t->push_back(0.5 * (1.0 + x));
      w->push_back(1.0 / ((1.0 - x * x) * dp * dp));
   }
}

double line_integral(const std::function<Vec(const Vec &)> &A, const _NODE *a, const _NODE *b) {
   static std::vector<double> t, w;
   if (t.empty()) gauss_on_unit_interval(12, &t, &w);
   const Vec d = {b->x - a->x, b->y - a->y, b->z - a->z};
   double sum = 0.0;
   for (size_t k = 0; k < t.size(); k++) {
      const Vec v = A({a->x + t[k] * d[0], a->y + t[k] * d[1], a->z + t[k] * d[2]});
      sum += w[k] * (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]);
   }
   return sum;
}

// A condition as the test reads it: the image of a point and the rotation
// part acting on a vector.
Vec rotated(const _CYCLIC &c, const Vec &v) {
   if (c.type != CYCLIC_ROTATION) return v;
   return {v[0] * c.cos_angle - v[1] * c.sin_angle, v[0] * c.sin_angle + v[1] * c.cos_angle, v[2]};
}
Vec image_of(const _CYCLIC &c, const Vec &p) {
   if (c.type == CYCLIC_ROTATION) return rotated(c, p);
   return {p[0] + c.displacement[0], p[1] + c.displacement[1], p[2] + c.displacement[2]};
}

enum PeriodicMesh { BLOCK_X, BLOCK_XY, QUARTER_ANNULUS };

struct PeriodicCase {
   PeriodicMesh mesh;
   int          symmetricity;   // of the first condition; a second has the other
};

std::vector<_CYCLIC> conditions_of(const PeriodicCase &c) {
   switch (c.mesh) {
   case BLOCK_X: return {translation_condition(3, 0, 0, c.symmetricity)};
   case BLOCK_XY:
      return {translation_condition(3, 0, 0, c.symmetricity),
              translation_condition(0, 3, 0, 1 - c.symmetricity)};
   default: return {rotation_condition(90, c.symmetricity)};
   }
}

// Smooth A and phi with A(T r) = +-R A(r) and phi(T r) = +-phi(r) under
// every condition of the case (+ periodic, - anti-periodic).
struct PeriodicField {
   std::function<Vec(const Vec &)>    A;
   std::function<double(const Vec &)> phi;
};

PeriodicField field_of(const PeriodicCase &c) {
   const double L = 3.0, k = 2.0 * M_PI / L, h = M_PI / L;
   if (c.mesh == BLOCK_X && c.symmetricity == 0)
      return {[=](const Vec &r) {
                 return Vec{r[1] * r[1], std::cos(k * r[0]) * r[2], std::sin(k * r[0])};
              },
              [=](const Vec &r) { return std::cos(k * r[0]) + r[1] * r[2]; }};
   if (c.mesh == BLOCK_X)
      return {[=](const Vec &r) {
                 return Vec{std::sin(h * r[0]) * (1 + r[1]), std::cos(h * r[0]) * r[2],
                            std::sin(h * r[0])};
              },
              [=](const Vec &r) { return std::sin(h * r[0]) * (1 + r[1] * r[2]); }};
   if (c.mesh == BLOCK_XY) {
      // a and b keep or turn their sign over one period of their axis
      auto a = [=](double t, int anti) { return anti ? std::sin(h * t) : std::cos(k * t); };
      auto b = [=](double t, int anti) { return anti ? std::cos(h * t) : std::sin(k * t) + 0.5; };
      const int sx = c.symmetricity, sy = 1 - c.symmetricity;
      return {[=](const Vec &r) {
                 const double ax = a(r[0], sx), bx = b(r[0], sx), ay = a(r[1], sy),
                              by = b(r[1], sy);
                 return Vec{ax * by * (1 + r[2]), bx * ay * r[2], ax * ay + bx * by * r[2] * r[2]};
              },
              [=](const Vec &r) {
                 return a(r[0], sx) * b(r[1], sy) + b(r[0], sx) * a(r[1], sy) * r[2];
              }};
   }
   if (c.symmetricity == 0)   // invariant under a quarter turn: x^4 - 6x^2y^2 + y^4, 4xy(x^2 - y^2)
      return {[](const Vec &r) {
                 const double x = r[0], y = r[1], z = r[2];
                 const double p4 = x * x * x * x - 6 * x * x * y * y + y * y * y * y;
                 const double q4 = 4 * x * y * (x * x - y * y);
                 return Vec{-y * (1 + z * p4) + x * q4, x * (1 + z * p4) + y * q4,
                            p4 + x * x + y * y};
              },
              [](const Vec &r) {
                 const double x = r[0], y = r[1];
                 return x * x * x * x - 6 * x * x * y * y + y * y * y * y +
                        r[2] * 4 * x * y * (x * x - y * y);
              }};
   // turning sign under a quarter turn: x^2 - y^2, 2xy
   return {[](const Vec &r) {
              const double x = r[0], y = r[1], z = r[2], c2 = x * x - y * y, s2 = 2 * x * y;
              return Vec{-y * c2 + x * s2 * z, x * c2 + y * s2 * z, c2 + s2};
           },
           [](const Vec &r) {
              const double x = r[0], y = r[1];
              return (x * x - y * y) * (1 + r[2]) + 2 * x * y;
           }};
}

const _VARIABLE *single_term(const _POTENTIAL *p, int kind) {
   if (p == nullptr || p->no_variables != 1 || p->variables[0].type != kind) return nullptr;
   return &p->variables[0];
}

int image_sign(int index) { return cyclics.cyclic[index].symmetricity == 1 ? -1 : 1; }

class PeriodicNumbering : public NumberedMesh {
 protected:
   void SetUp() override {
      NumberedMesh::SetUp();
      gauge_of_tree_edges = -1;
      far_boundary_condition = 1;
   }
   // Potentials on conductor nodes: an eddy-current run with both materials
   // conducting.
   void with_node_potentials() {
      calculation.STATIC = 0;
      calculation.TRANSIENT = 1;
   }
   void build_periodic_mesh(PeriodicMesh mesh, bool turned = false) {
      if (restored) release_restored_model();
      _MESHED_MODEL *m = nullptr;
      if (mesh == QUARTER_ANNULUS) {
         m = read(quarter_annulus(2, 3, 2, 1.0, 2.0, 1.0, turned));
      } else {
         unit_cell_block(3, 3, 2);
         release_read_model();
         m = set_meshed_model();
         generate_block_mesh(m);
      }
      materials.bind(m);
      build_and_restore(m);
   }
   // The unknowns of the mesh built without its conditions.
   int unknowns_without_conditions(PeriodicMesh mesh, bool turned = false) {
      InstalledConditions none({});
      build_periodic_mesh(mesh, turned);
      return define_unknowns();
   }
   TestMaterials materials{{true, true}};
};

// Each node or edge that shares its unknown with the partner a link leads
// to, counted once.
template <typename ENTITY>
int count_partners(ENTITY *array, int count, bool node_links) {
   std::set<const void *> partners;
   for (int k = 0; k < count; k++) {
      const _CYCLIC_LINKS *links = array[k].cyclic;
      for (unsigned j = 0; links != nullptr && j < links->no_links; j++) {
         if (node_links && links->links[j].sign != 1) continue;
         partners.insert(node_links ? (const void *)links->links[j].partner.node
                                    : (const void *)links->links[j].partner.edge);
      }
   }
   return (int)partners.size();
}

// Tied unknowns against the field itself, TREE_GAUGE -1 and condition 1:
// each unknown is set to the line integral of A over the edge (or to phi
// at the node) that took it with coefficient 1.0; then every edge's and
// every node's sum of c x_u is its own integral or value. Every linked
// pair holds one unknown with the image's coefficient o (-o anti-periodic)
// times its source's, whichever of the two the element order reaches first.
TEST_F(PeriodicNumbering, PartnersShareUnknownsThatReproduceAPeriodicField) {
   static const PeriodicCase cases[] = {{BLOCK_X, 0},  {BLOCK_X, 1},         {BLOCK_XY, 0},
                                        {BLOCK_XY, 1}, {QUARTER_ANNULUS, 0}, {QUARTER_ANNULUS, 1}};
   int no_source_first_overall = 0, no_image_first_overall = 0, no_reversed_edges = 0;
   for (const PeriodicCase &c : cases)
      for (bool reversed : {false, true}) {
         SCOPED_TRACE(::testing::Message() << "mesh " << c.mesh << " symmetricity "
                                           << c.symmetricity << (reversed ? " reversed" : ""));
         const bool turned = c.mesh == QUARTER_ANNULUS;
         with_node_potentials();
         const int without = reversed ? 0 : unknowns_without_conditions(c.mesh, turned);
         InstalledConditions conditions(conditions_of(c));
         const PeriodicField f = field_of(c);
         for (const _CYCLIC &condition : conditions.records)   // the field's own symmetry
            for (const Vec &r : {Vec{0.3, 0.7, 0.2}, Vec{1.4, 0.2, 0.9}, Vec{0.9, 1.1, 0.5}}) {
               const double sign = condition.symmetricity == 1 ? -1.0 : 1.0;
               const Vec image = f.A(image_of(condition, r)), turned_A = rotated(condition, f.A(r));
               for (int d = 0; d < 3; d++) ASSERT_NEAR(image[d], sign * turned_A[d], 1e-12);
               ASSERT_NEAR(f.phi(image_of(condition, r)), sign * f.phi(r), 1e-12);
            }
         build_periodic_mesh(c.mesh, turned);
         if (reversed) std::reverse(v_elements, v_elements + no_v_elements);
         const int total = define_unknowns();
         if (!reversed) {
            EXPECT_EQ(total, without - count_partners(edges, no_edges, false) -
                                 count_partners(nodes, no_nodes, true));
         }

         std::vector<double> x(total + 1, NAN), integral(no_edges);
         double largest_integral = 0.0, largest_phi = 0.0;
         for (int k = 0; k < no_edges; k++) {
            const _VARIABLE *t = single_term(edges[k].potential, A_EDGE);
            ASSERT_NE(t, nullptr) << edges[k].number;
            integral[k] = line_integral(f.A, edges[k].start, edges[k].end);
            largest_integral = std::max(largest_integral, std::fabs(integral[k]));
            if (t->coefficient == 1.0 && std::isnan(x[t->unknown])) x[t->unknown] = integral[k];
         }
         for (int k = 0; k < no_nodes; k++) {
            const _VARIABLE *t = single_term(nodes[k].potential, PHI_NODE);
            ASSERT_NE(t, nullptr) << nodes[k].number;
            const double phi = f.phi({nodes[k].x, nodes[k].y, nodes[k].z});
            largest_phi = std::max(largest_phi, std::fabs(phi));
            if (t->coefficient == 1.0 && std::isnan(x[t->unknown])) x[t->unknown] = phi;
         }
         for (int u = 1; u <= total; u++) ASSERT_FALSE(std::isnan(x[u])) << u;
         for (int k = 0; k < no_edges; k++) {
            const _VARIABLE *t = single_term(edges[k].potential, A_EDGE);
            EXPECT_NEAR(t->coefficient * x[t->unknown], integral[k], 1e-12 * largest_integral)
                << edges[k].number;
         }
         for (int k = 0; k < no_nodes; k++) {
            const _VARIABLE *t = single_term(nodes[k].potential, PHI_NODE);
            EXPECT_NEAR(t->coefficient * x[t->unknown], f.phi({nodes[k].x, nodes[k].y, nodes[k].z}),
                        1e-12 * largest_phi)
                << nodes[k].number;
         }

         int no_source_first = 0, no_image_first = 0;
         auto tally = [&](double source, double image) {
            no_source_first += source == 1.0 && image == -1.0;
            no_image_first += source == -1.0 && image == 1.0;
         };
         for (int k = 0; k < no_edges; k++) {
            const _CYCLIC_LINKS *links = edges[k].cyclic;
            for (unsigned j = 0; links != nullptr && j < links->no_links; j++) {
               int orientation = 0;
               const int index = (int)links->links[j].index;
               const _EDGE *image = get_cyclic_edge(&edges[k], index, &orientation);
               no_reversed_edges += orientation == -1;
               const _VARIABLE *s = single_term(edges[k].potential, A_EDGE);
               const _VARIABLE *i = single_term(image->potential, A_EDGE);
               EXPECT_EQ(s->unknown, i->unknown) << edges[k].number;
               EXPECT_EQ(i->coefficient, orientation * image_sign(index) * s->coefficient)
                   << edges[k].number;
               tally(s->coefficient, i->coefficient);
            }
         }
         for (int k = 0; k < no_nodes; k++) {
            const _CYCLIC_LINKS *links = nodes[k].cyclic;
            for (unsigned j = 0; links != nullptr && j < links->no_links; j++) {
               if (links->links[j].sign != 1) continue;
               const _VARIABLE *s = single_term(nodes[k].potential, PHI_NODE);
               const _VARIABLE *i = single_term(links->links[j].partner.node->potential, PHI_NODE);
               EXPECT_EQ(s->unknown, i->unknown) << nodes[k].number;
               EXPECT_EQ(i->coefficient, image_sign((int)links->links[j].index) * s->coefficient);
               tally(s->coefficient, i->coefficient);
            }
         }
         if (c.mesh != BLOCK_XY) {   // one condition: the element order decides who is first
            EXPECT_EQ(reversed ? no_source_first : no_image_first, 0);
         }
         no_source_first_overall += no_source_first;
         no_image_first_overall += no_image_first;
      }
   EXPECT_GT(no_source_first_overall, 0);
   EXPECT_GT(no_image_first_overall, 0);
   EXPECT_GT(no_reversed_edges, 0);   // the turned layer of the annulus
}

// Condition 2 with three terms, anti-periodic along x: an outer edge and
// its image hold the same three consecutive unknowns, the source's
// coefficients v = -o times the image's, and an outer node and its image
// the same three with -1; in either element order. The paired end faces
// are no outer faces, so their inner edges take one shared unknown.
TEST_F(PeriodicNumbering, FarBoundaryTermsAreSharedWithTheImage) {
   far_boundary_condition = 2;
   no_boundary_terms = 3, normal_boundary_term = 1;
   for (bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "reversed" : "forward");
      const int without = unknowns_without_conditions(BLOCK_X);
      InstalledConditions conditions({translation_condition(3, 0, 0, 1)});
      build_periodic_mesh(BLOCK_X);
      if (reversed) std::reverse(v_elements, v_elements + no_v_elements);
      const int total = define_unknowns();
      std::vector<int> seen(total + 1, 0);
      auto mark = [&](const _POTENTIAL *p) {
         for (int i = 0; p != nullptr && i < p->no_variables; i++) seen[p->variables[i].unknown]++;
      };
      auto expect_three_shared = [](const _POTENTIAL *source, const _POTENTIAL *image, double v) {
         ASSERT_NE(source, nullptr);
         ASSERT_NE(image, nullptr);
         ASSERT_EQ(source->no_variables, 3);
         ASSERT_EQ(image->no_variables, 3);
         for (int i = 0; i < 3; i++) {
            EXPECT_EQ(source->variables[i].unknown, source->variables[0].unknown + i);
            EXPECT_EQ(image->variables[i].unknown, source->variables[i].unknown);
            EXPECT_EQ(source->variables[i].coefficient, v * image->variables[i].coefficient);
         }
      };
      int no_outer_pairs = 0, no_outer_node_pairs = 0, no_inner_images = 0;
      for (int k = 0; k < no_edges; k++) {
         mark(edges[k].potential);
         int orientation = 0;
         const _EDGE *image = get_cyclic_edge(&edges[k], 0, &orientation);
         if (image == nullptr) continue;
         if (!edges[k].bnd) {
            no_inner_images++;
            continue;
         }
         no_outer_pairs++;
         expect_three_shared(edges[k].potential, image->potential, -orientation);
      }
      for (int k = 0; k < no_nodes; k++) {
         mark(nodes[k].potential);
         const _NODE *image = get_cyclic_node(&nodes[k], 0, 1);
         if (image == nullptr || !nodes[k].bnd) continue;
         no_outer_node_pairs++;
         expect_three_shared(nodes[k].potential, image->potential, -1.0);
      }
      EXPECT_EQ(no_outer_pairs, 2 * 3 + 2 * 2);   // the rim of a 3 x 2 face
      EXPECT_EQ(no_outer_node_pairs, 2 * 3 + 2 * 2);
      // without the condition both end faces are outer faces, each edge and
      // node on them with three terms; with it a pair takes three on the rim
      // and one unknown inside, an inner node none (magnetostatic)
      auto on_end = [](const _NODE *n) { return n->x == 0.0 || n->x == 3.0; };
      int no_end_edges = 0, no_end_nodes = 0;
      for (int k = 0; k < no_edges; k++)
         no_end_edges += on_end(edges[k].start) && edges[k].start->x == edges[k].end->x;
      for (int k = 0; k < no_nodes; k++) no_end_nodes += on_end(&nodes[k]);
      ASSERT_EQ(no_end_edges, 2 * 17);
      EXPECT_EQ(total, without - 3 * (no_end_edges + no_end_nodes) + 3 * no_outer_pairs +
                           no_inner_images + 3 * no_outer_node_pairs);
      for (int u = 1; u <= total; u++) EXPECT_EQ(seen[u] > 0, true) << u;
   }
   no_boundary_terms = 3, normal_boundary_term = 1;
}

// Two conditions that undo each other on the quarter annulus, 90 and 270
// degrees: the pairing leaves no faces for the second one, so the test
// adds the links it would make (every link of the first, turned round).
// The first element's first edge finds its way back to itself and the run
// stops naming the edge's start node.
TEST_F(PeriodicNumbering, ConditionsThatUndoEachOtherStop) {
   InstalledConditions conditions({rotation_condition(90, 0), rotation_condition(270, 0)});
   if (restored) release_restored_model();
   _MESHED_MODEL *m = read(quarter_annulus(2, 3, 2, 1.0, 2.0, 1.0));
   materials.bind(m);
   define_mesh(m);
   const _CYCLIC *back = &cyclics.cyclic[1];
   int no_node_links = 0;
   for (int k = 0; k < no_nodes; k++) {
      _NODE *image = get_cyclic_node(&nodes[k], 0, 1);
      if (image == nullptr) continue;
      add_cyclic_node(image, &nodes[k], back, 1);
      add_cyclic_node(&nodes[k], image, back, 0);
      no_node_links++;
   }
   std::vector<std::pair<_EDGE *, _EDGE *>> edge_links;
   for (_EDGE *e = edges; e != nullptr; e = e->next)
      if (const _CYCLIC_LINK *link = cyclic_link_of(e->cyclic, 0))
         edge_links.push_back({e, link->partner.edge});
   for (const auto &[edge, image] : edge_links) add_cyclic_edge(image, edge, back);
   ASSERT_EQ(no_node_links, 3 * 3);
   ASSERT_EQ(edge_links.size(), 2u * 3 + 3u * 2);
   write_and_read_back(m);
   const int start = v_elements[0].edges[0]->start->number;
   ASSERT_NE(v_elements[0].edges[0]->cyclic, nullptr);
   const ChildResult child = run_in_child([] { define_unknowns(); });
   EXPECT_EQ(child.status, 1);
   const std::string message =
       "**** periodic links of node " + std::to_string(start) + " form a cycle. Job stops. ****\n";
   EXPECT_EQ(child.err.rfind(message, 0), 0u) << child.err;
   EXPECT_NE(check().find(message), std::string::npos);
}

// ---- thin elements --------------------------------------------------------------

// The thin-element switches for one test, restored when it ends.
struct ThinElementsOn {
   int                  ids[1] = {1};
   _MAT_PROPERTY_REGION region = {1, ids};
   explicit ThinElementsOn(double criterion) {
      thin_element_calculation = 1.0;
      thin_element_region = &region;
      thin_element_criterion = long_edge_pair_criterion = criterion;
   }
   ~ThinElementsOn() {
      thin_element_calculation = 0.0;
      thin_element_region = nullptr;
      thin_element_criterion = long_edge_pair_criterion = 0.0;
   }
};

// The edge's term of a group unknown (above base), null when none.
const _VARIABLE *group_term(const _EDGE *e, int base) {
   const _POTENTIAL *p = e->potential;
   for (int v = 0; p != nullptr && v < p->no_variables; v++)
      if (p->variables[v].type == A_EDGE && p->variables[v].unknown > base) return &p->variables[v];
   return nullptr;
}

// Two layers of hexahedra 1 m wide and 0.01 m thick, 3 x 2 of them, stacked
// in air, every third element turned half round its axis so that its
// local edges run against the edges it made, and the pairs' signs differ.
// Every long pair the elements' own answers name keeps its
// relation (value of b = e sa sb value of a) through one shared group term;
// the group unknowns follow their first edges in array order, where the
// term is +1; the groups across the middle level hold three edges; and a
// group holding an edge without an edge unknown of its own (a Bn0 plane on
// the plate's side x = 1) makes none.
TEST_F(NumberedMesh, ThinGroupsKeepTheRelationOfEveryLongPair) {
   double ones[3] = {1, 1, 1};
   x_mesh = {0, 1, 4, 5, 1, ones, 3, ones, 1, ones};
   y_mesh = {0, 1, 3, 4, 1, ones, 2, ones, 1, ones};
   z_mesh = {0, 1, 1.02, 2.02, 1, ones, 2, ones, 1, ones};
   element_type = division_type = hybrid = 0;
   far_boundary_condition = 1;
   Bn0_planes = add_plane(nullptr, 1, 0, 0, -1);
   TestMaterials materials({false, false});
   release_read_model();
   _MESHED_MODEL *m = set_meshed_model();
   generate_block_mesh(m);
   materials.bind(m);
   for (int k = 0; k < m->no_v_elements; k += 3) {
      _NODE **n = m->v_elements[k].nodes;
      for (int c = 0; c < 2; c++) std::swap(n[4 * c], n[4 * c + 2]), std::swap(n[4 * c + 1], n[4 * c + 3]);
   }
   build_and_restore(m);
   const int base = define_unknowns();
   free_potentials();
   const ThinElementsOn thin(5.0);
   const int total = define_unknowns();
   ASSERT_GT(total, base);
   int pairs = 0, kept = 0;
   for (int k = 0; k < no_v_elements; k++) {
      const _V_ELEMENT *v = &v_elements[k];
      if (v->material->id != 1) continue;
      double lengths[12];
      for (int j = 0; j < 12; j++) {
         const _NODE *a = v->nodes[HEXA_N8E12->edge_nodes[j][0] - 1];
         const _NODE *b = v->nodes[HEXA_N8E12->edge_nodes[j][1] - 1];
         lengths[j] = std::hypot(b->x - a->x, b->y - a->y, b->z - a->z);
      }
      for (int t = 0; t < 12; t++) {
         int a = 0, b = 0;
         const int e = long_edge_pair_in_HEXA_N8E12(lengths, t, &a, &b);
         if (e == 0) continue;
         pairs++;
         const int sa = edge_direction(v, a) ? 1 : -1, sb = edge_direction(v, b) ? 1 : -1;
         const _VARIABLE *ta = group_term(v->edges[a], base), *tb = group_term(v->edges[b], base);
         ASSERT_EQ(ta == nullptr, tb == nullptr) << "element " << v->number << ", pair " << t;
         if (ta == nullptr) continue;
         kept++;
         EXPECT_EQ(ta->unknown, tb->unknown);
         EXPECT_EQ(tb->coefficient, e * sa * sb * ta->coefficient) << "element " << v->number;
      }
   }
   EXPECT_EQ(pairs, 12 * 4);   // the four side faces of each element
   EXPECT_GT(kept, 0);
   EXPECT_EQ(kept, pairs - 2 * 2);   // the plane's side: two groups, two pairs each
   std::map<int, int> edges_of;
   int next = base + 1;
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *t = group_term(&edges[k], base);
      if (t == nullptr) continue;
      EXPECT_NE(unknown_A_edge(&edges[k]), 0);
      if (edges_of[t->unknown]++ > 0) continue;
      EXPECT_EQ(t->unknown, next++);
      EXPECT_EQ(t->coefficient, 1.0);
   }
   EXPECT_EQ(next - 1, total);
   int three = 0, against = 0;
   for (const auto &[unknown, count] : edges_of) three += count == 3;
   for (int k = 0; k < no_edges; k++) {
      const _VARIABLE *t = group_term(&edges[k], base);
      against += t != nullptr && t->coefficient < 0;
   }
   EXPECT_GT(three, 0);
   EXPECT_GT(against, 0);
}

}  // namespace
