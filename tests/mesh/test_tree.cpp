// mesh/test_tree.cpp
// The tree gauge on small lattices of nodes and edges: its flags against a
// naive relabel-on-union reference written here, the forest counts against
// the node classes of the fixed edges, and the choice rules of each
// TREE_GAUGE value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "boundary/boundary_cond.h"
#include "element/element.h"
#include "io/read_control_input.h"
#include "mesh/mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/tree.h"
#include "support/test_support.h"

namespace {

// An n x n x n lattice of unit spacing: nodes, and the lattice edges as a
// chain, newest first, like the topology leaves them.
struct Lattice {
   int                n;
   std::vector<_NODE> node;
   std::vector<_EDGE> edge;

   explicit Lattice(int n_) : n(n_), node(n_ * n_ * n_) {
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               _NODE &p = node[at(i, j, k)];
               p = _NODE{};
               p.x = i, p.y = j, p.z = k;
            }
      edge.reserve(3 * n * n * n);
      for (int k = 0; k < n; k++)
         for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
               if (i + 1 < n) add(at(i, j, k), at(i + 1, j, k));
               if (j + 1 < n) add(at(i, j, k), at(i, j + 1, k));
               if (k + 1 < n) add(at(i, j, k), at(i, j, k + 1));
            }
      chain();
   }
   int  at(int i, int j, int k) const { return (k * n + j) * n + i; }
   void add(int a, int b) {
      _EDGE e = {};
      e.start = &node[a];
      e.end = &node[b];
      edge.push_back(e);
   }
   // Newest first; the globals point at this lattice.
   void chain() {
      for (size_t k = 0; k < edge.size(); k++) edge[k].next = k == 0 ? nullptr : &edge[k - 1];
      nodes = node.data();
      no_nodes = (int)node.size();
      edges = edge.empty() ? nullptr : &edge.back();
      no_edges = (int)edge.size();
      s_elements = nullptr;
      no_s_elements = 0;
   }
   bool on_face_z0(const _EDGE &e) const { return e.start->z == 0 && e.end->z == 0; }
   bool on_outside(const _EDGE &e) const {
      const double m = n - 1;
      for (double c : {e.start->x, e.start->y, e.start->z})
         if (c == 0 || c == m) {
            // both ends on the same outer plane
            const double s[3] = {e.start->x, e.start->y, e.start->z};
            const double t[3] = {e.end->x, e.end->y, e.end->z};
            for (int d = 0; d < 3; d++)
               if ((s[d] == 0 && t[d] == 0) || (s[d] == m && t[d] == m)) return true;
         }
      return false;
   }
   int no_tree() const {
      int count = 0;
      for (const _EDGE &e : edge) count += e.tree;
      return count;
   }
};

// The relabel-on-union walk, written from the description of the gauge.
std::vector<int> naive_tree(const Lattice &l, int gauge, int condition) {
   std::vector<int> label(l.node.size());
   for (size_t k = 0; k < label.size(); k++) label[k] = (int)k;
   auto id = [&](const _NODE *p) { return (int)(p - l.node.data()); };
   auto relabel = [&](const _EDGE *e) {
      const int from = label[id(e->end)], to = label[id(e->start)];
      for (int &x : label)
         if (x == from) x = to;
   };
   std::vector<int> tree(l.edge.size(), 0);
   for (const _EDGE *e = edges; e != nullptr; e = e->next)
      if (e->Bn0 && label[id(e->start)] != label[id(e->end)]) relabel(e);
   if (condition != 1)
      for (const _EDGE *e = edges; e != nullptr; e = e->next)
         if (e->bnd && label[id(e->start)] != label[id(e->end)]) relabel(e);
   for (int pass = 0; pass < 2; pass++)
      for (const _EDGE *e = edges; e != nullptr; e = e->next) {
         if ((e->cnd != 0) != (pass == 0)) continue;
         if (gauge >= 1 && gauge <= 3) {
            const double d[3] = {e->end->x - e->start->x, e->end->y - e->start->y,
                                 e->end->z - e->start->z};
            if (d[gauge - 1] * d[gauge - 1] / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < 0.933)
               continue;
         }
         if (label[id(e->start)] != label[id(e->end)]) {
            tree[e - l.edge.data()] = 1;
            relabel(e);
         }
      }
   return tree;
}

// Node classes after joining the ends of every edge the test calls fixed.
template <typename FIXED>
int node_classes(const Lattice &l, FIXED &&fixed) {
   std::vector<int> label(l.node.size());
   for (size_t k = 0; k < label.size(); k++) label[k] = (int)k;
   bool changed = true;
   while (changed) {
      changed = false;
      for (const _EDGE &e : l.edge) {
         if (!fixed(e)) continue;
         int &a = label[e.start - l.node.data()], &b = label[e.end - l.node.data()];
         if (a != b) a = b = std::min(a, b), changed = true;
      }
   }
   std::vector<int> roots(label);
   std::sort(roots.begin(), roots.end());
   return (int)(std::unique(roots.begin(), roots.end()) - roots.begin());
}

class TreeGauge : public ::testing::Test {
 protected:
   void SetUp() override {
      saved_gauge = gauge_of_tree_edges;
      saved_condition = far_boundary_condition;
   }
   void TearDown() override {
      gauge_of_tree_edges = saved_gauge;
      far_boundary_condition = saved_condition;
   }
   int saved_gauge = 0, saved_condition = 0;
};

TEST_F(TreeGauge, SameTreeAsRelabellingAndCountsOfClasses) {
   static const struct {
      int gauge, condition;
      bool bn0_face, bnd_outside, conductors;
   } cases[] = {
       {0, 0, false, false, false}, {0, 0, false, false, true}, {0, 0, true, false, true},
       {0, 0, true, true, true},    {0, 1, true, true, false},  {3, 0, false, false, true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.gauge << c.condition << c.bn0_face << c.bnd_outside
                                        << c.conductors);
      Lattice l(4);
      for (size_t k = 0; k < l.edge.size(); k++) {
         _EDGE &e = l.edge[k];
         e.Bn0 = c.bn0_face && l.on_face_z0(e);
         e.bnd = c.bnd_outside && l.on_outside(e);
         e.cnd = c.conductors && k % 3 == 1;
         e.tree = 1;   // stale flags must go
      }
      gauge_of_tree_edges = c.gauge;
      far_boundary_condition = c.condition;
      identify_tree();
      const std::vector<int> expected = naive_tree(l, c.gauge, c.condition);
      for (size_t k = 0; k < l.edge.size(); k++) EXPECT_EQ(l.edge[k].tree, expected[k]) << k;
      if (c.bnd_outside && c.condition == 1) {   // a free far boundary lets its edges in
         int no_bnd_tree = 0;
         for (const _EDGE &e : l.edge) no_bnd_tree += e.tree && e.bnd;
         EXPECT_GT(no_bnd_tree, 0);
      }
      if (c.gauge != 0) continue;
      // a spanning forest over the classes of the fixed edges: no cycle, no
      // class left apart, no path through a fixed edge
      const bool bnd_fixed = c.bnd_outside && c.condition != 1;
      auto fixed = [&](const _EDGE &e) { return e.Bn0 || (bnd_fixed && e.bnd); };
      EXPECT_EQ(l.no_tree(), node_classes(l, fixed) - 1);
      EXPECT_EQ(node_classes(l, [&](const _EDGE &e) { return fixed(e) || e.tree; }), 1);
      for (const _EDGE &e : l.edge)
         if (e.tree) {
            EXPECT_FALSE(e.Bn0);
            if (bnd_fixed) {
               EXPECT_FALSE(e.bnd);
            }
         }
   }
}

TEST_F(TreeGauge, ConductorEdgesComeFirst) {
   Lattice l(3);
   for (_EDGE &e : l.edge) e.cnd = 1;
   gauge_of_tree_edges = 0;
   identify_tree();
   EXPECT_EQ(l.no_tree(), 26);
   // with every edge a conductor the non-conductor pass adds nothing; a
   // single conductor edge is always a tree edge
   for (_EDGE &e : l.edge) e.cnd = 0;
   l.edge[5].cnd = 1;
   identify_tree();
   EXPECT_EQ(l.edge[5].tree, 1);
   EXPECT_EQ(l.no_tree(), 26);
}

TEST_F(TreeGauge, NoTreeClearsEveryFlag) {
   Lattice l(2);
   for (_EDGE &e : l.edge) e.tree = 1;
   gauge_of_tree_edges = -1;
   identify_tree();
   EXPECT_EQ(l.no_tree(), 0);
}

// cos^2 10 deg = 0.970 passes the z-axis tree, cos^2 20 deg = 0.883 does not.
TEST_F(TreeGauge, AxisTreeTakesEdgesNearTheAxis) {
   Lattice l(1);
   l.node.resize(4);
   const double pi = std::acos(-1.0);
   for (int k = 0; k < 4; k++) l.node[k] = _NODE{};
   l.node[1].x = std::sin(10 * pi / 180), l.node[1].z = std::cos(10 * pi / 180);
   l.node[3].x = 5 + std::sin(20 * pi / 180), l.node[3].z = std::cos(20 * pi / 180);
   l.node[2].x = 5;
   l.edge.clear();
   l.add(0, 1);
   l.add(2, 3);
   l.chain();
   gauge_of_tree_edges = 3;
   identify_tree();
   EXPECT_EQ(l.edge[0].tree, 1);
   EXPECT_EQ(l.edge[1].tree, 0);
}

// With the surface tree only the edges of surface elements are candidates.
TEST_F(TreeGauge, SurfaceTreeMarksOnlySurfaceElementEdges) {
   Lattice l(3);
   std::vector<_EDGE *> bottom;
   for (_EDGE &e : l.edge)
      if (l.on_face_z0(e)) bottom.push_back(&e);
   ASSERT_EQ(bottom.size(), 12u);
   // one surface "element" holding the bottom face's edges is enough here
   _S_ELEMENT_TYPE kind = {};
   kind.no_edges = (int)bottom.size();
   _S_ELEMENT face = {};
   face.type = &kind;
   face.edges = bottom.data();
   s_elements = &face;
   no_s_elements = 1;
   gauge_of_tree_edges = -2;
   far_boundary_condition = 1;
   identify_tree();
   for (const _EDGE &e : l.edge)
      if (!l.on_face_z0(e)) {
         EXPECT_EQ(e.tree, 0);
      }
   EXPECT_EQ(l.no_tree(), 8);   // 9 nodes of the bottom face
   s_elements = nullptr;
   no_s_elements = 0;
}

TEST_F(TreeGauge, SlidingFaceTreeStopsAsNotBuilt) {
   Lattice l(2);
   gauge_of_tree_edges = 4;
   const ChildResult child = run_in_child([] { identify_tree(); });
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind("*** the tree next to sliding faces is not built yet. Job stops.\n", 0),
             0u);
}

}  // namespace
