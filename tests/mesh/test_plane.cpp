// mesh/test_plane.cpp
// Planes: the plane-list card (unit normal, distance in metres, refused
// counts and normals), the strict tolerance of the on-plane test, and the
// list tests that give the first plane passing.
#include <gtest/gtest.h>

#include <cmath>

#include "../io/card_input.h"
#include "element/element.h"
#include "mesh/plane.h"
#include "model/mesh.h"
#include "settings/boundary_conditions.h"
#include "utility/allocate.h"

namespace {

_NODE node_at(double x, double y, double z) {
   _NODE node = {};
   node.x = x, node.y = y, node.z = z;
   return node;
}

const char *const BN0_TITLE = "* NO_BN0_PLANES *\n";
const char *const PLANE_HEADER =
    "*     CX        *       CY        *      CZ       *      C(m)   *\n";

struct Tolerance {
   Tolerance() { distance_for_judgement2 = 1.0e-8; }
   ~Tolerance() { distance_for_judgement2 = 1.0e-8; }
};

TEST(Planes, CardsGiveUnitNormalAndDistanceInMetres) {
   Tolerance tolerance;
   ScratchDirectory dir;
   _FFILE *input = open_card_input(dir, "* NO_BN0_PLANES *\n2\n* comment *\n2 0 0 0.2\n"
                                        "0 0 3\n");
   _PLANES *list = read_planes(input, BN0_TITLE);
   const std::string check = close_card_input(dir);
   ASSERT_EQ(list->no_planes, 2);
   const _PLANE &x = list->planes[0];
   EXPECT_DOUBLE_EQ(x.CX, 1.0);
   EXPECT_DOUBLE_EQ(x.CY, 0.0);
   EXPECT_DOUBLE_EQ(x.C, -0.1);   // x = 0.1 m
   const double on[3] = {0.1, 7.0, -3.0}, off[3] = {0.2, 0.0, 0.0};
   EXPECT_TRUE(point_on_plane(on, &x));
   EXPECT_FALSE(point_on_plane(off, &x));
   // missing fields read as 0: the plane z = 0
   EXPECT_DOUBLE_EQ(list->planes[1].CZ, 1.0);
   EXPECT_DOUBLE_EQ(list->planes[1].C, 0.0);
   EXPECT_EQ(check, std::string(BN0_TITLE) + "2\n" + PLANE_HEADER + "2 0 0 0.2\n0 0 3\n");
   free_planes(&list);
   EXPECT_EQ(list, nullptr);
}

TEST(Planes, CountZeroGivesEmptyListThatMatchesNothing) {
   Tolerance tolerance;
   ScratchDirectory dir;
   _FFILE *input = open_card_input(dir, "0\n");
   _PLANES *list = read_planes(input, "");
   close_card_input(dir);
   EXPECT_EQ(list->no_planes, 0);
   EXPECT_EQ(list->planes, nullptr);
   const double origin[3] = {0.0, 0.0, 0.0};
   _NODE a = {}, b = {};
   _EDGE edge = {};
   edge.start = &a;
   edge.end = &b;
   _NODE *nodes[1] = {&a};
   EXPECT_EQ(point_on_planes(origin, list), nullptr);
   EXPECT_EQ(node_on_planes(&a, list), nullptr);
   EXPECT_EQ(findPlaneWithEdge(list, &edge), nullptr);
   EXPECT_EQ(surface_nodes_on_planes(nodes, 1, list), nullptr);
   EXPECT_EQ(point_on_planes(origin, nullptr), nullptr);
   free_planes(&list);
}

// A negative count and (unlike a plane that could never match) a zero
// normal are card errors.
TEST(Planes, BadCardsStopWithTheirNumber) {
   const std::string header = PLANE_HEADER;
   const struct {
      std::string text;
      int         card_no;
      std::string check_before;
   } cases[] = {
       {"-1\n", 1, "-1\n"},
       // a count is held against the cards that follow before it sizes the list
       {"2000000000\n1 0 0 0.5\n", 1, "2000000000\n"},
       {"1\n0 0 0 0.5\n", 2, "1\n" + header + "0 0 0 0.5\n"},
       // an infinite normal or distance gives a plane that holds every
       // point or none
       {"1\ninf 0 0 0\n", 2, "1\n" + header + "inf 0 0 0\n"},
       {"1\n1 0 0 inf\n", 2, "1\n" + header + "1 0 0 inf\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      const CardRun run = run_cards_in_child(c.text, [](_FFILE *input) { read_planes(input, ""); });
      expect_card_error(run, c.check_before, c.card_no);
   }
   // normals too long or too short to square are still directions
   ScratchDirectory dir;
   _FFILE *input = open_card_input(dir, "2\n1e-200 0 0 3e-200\n0 2e200 0 -1e200\n");
   _PLANES *list = read_planes(input, "");
   close_card_input(dir);
   EXPECT_DOUBLE_EQ(list->planes[0].CX, 1.0);
   EXPECT_DOUBLE_EQ(list->planes[0].C, -3.0);
   EXPECT_DOUBLE_EQ(list->planes[1].CY, 1.0);
   EXPECT_DOUBLE_EQ(list->planes[1].C, 0.5);
   free_planes(&list);
   // the end of the file where a plane card is expected
   const CardRun run = run_cards_in_child("2\n1 0 0 0\n", [](_FFILE *input) { read_planes(input, ""); });
   EXPECT_EQ(run.child.status, 1);
}

TEST(Planes, ToleranceIsStrict) {
   Tolerance tolerance;
   distance_for_judgement2 = 0.25;   // tolerance 0.5 m, exact in binary
   const _PLANE z0 = {0.0, 0.0, 1.0, 0.0};
   const double at[3] = {0.0, 0.0, 0.5}, inside[3] = {0.0, 0.0, std::nextafter(0.5, 0.0)};
   EXPECT_FALSE(point_on_plane(at, &z0));
   EXPECT_TRUE(point_on_plane(inside, &z0));
}

TEST(Planes, ListTestsGiveFirstPlaneInListOrder) {
   Tolerance tolerance;
   _PLANES *list = add_plane(nullptr, 0.0, 0.0, 1.0, 0.0);   // z = 0
   list = add_plane(list, 1.0, 0.0, 0.0, 0.0);   // x = 0
   ASSERT_EQ(list->no_planes, 2);
   EXPECT_DOUBLE_EQ(list->planes[0].CZ, 1.0);   // kept in place
   _NODE a = node_at(0.0, 0.0, 0.0), b = node_at(0.0, 1.0, 0.0), c = node_at(0.0, 1.0, 1.0);
   _EDGE on_both = {}, on_x = {}, on_none = {};
   on_both.start = &a, on_both.end = &b;
   on_x.start = &b, on_x.end = &c;
   _NODE d = node_at(1.0, 1.0, 1.0);
   on_none.start = &c, on_none.end = &d;
   EXPECT_EQ(findPlaneWithEdge(list, &on_both), &list->planes[0]);
   EXPECT_EQ(findPlaneWithEdge(list, &on_x), &list->planes[1]);
   EXPECT_EQ(findPlaneWithEdge(list, &on_none), nullptr);
   EXPECT_EQ(node_on_planes(&c, list), &list->planes[1]);
   _NODE *nodes[2] = {&a, &c};
   EXPECT_EQ(surface_nodes_on_planes(nodes, 2, list), &list->planes[1]);
   EXPECT_EQ(surface_nodes_on_planes(nodes, 0, list), &list->planes[0]);
   free_planes(&list);
}

// A quadratic face is judged on its four corners; its mid nodes may bow.
TEST(Planes, SurfaceElementJudgedOnFirstFourNodes) {
   Tolerance tolerance;
   if (global_gauss == nullptr) create_global_gauss(2, 3, 5);
   set_v_element_types();
   _NODE corners[4] = {node_at(0, 0, 0), node_at(1, 0, 0), node_at(1, 1, 0), node_at(0, 1, 0)};
   _NODE bowed = node_at(0.5, 0.0, 0.3);
   _NODE *nodes[8] = {&corners[0], &corners[1], &corners[2], &corners[3],
                      &bowed,       &bowed,       &bowed,       &bowed};
   _S_ELEMENT element = {};
   element.type = QUAD_N8E4;
   element.nodes = nodes;
   const _PLANE z0 = {0.0, 0.0, 1.0, 0.0};
   EXPECT_TRUE(s_element_on_plane(&element, &z0));
   nodes[3] = &bowed;
   EXPECT_FALSE(s_element_on_plane(&element, &z0));
}

}  // namespace
