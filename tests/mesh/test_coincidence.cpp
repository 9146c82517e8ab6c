// Coincidence of points, nodes and edges within the judgement distance, also
// across the rotation of a rotating periodic model, and segment crossings.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/coincidence.h"
#include "model/mesh.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"

// Checks the coincidence predicates for points, nodes and edges, and the crossing of two segments,
// against small tables of expected return codes. The predicates read global settings, so the
// fixture points those globals at its own condition and motion records through set_model and
// clears them after each test. Points and edges are built on the stack, some of them turned by the
// fixture's angle to act as periodic images. The crossing test runs without the fixture and takes
// the judgement distance as the global holds it.
static _NODE node_at(const MY_POINT &p) {
   _NODE node{};
   node.x = p.x, node.y = p.y, node.z = p.z;
   return node;
}

// Likewise _EDGE: only its two end nodes matter.
static _EDGE edge_of(_NODE *start, _NODE *end) {
   // The edge keeps the two pointers, so the nodes must outlive it.
   _EDGE edge{};
   edge.start = start, edge.end = end;
   return edge;
}

class Coincidence : public ::testing::Test {
 protected:
   // The globals point into the fixture object, which gtest destroys after each test; left set,
   // they would dangle in the next one. The distance is put back because a test may widen it.
   void TearDown() override {
      distance_for_judgement = 1.0e-4;
      cyclics = {0, nullptr};
      motions = nullptr;
      no_motions = 0;
   }
   void set_model(int cyclic_type, bool rotating_motion, bool any_motion = true) {
      condition = _CYCLIC{};
      condition.type = cyclic_type;
      condition.angle = angle;
      cyclics = {1, &condition};
      // The address serves only as a non-null mark: no _TIME_EVOLUTION lies behind it, so this
      // holds only while the code under test does not read through it.
      motion.phi_time = rotating_motion ? reinterpret_cast<_TIME_EVOLUTION *>(&motion) : nullptr;
      motions = any_motion ? &motion : nullptr;
      no_motions = any_motion ? 1 : 0;
   }
   // p turned by +angle about z: turning it back by -angle lands on p.
   static MY_POINT image_of(const MY_POINT &p) {
      // With the angle of 30 degrees, (0.8, 0.1) goes to (0.8 * 0.866 - 0.1 * 0.5, 0.8 * 0.5 + 0.1
      // * 0.866), about (0.643, 0.487).
      return {p.x * std::cos(angle) - p.y * std::sin(angle),
              p.x * std::sin(angle) + p.y * std::cos(angle), p.z};
   }
   static constexpr double angle = M_PI / 6;
   // Must equal the distance TearDown restores, since the offsets in the tables are multiples of
   // it.
   const double D = 1.0e-4;
   _CYCLIC condition{};
   _MOTION motion{};
};

TEST_F(Coincidence, PointsWithinTheJudgementDistance) {
   const MY_POINT p = {0.3, -0.2, 0.1};
   static const struct {
      double offset;   // in judgement distances, along x
      int equal;
   } cases[] = {{0.0, 1}, {0.5, 1}, {0.99, 1}, {2.0, 0}, {-2.0, 0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.offset);
      const MY_POINT q = {p.x + c.offset * D, p.y, p.z};
      EXPECT_EQ(nearly_equal_MY_POINTS(&p, &q), c.equal);
      const _NODE a = node_at(p), b = node_at(q);
      EXPECT_EQ(nearly_equal_NODE(&a, &b), c.equal);
   }
   // An offset of 2 D, refused in the table above, now lies inside the limit.
   distance_for_judgement = 3 * D;   // the input's DISTANCE_JUDGE is what counts
   const MY_POINT q = {p.x + 2 * D, p.y, p.z};
   EXPECT_EQ(nearly_equal_MY_POINTS(&p, &q), 1);
}

TEST_F(Coincidence, RotatedImageCountsOnlyInARotatingPeriodicModel) {
   static const struct {
      int cyclic_type;
      bool rotating_motion, any_motion;
      int equal;
   } cases[] = {
      {CYCLIC_ROTATION, true, true, 1},
      {CYCLIC_ROTATION, false, true, 0},
      {CYCLIC_ROTATION, false, false, 0},   // no motion at all
      {1, true, true, 0},                   // a translation condition
      {3, true, true, 0},
   };
   const MY_POINT p = {0.8, 0.1, 0.05};
   const MY_POINT image = image_of(p);
   // A rotation keeps lengths, so after turning back these two points still lie 0.5 D and 2 D from
   // p.
   const MY_POINT near_image = {image.x + 0.5 * D, image.y, image.z};
   const MY_POINT off_image = {image.x + 2 * D, image.y, image.z};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.cyclic_type << c.rotating_motion << c.any_motion);
      set_model(c.cyclic_type, c.rotating_motion, c.any_motion);
      EXPECT_EQ(nearly_equal_MY_POINTS(&p, &image), c.equal);
      EXPECT_EQ(nearly_equal_MY_POINTS(&p, &near_image), c.equal);
      EXPECT_EQ(nearly_equal_MY_POINTS(&p, &off_image), 0);
      // Swapped, p is turned back by 30 degrees and ends 60 degrees away from image, so no row may
      // match.
      EXPECT_EQ(nearly_equal_MY_POINTS(&image, &p), 0);   // the rule turns the second point only
      const _NODE a = node_at(p), b = node_at(image);
      EXPECT_EQ(nearly_equal_NODE(&a, &b), c.equal);
   }
}

TEST_F(Coincidence, EdgesSameReversedOrApart) {
   _NODE n[4] = {node_at({0, 0, 0}), node_at({1, 0, 0}), node_at({1, 1, 0}),
                 node_at({0.5 * 1e-4, 0, 0})};
   // Both ends must agree: 1 means the same direction, -1 the opposite one, and a single shared
   // node, as in 1-2 or 0-2, gives 0.
   const _EDGE e = edge_of(&n[0], &n[1]);
   static const struct {
      int start, end, result;
   } cases[] = {
      {0, 1, 1}, {3, 1, 1},   // the same edge, one end moved by D/2
      {1, 0, -1}, {1, 3, -1}, {1, 2, 0}, {0, 2, 0}, {2, 0, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.start << "-" << c.end);
      const _EDGE f = edge_of(&n[c.start], &n[c.end]);
      EXPECT_EQ(nearly_equal_EDGE(&e, &f), c.result);
   }
}

TEST_F(Coincidence, EdgeImagesInARotatingPeriodicModel) {
   const MY_POINT p0 = {0.5, 0.0, 0.0}, p1 = {0.7, 0.1, 0.2};
   const MY_POINT q0 = image_of(p0), q1 = image_of(p1);
   _NODE e0 = node_at(p0), e1 = node_at(p1);
   _NODE f0 = node_at(q0), f1 = node_at(q1);
   const _EDGE e = edge_of(&e0, &e1), image = edge_of(&f0, &f1),
               image_reversed = edge_of(&f1, &f0);
   const _EDGE reversed = edge_of(&e1, &e0);

   set_model(CYCLIC_ROTATION, true);
   EXPECT_EQ(nearly_equal_EDGE(&e, &image), 1);
   // Rotation and reversal combined: each end matches only after turning back and swapping.
   EXPECT_EQ(nearly_equal_EDGE(&e, &image_reversed), -1);
   EXPECT_EQ(nearly_equal_EDGE(&e, &reversed), -1);

   // Without a rotating motion an image is no match, and a reversed edge is
   // still known as reversed.
   set_model(CYCLIC_ROTATION, false);
   EXPECT_EQ(nearly_equal_EDGE(&e, &image), 0);
   EXPECT_EQ(nearly_equal_EDGE(&e, &reversed), -1);
   EXPECT_EQ(nearly_equal_EDGE(&e, &e), 1);
}

TEST(SegmentCrossing, CrossingPointOrNone) {
   // Crossing is judged in x and y alone. An end at 1.00005 lies half a judgement distance past
   // p2, so it counts only with use_judgement, and the point is not pulled back to 1; a gap of
   // 1e-3 is ten distances and fails even then.
   static const struct {
      MY_POINT p1, p2, p3, p4;
      int use_judgement;
      int crosses;
      MY_POINT at;
   } cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, 0, 1, {1, 0, 0}},
      {{0, 0, 0}, {2, 0, 2}, {1, 1, 5}, {1, -1, 5}, 0, 1, {1, 0, 1}},   // z follows p1-p2
      {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 1, 1, {1, 1, 0}},
      {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, 1, 0, {}},           // parallel
      {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1, 0, {}},           // collinear
      {{0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {3, 1, 0}, 1, 0, {}},          // beyond p2
      {{0, 0, 0}, {1, 0, 0}, {1.00005, -1, 0}, {1.00005, 1, 0}, 1, 1, {1.00005, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {1.00005, -1, 0}, {1.00005, 1, 0}, 0, 0, {}},
      {{0, 0, 0}, {1, 0, 0}, {0.5, 1e-3, 0}, {0.5, 2, 0}, 1, 0, {}},    // stops short
   };
   int row = 0;
   for (const auto &c : cases) {
      SCOPED_TRACE(row++);
      // No row expects -7, so a crossing reported without writing the point fails below.
      MY_POINT out = {-7, -7, -7};
      EXPECT_EQ(cross_lineVSline2D(&c.p1, &c.p2, &c.p3, &c.p4, &out, c.use_judgement), c.crosses);
      if (!c.crosses) continue;
      EXPECT_NEAR(out.x, c.at.x, 1e-12);
      EXPECT_NEAR(out.y, c.at.y, 1e-12);
      EXPECT_NEAR(out.z, c.at.z, 1e-12);
   }
}
