// mesh/test_tree.cpp
// The tree gauge on small lattices of nodes and edges: its flags against a
// naive relabel-on-union reference written here, the forest counts against
// the node classes of the fixed edges, and the choice rules of each
// TREE_GAUGE value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "element/element.h"
#include "element/element_types.h"
#include "mesh/mesh_test_support.h"
#include "mesh/meshed_model.h"
#include "mesh/periodic_test_support.h"
#include "mesh/topology.h"
#include "mesh/tree.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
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

// The relabel-on-union walk, written from the description of the gauge,
// over the current mesh; the flags in chain order.
std::vector<int> naive_tree(int gauge, int condition) {
   std::vector<int> label(no_nodes);
   for (size_t k = 0; k < label.size(); k++) label[k] = (int)k;
   auto id = [&](const _NODE *p) { return (int)(p - nodes); };
   auto relabel = [&](const _EDGE *e) {
      const int from = label[id(e->end)], to = label[id(e->start)];
      for (int &x : label)
         if (x == from) x = to;
   };
   // each node linked to j takes the label j holds at that moment
   for (int j = 0; j < no_nodes; j++) {
      const _CYCLIC_LINKS *links = nodes[j].cyclic;
      for (unsigned k = 0; links != nullptr && k < links->no_links; k++)
         label[id(links->links[k].partner.node)] = label[j];
   }
   for (const _EDGE *e = edges; e != nullptr; e = e->next)
      if (e->Bn0 && label[id(e->start)] != label[id(e->end)]) relabel(e);
   if (condition != 1)
      for (const _EDGE *e = edges; e != nullptr; e = e->next)
         if (e->bnd && label[id(e->start)] != label[id(e->end)]) relabel(e);
   std::map<const _EDGE *, int> tree;
   for (int pass = 0; pass < 2; pass++)
      for (const _EDGE *e = edges; e != nullptr; e = e->next) {
         if ((e->cnd != 0) != (pass == 0) || e->cyclic != nullptr) continue;
         if (gauge >= 1 && gauge <= 3) {
            const double d[3] = {e->end->x - e->start->x, e->end->y - e->start->y,
                                 e->end->z - e->start->z};
            if (d[gauge - 1] * d[gauge - 1] / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < 0.933)
               continue;
         }
         if (label[id(e->start)] != label[id(e->end)]) {
            tree[e] = 1;
            relabel(e);
         }
      }
   std::vector<int> flags;
   for (const _EDGE *e = edges; e != nullptr; e = e->next) flags.push_back(tree.count(e) ? 1 : 0);
   return flags;
}

std::vector<int> tree_flags() {
   std::vector<int> flags;
   for (const _EDGE *e = edges; e != nullptr; e = e->next) flags.push_back(e->tree);
   return flags;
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
      EXPECT_EQ(tree_flags(), naive_tree(c.gauge, c.condition));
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

// The tree next to sliding faces: only the edges of an element touching a
// face that leave a face node and do not lie on the face, one per node
// group. A cube with its face z = 0 on a sliding face: its four rising edges.
TEST_F(TreeGauge, SlidingFaceTreeHangsOffTheFaces) {
   prepare_element_kinds();
   Lattice l(2);
   for (_NODE &p : l.node) p.slide = p.z == 0 ? 1 : 0;
   for (_EDGE &e : l.edge) e.slide = l.on_face_z0(e) ? 1 : 0;
   std::vector<_EDGE *> cube_edges;
   for (_EDGE &e : l.edge) cube_edges.push_back(&e);
   _V_ELEMENT cube = {};
   cube.type = HEXA_N8E12;
   cube.edges = cube_edges.data();
   cube.sliding = 1;
   v_elements = &cube;
   no_v_elements = 1;
   gauge_of_tree_edges = 4;
   identify_tree();
   for (const _EDGE &e : l.edge)
      EXPECT_EQ(e.tree, e.start->z == 0 && e.end->z == 1 ? 1 : 0)
          << "edge from z " << e.start->z << " to " << e.end->z;
   cube.sliding = 0;   // an element off the faces gives no tree edge
   identify_tree();
   EXPECT_EQ(l.no_tree(), 0);
   v_elements = nullptr;
   no_v_elements = 0;
}

// ---- periodic partners -----------------------------------------------------------------

// Links 0-2 and 1-3 under one condition and 0-3 under another: node 2 takes
// node 0's label, node 3 node 0's and then node 1's, and node 0 finally node
// 3's, so 2 is left alone. Had the links joined their components, 0-3 would
// be one class with 2 and the tree one edge shorter.
TEST_F(TreeGauge, PeriodicPartnersTakeTheLabelTheyFindAtThatMoment) {
   create_mesh_pools();
   Lattice l(2);
   _CYCLIC conditions[2] = {};
   conditions[1].index = 1;
   auto link = [&](int source, int image, int condition) {
      add_cyclic_node(&l.node[source], &l.node[image], &conditions[condition], 1);
      add_cyclic_node(&l.node[image], &l.node[source], &conditions[condition], 0);
   };
   link(0, 2, 0);
   link(0, 3, 1);
   link(1, 3, 0);
   gauge_of_tree_edges = 0;
   far_boundary_condition = 1;
   identify_tree();
   EXPECT_EQ(tree_flags(), naive_tree(0, 1));
   EXPECT_EQ(l.no_tree(), 5);   // classes {0, 1, 3}, {2} and four single nodes
   free_mesh_pools();
}

class PeriodicTree : public MeshRun {
 protected:
   void TearDown() override {
      gauge_of_tree_edges = 0;
      far_boundary_condition = 0;
      MeshRun::TearDown();
   }
};

// Components of the tree edges alone.
std::vector<int> tree_components() {
   std::vector<int> parent(no_nodes);
   for (int k = 0; k < no_nodes; k++) parent[k] = k;
   auto root = [&](int k) {
      while (parent[k] != k) k = parent[k];
      return k;
   };
   for (const _EDGE *e = edges; e != nullptr; e = e->next)
      if (e->tree) parent[root((int)(e->start - nodes))] = root((int)(e->end - nodes));
   std::vector<int> component(no_nodes);
   for (int k = 0; k < no_nodes; k++) component[k] = root(k);
   return component;
}

// A 3 x 3 x 2 block with a periodic condition along x and an anti-periodic
// one along y, a conducting middle block: the flags of the gauge equal the
// literal walk's, with its links, fixed edges and both passes.
TEST_F(PeriodicTree, BlockWithTwoConditionsAgreesWithTheLiteralWalk) {
   static const struct {
      int gauge, condition;
   } cases[] = {{0, 0}, {0, 1}, {3, 1}, {1, 0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << "gauge " << c.gauge << " far " << c.condition);
      InstalledConditions conditions(
          {translation_condition(3, 0, 0, 0), translation_condition(0, 3, 0, 1)});
      unit_cell_block(3, 3, 2);
      gauge_of_tree_edges = c.gauge;
      far_boundary_condition = c.condition;
      TestMaterials materials({true, false});
      release_read_model();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      materials.bind(m);
      define_mesh(m);

      int no_linked_edges = 0, no_corner_nodes = 0, no_conductor_edges = 0;
      for (const _EDGE *e = edges; e != nullptr; e = e->next) {
         no_linked_edges += e->cyclic != nullptr;
         no_conductor_edges += e->cnd;
      }
      for (int k = 0; k < no_nodes; k++)
         no_corner_nodes += nodes[k].cyclic != nullptr && nodes[k].cyclic->no_links == 2;
      // 17 on each source face of 3 x 2 cells, the two on both counted once
      ASSERT_EQ(no_linked_edges, 17 + 17 - 2);
      EXPECT_EQ(no_corner_nodes, 4 * 3);   // the four vertical corner lines
      EXPECT_GT(no_conductor_edges, 0);

      EXPECT_EQ(tree_flags(), naive_tree(c.gauge, c.condition));
      int no_tree = 0;
      for (const _EDGE *e = edges; e != nullptr; e = e->next) {
         no_tree += e->tree;
         EXPECT_FALSE(e->tree && e->cyclic != nullptr) << e->number;
      }
      EXPECT_GT(no_tree, 0);
      const std::vector<int> component = tree_components();
      for (int k = 0; k < no_nodes; k++) {
         const _CYCLIC_LINKS *links = nodes[k].cyclic;
         for (unsigned j = 0; links != nullptr && j < links->no_links; j++)
            EXPECT_NE(component[k], component[links->links[j].partner.node - nodes])
                << nodes[k].number << " and " << links->links[j].partner.node->number;
      }
   }
}

}  // namespace
