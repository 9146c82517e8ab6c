// Element kinds: registration and lookups, the current kinds chosen by the
// element orders, a second set-up that changes nothing, the counts, and the
// self-consistency of the face, mid-node and mirror tables derived from the
// reference node positions and edge tables of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "element/element_hooks.h"
#include "settings/run_settings.h"
#include "element/element_test_support.h"
#include "support/test_support.h"
#include "utility/allocate.h"

// Exercises the registry of volume and surface element kinds: how a kind is found by id or file
// code, which kinds the order settings make current, and whether the numbering tables agree with
// each other. Tests on the fixture run after SetUp has filled the global kind pointers, while the
// ElementKindChoice tests do the set-up themselves in child processes, because it takes effect
// once per process. The table tests rebuild expected entries from node positions and edge end
// nodes through small helpers. Node and edge numbers stored in the tables are 1-based, and a minus
// sign marks an edge run backwards.
class ElementKinds : public ::testing::Test {
 protected:
   void SetUp() override { set_up_element_kinds(); }
};

TEST_F(ElementKinds, RegisteredInIdOrder) {
   ASSERT_EQ(NO_OF_V_ELEMENT_TYPES, 14);
   ASSERT_EQ(NO_OF_S_ELEMENT_TYPES, 8);
   const auto v = all_v_kinds();
   // The id doubles as the index into the set, so a kind registered out of turn would make the
   // lookup by id return a different kind.
   for (int id = 0; id < 14; id++) {
      EXPECT_EQ(V_ELEMENT_TYPE_SET[id], v[id]);
      EXPECT_EQ(v[id]->id, id);
      EXPECT_EQ(get_v_element_type_of_id(id), v[id]);
   }
   const auto s = all_s_kinds();
   for (int id = 0; id < 8; id++) {
      EXPECT_EQ(S_ELEMENT_TYPE_SET[id], s[id]);
      EXPECT_EQ(get_s_element_type_of_id(id), s[id]);
   }
   // 14 and 8 are the first ids past the end of the two sets. 4000000000 would turn negative if it
   // were converted to a 32-bit int, so the range check has to hold for the full unsigned range.
   EXPECT_EQ(get_v_element_type_of_id(14), nullptr);
   EXPECT_EQ(get_s_element_type_of_id(8), nullptr);
   EXPECT_EQ(get_v_element_type_of_id(4000000000u), nullptr);
}

TEST_F(ElementKinds, LookupsByFileCodeTakeTheFirstKind) {
   static const struct {
      bool korva;
      unsigned code;
      // The address of the global pointer is stored, not its value, so the kind is read when the
      // row is compared and a null address is free to mean that no kind is expected.
      _V_ELEMENT_TYPE *const *expected;   // null: no kind
   } cases[] = {
      {true, 320, &HEXA_N20E12},  {true, 306, &PRISM_N6E9},    {true, 315, &PRISM_N15E9},
      {true, 310, &TETRA_N10E6},  {true, 305, &PYRAMID_N5E8},  {true, 313, &PYRAMID_N13E8},
      {true, 308, &HEXA_N8E12},   {true, 304, &TETRA_N4E6},    {true, 309, nullptr},
      {true, 0, nullptr},         {false, 14, &PYRAMID_N5E8},  {false, 12, &HEXA_N20E12},
      {false, 10, &TETRA_N10E6},  {false, 7, &PRISM_N6E9},     {false, 11, &PRISM_N15E9},
      {false, 19, &PYRAMID_N13E8}, {false, 0, nullptr},        {false, 4294967295u, nullptr},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << (c.korva ? "KORVA " : "FEMAP ") << c.code);
      _V_ELEMENT_TYPE *found = c.korva ? get_v_element_type_of_KORVA_type(c.code)
                                       : get_v_element_type_of_FEMAP_topology(c.code);
      // KORVA code 306 belongs to both PRISM_N6E9 and PYRAMID_N5E8_PH, and the lookup must return
      // the prism. The unknown codes, among them 0 and the largest unsigned value, must give null.
      EXPECT_EQ(found, c.expected ? *c.expected : nullptr);
   }
}

// The _PH kinds carry the same names as the plain pyramids, so a name cannot tell them apart; only
// the pointer or the file codes can.
TEST_F(ElementKinds, PyramidsReadAsPrismsShareNamesButNotFileCodes) {
   EXPECT_STREQ(get_v_element_type_short_name(PYRAMID_N5E8), "PY1");
   EXPECT_STREQ(get_v_element_type_short_name(PYRAMID_N5E8_PH), "PY1");
   EXPECT_STREQ(PYRAMID_N13E8_PH->name, "PYRAMID_N13E8");
   EXPECT_EQ(PYRAMID_N5E8_PH->KORVA_type, 306);
   EXPECT_EQ(PYRAMID_N5E8_PH->no_post_nodes, 6);
   // The degenerate-prism record of a pyramid: apex, 3, 2, apex, 4, 5.
   const int expected[6] = {1, 3, 2, 1, 4, 5};
   // Five nodes fill six record positions because node 1 is written twice, at positions 0 and 3.
   for (int p = 0; p < 6; p++) EXPECT_EQ(PYRAMID_N5E8_PH->KORVA_nodes[p], expected[p]);
   EXPECT_EQ(PYRAMID_N5E8_PH->quadratic_type, PYRAMID_N13E8_PH);
   EXPECT_EQ(PYRAMID_N13E8_PH->linear_type, PYRAMID_N5E8_PH);
}

TEST_F(ElementKinds, CountsStartFromZero) {
   _V_ELEMENT elements[5]{};
   // The null entry stands for an element without a kind: counting has to pass over it, so the
   // five elements add up to 4 counted ones.
   _V_ELEMENT_TYPE *types[5] = {HEXA_N8E12, TETRA_N4E6, HEXA_N8E12, nullptr, PYRAMID_N5E8_PH};
   for (int e = 0; e < 5; e++) elements[e].type = types[e];
   count_no_of_v_element_type(5, elements);
   EXPECT_EQ(HEXA_N8E12->count, 2);
   EXPECT_EQ(TETRA_N4E6->count, 1);
   EXPECT_EQ(PYRAMID_N5E8_PH->count, 1);
   EXPECT_EQ(PYRAMID_N5E8->count, 0);
   // A call with no elements still resets the counts, so the 2, 1 and 1 from the call before must
   // be gone. Without that reset, counts would pile up over repeated calls.
   count_no_of_v_element_type(0, elements);
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) EXPECT_EQ(type->count, 0) << type->name;

   _S_ELEMENT faces[2]{};
   faces[0].type = faces[1].type = TRIANGLE_N6E6;
   count_no_of_s_element_type(2, faces);
   EXPECT_EQ(TRIANGLE_N6E6->count, 2);
   count_no_of_s_element_type(0, faces);
   EXPECT_EQ(TRIANGLE_N6E6->count, 0);
}

// A large mesh is counted on a team: every kind's count as one walk gives it.
TEST_F(ElementKinds, ALargeMeshCountsOnATeamAsOneWalk) {
   const int saved = numthreads;
   numthreads = 8;
   // 100003 is not a multiple of 8, so the elements cannot be split evenly over the threads and a
   // lost or doubled remainder would show in the counts.
   std::vector<_V_ELEMENT> elements(100003);
   _V_ELEMENT_TYPE *types[4] = {HEXA_N8E12, TETRA_N4E6, nullptr, PRISM_N6E9};
   // The e / 3 term shifts the cycle of four kinds as e grows, so the kinds do not repeat in a
   // plain period of four. The same formula gives the expected counts below and must stay
   // identical there.
   for (size_t e = 0; e < elements.size(); e++) elements[e].type = types[(e * 7 + e / 3) % 4];
   count_no_of_v_element_type((int)elements.size(), elements.data());
   // Restored before the checks, so that later tests in this process run with the thread count
   // they started with.
   numthreads = saved;
   int walked[4] = {};
   for (size_t e = 0; e < elements.size(); e++) walked[(e * 7 + e / 3) % 4]++;
   EXPECT_EQ(HEXA_N8E12->count, walked[0]);
   EXPECT_EQ(TETRA_N4E6->count, walked[1]);
   EXPECT_EQ(PRISM_N6E9->count, walked[3]);
   EXPECT_EQ(PYRAMID_N5E8->count, 0);
}

// The current kinds after a set-up under the given orders, printed by a
// child. The set-up runs once per process, so these tests need a process in
// which no other test has set the kinds up (ctest runs each test alone).
static bool kinds_already_set_up() { return NO_OF_V_ELEMENT_TYPES != 0; }

static std::string current_kinds(int node_order, int edge_order, int edge_type) {
   // Each call gets its own child, so the settings and the set-up made there do not reach the
   // parent or the next case. The orders are assigned before set_v_element_types, which picks the
   // current kinds from them.
   const ChildResult child = run_in_child([=] {
      order_of_node_shape_functions = node_order;
      order_of_edge_shape_functions = edge_order;
      high_order_element_edge_type = edge_type;
      create_global_gauss(2, 3, edge_order > 1 ? 4 : 5);
      set_v_element_types();
      // PYRAMID_N13E8_PH has the same name as the plain pyramid, so the seventh word comes from a
      // pointer comparison instead of a printed name.
      printf("%s %s %s %s %s %s %s %s", HEXA_LINEAR->name, HEXA_QUAD->name, PRISM_QUAD->name,
             TETRA_QUAD->name, PYRAMID_QUAD->name, PYRAMID_QUAD_PH == PYRAMID_N13E8_PH ? "PH" : "?",
             QUAD_QUAD->name, TRIANGLE_QUAD->name);
   });
   EXPECT_EQ(child.status, 0) << child.err;
   return child.out;
}

TEST(ElementKindChoice, CurrentKindsFollowTheElementOrders) {
   if (kinds_already_set_up()) GTEST_SKIP() << "the kinds were set up earlier in this process";
   // The edge type matters only in the first two rows, where both orders are 2: 0 gives
   // TETRA_N10E24 and 1 gives TETRA_N10E18. As soon as one order is 1, the tetrahedron falls back
   // to N10E6 and the faces to N8E4 and N6E3. HEXA_N20E12 is chosen only for node order 2 with
   // edge order 1.
   static const struct {
      int node_order, edge_order, edge_type;
      const char *kinds;
   } cases[] = {
      {2, 2, 0, "HEXA_N8E12 HEXA_N20E36 PRISM_N15E9 TETRA_N10E24 PYRAMID_N13E8 PH QUAD_N8E10 "
                "TRIANGLE_N6E9"},
      {2, 2, 1, "HEXA_N8E12 HEXA_N20E36 PRISM_N15E9 TETRA_N10E18 PYRAMID_N13E8 PH QUAD_N8E10 "
                "TRIANGLE_N6E9"},
      {2, 1, 1, "HEXA_N8E12 HEXA_N20E12 PRISM_N15E9 TETRA_N10E6 PYRAMID_N13E8 PH QUAD_N8E4 "
                "TRIANGLE_N6E3"},
      {1, 2, 1, "HEXA_N8E12 HEXA_N20E36 PRISM_N15E9 TETRA_N10E6 PYRAMID_N13E8 PH QUAD_N8E4 "
                "TRIANGLE_N6E3"},
      {1, 1, 0, "HEXA_N8E12 HEXA_N20E36 PRISM_N15E9 TETRA_N10E6 PYRAMID_N13E8 PH QUAD_N8E4 "
                "TRIANGLE_N6E3"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.node_order << c.edge_order << c.edge_type);
      EXPECT_EQ(current_kinds(c.node_order, c.edge_order, c.edge_type), c.kinds);
   }
}

TEST(ElementKindChoice, SecondSetUpAllocatesAndChangesNothing) {
   if (kinds_already_set_up()) GTEST_SKIP() << "the kinds were set up earlier in this process";
   const ChildResult child = run_in_child([] {
      order_of_node_shape_functions = order_of_edge_shape_functions = 2;
      create_global_gauss(3, 7, 4);
      set_v_element_types();
      // Filled by memcpy and compared by memcmp, so the check covers the raw bytes of each record.
      // Member-wise assignment need not carry padding bytes over, and these could then differ
      // without any real change.
      _V_ELEMENT_TYPE before[14];
      // The current kinds are separate global pointers, which a comparison of the records would
      // not cover, so their targets are remembered too.
      _V_ELEMENT_TYPE *const *kinds[] = {&HEXA_QUAD, &TETRA_QUAD, &PRISM_QUAD};
      _V_ELEMENT_TYPE *current_before[3];
      for (int k = 0; k < 14; k++) std::memcpy(&before[k], V_ELEMENT_TYPE_SET[k], sizeof before[k]);
      for (int k = 0; k < 3; k++) current_before[k] = *kinds[k];
      // With node order 2 this is the 2, 1, 1 row of the test above: a set-up that really ran
      // again would move HEXA_QUAD to HEXA_N20E12 and TETRA_QUAD to TETRA_N10E6.
      order_of_edge_shape_functions = 1;   // would choose other kinds
      high_order_element_edge_type = 1;
      fail_allocation_after(0);            // any request now stops the run
      set_v_element_types();
      fail_allocation_after(-1);
      int changed = 0;
      for (int k = 0; k < 14; k++)
         changed += std::memcmp(&before[k], V_ELEMENT_TYPE_SET[k], sizeof(_V_ELEMENT_TYPE)) != 0;
      for (int k = 0; k < 3; k++) changed += current_before[k] != *kinds[k];
      printf("%d %d", changed, NO_OF_V_ELEMENT_TYPES);
   });
   EXPECT_EQ(child.status, 0) << child.err;
   // 0 changed records or pointers, and still 14 kinds: a second registration would have raised
   // the number.
   EXPECT_EQ(child.out, "0 14");
}

// ---- table self-consistency ------------------------------------------------

// Reference coordinates of element node `node` (1-based).
static void element_point(const _V_ELEMENT_TYPE *type, int node, double p[3]) {
   for (int c = 0; c < 3; c++) p[c] = type->node_local_coordinates[node - 1][c];
}

// The element edge joining nodes a and b: +k when edge k runs a to b, -k when
// it runs b to a, 0 when there is none.
static int element_edge(const _V_ELEMENT_TYPE *type, int a, int b) {
   // Edges are reported as k + 1 because index 0 could not carry a sign, which also leaves 0 free
   // to mean that no edge was found.
   for (int k = 0; k < type->no_edges; k++) {
      if (type->edge_nodes[k][0] == a && type->edge_nodes[k][1] == b) return k + 1;
      if (type->edge_nodes[k][0] == b && type->edge_nodes[k][1] == a) return -(k + 1);
   }
   return 0;
}

// The result has one row per face, indexed from 0, and each row holds 1-based element node numbers
// in the order of the face kind's own nodes.
static const short *const *face_nodes(const _V_ELEMENT_TYPE *type, bool inward) {
   return inward ? type->inward_surface_nodes : type->outward_surface_nodes;
}

TEST_F(ElementKinds, FaceEdgesJoinTheFaceNodesOfTheFaceKindsEdgeTable) {
   for (_V_ELEMENT_TYPE *type : all_v_kinds())
      for (int inward = 0; inward < 2; inward++)
         for (int f = 0; f < type->no_faces; f++) {
            SCOPED_TRACE(::testing::Message() << type->name << " face " << f + 1
                                              << (inward ? " inward" : " outward"));
            const _S_ELEMENT_TYPE *face = type->s_element_types[f];
            const short *nodes = face_nodes(type, inward)[f];
            const short *edges = (inward ? type->inward_surface_edges : type->outward_surface_edges)[f];
            for (int j = 0; j < face->no_edges; j++) {
               // Two numberings are chained here: the face kind's edge table gives face-local node
               // numbers, and the face row turns these into element node numbers.
               const int a = nodes[face->edge_nodes[j][0] - 1];
               const int b = nodes[face->edge_nodes[j][1] - 1];
               EXPECT_EQ(edges[j], element_edge(type, a, b)) << "face edge " << j + 1;
               // Needed beside the comparison above: if a and b are not joined by an edge,
               // element_edge returns 0, and a 0 in the table would match it.
               EXPECT_NE(edges[j], 0);
            }
         }
}

TEST_F(ElementKinds, FaceNodesFormTheFaceKindAndTheInwardNormalPointsIn) {
   for (_V_ELEMENT_TYPE *type : all_v_kinds())
      for (int inward = 0; inward < 2; inward++)
         for (int f = 0; f < type->no_faces; f++) {
            SCOPED_TRACE(::testing::Message() << type->name << " face " << f + 1);
            const _S_ELEMENT_TYPE *face = type->s_element_types[f];
            const short *nodes = face_nodes(type, inward)[f];
            // Stops the test before the loops below index the face row, if the face kind has more
            // nodes than the element.
            ASSERT_LE(face->no_nodes, type->no_nodes);
            // Every face node sits where the face kind's corners put it.
            const _S_ELEMENT_TYPE *corners = face->linear_type;
            for (int j = 0; j < face->no_nodes; j++) {
               // Four values are enough for N, since a linear face has three or four corners.
               double N[4], expected[3] = {0, 0, 0}, actual[3], corner[3];
               // The linear shape functions turn a node's place on the face into weights of the
               // corners. A corner gets weight 1 from itself, and a point midway between two
               // corners gets 0.5 from each of them, so a mid-side node listed in the wrong
               // position lands away from its expected point.
               corners->nodal_shape_functions_fn(face->node_local_coordinates[j][0],
                                                 face->node_local_coordinates[j][1], N);
               for (int c = 0; c < corners->no_nodes; c++) {
                  element_point(type, nodes[c], corner);
                  for (int d = 0; d < 3; d++) expected[d] += N[c] * corner[d];
               }
               element_point(type, nodes[j], actual);
               for (int d = 0; d < 3; d++) EXPECT_NEAR(actual[d], expected[d], 1e-15) << j;
            }
            // The right-hand normal of the first three corners against the centre.
            double p0[3], p1[3], p2[3], u[3], v[3];
            element_point(type, nodes[0], p0);
            element_point(type, nodes[1], p1);
            element_point(type, nodes[2], p2);
            for (int d = 0; d < 3; d++) u[d] = p1[d] - p0[d], v[d] = p2[d] - p0[d];
            // Cross product of the two edge vectors. For corners (0,0,0), (1,0,0), (0,1,0) it is
            // (0,0,1); with the centre at height 0.5 the product below is +0.5, so that order is
            // an inward one.
            const double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                      u[0] * v[1] - u[1] * v[0]};
            double towards_centre = 0;
            for (int d = 0; d < 3; d++) towards_centre += normal[d] * (type->center[d] - p0[d]);
            // The comparison is strict, so a face whose first three corners lie on one line, with
            // a zero normal, fails in both directions.
            EXPECT_GT(inward ? towards_centre : -towards_centre, 0);
         }
}

TEST_F(ElementKinds, MidNodesSitAtTheMiddleOfTheirEdges) {
   for (_V_ELEMENT_TYPE *type : all_v_kinds()) {
      if (type->mid_node == nullptr) continue;
      SCOPED_TRACE(type->name);
      // A linear kind's mid_node entries number the nodes of its quadratic partner, so the middle
      // point has to be looked up there and not in the kind itself.
      const _V_ELEMENT_TYPE *quadratic = type->quadratic_type;
      for (int e = 0; e < type->no_edges; e++) {
         double a[3], b[3], m[3];
         element_point(type, type->edge_nodes[e][0], a);
         element_point(type, type->edge_nodes[e][1], b);
         element_point(quadratic, type->mid_node[e], m);
         // Compared without a tolerance: the table must hold just the value that (a + b) / 2
         // yields, for example 0 for an edge from -1 to 1.
         for (int d = 0; d < 3; d++) EXPECT_EQ(m[d], (a[d] + b[d]) / 2) << "edge " << e + 1;
      }
   }
   for (_S_ELEMENT_TYPE *type : all_s_kinds()) {
      if (type->mid_node == nullptr) continue;
      SCOPED_TRACE(type->name);
      for (int e = 0; e < type->no_edges; e++)
         for (int d = 0; d < 2; d++) {
            const double a = type->node_local_coordinates[type->edge_nodes[e][0] - 1][d];
            const double b = type->node_local_coordinates[type->edge_nodes[e][1] - 1][d];
            const double m = type->quadratic_type->node_local_coordinates[type->mid_node[e] - 1][d];
            EXPECT_EQ(m, (a + b) / 2) << "edge " << e + 1;
         }
   }
}

// The node of a surface kind at the given local point, 0 when none.
static int surface_node_at(const _S_ELEMENT_TYPE *type, const double p[2]) {
   // Coordinates are compared exactly, so a point that misses a node by a rounding error counts as
   // no node and gives 0.
   for (int i = 0; i < type->no_nodes; i++)
      if (type->node_local_coordinates[i][0] == p[0] && type->node_local_coordinates[i][1] == p[1])
         return i + 1;
   return 0;
}

// Row k of the mirror reading, derived: corners k, k-1, k-2, ... and every
// other node at the same place relative to the mirrored corners.
static std::vector<int> mirrored_nodes(const _S_ELEMENT_TYPE *type, int k) {
   const int n = type->no_corners;
   std::vector<int> corner(n);
   // The remainder of a negative number is negative in C++, hence the added n and the second
   // modulo. With n = 4 and k = 2 the values 1, 0, -1, -2 become the corners 2, 1, 4, 3.
   for (int i = 0; i < n; i++) corner[i] = ((k - 1 - i) % n + n) % n + 1;
   const _S_ELEMENT_TYPE *linear = type->linear_type;
   std::vector<int> row(type->no_nodes);
   for (int i = 0; i < type->no_nodes; i++) {
      double N[4], p[2] = {0, 0};
      linear->nodal_shape_functions_fn(type->node_local_coordinates[i][0],
                                       type->node_local_coordinates[i][1], N);
      // The node keeps its weights, but they are applied to the mirrored corners. In row 2 of a
      // six-node triangle the node between corners 1 and 2 stays where it is, and the other two
      // mid-side nodes swap.
      for (int c = 0; c < n; c++)
         for (int d = 0; d < 2; d++) p[d] += N[c] * type->node_local_coordinates[corner[c] - 1][d];
      row[i] = surface_node_at(type, p);
   }
   return row;
}

TEST_F(ElementKinds, NodeMirrorRowsReproduceTheMirroredReading) {
   for (_S_ELEMENT_TYPE *type : all_s_kinds())
      for (int k = 1; k <= type->no_corners; k++) {
         SCOPED_TRACE(::testing::Message() << type->name << " row " << k);
         const std::vector<int> expected = mirrored_nodes(type, k);
         // The rows lie one after another in a flat array, no_nodes entries each, so row k starts
         // at (k - 1) * no_nodes.
         for (int i = 0; i < type->no_nodes; i++)
            EXPECT_EQ(type->node_to_node[(k - 1) * type->no_nodes + i], expected[i]) << i + 1;
      }
   // A row written out by hand, independent of mirrored_nodes, so an error shared by the table and
   // the derivation would still be caught.
   const int row2[6] = {2, 1, 3, 4, 6, 5};
   for (_S_ELEMENT_TYPE *type : {TRIANGLE_N6E3, TRIANGLE_N6E6, TRIANGLE_N6E9})
      for (int i = 0; i < 6; i++) EXPECT_EQ(type->node_to_node[6 + i], row2[i]);
}

// The edge mirror rows that match edges by their node pairs. The rows 2 and
// 4 of the 9-node quadrilateral and the six-node triangle rows are kept as
// they are: they do not pair edges this way, and their users decide.
TEST_F(ElementKinds, EdgeMirrorRowsMatchEdgesByNodePairs) {
   static const struct {
      _S_ELEMENT_TYPE *const *type;
      int rows[4];
   } cases[] = {
      {&QUAD_N4E4, {1, 2, 3, 4}}, {&QUAD_N8E4, {1, 2, 3, 4}}, {&QUAD_N8E10, {1, 2, 3, 4}},
      {&QUAD_N9E12, {1, 3, 0, 0}}, {&TRIANGLE_N3E3, {1, 2, 3, 0}}, {&TRIANGLE_N6E3, {1, 2, 3, 0}},
   };
   for (const auto &c : cases) {
      const _S_ELEMENT_TYPE *type = *c.type;
      for (int k : c.rows) {
         // Rows count from 1, so 0 only fills up the lists that name fewer than four rows.
         if (k == 0) continue;
         SCOPED_TRACE(::testing::Message() << type->name << " row " << k);
         const int *nodes = type->node_to_node + (k - 1) * type->no_nodes;
         for (int e = 0; e < type->no_edges; e++) {
            // The end nodes of edge e after mirroring. The search below accepts them in either
            // direction, because edge_to_edge holds plain edge numbers without a sign.
            const int a = nodes[type->edge_nodes[e][0] - 1], b = nodes[type->edge_nodes[e][1] - 1];
            int expected = 0;
            for (int j = 0; j < type->no_edges; j++)
               if ((type->edge_nodes[j][0] == a && type->edge_nodes[j][1] == b) ||
                   (type->edge_nodes[j][0] == b && type->edge_nodes[j][1] == a))
                  expected = j + 1;
            EXPECT_EQ(type->edge_to_edge[(k - 1) * type->no_edges + e], expected) << e + 1;
         }
      }
   }
}

TEST_F(ElementKinds, SpotValuesOfTheTables) {
   // Literal values pin the numbering itself. The consistency tests would also pass if nodes and
   // edges were renumbered in all tables together.
   const short prism_nodes[3] = {4, 6, 5}, prism_edges[3] = {-6, -5, -4};
   for (int j = 0; j < 3; j++) {
      EXPECT_EQ(PRISM_N6E9->inward_surface_nodes[1][j], prism_nodes[j]);
      EXPECT_EQ(PRISM_N15E9->inward_surface_edges[1][j], prism_edges[j]);
   }
   EXPECT_EQ(TETRA_N10E24->inward_surface_edges[0][6], -24);
   EXPECT_EQ(HEXA_N27E54->outward_surface_edges[5][11], 31);
   EXPECT_EQ(PYRAMID_N13E8_PH->FEMAP_nodes[18], 13);
   // These compare addresses, not contents: the kinds must point to the same array.
   EXPECT_EQ(HEXA_N27E54->KORVA_nodes, HEXA_N20E12->KORVA_nodes);
   EXPECT_EQ(HEXA_N8E12->NASTRAN_nodes, HEXA_N8E12->KORVA_nodes);
   // Entry 12 + 6 is edge 7 in row 2 of the twelve-edge quadrilateral, one of the rows that the
   // node-pair test leaves out.
   EXPECT_EQ(QUAD_N9E12->edge_to_edge[12 + 6], 8);
}

// A flat hexahedron (edges 0-3 and 8-11 of length 10, 4-7 of length 1)
// under criterion 5: on each of the four faces with short edges, the long
// pair across them: candidates 0, 2, 9 and 11 only. A prism whose first
// triangle is a sliver pairs its two long edges with the sign -1.
TEST_F(ElementKinds, LongEdgePairsOfThinElements) {
   long_edge_pair_criterion = 5.0;
   const double hexa[12] = {10, 10, 10, 10, 1, 1, 1, 1, 10, 10, 10, 10};
   std::vector<int> found;
   for (int t = 0; t < HEXA_N8E12->no_long_edge_pairs; t++) {
      int p = -1, q = -1;
      if (HEXA_N8E12->long_edge_pair(hexa, t, &p, &q) != 0) found.push_back(t);
      // This hook reports the pair for each candidate, also when it returns 0, so the outputs
      // alone do not tell that a pair qualified.
      EXPECT_GE(p, 0);
   }
   EXPECT_EQ(found, (std::vector<int>{0, 2, 9, 11}));
   int p = -1, q = -1;
   // The result is the orientation sign and the pair comes back as 0-based edge indices, here 9
   // and 10.
   EXPECT_EQ(HEXA_N8E12->long_edge_pair(hexa, 9, &p, &q), 1);
   EXPECT_EQ(p, 9);
   EXPECT_EQ(q, 10);
   // Edge 0 is short: the pair (1, 2) across it qualifies; (0, 1) does not.
   const double prism[9] = {1, 10, 10, 1, 10, 10, 3, 3, 3};
   EXPECT_EQ(PRISM_N6E9->long_edge_pair(prism, 1, &p, &q), -1);
   EXPECT_EQ(PRISM_N6E9->long_edge_pair(prism, 0, &p, &q), 0);
   // The pair itself must be the long one: 1 and 1 across edges of length 3 is the opposite case.
   EXPECT_EQ(PRISM_N6E9->long_edge_pair(prism, 6, &p, &q), 0);   // across 3 and 3, pair 1 and 1
   long_edge_pair_criterion = 2.0;
   // All four edges have length 10, a ratio of 1, so even the lower criterion of 2 is not met.
   EXPECT_EQ(HEXA_N8E12->long_edge_pair(hexa, 1, &p, &q), 0);   // 1-2 against 10-11: not thin
}

TEST_F(ElementKinds, HooksWithoutWork) {
   int a = -1, b = -1;
   // A null length array is accepted because this kind's hook returns 0 without reading it, and it
   // leaves the outputs alone, unlike the hexahedron's.
   EXPECT_EQ(TETRA_N10E24->long_edge_pair(nullptr, 3, &a, &b), 0);
   EXPECT_EQ(a, -1);
   // The slot is null for these kinds, so a caller has to test it before calling through it.
   EXPECT_EQ(HEXA_N27E54->ELMCUR_T_potential, nullptr);
   EXPECT_EQ(TETRA_N10E18->ELMCUR_T_potential, nullptr);
}
