// The base line of a sliding face: its edges chained whatever order the
// mesh file gave them, closed chains warned about, broken ones and faces
// without edges or without a positive period refused with the face's own
// message; and the lookups of a point's layer and of the face a set of
// nodes lies on. A rotating face about z: points are (r, z, angle).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "support/test_support.h"

namespace {

// Nodes on the radius 0.05 at angle 0, at the given heights; edges between
// the given node pairs, in the given order.
struct BaseLine {
   std::vector<_NODE> node;
   _CYCLIC            rotation = {};
   _SLIDING_FACES     set = {};

   BaseLine(const std::vector<double> &z, const std::vector<std::pair<int, int>> &pairs,
            int division = 48, double angle_deg = 360.0) {
      for (double h : z) {
         _NODE n = {};
         n.x = 0.05;
         n.z = h;
         node.push_back(n);
      }
      rotation.type = CYCLIC_ROTATION;
      rotation.angle = angle_deg * M_PI / 180.0;
      distance_for_judgement = 1e-6;
      distance_for_judgement2 = 1e-12;
      cyclics.count = 0;
      _SLIDING_FACE *f = append_sliding_faces(&set, 1);
      f->no_division = division;
      f->surface_mat_id = 9;
      f->cyclic = &rotation;
      for (size_t k = 0; k < pairs.size(); k++) count_sliding_faces_edges(&set, 9, 1);
      allocate_sliding_faces_edges(&set, 1);
      int number = 0;
      for (const auto &p : pairs)
         add_sliding_edges(&set, 9, ++number, &node[(size_t)p.first], &node[(size_t)p.second], 1);
   }
   ~BaseLine() { free_sliding_faces(&set); }
   _SLIDING_FACE &face() { return set.faces[0]; }
};

std::string heights(const _SLIDING_FACE &f) {
   std::string s;
   for (int i = 0; i <= f.no_base_edges; i++) s += std::to_string(f.line_nodes[i][1]) + " ";
   return s;
}

// A stop in a child: its status and its message on standard error.
void expect_stop(const std::function<void()> &body, const std::string &message) {
   const ChildResult child = run_in_child(body);
   EXPECT_EQ(child.status, 1);
   EXPECT_EQ(child.err.rfind(message, 0), 0u) << child.err;
}

}  // namespace

TEST(SlidingFaces, BaseLineIsChainedInAnyFileOrder) {
   BaseLine b({-0.05, 0.0, 0.05, -0.025}, {{1, 2}, {0, 3}, {3, 1}});
   set_sliding_face(&b.set);
   _SLIDING_FACE &f = b.face();
   EXPECT_EQ(f.no_base_edges, 3);
   EXPECT_EQ(heights(f), "-0.050000 -0.025000 0.000000 0.050000 ");
   EXPECT_EQ(f.circulating, 0);
   EXPECT_EQ(f.mesh_no, 1);
   EXPECT_NEAR(f.period, 2.0 * M_PI, 1e-15);
   EXPECT_NEAR(f.pitch, 2.0 * M_PI / 48, 1e-15);
   EXPECT_EQ(f.end_sign, 0);   // one periodic condition: no end link
   EXPECT_NEAR(f.line_nodes[0][0], 0.05, 1e-15);
   EXPECT_EQ(f.edges, nullptr);   // the copies are released
}

TEST(SlidingFaces, PointLookups) {
   BaseLine b({-0.05, 0.0, 0.05}, {{0, 1}, {1, 2}});
   set_sliding_face(&b.set);
   const struct {
      double x[3];
      int    layer;
   } points[] = {
      {{0.05, 0.0, 0.0}, 1},          {{0.0, -0.05, 0.05}, 2},    // any angle on a layer
      {{0.05, 0.0, 0.025}, -1},       // between two layers
      {{0.06, 0.0, 0.0}, -1},         // off the face's radius
   };
   for (const auto &p : points) EXPECT_EQ(position_in_base_plane(p.x, &b.face()), p.layer);
   _NODE on[2] = {}, off[2] = {};
   on[0].x = 0.05;
   on[1].y = 0.05, on[1].z = 0.05;
   off[0] = on[0];
   off[1].x = 0.05, off[1].z = 0.01;
   _NODE *on_nodes[2] = {&on[0], &on[1]}, *off_nodes[2] = {&off[0], &off[1]};
   EXPECT_EQ(on_sliding_faces(&b.set, on_nodes, 2), 1);
   EXPECT_EQ(on_sliding_faces(&b.set, off_nodes, 2), 0);
}

TEST(SlidingFaces, ClosedBaseLineWarnsAndGoesOn) {
   // three edges around a triangle of heights: the chain closes on itself
   const ChildResult child = run_in_child([] {
      BaseLine b({0.0, 0.01, 0.02}, {{0, 1}, {1, 2}, {2, 0}});
      set_sliding_face(&b.set);
      printf("circulating %d points %d\n", b.face().circulating, b.face().no_base_edges + 1);
   });
   EXPECT_EQ(child.status, 0);
   EXPECT_EQ(child.err, "** Warning ** Sliding edges are circulating. Job continues. \n");
   EXPECT_EQ(child.out, "circulating 1 points 4\n");
}

TEST(SlidingFaces, BrokenDefinitionsStop) {
   expect_stop(
       [] {
          BaseLine b({0.0}, {});
          set_sliding_face(&b.set);
       },
       "Sliding edges do not detect by MAT_ID=9. Job is quited \n");
   expect_stop(
       [] {   // two chains: two heads
          BaseLine b({0.0, 0.01, 0.02, 0.03}, {{0, 1}, {2, 3}});
          set_sliding_face(&b.set);
       },
       "Sliding edges do not connect. Job is quited \n");
   expect_stop(
       [] {   // a chain and a separate loop: one head, the walk runs off the chain
          BaseLine b({0.0, 0.01, 0.02, 0.03, 0.04}, {{0, 1}, {2, 3}, {3, 4}, {4, 2}});
          set_sliding_face(&b.set);
       },
       "Sliding edges do not connect. Job is quited \n");
   expect_stop(
       [] {   // DIVISION 0, allowed on a further CYCLIC card: no finite pitch
          BaseLine b({0.0, 0.01}, {{0, 1}}, 0);
          set_sliding_face(&b.set);
       },
       "*** sliding face 1 has no positive period and pitch. Job is stopped.\n");
}

// A later job reads a face's edge lists without its base line: the closure
// and the tie of the line's ends are found again from the edges' layers.
TEST(SlidingFaces, EndsOfTheBaseLineFoundFromTheStoredEdges) {
   std::vector<_NODE> node(4);   // heights 0, 0.01, 0.02 at r 0.05; one more at angle 90
   for (int k = 0; k < 3; k++) node[(size_t)k].x = 0.05, node[(size_t)k].z = 0.01 * k;
   node[3].y = 0.05;
   std::vector<_EDGE> edge(4);
   const int ends[4][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}};
   for (size_t k = 0; k < 4; k++) {
      edge[k].start = &node[(size_t)ends[k][0]];
      edge[k].end = &node[(size_t)ends[k][1]];
   }
   _CYCLIC conditions[2] = {};
   conditions[0].type = CYCLIC_ROTATION;
   conditions[0].angle = 2.0 * M_PI;
   conditions[1].type = CYCLIC_TRANSLATION;
   conditions[1].displacement[2] = 0.02;
   cyclics.count = 2;
   cyclics.cyclic = conditions;
   distance_for_judgement = 1e-6;
   distance_for_judgement2 = 1e-12;
   // layer indices as stored: a closed line of three edges numbers the edge
   // that comes back to its start n; an open line of two has ends 0 and 2
   const struct {
      const char *name;
      int         n, symmetricity;
      std::vector<std::array<int, 3>> edges;   // edge, start index, end index
      int         circulating, end_sign;
   } cases[] = {
      {"closed", 3, 0, {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 0, 0}}, 1, 0},
      {"open, ends periodic images", 2, 0, {{0, 0, 1}, {1, 1, 2}}, 0, 1},
      {"open, ends anti-periodic images", 2, 1, {{0, 0, 1}, {1, 1, 2}}, 0, -1},
      {"open, ends no images", 2, 0, {{0, 0, 1}}, 0, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      conditions[1].symmetricity = c.symmetricity;
      std::vector<_SLIDING_EDGE_POSITION> positions;
      for (const auto &e : c.edges)
         positions.push_back({&edge[(size_t)e[0]], e[1], e[2], 0.0, 0.0, 0.0, 0.0});
      _SLIDING_EDGES list = {};
      list.no_edges = (int)positions.size();
      list.edges = positions.data();
      _SLIDING_FACE f = {};
      f.no_base_edges = c.n;
      f.moving_edges = &list;
      f.circulating = 1 - c.circulating;
      f.end_sign = 7;
      restore_base_line_ends(&f);
      EXPECT_EQ(f.circulating, c.circulating);
      EXPECT_EQ(f.end_sign, c.end_sign);
   }
   cyclics.count = 0;
   cyclics.cyclic = nullptr;
}

// Faces on the surface the base line sweeps, beyond its ends too, are
// found; a face off that surface is not.
TEST(SlidingFaces, FacesOnTheSweptSurfaceBeyondTheBaseLine) {
   BaseLine b({0.0, 0.01}, {{0, 1}});
   set_sliding_face(&b.set);
   _NODE beyond[2] = {}, inside[2] = {};
   beyond[0].y = 0.05, beyond[0].z = 0.01;
   beyond[1].y = 0.05, beyond[1].z = 0.03;
   inside[0].x = 0.04, inside[0].z = 0.01;
   inside[1].x = 0.04, inside[1].z = 0.03;
   _NODE *beyond_nodes[2] = {&beyond[0], &beyond[1]}, *inside_nodes[2] = {&inside[0], &inside[1]};
   EXPECT_EQ(on_sliding_faces(&b.set, beyond_nodes, 2), 0);
   EXPECT_EQ(on_sliding_face_surface(&b.set, beyond_nodes, 2), 1);
   EXPECT_EQ(on_sliding_face_surface(&b.set, inside_nodes, 2), 0);
}
