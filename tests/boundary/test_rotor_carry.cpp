// The answer carried along with a turning rotor: a square rotor of four
// nodes around the axis and its four sides, each side one unknown, turned
// by a quarter turn takes on every side the value of the side the turn
// brings onto it, with the sign of their directions; a turn that maps no
// node onto a node carries nothing; unknowns that are not the rotor's own
// (a face unknown, a combination) stay.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "boundary/rotor_carry.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/sliding_faces.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"

namespace {

class RotorCarry : public ::testing::Test {
 protected:
   void SetUp() override {
      no_unknowns = 5;   // the fifth stands for a face unknown
      for (int k = 0; k < 4; k++) {
         const double phi = M_PI / 2.0 * k;
         node[k] = _NODE{};
         node[k].x = 0.05 * std::cos(phi);
         node[k].y = 0.05 * std::sin(phi);
         node[k].z = 0.01;
      }
      // sides k -> k + 1; side 3 runs the other way, from node 0 to node 3
      for (int k = 0; k < 4; k++) {
         edge[k] = _EDGE{};
         edge[k].number = k + 1;
         edge[k].start = &node[k];
         edge[k].end = &node[(k + 1) % 4];
         term[k] = {k == 1 ? 2.0 : 1.0, k + 1, A_EDGE};   // side 1 counts twice its unknown
         potential[k] = {1, &term[k], 0, 0, nullptr, nullptr};
         edge[k].potential = &potential[k];
      }
      std::swap(edge[3].start, edge[3].end);
      model.no_nodes = 4;
      model.nodes = node;
      model.no_edges = 4;
      model.edges = edge;
      model.motion = &motion;
      motion = _MOTION{};
      motion.phi_time = reinterpret_cast<_TIME_EVOLUTION *>(&motion);   // rotates
      cyclic = _CYCLIC{};
      cyclic.type = CYCLIC_ROTATION;
      moving = _SLIDING_EDGES{};
      moving.model = &model;
      face = _SLIDING_FACE{};
      face.cyclic = &cyclic;
      face.pitch = M_PI / 2.0;
      face.moving_edges = &moving;
      faces = _SLIDING_FACES{};
      faces.count = 1;
      faces.faces = &face;
   }
   void TearDown() override {
      free_rotor_carry();
      no_unknowns = 0;
   }
   // x with the rotor turned from `from` to `to` degrees
   std::vector<double> carried(double from, double to, std::vector<double> x, bool *moved) {
      motion.phi = from;
      start_rotor_carry(&faces);
      motion.phi = to;
      double *vectors[1] = {x.data()};
      *moved = carry_with_rotors(vectors, 1, (int)x.size());
      return x;
   }

   _NODE          node[4];
   _EDGE          edge[4];
   _VARIABLE      term[4];
   _POTENTIAL     potential[4];
   _MESHED_MODEL  model = {};
   _MOTION        motion = {};
   _CYCLIC        cyclic = {};
   _SLIDING_EDGES moving = {};
   _SLIDING_FACE  face = {};
   _SLIDING_FACES faces = {};
};

}  // namespace

TEST_F(RotorCarry, EachSideTakesTheValueOfTheSideTheTurnBringsOntoIt) {
   // side values: side 0 = x1, side 1 = 2 x2, side 2 = x3, side 3 = x4
   // along 0 -> 3, i.e. against the way round
   const std::vector<double> x = {1.0, 3.0, 5.0, 7.0, 9.0};
   bool moved = false;
   const std::vector<double> y = carried(10.0, 100.0, x, &moved);
   EXPECT_TRUE(moved);
   // a quarter turn brings side k + 1 onto side k (values along the way round)
   const double round[4] = {x[0], 2.0 * x[1], x[2], -x[3]};
   const double now[4] = {y[0], 2.0 * y[1], y[2], -y[3]};
   for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(now[k], round[(k + 1) % 4]) << "side " << k;
   EXPECT_EQ(y[4], 9.0) << "not the rotor's own unknown";
   // a turn back undoes it
   const std::vector<double> back = carried(100.0, 10.0, y, &moved);
   for (int k = 0; k < 5; k++) EXPECT_DOUBLE_EQ(back[(size_t)k], x[(size_t)k]) << k;
}

TEST_F(RotorCarry, WhatTheTurnDoesNotMapStaysAsItIs) {
   const std::vector<double> x = {1.0, 3.0, 5.0, 7.0, 9.0};
   bool moved = true;
   EXPECT_EQ(carried(0.0, 45.0, x, &moved), x);
   EXPECT_FALSE(moved);
   EXPECT_EQ(carried(30.0, 30.0, x, &moved), x) << "no turn";
   // a side given as a combination of two unknowns is not the rotor's own
   _VARIABLE two[2] = {{1.0, 1, A_EDGE}, {1.0, 5, A_EDGE}};
   potential[2] = {2, two, 0, 0, nullptr, nullptr};
   const std::vector<double> y = carried(0.0, 90.0, x, &moved);
   EXPECT_TRUE(moved);
   EXPECT_EQ(y[2], 5.0) << "side 2 has no unknown of its own";
   EXPECT_EQ(y[1], 3.0) << "side 1's partner, side 2, has none to give";
   EXPECT_DOUBLE_EQ(y[0], 6.0) << "side 0 takes side 1's value";
}
