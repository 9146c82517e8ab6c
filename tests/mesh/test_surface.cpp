// The surfaces of a mesh: what a shared, plane, impedance and outer face
// makes and marks, the A0 lines, the per-mesh blocks of the boundary-surface
// file, the surface-element constructor and the corner comparisons, and the
// input surface elements counted by property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mesh/dump_test_support.h"
#include "mesh/plane.h"
#include "mesh/recording_writer.h"
#include "mesh/surface.h"
#include "mesh/surface_element.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "support/run_directory_support.h"
#include "utility/processor_load.h"

namespace {

// Two unit hexahedra sharing the face x = 1 (nodes 2, 3, 6, 7); the second
// is turned by 180 degrees about z.
std::string two_hexahedra(const std::string &extra = "") {
   static const double xyz[12][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                     {2, 1, 0}, {2, 0, 0}, {2, 1, 1}, {2, 0, 1}};
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k < 12; k++) text += node_line(k + 1, xyz[k][0], xyz[k][1], xyz[k][2]);
   return text + "      -1\nCONC\n1 308 1 1 2 3 4 5 6 7 8\n2 308 2 9 3 2 10 11 7 6 12\n" + extra +
          "-1\n";
}

struct Vector {
   double x, y, z;
};
Vector minus(const _NODE *a, const _NODE *b) { return {a->x - b->x, a->y - b->y, a->z - b->z}; }
Vector cross(Vector a, Vector b) {
   return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The right-hand normal of the corners as listed (not normalised).
Vector corner_normal(_NODE *const *corners, int no_corners) {
   return cross(minus(corners[1], corners[0]), minus(corners[no_corners - 1], corners[0]));
}
Vector element_normal(const _S_ELEMENT *s) { return corner_normal(s->nodes, s->type->no_corners); }

// Points from the element's node average towards the face's first corner.
Vector from_centre(const _V_ELEMENT *e, const _NODE *corner) {
   Vector c = {0, 0, 0};
   for (int i = 0; i < e->type->no_nodes; i++)
      c.x += e->nodes[i]->x, c.y += e->nodes[i]->y, c.z += e->nodes[i]->z;
   const double n = e->type->no_nodes;
   return {corner->x - c.x / n, corner->y - c.y / n, corner->z - c.z / n};
}

class Surfaces : public DumpRun {
 protected:
   void SetUp() override {
      DumpRun::SetUp();
      far_boundary_condition = 1;
      gauge_of_tree_edges = 0;
   }
   void TearDown() override {
      free_planes(&Bn0_planes);
      free_planes(&Ht0_planes);
      A_fixed_lines = nullptr;
      no_A_fixed_lines = 0;
      far_boundary_condition = 0;
      boundary_elements = nullptr;   // pool elements, gone with the pools
      no_boundary_elements = 0;
      for (_MESHED_MODEL *m = global_model; m != nullptr; m = m->next)
         FREE(&m->gap_elements, "gap_elements->elements");
      DumpRun::TearDown();
   }

   // The generated surface elements of a built mesh, newest first.
   static std::vector<const _S_ELEMENT *> generated(const _MESHED_MODEL *m) {
      std::vector<const _S_ELEMENT *> list;
      for (const _S_ELEMENT *s = m->s_elements; s != nullptr; s = s->next) list.push_back(s);
      return list;
   }

   // Whether the node of the number carries the interface code.
   static int int_of(const _MESHED_MODEL *m, int number) {
      for (int k = 0; k < m->no_nodes; k++)
         if (m->nodes[k].number == number) return m->nodes[k].int_code;
      return -1;
   }

   // Surface codes of the recorded boundary-surface elements, in file order.
   static std::vector<int> recorded_codes() {
      std::vector<int> codes;
      for (const std::string &line : recorded_calls()) {
         if (line.compare(0, 8, "element ") != 0) continue;
         const size_t colon = line.find(':');
         codes.push_back(std::stoi(line.substr(line.rfind(' ', colon) + 1)));
      }
      return codes;
   }

};

// ---- shared faces ------------------------------------------------------------------

// Only a face between different potential regions becomes an element; it lies
// on the total side when there is one, else on the side processed first, and
// carries the other side's code on itself, its nodes and its edges.
TEST_F(Surfaces, SharedFaceBetweenPotentialRegions) {
   static const struct {
      int  rgn_first, rgn_second;
      int  code;          // 0: no element
      bool on_first;      // outward from the first element (+x), else from the second
   } cases[] = {
       {0, 0, 0, false}, {2, 2, 0, false}, {0, 2, 2, true},
       {2, 0, 2, false}, {1, 3, 3, true},  {3, 1, 1, true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.rgn_first << " beside " << c.rgn_second);
      TestMaterials materials({false, false});
      _MESHED_MODEL *m = read_meshes({two_hexahedra()}, &materials);
      m->v_elements[0].rgn = c.rgn_first;
      m->v_elements[1].rgn = c.rgn_second;
      define_mesh(m);
      const std::vector<const _S_ELEMENT *> made = generated(m);
      for (int number = 1; number <= 12; number++) {
         const bool on_face = number == 2 || number == 3 || number == 6 || number == 7;
         EXPECT_EQ(int_of(m, number), on_face ? c.code : 0) << number;
      }
      if (c.code == 0) {
         EXPECT_EQ(m->no_s_elements, 0);
         EXPECT_TRUE(made.empty());
         continue;
      }
      ASSERT_EQ(m->no_s_elements, 1);
      ASSERT_EQ(made.size(), 1u);
      const _S_ELEMENT *s = made[0];
      EXPECT_EQ(s->number, 1);
      EXPECT_EQ(material_code_of(s), c.code);
      EXPECT_EQ(s->type, QUAD_N4E4);
      const Vector n = element_normal(s);
      EXPECT_GT(c.on_first ? n.x : -n.x, 0.0);
      EXPECT_EQ(n.y, 0.0);
      EXPECT_EQ(n.z, 0.0);
      for (int j = 0; j < 4; j++) {
         EXPECT_EQ(s->nodes[j]->x, 1.0);
         EXPECT_EQ(s->edges[j]->int_code, c.code);
         EXPECT_TRUE(s->edges[j]->start->x == 1.0 && s->edges[j]->end->x == 1.0);
      }
   }
}

// ---- planes and the outer boundary -------------------------------------------------------

TEST_F(Surfaces, PlanesClaimTheirFacesHt0First) {
   static const struct {
      const char *name;
      bool        bn0, ht0;
   } cases[] = {{"Bn0 plane", true, false}, {"Ht0 plane", false, true}, {"both", true, true}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      free_planes(&Bn0_planes);
      free_planes(&Ht0_planes);
      if (c.bn0) Bn0_planes = add_plane(nullptr, 0, 0, 1, 0);   // z = 0
      if (c.ht0) Ht0_planes = add_plane(nullptr, 0, 0, 1, 0);
      TestMaterials materials({false});
      _MESHED_MODEL *m = read_meshes({hexahedron_only()}, &materials);
      record_post_calls();
      define_mesh(m);
      const bool fixed_normal = c.bn0 && !c.ht0;
      for (int k = 0; k < 8; k++) {
         const _NODE &n = m->nodes[k];
         EXPECT_EQ(n.Bn0, fixed_normal && n.z == 0.0) << k;
         EXPECT_EQ(n.Ht0, c.ht0 && n.z == 0.0) << k;
      }
      for (const _EDGE *e = m->edges; e != nullptr; e = e->next)
         EXPECT_EQ(e->Bn0, fixed_normal && e->start->z == 0.0 && e->end->z == 0.0) << e->number;
      const std::vector<int> codes = recorded_codes();
      EXPECT_EQ(codes, (std::vector<int>{3, 3, 3, 3, 3, c.ht0 ? 1 : 2}));
   }
}

// Open faces end on the outer boundary: marked under conditions 0 and 1,
// far-boundary elements under 2, and under 3 interface elements of code 1
// where the element is of the total region.
TEST_F(Surfaces, OuterFacesFollowTheCondition) {
   static const struct {
      int condition, rgn;
      int code, no_far, no_interface;
   } cases[] = {
       {0, 0, 3, 0, 0}, {1, 0, 3, 0, 0}, {2, 0, 5, 6, 0}, {3, 0, 3, 0, 6}, {3, 1, 3, 0, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << "condition " << c.condition << " rgn " << c.rgn);
      far_boundary_condition = c.condition;
      boundary_elements = nullptr;
      no_boundary_elements = 0;
      TestMaterials materials({false});
      _MESHED_MODEL *m = read_meshes({hexahedron_only()}, &materials);
      m->v_elements[0].rgn = c.rgn;
      record_post_calls();
      define_mesh(m);
      EXPECT_EQ(recorded_codes(), std::vector<int>(6, c.code));
      for (int k = 0; k < 8; k++) {
         EXPECT_EQ(m->nodes[k].bnd, 1);
         EXPECT_EQ(m->nodes[k].int_code, c.no_interface ? 1 : 0);
      }
      for (const _EDGE *e = m->edges; e != nullptr; e = e->next) EXPECT_EQ(e->bnd, 1);
      EXPECT_EQ(no_boundary_elements, c.no_far);
      EXPECT_EQ(m->no_s_elements, c.no_interface);
      int expected_number = c.no_far;
      for (const _S_ELEMENT *s = boundary_elements; s != nullptr; s = s->next) {
         EXPECT_EQ(s->number, expected_number--);
         EXPECT_GT(dot(element_normal(s), from_centre(&m->v_elements[0], s->nodes[0])), 0.0);
      }
      EXPECT_EQ(expected_number, 0);
      for (const _S_ELEMENT *s : generated(m)) {
         EXPECT_EQ(material_code_of(s), 1);
         EXPECT_GT(dot(element_normal(s), from_centre(&m->v_elements[0], s->nodes[0])), 0.0);
      }
   }
}

// A face closes only a face of the same corners listed the other way round:
// two elements on the same nodes lie on the same side of every face, so
// none of their faces closes another and all twelve end on the outer
// boundary, however often the walk meets a face of the same corners.
TEST_F(Surfaces, FacesOfTheSameCornersTheSameWayRoundStayOpen) {
   static const struct {
      const char *name, *second;
   } cases[] = {
       {"the same nodes", "2 308 1 1 2 3 4 5 6 7 8\n"},
       {"turned about z", "2 308 1 2 3 4 1 6 7 8 5\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      far_boundary_condition = 2;
      boundary_elements = nullptr;
      no_boundary_elements = 0;
      TestMaterials materials({false});
      std::string text = hexahedron_only();
      text.insert(text.rfind("      -1\n"), c.second);
      _MESHED_MODEL *m = read_meshes({text}, &materials);
      ASSERT_EQ(m->no_v_elements, 2);
      record_post_calls();
      define_mesh(m);
      EXPECT_EQ(no_boundary_elements, 12);
      EXPECT_EQ(m->no_s_elements, 0);
   }
}

// ---- impedance faces --------------------------------------------------------------------

// The impedance element on the outer face x = 2 of the second element claims
// the face only when it lists the corners against the face's outward order;
// in a reduced region it also gives an element of the region's code pointing
// into the conductor.
TEST_F(Surfaces, ImpedanceElementClaimsTheFaceItCoversReversed) {
   static const struct {
      const char *corners;
      int         rgn;
      bool        claimed;
   } cases[] = {
       {"9 10 12 11", 0, true},    // reversed: normal -x, into the element
       {"9 10 12 11", 2, true},
       {"12 11 9 10", 0, true},    // the same order from another corner
       {"10 9 11 12", 2, false},   // the outward order: an outer face like any other
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.corners << " rgn " << c.rgn);
      TestMaterials materials({false, false});
      _MESHED_MODEL *m =
          read_meshes({two_hexahedra(std::string("3 204 5 ") + c.corners + "\n")}, &materials);
      m->input_s_elements[0].property = S_IMPEDANCE;
      m->v_elements[1].rgn = c.rgn;
      set_s_region(m);
      ASSERT_EQ(m->no_impedance_elements, 1);
      record_post_calls();
      define_mesh(m);
      const std::vector<int> codes = recorded_codes();
      EXPECT_EQ(codes.size(), 10u);
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), c.claimed ? 1 : 0);
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 3), c.claimed ? 9 : 10);
      // a reduced element beside the total one gives the shared face too
      const std::vector<const _S_ELEMENT *> made = generated(m);
      const size_t on_impedance = c.claimed && c.rgn != 0 ? 1 : 0;
      ASSERT_EQ(made.size(), (c.rgn != 0 ? 1u : 0u) + on_impedance);
      if (on_impedance == 0) continue;
      const _S_ELEMENT *s = made[0];   // the newest: made after every face was seen
      EXPECT_EQ(material_code_of(s), c.rgn);
      EXPECT_LT(element_normal(s).x, 0.0);
      for (int j = 0; j < 4; j++) EXPECT_EQ(s->nodes[j]->x, 2.0);
      for (int number : {9, 10, 11, 12}) EXPECT_EQ(int_of(m, number), c.rgn);
   }
}

// ---- A0 lines ----------------------------------------------------------------------------

// An edge is fixed only when its start and then its end lie on the line; a
// line through an edge's end alone marks neither the edge nor that node.
TEST_F(Surfaces, A0LinesFixEdgesFromTheirStart) {
   static const struct {
      const char       *name;
      LINE              line;   // m; the cube's edges are 10 mm
      std::vector<int>  fixed_nodes;
      std::vector<int>  fixed_edges;   // as start-end node numbers
   } cases[] = {
       {"through node 7, the end of all its edges", {0.01, 0.01, 0.01, 0.02, 0.03, 0.05}, {}, {}},
       {"through node 1, the start of all its edges", {0, 0, 0, -0.01, -0.03, -0.02}, {1}, {}},
       {"along the edge 1-2", {0, 0, 0, 1, 0, 0}, {1, 2}, {102}},
       {"along the edge 8-7", {0.005, 0.01, 0.01, 0.02, 0.01, 0.01}, {7, 8}, {807}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      LINE line = c.line;
      A_fixed_lines = &line;
      no_A_fixed_lines = 1;
      TestMaterials materials({false});
      _MESHED_MODEL *m = read_meshes({hexahedron_only()}, &materials);
      define_mesh(m);
      std::vector<int> nodes_marked, edges_marked;
      for (int k = 0; k < 8; k++)
         if (m->nodes[k].Bn0) nodes_marked.push_back(m->nodes[k].number);
      for (const _EDGE *e = m->edges; e != nullptr; e = e->next)
         if (e->Bn0) edges_marked.push_back(100 * e->start->number + e->end->number);
      EXPECT_EQ(nodes_marked, c.fixed_nodes);
      EXPECT_EQ(edges_marked, c.fixed_edges);
   }
}

// ---- the boundary-surface file -------------------------------------------------------------

// Per mesh: its face corners in node order, then its faces from the newest,
// numbered on across the meshes, each with its code; the second mesh's
// codes are 100 above the first's.
TEST_F(Surfaces, BoundarySurfaceBlocksPerMesh) {
   Bn0_planes = add_plane(nullptr, 0, 0, 1, 0);
   TestMaterials materials({false});
   _MESHED_MODEL *set = read_meshes({hexahedron_only(), hexahedron_only()}, &materials);
   record_post_calls();
   define_mesh(set);
   std::vector<std::string> expected = {"header 3"};
   for (int mesh = 0; mesh < 2; mesh++) {
      auto element = [&](int k, int code, const char *corners) {
         return "element " + std::to_string(6 * mesh + k) + " QUAD_N4E4 " +
                std::to_string(100 * mesh + code) + ": " + corners;
      };
      const std::vector<std::string> nodes = recorded_hexahedron_nodes();
      expected.insert(expected.end(), nodes.begin(), nodes.end());
      const std::vector<std::string> block = {
          "elements",
          element(1, 3, "5 6 7 8"),
          element(2, 3, "1 2 6 5"),
          element(3, 3, "2 3 7 6"),
          element(4, 3, "4 8 7 3"),
          element(5, 3, "1 5 8 4"),
          element(6, 2, "1 4 3 2"),   // claimed by the plane first: the oldest
          "terminator",
      };
      expected.insert(expected.end(), block.begin(), block.end());
   }
   expected.push_back("end");
   EXPECT_EQ(recorded_calls(), expected);
}

// The surface codes met enter the property map with the value 2; the
// triangles of a pyramid are written as TRIANGLE_N3E3, outward.
TEST_F(Surfaces, PropertyMapAndTriangleFaces) {
   Bn0_planes = add_plane(nullptr, 0, 0, 1, 0);
   TestMaterials materials({false});
   _MESHED_MODEL *m = read_meshes({CUBE_AND_PYRAMID}, &materials);
   define_mesh(m);   // leaves the current-mesh globals on m
   record_post_calls();
   reset_surface_codes();
   prepare_output_boundary_surfaces();
   _PROPERTY_MAP property_map;
   define_surface(m, &property_map);
   end_output_boundary_surfaces();
   EXPECT_EQ(property_map, (_PROPERTY_MAP{{2, 2}, {3, 2}}));
   int triangles = 0, quadrilaterals = 0;
   for (const std::string &line : recorded_calls()) {
      triangles += line.find(" TRIANGLE_N3E3 3: ") != std::string::npos;
      quadrilaterals += line.find(" QUAD_N4E4 ") != std::string::npos;
   }
   EXPECT_EQ(triangles, 4);
   EXPECT_EQ(quadrilaterals, 5);
   EXPECT_EQ(recorded_calls().back(), "end");
}

// ---- the faces matched on a team ------------------------------------------------------------

namespace {

// Everything the surfaces leave on a mesh: the generated and the far-boundary
// elements in their lists' order, the flags of every node and edge, and the
// boundary-surface file's calls.
struct SURFACE_TRACE {
   std::vector<std::string> lines;
   int                      interfaces = 0, claimed = 0;
};

std::string s_element_line(const _S_ELEMENT *s) {
   std::string line = std::to_string(s->number) + " " + std::to_string(material_code_of(s)) + ":";
   for (int i = 0; i < s->type->no_nodes; i++) line += " " + std::to_string(s->nodes[i]->number);
   return line;
}

SURFACE_TRACE trace_of(const _MESHED_MODEL *m) {
   SURFACE_TRACE t;
   for (const _S_ELEMENT *s = m->s_elements; s != nullptr; s = s->next, t.interfaces++)
      t.lines.push_back("interface " + s_element_line(s));
   for (const _S_ELEMENT *s = boundary_elements; s != nullptr; s = s->next)
      t.lines.push_back("far " + s_element_line(s));
   for (int k = 0; k < m->no_nodes; k++) {
      const _NODE &n = m->nodes[k];
      t.lines.push_back("node " + std::to_string(n.number) + " " + std::to_string(n.int_code) +
                        " " + std::to_string(n.bnd) + " " + std::to_string(n.Bn0) + " " +
                        std::to_string(n.Ht0));
   }
   for (const _EDGE *e = m->edges; e != nullptr; e = e->next)
      t.lines.push_back("edge " + std::to_string(e->number) + " " + std::to_string(e->int_code) +
                        " " + std::to_string(e->bnd) + " " + std::to_string(e->Bn0));
   for (const std::string &call : recorded_calls()) {
      t.lines.push_back(call);
      t.claimed += call.find(" 1: ") != std::string::npos || call.find(" 2: ") != std::string::npos;
   }
   return t;
}

}  // namespace

// The faces of a mesh big enough for the team are dealt to its threads by
// their lowest corner and paired there; the build that replays the pairs
// in element order leaves the mesh as one thread does: the same interface
// elements in the same order and numbering, the same far-boundary elements,
// flags and boundary-surface file. Potential regions in stripes of three
// directions make interfaces facing every way; planes claim two sides.
TEST_F(Surfaces, FacesMatchedOnATeamBuildWhatOneThreadBuilds) {
   const int saved_threads = numthreads;
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   std::vector<SURFACE_TRACE> traces;
   for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      free_planes(&Bn0_planes);
      free_planes(&Ht0_planes);
      Bn0_planes = add_plane(nullptr, 0, 0, 1, 0);   // z = 0
      Ht0_planes = add_plane(nullptr, 1, 0, 0, 0);   // x = 0
      far_boundary_condition = 2;
      boundary_elements = nullptr;
      no_boundary_elements = 0;
      numthreads = threads;
      TestMaterials materials({false});
      _MESHED_MODEL *m = read_meshes({hexahedron_block(21)}, &materials);   // 55,566 faces
      for (int k = 0; k < m->no_v_elements; k++) {
         const int i = k % 21, j = k / 21 % 21, l = k / 441;
         m->v_elements[k].rgn = (i / 4 + j / 5 + l / 6) % 3;
      }
      record_post_calls();
      define_mesh(m);
      traces.push_back(trace_of(m));
   }
   numthreads = saved_threads;
   follow_processor_load = saved_follow;
   EXPECT_GT(traces[0].interfaces, 1000);
   EXPECT_EQ(traces[0].claimed, 2 * 21 * 21);
   for (size_t k = 1; k < traces.size(); k++) EXPECT_TRUE(traces[k].lines == traces[0].lines) << k;
}

// Slabs of one layer of hexahedra side by side along x, two cells wide,
// materials 1 and 2 in turn, every second one with a division more along
// y: the faces where two slabs meet overlap without matching, on as many
// planes as there are meetings. 40 slabs of n = 80 cells along y make more
// open faces than the team's threshold.
std::string slabs_cut_apart(int n, int slabs) {
   std::string text = "GRID    (I8,3E16.8)\n";
   std::vector<int> first_node(1, 1);
   auto divisions = [n](int slab) { return n + slab % 2; };
   auto node = [&](int slab, int i, int j, int k) {
      return first_node[(size_t)slab] + i + 3 * (j + (divisions(slab) + 1) * k);
   };
   for (int slab = 0; slab < slabs; slab++) {
      for (int k = 0; k <= 1; k++)
         for (int j = 0; j <= divisions(slab); j++)
            for (int i = 0; i <= 2; i++)
               text += node_line(node(slab, i, j, k), 2 * slab + i,
                                 (double)n * j / divisions(slab), k);
      first_node.push_back(node(slab, 2, divisions(slab), 1) + 1);
   }
   text += "      -1\nCONC\n";
   int number = 0;
   for (int slab = 0; slab < slabs; slab++)
      for (int j = 0; j < divisions(slab); j++)
         for (int i = 0; i < 2; i++) {
            text += std::to_string(++number) + " 308 " + std::to_string(1 + slab % 2);
            for (int k = 0; k <= 1; k++)
               for (const auto &c : {std::make_pair(0, 0), {1, 0}, {1, 1}, {0, 1}})
                  text += " " + std::to_string(node(slab, i + c.first, j + c.second, k));
            text += "\n";
         }
   return text + "      -1\n";
}

// The search for faces inside the model that found no partner goes on a
// team for a large boundary: the run stops with the count, first face and
// materials that one thread finds. Through the program, since a team in a
// forked child of a process whose team has run would never start.
TEST(UnmatchedFaces, FoundOnATeamTheRunStopsAsOnOneThread) {
   const std::string case_input = read_whole_file(
       std::string(ZENDREL_FIXTURE_DIR) + "/../cases/interface_split_both_ways/work/run/input");
   const std::string one_thread = "PARALLEL_OPTION *\n1 1 0 0 0 0 1 0\n";
   ASSERT_NE(case_input.find(one_thread), std::string::npos);
   std::vector<std::string> stops;
   for (int threads : {1, 8}) {
      ScratchDirectory dir;
      std::string input = case_input;
      input.replace(input.find(one_thread), one_thread.size(),
                    "PARALLEL_OPTION *\n1 1 0 0 0 0 " + std::to_string(threads) + " 0\n");
      write_whole_file(dir.file("input"), input);
      write_whole_file(dir.file("pre_geom"), slabs_cut_apart(80, 40));
      const std::string command = std::string(ZENDREL_PROGRAM) + " -d " + dir.path() +
                                  " > /dev/null 2> " + dir.file("stderr");
      EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << threads;
      stops.push_back(read_whole_file(dir.file("stderr")));
   }
   EXPECT_NE(stops[0].find("faces inside the model have no matching face (first: nodes "),
             std::string::npos)
       << stops[0];
   EXPECT_EQ(stops[1], stops[0]);
}

// A slab of n x n unit hexahedra, one layer thick: its outer faces are
// almost all its faces.
std::string hexahedron_slab(int n) {
   auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
   std::string text = "GRID    (I8,3E16.8)\n";
   for (int k = 0; k <= 1; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) text += node_line(node(i, j, k), i, j, k);
   text += "      -1\nCONC\n";
   int number = 0;
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
         text += std::to_string(++number) + " 308 1";
         for (int k = 0; k <= 1; k++)
            for (const auto &c : {std::make_pair(0, 0), {1, 0}, {1, 1}, {0, 1}})
               text += " " + std::to_string(node(i + c.first, j + c.second, k));
         text += "\n";
      }
   return text + "      -1\n";
}

// The outer faces of a large mesh are copied to the boundary and their
// nodes and edges marked on the team: the flags and the boundary-surface
// file, face for face in its order, are the ones one thread makes.
TEST_F(Surfaces, OuterFacesClosedOnATeamAreTheOnesOneThreadCloses) {
   const int saved_threads = numthreads;
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   const int n = 142;   // 40,896 outer faces, 20,164 elements: edges made on the team too
   std::vector<SURFACE_TRACE> traces;
   for (int threads : {1, 8}) {
      numthreads = threads;
      TestMaterials materials({false});
      _MESHED_MODEL *m = read_meshes({hexahedron_slab(n)}, &materials);
      record_post_calls();
      define_mesh(m);
      traces.push_back(trace_of(m));
   }
   numthreads = saved_threads;
   follow_processor_load = saved_follow;
   EXPECT_EQ(recorded_codes().size(), (size_t)(2 * n * n + 4 * n));
   EXPECT_TRUE(traces[1].lines == traces[0].lines);
}

// ---- the surface-element constructor and the corner comparisons ---------------------------

TEST_F(Surfaces, SurfaceElementOnAFaceReadsBothWays) {
   TestMaterials materials({false, false});
   _MESHED_MODEL *m = read_meshes({two_hexahedra()}, &materials);
   define_mesh(m);
   const _V_ELEMENT *b = &m->v_elements[1];   // the turned element
   for (int face = 0; face < 6; face++) {
      SCOPED_TRACE(face);
      const _S_ELEMENT out = make_s_element(b, face, FACE_OUTWARD, 1);
      const _S_ELEMENT in = make_s_element(b, face, FACE_INWARD, 1);
      EXPECT_GT(dot(element_normal(&out), from_centre(b, out.nodes[0])), 0.0);
      EXPECT_LT(dot(element_normal(&in), from_centre(b, in.nodes[0])), 0.0);
      int offset = -1;
      EXPECT_EQ(same_s_element_and_surface_nodes(&out, in.nodes, in.type, &offset), -1);
      for (const _S_ELEMENT *s : {&out, &in})
         for (int j = 0; j < 4; j++) {
            // the face edge j runs between corners j and j + 1 of the kind's table
            const _NODE *from = s->nodes[s->type->edge_nodes[j][0] - 1];
            const _NODE *to = s->nodes[s->type->edge_nodes[j][1] - 1];
            const _EDGE *e = s->edges[j];
            ASSERT_TRUE((e->start == from && e->end == to) || (e->start == to && e->end == from));
            EXPECT_EQ(edge_direction(s, j), e->start == from ? 1 : 0);
         }
      _EDGE *face_edges[4];
      int signs[4];
      ASSERT_EQ(get_surface_edges_with_directions(b, face, FACE_OUTWARD, face_edges, signs), 4);
      for (int j = 0; j < 4; j++) {
         EXPECT_EQ(face_edges[j], out.edges[j]);
         EXPECT_EQ(signs[j], edge_direction(&out, j) ? 1 : -1);
      }
      // the shared slots of an unallocated element are overwritten by the next one
      const _S_ELEMENT first = make_s_element(b, face, FACE_OUTWARD, 0);
      const _S_ELEMENT second = make_s_element(b, (face + 1) % 6, FACE_OUTWARD, 0);
      EXPECT_EQ(first.nodes, second.nodes);
   }
}

TEST(SurfaceCorners, CyclicOrderComparisons) {
   prepare_element_kinds();
   _NODE n[4] = {};
   _NODE *a[4] = {&n[0], &n[1], &n[2], &n[3]};
   static const struct {
      const char *name;
      int         order[4];
      int         same, offset;
   } cases[] = {
       {"equal", {0, 1, 2, 3}, 1, 0},
       {"rotated", {2, 3, 0, 1}, 1, 2},
       {"reversed", {0, 3, 2, 1}, -1, 0},
       {"reversed and rotated", {2, 1, 0, 3}, -1, 2},
       {"crossed", {0, 2, 1, 3}, 0, -7},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      _NODE *b[4];
      for (int k = 0; k < 4; k++) b[k] = a[c.order[k]];
      int offset = -7;
      EXPECT_EQ(same_surface_verteces(b, QUAD_N4E4, a, QUAD_N4E4, &offset), c.same);
      EXPECT_EQ(offset, c.offset);
      _FACE face = {};
      face.kind = QUAD_N4E4;
      for (int k = 0; k < 4; k++) face.corners[k] = a[k];
      EXPECT_EQ(face_coinside(b, QUAD_N4E4, &face), c.same == -1 ? 1 : 0);
      _S_ELEMENT s = {}, t = {};
      s.type = t.type = QUAD_N4E4;
      s.nodes = a;
      t.nodes = b;
      EXPECT_EQ(s_element_coinside(&s, &t), c.same == 1 ? 1 : 0);
   }
   int offset = -7;
   EXPECT_EQ(same_surface_verteces(a, TRIANGLE_N3E3, a, QUAD_N4E4, &offset), 0);
   _FACE triangle = {};
   triangle.kind = TRIANGLE_N3E3;
   triangle.corners[0] = a[0], triangle.corners[1] = a[2], triangle.corners[2] = a[1];
   EXPECT_EQ(face_coinside(a, QUAD_N4E4, &triangle), 0);
   EXPECT_EQ(face_coinside(a, TRIANGLE_N3E3, &triangle), 1);
}

// ---- surface regions ----------------------------------------------------------------------

TEST_F(Surfaces, SurfaceRegionsCountByPropertyAndMakeGapElements) {
   TestMaterials materials({false, false});
   _MESHED_MODEL *m = read_meshes(
       {two_hexahedra("3 204 5 9 10 12 11\n4 204 6 1 2 6 5\n5 204 7 4 8 7 3\n6 204 8 1 4 3 2\n")},
       &materials);
   const int properties[4] = {S_GAP, S_IMPEDANCE, S_GAP, S_THIN_CONDUCTOR};
   for (int k = 0; k < 4; k++) m->input_s_elements[k].property = properties[k];
   set_s_region(m);
   EXPECT_EQ(m->no_impedance_elements, 1);
   EXPECT_EQ(m->no_thin_conductor_elements, 1);
   ASSERT_EQ(m->no_gap_elements, 2);
   EXPECT_EQ(m->gap_elements[0].s_element, &m->input_s_elements[0]);
   EXPECT_EQ(m->gap_elements[1].s_element, &m->input_s_elements[2]);
   EXPECT_EQ(m->gap_elements[1].v_element1, nullptr);
   EXPECT_EQ(nodes, m->nodes);
   EXPECT_EQ(no_nodes, 12);
}

}  // namespace
