// The helical twist of a mesh: the nodes of a KORVA mesh turned about the z
// axis by 2 pi z / PITCH when the first periodic condition is helical and
// asks for it, checked against the rotation worked by hand; and every case
// in which the mesh must stay as it was read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/block_mesh.h"
#include "mesh/mesh_input.h"
#include "mesh/mesh_test_support.h"

static const double PITCH = 0.4;   // m

struct Point {
   double x, y, z;
};

// A triangle on the first three points, every other point loose; numbers
// from 1 in the order given.
static std::string korva_mesh(const std::vector<Point> &points) {
   std::string text = "GRID (I8,3E16.8)\n";
   for (size_t k = 0; k < points.size(); k++)
      text += node_line((int)k + 1, points[k].x, points[k].y, points[k].z);
   return text + "-1\nCONC\n1 203 1 1 2 3\n-1\n";
}

static _CYCLIC helical(double pitch, int deform) {
   _CYCLIC c = {};
   c.type = CYCLIC_SCREW;
   c.pitch = pitch;
   c.deform = deform;
   return c;
}

class HelicalTwist : public MeshRun {
 protected:
   // The points as "pre_geom", through the mesh input under the given
   // periodic conditions.
   _MESHED_MODEL *input(const std::vector<Point> &points, std::vector<_CYCLIC> conditions) {
      release_read_model();
      write("pre_geom", korva_mesh(points));
      held = std::move(conditions);
      cyclics = {(int)held.size(), held.empty() ? nullptr : held.data()};
      _MESHED_MODEL *model = set_meshed_model();
      input_mesh_data(model);
      return model;
   }
   void TearDown() override {
      cyclics = {0, nullptr};
      MeshRun::TearDown();
   }
   std::vector<_CYCLIC> held;
};

static void expect_nodes_at(const _MESHED_MODEL *m, const std::vector<Point> &expected) {
   ASSERT_EQ(m->no_nodes, (int)expected.size());
   for (int k = 0; k < m->no_nodes; k++) {
      SCOPED_TRACE("node " + std::to_string(m->nodes[k].number));
      EXPECT_NEAR(m->nodes[k].x, expected[k].x, 1e-12);
      EXPECT_NEAR(m->nodes[k].y, expected[k].y, 1e-12);
      EXPECT_DOUBLE_EQ(m->nodes[k].z, expected[k].z);   // z is never touched
   }
}

TEST_F(HelicalTwist, NodesTurnByTheirHeightOverThePitch) {
   const double h = std::sqrt(0.5);
   static const struct {
      Point from, to;
   } cases[] = {
       {{1, 0, PITCH / 4}, {0, 1, PITCH / 4}},                // a quarter turn, anticlockwise
       {{1, 0, -PITCH / 4}, {0, -1, -PITCH / 4}},             // below z = 0 it turns back
       {{1, 0, PITCH}, {1, 0, PITCH}},                        // a full turn comes home
       {{0, 2, PITCH / 2}, {0, -2, PITCH / 2}},               // half a turn, off the x axis
       {{1, 1, PITCH / 8}, {0, 2 * h, PITCH / 8}},            // the radius is kept
       {{0.3, -0.2, 0}, {0.3, -0.2, 0}},                      // z = 0 does not move
       {{0, 0, 0.123}, {0, 0, 0.123}},                        // nor does the axis
       {{1, 0, 3 * PITCH / 4}, {0, -1, 3 * PITCH / 4}},       // past half a turn
   };
   std::vector<Point> from, to;
   for (const auto &c : cases) {
      from.push_back(c.from);
      to.push_back(c.to);
   }
   const _MESHED_MODEL *m = input(from, {helical(PITCH, 1)});
   expect_nodes_at(m, to);
   for (int k = 0; k < m->no_nodes; k++) EXPECT_EQ(m->nodes[k].number, k + 1);
}

TEST_F(HelicalTwist, NegativePitchTurnsClockwise) {
   const _MESHED_MODEL *m = input({{1, 0, PITCH / 4}, {0, 1, PITCH / 4}, {0, 0, 0}},
                                  {helical(-PITCH, 1)});
   expect_nodes_at(m, {{0, -1, PITCH / 4}, {1, 0, PITCH / 4}, {0, 0, 0}});
}

// Node coordinates in the mesh file's unit are scaled before the twist, so
// the pitch is a length in metres whatever UNIT says.
TEST_F(HelicalTwist, PitchIsInMetresForAMillimetreMesh) {
   release_read_model();
   write("pre_geom", "UNIT MM\n" + korva_mesh({{1000, 0, 100}, {0, 0, 0}, {0, 0, 1}}));
   held = {helical(PITCH, 1)};
   cyclics = {1, held.data()};
   _MESHED_MODEL *m = set_meshed_model();
   input_mesh_data(m);
   expect_nodes_at(m, {{0, 1, 0.1}, {0, 0, 0}, {0, 0, 0.001}});
}

TEST_F(HelicalTwist, MeshStaysAsReadUnlessTheFirstConditionTwists) {
   _CYCLIC rotation = {};
   rotation.type = CYCLIC_ROTATION;
   rotation.angle = M_PI / 2;
   rotation.pitch = PITCH;   // a stray pitch on another kind twists nothing
   rotation.deform = 1;
   const struct {
      const char          *name;
      std::vector<_CYCLIC> conditions;
   } cases[] = {
       {"no periodic condition", {}},
       {"helical with DEFORM 0", {helical(PITCH, 0)}},
       {"a rotation first, the helical one second", {rotation, helical(PITCH, 1)}},
       {"helical with PITCH 0", {helical(0.0, 1)}},
   };
   const std::vector<Point> points = {{1, 0, PITCH / 4}, {0, 2, -PITCH / 8}, {0.5, 0.5, PITCH}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const _MESHED_MODEL *m = input(points, c.conditions);
      ASSERT_EQ(m->no_nodes, 3);
      for (int k = 0; k < 3; k++) {
         EXPECT_EQ(m->nodes[k].x, points[k].x);
         EXPECT_EQ(m->nodes[k].y, points[k].y);
         EXPECT_EQ(m->nodes[k].z, points[k].z);
      }
   }
}

// The rotor meshes of a rotating run are read after the twist and keep
// their shape; only the main mesh was drawn for the screw.
TEST_F(HelicalTwist, RotorMeshesAreNotTwisted) {
   calculation.rotor_motion = 1;
   number_of_meshes = 2;
   const std::vector<Point> points = {{1, 0, PITCH / 4}, {0, 0, 0}, {0, 0, 1}};
   write("rotor_mesh", korva_mesh(points));
   const _MESHED_MODEL *stator = input(points, {helical(PITCH, 1)});
   ASSERT_NE(stator->next, nullptr);
   expect_nodes_at(stator, {{0, 1, PITCH / 4}, {0, 0, 0}, {0, 0, 1}});
   expect_nodes_at(stator->next, points);
}

// A block mesh is never twisted: the mesh input leaves the generator's nodes
// exactly where the generator alone puts them.
TEST_F(HelicalTwist, BlockMeshIsNeverTwisted) {
   double ones[] = {1.0, 1.0};
   const mesh_of_block axis = {0.1, 0.2, 0.3, 0.4, 1, ones, 1, ones, 1, ones};
   x_mesh = y_mesh = z_mesh = axis;
   element_type = division_type = hybrid = 0;
   pre_mesh_file = 0;

   _MESHED_MODEL *straight = set_meshed_model();
   generate_block_mesh(straight);
   std::vector<Point> expected;
   for (int k = 0; k < straight->no_nodes; k++)
      expected.push_back({straight->nodes[k].x, straight->nodes[k].y, straight->nodes[k].z});
   release_read_model();

   held = {helical(PITCH, 1)};
   cyclics = {1, held.data()};
   _MESHED_MODEL *m = set_meshed_model();
   input_mesh_data(m);
   ASSERT_EQ(m->no_nodes, (int)expected.size());
   ASSERT_GT(m->no_nodes, 0);
   for (int k = 0; k < m->no_nodes; k++) {
      EXPECT_EQ(m->nodes[k].x, expected[k].x);
      EXPECT_EQ(m->nodes[k].y, expected[k].y);
      EXPECT_EQ(m->nodes[k].z, expected[k].z);
   }
}
