// The motion block read in a child from small control inputs, its faults,
// and the frame transforms and positions of the motions it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "io/block_reader_run.h"
#include "motion/motion.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "source/time_function.h"
#include "utility/coordinate.h"
#include "utility/release.h"

namespace {

// Time variations 1 to 3 whose value is amplitude x t; the real lookup, so
// an unknown id stops as the program does.
double linear_value(double t, const _TIME_EVOLUTION *f) { return f->amplitude * t; }
// It sits at namespace scope, so the address handed to set_motion_time_functions stays valid for
// the whole process.
const _MOTION_TIME_FUNCTIONS linear_functions = {time_evolution_pointer, linear_value, nullptr};

// Amplitudes are 10, 20 and 30 for ids 1, 2 and 3, so id 3 at t = 2 gives 60. Ids beyond 3 stay
// undeclared, which the fault case with time id 9 relies on.
void declare_time_variations() {
   for (int id = 1; id <= 3; id++) {
      _TIME_EVOLUTION *te = allocate_time_evolution();
      te->id = id;
      te->amplitude = 10.0 * id;
   }
   set_motion_time_functions(&linear_functions);
}

// MOTION switch m as the analysis card sets it, and the release of the input.
void set_run(int motion, const char *release) {
   // Clearing everything first leaves only the flags of this switch set. Switch 4 sets both the
   // coil and the deformed flag; 0 leaves all of them false.
   calculation = CALCULATION{};
   calculation.coil_motion = motion == 1 || motion == 4;
   calculation.rotor_motion = motion == 2;
   calculation.deformed_motion = motion == 3 || motion == 4;
   calculation.motion = motion != 0;
   get_release(release);
   declare_time_variations();
}

// The subtraction holds only for a pointer into the motions array. Null becomes -1, which is how a
// GLOBAL_MOTION_ID of 0 shows up in the expected text.
int index_of(const _MOTION *m) { return m == nullptr ? -1 : (int)(m - motions); }

// 0 can stand for "not bound" because the declared ids start at 1.
int id_of(const _TIME_EVOLUTION *f) { return f == nullptr ? 0 : f->id; }

// What the reader left: per motion its id, type, bound time ids and axis.
void print_motions() {
   for (int i = 0; i < no_motions; i++) {
      const _MOTION &m = motions[i];
      printf("motion %d: id %d type %d times %d %d %d %d", i, m.id, m.type, id_of(m.x_time),
             id_of(m.y_time), id_of(m.z_time), id_of(m.phi_time));
      // A motion of the old release without a rotation has no coordinate, so the pointer is tested
      // before the axis is printed.
      if (m.coordinate == nullptr) printf(" axis none\n");
      else
         printf(" axis (%g %g %g) through (%g %g %g)\n", m.coordinate->EZ[0], m.coordinate->EZ[1],
                m.coordinate->EZ[2], m.coordinate->X0, m.coordinate->Y0, m.coordinate->Z0);
   }
   // The index is printed rather than the id, so that two motions sharing id 7 can be told apart:
   // "global 0" means the first was taken.
   printf("global %d\n", index_of(global_motion));
}

// The closure runs after this function has returned, so it captures by value. The release is
// copied as a pointer only, which is enough for the string literals passed here.
std::function<void()> reading(int motion, const char *release) {
   return [=] {
      set_run(motion, release);
      read_motions();
      print_motions();
   };
}

const char LIST[] = "* MOTION *  NO_MOTIONS *\n";
// The newer layout names its axis by COORD_ID on the motion card itself.
const char NEW_CARD[] =
    "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n";
// The older layout has no COORD_ID; a rotation is followed by a separate centre card giving a
// point and an axis direction.
const char OLD_CARD[] = "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID *\n";
const char CENTRE[] = "* X_CENTER * Y_CENTER * Z_CENTER *  NX  *  NY  *  NZ  *\n";
const char GLOBAL[] = "* GLOBAL_MOTION_ID *\n";

// Each expected echo puts the heading before the card it belongs to, and the heading is repeated
// for each motion. The closing number of a case equals its input lines: three for one motion, four
// when a centre card or a second motion is added. A move along x, y or z alone gives type 1, 2 or
// 3, and a rotation gives type 4. With r12.0, COORD_ID 0 binds the global z axis even when nothing
// turns.
TEST(MotionBlock, ReadsBothReleaseLayoutsAndBindsEveryMotion) {
   const BlockCase cases[] = {
       {"old release without rotation reads no centre card", "MOTION 1\n1 0 0 2 0\n0\n",
        reading(1, "r7.5"), READ_THROUGH,
        std::string(LIST) + "MOTION 1\n" + OLD_CARD + "1 0 0 2 0\n" + GLOBAL + "0\n",
        "motion 0: id 1 type 3 times 0 0 2 0 axis none\nglobal -1\n", 3},
       {"old release with a rotation reads its axis", "MOTION 1\n4 0 0 0 1\n0 0 0.5 1 0 0\n4\n",
        reading(1, "r7.5"), READ_THROUGH,
        std::string(LIST) + "MOTION 1\n" + OLD_CARD + "4 0 0 0 1\n" + CENTRE + "0 0 0.5 1 0 0\n" +
            GLOBAL + "4\n",
        "motion 0: id 4 type 4 times 0 0 0 1 axis (1 0 0) through (0 0 0.5)\nglobal 0\n", 4},
       {"COORD_ID 0 turns about the global z axis", "motion 1\n2 0 0 0 3 0\n2\n",
        reading(1, "r12.0"), READ_THROUGH,
        std::string(LIST) + "motion 1\n" + NEW_CARD + "2 0 0 0 3 0\n" + GLOBAL + "2\n",
        "motion 0: id 2 type 4 times 0 0 0 3 axis (0 0 1) through (0 0 0)\nglobal 0\n", 3},
       {"x and y together: type 0, a diagonal move", "MOTION 1\n1 1 2 0 0 0\n0\n",
        reading(1, "r12.0"), READ_THROUGH,
        std::string(LIST) + "MOTION 1\n" + NEW_CARD + "1 1 2 0 0 0\n" + GLOBAL + "0\n",
        "motion 0: id 1 type 0 times 1 2 0 0 axis (0 0 1) through (0 0 0)\nglobal -1\n", 3},
       {"two motions with one id: the first", "MOTION 2\n7 1 0 0 0 0\n7 0 2 0 0 0\n7\n",
        reading(1, "r12.0"), READ_THROUGH,
        std::string(LIST) + "MOTION 2\n" + NEW_CARD + "7 1 0 0 0 0\n" + NEW_CARD +
            "7 0 2 0 0 0\n" + GLOBAL + "7\n",
        "motion 0: id 7 type 1 times 1 0 0 0 axis (0 0 1) through (0 0 0)\n"
        "motion 1: id 7 type 2 times 0 2 0 0 axis (0 0 1) through (0 0 0)\nglobal 0\n",
        4},
   };
   for (const BlockCase &c : cases) expect_block_case(c);
}

// The faulty cards stop at their card; the lookups with their own message.
TEST(MotionBlock, FaultsStopTheRun) {
   // Cards are counted from the MOTION line as 1, so the first motion card is 2 and the card after
   // it is 3. Empty input is expected to report card 0. When MOTION 2 is followed by a single
   // motion card, the error is expected on card 1, which holds the count.
   const struct {
      const char *name;
      std::string input;
      const char *release;
      int         card;      // the card error, or -1 for the message
      std::string message;
   } cases[] = {
       {"NO_MOTIONS 0", "MOTION 0\n", "r12.0", 1, ""},
       {"another keyword", "ROTATE 1\n1 1 0 0 0 0\n0\n", "r12.0", 1, ""},
       {"a keyword beyond 15 characters", "MOTIONMOTIONMOTION 1\n1 1 0 0 0 0\n0\n", "r12.0", 1,
        ""},
       {"more motions than cards", "MOTION 100000000\n1 1 0 0 0 0\n0\n", "r12.0", 1, ""},
       {"MOTIN_ID 0", "MOTION 1\n0 1 0 0 0 0\n0\n", "r12.0", 2, ""},
       {"a negative time id", "MOTION 1\n1 0 -1 0 0 0\n0\n", "r12.0", 2, ""},
       {"a negative COORD_ID", "MOTION 1\n1 1 0 0 0 -2\n0\n", "r12.0", 2, ""},
       {"a zero axis on the centre card", "MOTION 1\n1 0 0 0 1\n0 0 0 0 0 0\n0\n", "r7.5", 3,
        ""},
       {"GLOBAL_MOTION_ID below 0", "MOTION 1\n1 1 0 0 0 0\n-1\n", "r12.0", 3, ""},
       {"the input ends before the block", "", "r12.0", 0, ""},
       {"the input ends inside the block", "MOTION 2\n1 1 0 0 0 0\n", "r12.0", 1, ""},
       {"GLOBAL_MOTION_ID not in the list", "MOTION 1\n1 1 0 0 0 0\n5\n", "r12.0", -1,
        "**** MOTION ID 5 is not found. *******\n"},
       {"an unknown time id", "MOTION 1\n1 9 0 0 0 0\n0\n", "r12.0", -1,
        "**** Time Evolution ID 9 is not found. *******\n"},
       {"an unknown COORD_ID", "MOTION 1\n1 1 0 0 0 4\n0\n", "r12.0", -1,
        "**** Coordinate ID 4 is not found. *******\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, [&] {
         set_run(1, c.release);
         read_motions();
      });
      // Card 0 is a real expectation, so only a negative number selects the message check.
      if (c.card >= 0) {
         EXPECT_EQ(run.child.status, 1);
         // Including the words after the number keeps card 1 from matching a report about card 12.
         EXPECT_NE(run.check.find("Error in card No." + std::to_string(c.card) + " in file input\n"),
                   std::string::npos)
             << run.check;
      } else {
         EXPECT_EQ(run.child.status, 1);
         EXPECT_NE(run.child.err.find(c.message), std::string::npos) << run.child.err;
      }
   }
}

// A rotor mesh may move only as its first periodic condition allows.
TEST(MotionBlock, RotorMotionsFollowTheFirstPeriodicCondition) {
   const struct {
      const char *name;
      std::string input;
      int         cyclic_type;
      double      period[3];
      bool        accepted;
   } cases[] = {
       {"x motion, period along x", "MOTION 1\n1 1 0 0 0\n1\n", CYCLIC_TRANSLATION, {0.1, 0, 0}, true},
       {"x motion, period along y", "MOTION 1\n1 1 0 0 0\n1\n", CYCLIC_TRANSLATION, {0, 0.1, 0}, false},
       {"rotation about z through the origin", "MOTION 1\n1 0 0 0 1\n0 0 0 0 0 1\n1\n",
        CYCLIC_ROTATION, {0, 0, 0}, true},
       {"rotation about an axis through (0, 0, 0.001)", "MOTION 1\n1 0 0 0 1\n0 0 0.001 0 0 1\n1\n",
        CYCLIC_ROTATION, {0, 0, 0}, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = run_block_reader(c.input, [&] {
         // Switch 2 sets only the rotor flag. With r7.5 the motion cards carry five numbers, and
         // the rotations in the table need their centre card.
         set_run(2, "r7.5");
         number_of_meshes = 2;
         // The condition is static because cyclics keeps a pointer to it, which must not depend on
         // the life of this lambda.
         static _CYCLIC condition = {};
         condition.type = c.cyclic_type;
         for (int k = 0; k < 3; k++) condition.displacement[k] = c.period[k];
         // The periodic condition has to be in place before read_motions, since the reader
         // compares the motion with it and stops on a mismatch.
         cyclics = {1, &condition};
         read_motions();
         // This line is reached only if the reader accepts the motion, so "rotor 0" in the output
         // shows both acceptance and the binding to the first motion.
         printf("rotor %d\n", index_of(rotor_motions[0]));
      });
      if (c.accepted) {
         EXPECT_EQ(run.child.status, 0) << run.child.err;
         EXPECT_NE(run.child.out.find("rotor 0\n"), std::string::npos);
      } else {
         EXPECT_EQ(run.child.status, 1);
         EXPECT_NE(run.child.err.find("cyclic data and motion data are compatible. Job is stopped.\n"),
                   std::string::npos);
      }
   }
}

// ---- transforms and positions -----------------------------------------------------------

double gap(const double *a, const double *b) {
   return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The motion points at the axis and phi of its own object, so a copy would still refer to the
// members of the source. Build it in place, as the case tables do by initialising from a
// temporary, and don't copy it afterwards.
struct MotionAt {
   _COORDINATE     axis = {};
   _TIME_EVOLUTION phi = {};
   _MOTION         m = {};
   // Translation t, and a turn by `degrees` about the unit axis k through o
   // when `turns`.
   MotionAt(const double t[3], bool turns, double degrees, const double k[3], const double o[3]) {
      m.x = t[0], m.y = t[1], m.z = t[2];
      // Returning here leaves coordinate and phi_time null, which marks a pure translation.
      if (!turns) return;
      for (int c = 0; c < 3; c++) axis.EZ[c] = k[c];
      axis.X0 = o[0], axis.Y0 = o[1], axis.Z0 = o[2];
      m.coordinate = &axis;
      // The function behind this pointer is all zero; being non-null is what marks the motion as
      // turning.
      m.phi_time = &phi;
      m.phi = degrees;
      // The angle is stored in degrees, while its cosine and sine are taken in radians. All three
      // must describe the same angle.
      m.cos_phi = std::cos(degrees * M_PI / 180);
      m.sin_phi = std::sin(degrees * M_PI / 180);
   }
};

TEST(MotionTransforms, ForwardAndReverseUndoEachOther) {
   // The axis has unit length (0.36 + 0.64 = 1) and passes beside the origin, so a turn also
   // shifts points and a wrong centre would show.
   const double k[3] = {0.6, 0.0, 0.8}, o[3] = {0.1, -0.2, 0.3}, none[3] = {0, 0, 0};
   const double t[3] = {0.03, -0.01, 0.2};
   const struct {
      const char *name;
      MotionAt    motion;
   } cases[] = {
       {"translation", MotionAt(t, false, 0, k, o)},
       {"rotation", MotionAt(none, true, 37.0, k, o)},
       {"translation and rotation", MotionAt(t, true, -123.0, k, o)},
   };
   const double p[3] = {0.25, -0.4, 0.05};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const _MOTION *m = &c.motion.m;
      double q[3] = {p[0], p[1], p[2]}, back[3];
      move_point_global(q, m);
      translated_position_by_motion(q, back, m);
      EXPECT_LT(gap(back, p), 1e-15);
      // Now the other order: the first call takes p itself, and q is overwritten.
      translated_position_by_motion(p, q, m);
      reverse_translated_position_by_motion(q, back, m);
      EXPECT_LT(gap(back, p), 1e-14);
      double in_place[3] = {p[0], p[1], p[2]};
      move_point(in_place, m);
      reverse_move_point(in_place, m);
      EXPECT_LT(gap(in_place, p), 1e-14);
      // A turned vector turns back with the cosine and sine of the angle.
      double v[3] = {1.0, 2.0, -0.5};
      const double v0[3] = {1.0, 2.0, -0.5};
      translate_vector_by_motion(v, m);
      // Without a rotation the coordinate is null, so the turn back is skipped; the vector must
      // then have come through the translation unchanged.
      if (m->phi_time != nullptr) rotate_vector(v, m->coordinate, m->cos_phi, m->sin_phi);
      EXPECT_LT(gap(v, v0), 1e-15);
   }
}

// A null motion must act as the identity, so those results are compared exactly. The quarter turn
// allows for rounding.
TEST(MotionTransforms, NullMotionAndQuarterTurns) {
   const double p[3] = {0.25, -0.4, 0.05};
   double q[3] = {p[0], p[1], p[2]}, r[3];
   move_point_global(q, nullptr);
   translated_position_by_motion(p, r, nullptr);
   EXPECT_EQ(gap(q, p), 0.0);
   EXPECT_EQ(gap(r, p), 0.0);
   reverse_translated_position_by_motion(p, r, nullptr);
   EXPECT_EQ(gap(r, p), 0.0);
   double v[3] = {1, 2, 3};
   translate_vector_by_motion(v, nullptr);
   vector_rotation(v, nullptr);
   EXPECT_EQ(v[2], 3.0);
   // A positive quarter turn about x takes z to -y (counter-clockwise seen
   // from the tip of the axis); the point moves about the axis's origin.
   const double x_axis[3] = {1, 0, 0}, origin[3] = {0, 0, 1}, none[3] = {0, 0, 0};
   const MotionAt quarter(none, true, 90.0, x_axis, origin);
   double z[3] = {0, 0, 1};
   vector_rotation(z, &quarter.m);
   const double minus_y[3] = {0, -1, 0};
   EXPECT_LT(gap(z, minus_y), 1e-15);
   double point[3] = {0, 0, 2};
   move_point_global(point, &quarter.m);
   // Relative to the axis origin (0, 0, 1) the point is (0, 0, 1); it turns to (0, -1, 0), and
   // adding the origin back gives (0, -1, 1).
   const double turned[3] = {0, -1, 1};
   EXPECT_LT(gap(point, turned), 1e-15);
}

TEST(MotionPositions, MovedPositionFollowsTheTimeFunctions) {
   set_motion_time_functions(&linear_functions);
   _TIME_EVOLUTION fx = {}, fphi = {};
   fx.amplitude = 0.5, fphi.amplitude = 30.0;
   _MOTION list[2] = {};
   list[0].x_time = &fx, list[0].type = MOTION_X;
   list[1].phi_time = &fphi, list[1].type = MOTION_ROTATION;
   list[0].phi = 7.0;   // without a rotation function the angle is left alone
   // The globals now point at a local array, so they are reset at the end. The checks in between
   // are EXPECT, which don't leave the test early and skip that reset.
   no_motions = 2, motions = list;
   // At t = 3 the x function gives 0.5 x 3 = 1.5 and the angle function 30 x 3 = 90 degrees.
   moved_position(3.0);
   EXPECT_EQ(list[0].x, 1.5);
   EXPECT_EQ(list[0].phi, 7.0);
   EXPECT_EQ(get_motion_position(&list[0]), 1.5);
   EXPECT_EQ(get_motion_position(&list[1]), 90.0);
   // The cosine of 90 degrees computed from a rounded pi is about 6e-17, not zero, hence the
   // tolerance; the sine rounds to exactly 1.
   EXPECT_NEAR(list[1].cos_phi, 0.0, 1e-16);
   EXPECT_EQ(list[1].sin_phi, 1.0);
   list[0].type = MOTION_NONE;
   // The position is chosen by type: x is still 1.5 here, but MOTION_NONE reports 0.
   EXPECT_EQ(get_motion_position(&list[0]), 0.0);
   no_motions = 0, motions = nullptr;
}

}   // namespace
