// mesh/test_potential.cpp
// Unknown maps: the merge rule with its free-slot reuse, copying, growth
// past one pool block, node unknowns and periodic nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mesh/meshed_model.h"
#include "mesh/periodic_test_support.h"
#include "mesh/potential.h"
#include "mesh/unknown_map_support.h"
#include "model/mesh.h"
#include "support/test_support.h"

namespace {

void expect_terms(const _POTENTIAL *p, std::initializer_list<Term> terms) {
   ASSERT_NE(p, nullptr);
   ASSERT_EQ(p->no_variables, (int)terms.size());
   int k = 0;
   for (const Term &t : terms) {
      EXPECT_EQ(p->variables[k].unknown, t.unknown) << k;
      EXPECT_EQ(p->variables[k].type, t.type) << k;
      EXPECT_EQ(p->variables[k].coefficient, t.coefficient) << k;
      k++;
   }
}


TEST_F(UnknownMaps, MergeRule) {
   int counter = 0;
   _POTENTIAL *p = add_variable_to_potential(nullptr, 5, 1.0, A_EDGE, &counter);
   p = add_variable_to_potential(p, 5, 1.0, A_EDGE, &counter);
   expect_terms(p, {{5, A_EDGE, 2.0}});
   EXPECT_EQ(counter, 1);
   EXPECT_EQ(add_variable_to_potential(nullptr, 3, 0.0, A_EDGE, &counter), nullptr);
   EXPECT_EQ(add_variable_to_potential(p, 3, 0.0, A_EDGE, &counter), p);
   expect_terms(p, {{5, A_EDGE, 2.0}});
   // a released slot takes the new term with its own coefficient
   _POTENTIAL *q = map_of({{7, A_EDGE, 1.0}});
   remove_variable(q, A_EDGE);
   q = set_variable(q, PHI_NODE, 9, 1.0);
   expect_terms(q, {{9, PHI_NODE, 1.0}});
   _POTENTIAL *r = map_of({{3, FREE_SLOT, 0.5}, {4, A_EDGE, 1.0}});
   counter = 0;
   r = add_variable_to_potential(r, 4, 1.0, A_EDGE, &counter);
   expect_terms(r, {{4, A_EDGE, 1.0}, {4, A_EDGE, 1.0}});
   EXPECT_EQ(counter, 0);
   double vector[5] = {};
   add_value_in_vector_for_potential(vector, r, 1.0);
   EXPECT_EQ(vector[3], 2.0);
   // the first of two terms of one kind is found
   _POTENTIAL *two = map_of({{1, OMEGA_NODE, 1.0}, {2, OMEGA_NODE, 1.0}});
   EXPECT_EQ(find_variable(two, OMEGA_NODE), &two->variables[0]);
   EXPECT_EQ(find_variable(two, A_EDGE), nullptr);
   EXPECT_EQ(find_variable(nullptr, A_EDGE), nullptr);
}

// Maps grown from a reserved run keep the merge rule, sit side by side in
// the run, and take pool runs once the room is used up.
TEST_F(UnknownMaps, GrowthFromReservedRoom) {
   _POTENTIAL *a = map_of({{1, A_EDGE, 1.0}});
   _POTENTIAL *b = map_of({{2, A_EDGE, 1.0}});
   _POTENTIAL *c = map_of({{3, A_EDGE, 1.0}});
   _TERM_ROOM room = reserve_terms(4);
   _VARIABLE *first = room.next;
   int counter = 0;
   a = add_variable_to_potential_in(a, 7, -1.0, A_EDGE_THIN, &counter, &room);
   a = add_variable_to_potential_in(a, 7, 0.5, A_EDGE_THIN, &counter, &room);
   b = add_variable_to_potential_in(b, 8, 1.0, A_EDGE_THIN, &counter, &room);
   c = add_variable_to_potential_in(c, 9, 1.0, A_EDGE_THIN, &counter, &room);
   expect_terms(a, {{1, A_EDGE, 1.0}, {7, A_EDGE_THIN, -0.5}});
   expect_terms(b, {{2, A_EDGE, 1.0}, {8, A_EDGE_THIN, 1.0}});
   expect_terms(c, {{3, A_EDGE, 1.0}, {9, A_EDGE_THIN, 1.0}});
   EXPECT_EQ(a->variables, first);
   EXPECT_EQ(b->variables, first + 2);
   EXPECT_TRUE(c->variables < first || c->variables >= first + 4);
   EXPECT_EQ(room.left, 0);
   EXPECT_EQ(counter, 3);
   _TERM_ROOM none = reserve_terms(0);
   _POTENTIAL *d = add_variable_to_potential_in(nullptr, 4, 2.0, A_EDGE, &counter, &none);
   expect_terms(d, {{4, A_EDGE, 2.0}});
}

// A put term takes the first free slot, else is appended from the room
// (counted), and never merges into a term of its own unknown and kind.
TEST_F(UnknownMaps, PutTermTakesAFreeSlotElseAppendsAndNeverMerges) {
   _POTENTIAL *slotted = map_of({{1, FREE_SLOT, 0.5}, {5, A_EDGE, 2.0}});
   _POTENTIAL *full = map_of({{2, A_EDGE, 1.0}});
   _TERM_ROOM room = reserve_terms(2);
   _VARIABLE *first = room.next;
   int counter = 0;
   slotted = put_term_in(slotted, {-1.0, 7, A_EDGE}, &counter, &room);
   expect_terms(slotted, {{7, A_EDGE, -1.0}, {5, A_EDGE, 2.0}});
   EXPECT_EQ(counter, 0);
   full = put_term_in(full, {1.0, 2, A_EDGE}, &counter, &room);
   expect_terms(full, {{2, A_EDGE, 1.0}, {2, A_EDGE, 1.0}});
   EXPECT_EQ(full->variables, first);
   EXPECT_EQ(counter, 1);
   _POTENTIAL *fresh = put_term_in(nullptr, {0.5, 3, A_EDGE}, nullptr, &room);
   expect_terms(fresh, {{3, A_EDGE, 0.5}});
}

TEST_F(UnknownMaps, CopyAppendsWithoutMerging) {
   _POTENTIAL *src = map_of({{2, A_EDGE, 1.5}, {3, PHI_NODE, -1.0}});
   EXPECT_EQ(potential_copy(nullptr, src, 0.0), nullptr);
   _POTENTIAL *dst = map_of({{2, A_EDGE, 1.0}});
   dst = potential_copy(dst, src, -1.0);
   expect_terms(dst, {{2, A_EDGE, 1.0}, {2, A_EDGE, -1.5}, {3, PHI_NODE, 1.0}});
   _POTENTIAL *clone = potential_clone(dst);
   EXPECT_NE(clone->variables, dst->variables);
   expect_terms(clone, {{2, A_EDGE, 1.0}, {2, A_EDGE, -1.5}, {3, PHI_NODE, 1.0}});
   EXPECT_EQ(potential_clone(nullptr), nullptr);
}

// A map longer than one pool block keeps every term, in order.
TEST_F(UnknownMaps, MapLargerThanOneBlock) {
   const int   n = 40001;
   _POTENTIAL *p = potential_allocate(n);
   for (int k = 0; k < n; k++) p->variables[k] = {1.0, k + 1, A_EDGE};
   p = potential_reallocate(p, 1);
   ASSERT_EQ(p->no_variables, n + 1);
   EXPECT_EQ(p->variables[n].unknown, 0);   // grown terms start at zero
   p->variables[n] = {1.0, n + 1, A_EDGE};
   for (int k = 0; k < n; k++) ASSERT_EQ(p->variables[k].unknown, k + 1);
   std::vector<double> vector(n + 1, 0.0);
   add_value_in_vector_for_potential(vector.data(), p, 2.0);
   EXPECT_EQ(vector[0], 2.0);
   EXPECT_EQ(vector[n - 1], 2.0);
   EXPECT_EQ(vector[n], 2.0);
}

TEST_F(UnknownMaps, NodeUnknownsCountOnFromLast) {
   _NODE node = {};
   EXPECT_EQ(define_unknowns_to_node(&node, 7, PHI_NODE), 8);
   EXPECT_EQ(define_unknowns_to_node(&node, 8, PHI_NODE), 8);   // already has one
   EXPECT_EQ(define_unknowns_to_node(&node, 8, OMEGA_NODE), 9);
   expect_terms(node.potential, {{8, PHI_NODE, 1.0}, {9, OMEGA_NODE, 1.0}});
}

// ---- node unknowns along periodic links ----------------------------------------------

class PeriodicNodes : public UnknownMaps {
 protected:
   void SetUp() override {
      create_mesh_pools();
      clear_nodes();
   }
   void clear_nodes() {
      for (int k = 0; k < 4; k++) {
         node[k] = _NODE{};
         node[k].number = 11 + k;
      }
   }
   void TearDown() override {
      free_mesh_pools();
      UnknownMaps::TearDown();
   }
   // The two links a face pair leaves: source to image with sign 1 and back.
   void link(int source, int image, const _CYCLIC *condition) {
      add_cyclic_node(&node[source], &node[image], condition, 1);
      add_cyclic_node(&node[image], &node[source], condition, 0);
   }
   _NODE node[4];
};

// The image already holds (12, PHI_NODE, 1.0): its source shares it, with
// the sign of the condition, and last stays; numbered first, the source
// takes last + 1 and hands it to the image.
TEST_F(PeriodicNodes, SourceAndImageShareOneUnknown) {
   for (int symmetricity : {0, 1}) {
      SCOPED_TRACE(symmetricity);
      const double sign = symmetricity == 1 ? -1.0 : 1.0;
      InstalledConditions conditions({translation_condition(1, 0, 0, symmetricity)});
      clear_nodes();
      link(0, 1, &cyclics.cyclic[0]);
      node[1].potential = set_variable(nullptr, PHI_NODE, 12, 1.0);
      EXPECT_EQ(define_unknowns_to_node(&node[0], 20, PHI_NODE), 20);
      expect_terms(node[0].potential, {{12, PHI_NODE, sign}});
      expect_terms(node[1].potential, {{12, PHI_NODE, 1.0}});

      node[0].potential = node[1].potential = nullptr;
      EXPECT_EQ(define_unknowns_to_node(&node[0], 20, PHI_NODE), 21);
      EXPECT_EQ(define_unknowns_to_node(&node[1], 21, PHI_NODE), 21);
      expect_terms(node[0].potential, {{21, PHI_NODE, 1.0}});
      expect_terms(node[1].potential, {{21, PHI_NODE, sign}});
   }
}

// A corner of two conditions: 0 -> 1 and 2 -> 3 under an anti-periodic
// condition, 0 -> 2 and 1 -> 3 under a periodic one, so node 3 is reached
// along two paths. In every order of numbering the four share one unknown
// with the signs 1, -1, 1, -1 relative to node 0.
TEST_F(PeriodicNodes, CornerOfTwoConditionsSharesOneUnknownInAnyOrder) {
   InstalledConditions conditions(
       {translation_condition(1, 0, 0, 1), translation_condition(0, 1, 0, 0)});
   link(0, 1, &cyclics.cyclic[0]);
   link(2, 3, &cyclics.cyclic[0]);
   link(0, 2, &cyclics.cyclic[1]);
   link(1, 3, &cyclics.cyclic[1]);
   const double relative[4] = {1, -1, 1, -1};
   int order[4] = {0, 1, 2, 3};
   do {
      SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3]);
      for (_NODE &n : node) n.potential = nullptr;
      int last = 4;
      for (int k : order) last = define_unknowns_to_node(&node[k], last, OMEGA_NODE);
      EXPECT_EQ(last, 5);
      const double first = relative[order[0]];
      for (int k = 0; k < 4; k++)
         expect_terms(node[k].potential, {{5, OMEGA_NODE, relative[k] * first}});
   } while (std::next_permutation(order, order + 4));
}

// Two conditions that undo each other (90 and 270 degrees on a quarter):
// node 0's image is node 1, whose image is node 0 again. Whichever node is
// numbered, the search comes back to it and the run stops naming it.
TEST_F(PeriodicNodes, LinksThatLeadBackStop) {
   InstalledConditions conditions({rotation_condition(90, 0), rotation_condition(270, 0)});
   link(0, 1, &cyclics.cyclic[0]);
   link(1, 0, &cyclics.cyclic[1]);
   link(2, 3, &cyclics.cyclic[0]);   // an ordinary pair beside them
   for (int start : {0, 1}) {
      const ChildResult child =
          run_in_child([&] { define_unknowns_to_node(&node[start], 0, PHI_NODE); });
      EXPECT_EQ(child.status, 1);
      const std::string message = "**** periodic links of node " +
                                  std::to_string(node[start].number) +
                                  " form a cycle. Job stops. ****\n";
      EXPECT_EQ(child.err.rfind(message, 0), 0u) << child.err;
   }
   EXPECT_EQ(define_unknowns_to_node(&node[2], 0, PHI_NODE), 1);
   expect_terms(node[3].potential, {{1, PHI_NODE, 1.0}});
}

TEST_F(UnknownMaps, TermInCyclicNodeTakesTheConditionsSign) {
   _CYCLIC periodic = translation_condition(1, 0, 0, 0), anti = translation_condition(1, 0, 0, 1);
   _POTENTIAL *p = set_variable_in_cyclic_node(&periodic, nullptr, PHI_NODE, 3, 1.0);
   p = set_variable_in_cyclic_node(&anti, p, A_EDGE, 4, 2.0);
   expect_terms(p, {{3, PHI_NODE, 1.0}, {4, A_EDGE, -2.0}});
}

}  // namespace
