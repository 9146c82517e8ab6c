// mesh/test_unknown_numbering.cpp
// The edge rule: which edges take an A_EDGE unknown.
#include <gtest/gtest.h>

#include "boundary/boundary_cond.h"
#include "io/read_control_input.h"
#include "mesh/mesh.h"
#include "mesh/unknown_numbering.h"

namespace {

struct Settings {
   int static_on, steady, phi_gauge, condition;
};

TEST(EdgeRule, WhichEdgesTakeAnUnknown) {
   enum { PLAIN, BN0, BND, TREE, CONDUCTOR_TREE, CONTACT, HIGHER_ORDER };
   static const struct {
      int      edge;
      Settings s;
      int      expected;
   } cases[] = {
       {PLAIN, {1, 0, 0, 0}, 1},          {BN0, {1, 0, 0, 1}, 0},
       {BND, {1, 0, 0, 0}, 0},            {BND, {1, 0, 0, 1}, 1},
       {TREE, {1, 0, 0, 0}, 0},           {CONDUCTOR_TREE, {1, 0, 1, 0}, 0},   // magnetostatic
       {CONDUCTOR_TREE, {0, 0, 1, 0}, 1}, {CONDUCTOR_TREE, {0, 0, 0, 0}, 0},
       {CONDUCTOR_TREE, {1, 1, 1, 0}, 1}, {TREE, {0, 0, 1, 0}, 0},
       {CONTACT, {1, 0, 0, 0}, 0},        {HIGHER_ORDER, {1, 0, 0, 0}, 0},
   };
   const CALCULATION saved = calculation;
   const int         saved_gauge = Phi_gauge, saved_condition = far_boundary_condition;
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.edge << " " << c.s.static_on << c.s.steady
                                        << c.s.phi_gauge << c.s.condition);
      calculation = CALCULATION{};
      calculation.STATIC = c.s.static_on;
      calculation.STEADY_CURRENT = c.s.steady;
      Phi_gauge = c.s.phi_gauge;
      far_boundary_condition = c.s.condition;
      _EDGE e = {};
      e.Bn0 = c.edge == BN0;
      e.bnd = c.edge == BND;
      e.tree = c.edge == TREE || c.edge == CONDUCTOR_TREE;
      e.cnd = c.edge == CONDUCTOR_TREE;
      e.regular_contact = c.edge == CONTACT;
      e.high_order_boundary = c.edge == HIGHER_ORDER;
      EXPECT_EQ(unknown_A_edge(&e), c.expected);
   }
   calculation = saved;
   Phi_gauge = saved_gauge;
   far_boundary_condition = saved_condition;
}

}  // namespace
