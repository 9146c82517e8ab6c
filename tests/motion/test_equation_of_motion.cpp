// The theta step of a mechanical system, in process, on systems made by
// hand: closed forms of one step, friction and breakaway, end stops,
// dampers and ranges, the fixed-displacement mode, the momentum-keeping
// mass, and the stop of a tabulated mass that turns non-positive; and the
// binary state record of a system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "motion/dynamic_motion.h"
#include "motion/motion_history.h"
#include "settings/run_settings.h"
#include "support/test_support.h"
#include "utility/exit.h"
#include "utility/files.h"
#include "utility/my_math.h"
#include "utility/xy_table.h"

namespace {

// One system with its card data, ready for a step.
struct HAND_MADE {
   _MECHANICAL_SYSTEM system = {};
   _DYNAMIC_MOTION    dynamic = {};
   explicit HAND_MADE(double mass, double x0 = 0, double v0 = 0) {
      system.mass = system.previous_mass = mass;
      system.lower_limit = NO_LOWER_BOUND;
      system.upper_limit = NO_UPPER_BOUND;
      dynamic.system = &system;
      dynamic.position = x0, dynamic.velocity = v0;
      dynamic.direction = 3;
   }
   // A weak-coupling step of length h ending at t.
   int step(double h, double *t = nullptr, double *dt_out = nullptr) {
      double time = t != nullptr ? *t : h, dt = h;
      set_previous_motion(&dynamic);
      const int changed = dynamic_evolution(time, dt, &dynamic);
      if (t != nullptr) *t = time;
      if (dt_out != nullptr) *dt_out = dt;
      return changed;
   }
};

struct THETA {
   explicit THETA(double theta) : kept(theta_motion) { theta_motion = theta; }
   ~THETA() { theta_motion = kept; }
   double kept;
};

TEST(EquationOfMotion, OneStepOfAConstantForceAndOfASpring) {
   const double m = 2, F = 3, h = 0.1;
   for (double theta : {1.0, 0.5}) {
      THETA use(theta);
      HAND_MADE part(m, 0.25);
      part.system.const_force = F;
      part.step(h);
      EXPECT_NEAR(part.dynamic.velocity, F * h / m, 1e-15);
      EXPECT_NEAR(part.dynamic.position, 0.25 + theta * F * h * h / m, 1e-15);
   }
   // The linearised trapezoidal step of a spring: A = m/h + k h / 4.
   THETA use(0.5);
   const double k = 200, x0 = 0.01;
   _SPRING spring = {0, NO_LOWER_BOUND, NO_UPPER_BOUND, k, 0.0, nullptr, 1};
   HAND_MADE part(m, x0);
   part.system.springs = &spring, part.system.no_springs = 1;
   part.step(h);
   const double v1 = -k * x0 / (m / h + k * h / 4);
   EXPECT_NEAR(part.dynamic.velocity, v1, 1e-15);
   EXPECT_NEAR(part.dynamic.position, x0 + h * v1 / 2, 1e-15);
}

TEST(EquationOfMotion, StaticFrictionHoldsUntilTheForceExceedsIt) {
   THETA use(0.5);
   const double m = 1, h = 0.1, fs = 2;
   struct CASE {
      double force;
      bool   moves;
   } cases[] = {{2.0, false}, {-2.0, false}, {2.0 + 1e-9, true}, {-3.0, true}};
   for (const CASE &c : cases) {
      HAND_MADE part(m, 0.5);
      part.system.const_force = c.force, part.system.static_friction = fs;
      part.step(h);
      // No sliding friction: a part that moves takes the full force.
      EXPECT_NEAR(part.dynamic.velocity, c.moves ? c.force * h / m : 0.0, 1e-15) << c.force;
      EXPECT_EQ(part.dynamic.position == 0.5, !c.moves) << c.force;
   }
   // Strong coupling: a start force under the friction and an iterate's
   // force above it move the part for the fraction (|Fb| - fs)/|Fb - Fa| of
   // the step, starting with +fs.
   HAND_MADE part(m, 0.5);
   part.system.static_friction = fs;
   set_previous_motion(&part.dynamic);
   part.dynamic.force = 5;   // the iterate's magnetic force
   double t = h, dt = h;
   const double change = iter_dynamic_evolution(&part.dynamic, t, dt);
   const double hb = h * (5 - fs) / 5;
   EXPECT_NEAR(part.dynamic.velocity, (0.5 * 5 + 0.5 * fs) * hb / m, 1e-15);
   EXPECT_NEAR(change, hb * part.dynamic.velocity / 2, 1e-15);
   EXPECT_EQ(dt, h);
}

TEST(EquationOfMotion, EndStops) {
   THETA use(0.5);
   const double h = 0.01;
   // Moving up, pushed below the lower stop: it rests on the stop.
   HAND_MADE up(1, 0.001, 0.01);
   up.system.lower_limit = 0, up.system.const_force = -1000;
   up.step(h);
   EXPECT_EQ(up.dynamic.position, 0.0);
   EXPECT_EQ(up.dynamic.velocity, 0.0);
   // Down through the stop at constant speed with restitution e: the
   // overshoot comes back times e and the speed turns with e.
   for (double e : {1.0, 0.5, 0.0}) {
      HAND_MADE down(1, 0.003, -1);
      down.system.lower_limit = 0, down.system.lower_reflection = e;
      down.step(h);
      EXPECT_NEAR(down.dynamic.position, 0.007 * e, 1e-15) << e;
      EXPECT_NEAR(down.dynamic.velocity, e, 1e-15) << e;
   }
   // The upper stop mirrors it; one that needs more than the step to be
   // reached at the start speed rests on it.
   HAND_MADE upper(1, 0.997, 1);
   upper.system.upper_limit = 1, upper.system.upper_reflection = 1;
   upper.step(h);
   EXPECT_NEAR(upper.dynamic.position, 0.993, 1e-15);
   EXPECT_NEAR(upper.dynamic.velocity, -1, 1e-15);
   HAND_MADE late(1, 0.5, 1);
   late.system.upper_limit = 1, late.system.upper_reflection = 1, late.system.const_force = 1e6;
   late.step(h);
   EXPECT_EQ(late.dynamic.position, 1.0);
   EXPECT_EQ(late.dynamic.velocity, 0.0);
}

TEST(EquationOfMotion, DampersAndRanges) {
   _POLYNOMINAL *p = create_polynominal(3);
   p->c[0] = 0.5, p->c[1] = 2, p->c[2] = 1;
   _XY_TABLE *c1 = create_xy_table(0, 2, 2);
   c1->x[0] = 0, c1->x[1] = 1, c1->y[0][0] = 1, c1->y[0][1] = 3;
   _XY_TABLE *g = create_xy_table(0, 2, 2);
   g->x[0] = -1, g->x[1] = 1, g->y[0][0] = 4, g->y[0][1] = -4;
   struct CASE {
      _DAMPER d;
      double  x, v, F, dFdx, dFdv;
   } cases[] = {
       {{0, NO_LOWER_BOUND, NO_UPPER_BOUND, p, nullptr, 1, nullptr, 1}, 0.2, 0.0, 0, 0, 0},
       {{0, NO_LOWER_BOUND, NO_UPPER_BOUND, p, nullptr, 1, nullptr, 1}, 0.2, 1.0, -3.5, 0, -4},
       {{0, NO_LOWER_BOUND, NO_UPPER_BOUND, p, nullptr, 1, nullptr, 1}, 0.2, -1.0, 3.5, 0, -4},
       {{1, NO_LOWER_BOUND, NO_UPPER_BOUND, nullptr, nullptr, 1, c1, 1}, 0.5, 2.0, -4, -4, -2},
       {{2, NO_LOWER_BOUND, NO_UPPER_BOUND, nullptr, g, 1, nullptr, 1}, 0.5, 0.5, -2, 0, -4},
       // The range bounds the position for every type.
       {{2, 0.6, NO_UPPER_BOUND, nullptr, g, 1, nullptr, 1}, 0.5, 0.5, 0, 0, 0},
       {{1, 0.0, 0.0, nullptr, nullptr, 1, c1, 1}, 0.0, 2.0, -2, -4, -1},
   };
   for (CASE &c : cases) {
      double F = 9, dFdx = 9, dFdv = 9;
      damper_force(&c.d, c.x, c.v, &F, &dFdx, &dFdv);
      EXPECT_NEAR(F, c.F, 1e-15) << c.d.damper_type << " " << c.v;
      EXPECT_NEAR(dFdx, c.dFdx, 1e-15) << c.d.damper_type << " " << c.v;
      EXPECT_NEAR(dFdv, c.dFdv, 1e-15) << c.d.damper_type << " " << c.v;
   }
   // A spring acts inside its range only; 0 to 0 is the one point 0.
   _SPRING spring = {0, 0.0, 0.0, 10, 1, nullptr, 1};
   double F = 9, K = 9;
   spring_force(&spring, 0.0, &F, &K);
   EXPECT_EQ(F, 10.0);
   EXPECT_EQ(K, -10.0);
   spring_force(&spring, 1e-12, &F, &K);
   EXPECT_EQ(F, 0.0);
   EXPECT_EQ(K, 0.0);
   delete_polynominal(&p);
   delete_xy_table(&c1);
   delete_xy_table(&g);
}

TEST(EquationOfMotion, FixedDisplacementChoosesTheStep) {
   THETA use(0.5);
   const double delta = 0.002, h = 0.01;
   // A force under 1e-8: the part moves by delta, the step stays.
   HAND_MADE idle(1, 0, 0);
   idle.system.const_displacement = delta, idle.dynamic.delta_position = delta;
   idle.system.const_force = -1e-9;
   double t = 1.0, dt = 0;
   EXPECT_EQ(idle.step(h, &t, &dt), 0);
   EXPECT_EQ(idle.dynamic.position, delta);
   EXPECT_EQ(t, 1.0);
   EXPECT_EQ(dt, h);
   // A force F from rest: delta in tau = sqrt(2 m delta / F); the caller's
   // time becomes the start plus tau.
   const double m = 0.5, F = 4;
   HAND_MADE pushed(m, 0, 0);
   pushed.system.const_displacement = delta, pushed.dynamic.delta_position = delta;
   pushed.system.const_force = F;
   t = 1.0;
   EXPECT_EQ(pushed.step(h, &t, &dt), 1);
   const double tau = std::sqrt(2 * m * delta / F);
   EXPECT_NEAR(dt, tau, 1e-15);
   EXPECT_NEAR(t, 1.0 - h + tau, 1e-15);
   EXPECT_EQ(pushed.dynamic.position, delta);
   EXPECT_NEAR(pushed.dynamic.velocity, F * tau / m, 1e-14);
   // An effective force of 0 while moving (the spring's pull balanced by
   // its stiffness over the step): the time to cover delta at the speed.
   HAND_MADE coasting(m, 0, -2);
   coasting.system.const_displacement = delta, coasting.dynamic.delta_position = delta;
   _SPRING pull = {0, NO_LOWER_BOUND, NO_UPPER_BOUND, 100, -0.01, nullptr, 1};
   coasting.system.springs = &pull, coasting.system.no_springs = 1;
   t = 1.0;
   EXPECT_EQ(coasting.step(h, &t, &dt), 1);
   EXPECT_NEAR(dt, delta / 2, 1e-15);
   EXPECT_NEAR(t, 1.0 - h + delta / 2, 1e-15);
   EXPECT_EQ(coasting.dynamic.position, -delta);
   EXPECT_EQ(coasting.dynamic.velocity, -2.0);
   // Without a step to keep (no sliding faces) the step is the ordinary one.
   HAND_MADE plain(m, 0, 0);
   plain.system.const_displacement = delta, plain.system.const_force = F;
   set_delta_position_in_dynamic_motion(&plain.dynamic, false);
   EXPECT_EQ(plain.dynamic.delta_position, 0.0);
   t = 1.0;
   EXPECT_EQ(plain.step(h, &t, &dt), 0);
   EXPECT_NEAR(plain.dynamic.position, F * h * h / (2 * m), 1e-15);
   set_delta_position_in_dynamic_motion(&plain.dynamic, true);
   EXPECT_EQ(plain.dynamic.delta_position, delta);
}

TEST(EquationOfMotion, TabulatedMass) {
   THETA use(0.5);
   _XY_TABLE *table = create_xy_table(0, 2, 2);
   table->x[0] = 0, table->x[1] = 1, table->y[0][0] = 2, table->y[0][1] = 1;
   // The momentum is kept where the mass changes: half the mass, twice the
   // speed.
   HAND_MADE part(2, 1, 0.5);
   part.system.mass_table = table, part.system.mass_option = 2, part.system.mass_index = 1;
   part.step(0.01);
   EXPECT_EQ(part.system.mass, 1.0);
   EXPECT_DOUBLE_EQ(part.dynamic.velocity, 1.0);
   // Extended beyond the table the mass reaches 0: the run stops.
   const ChildResult child = run_in_child([&] {
      HAND_MADE far(2, 2.5, 0);
      far.system.mass_table = table, far.system.mass_option = 1, far.system.mass_index = 1;
      far.step(0.01);
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** mass of mechanical system 0 is not positive at 2.5. Job stops."),
             std::string::npos)
       << child.err;
   delete_xy_table(&table);
}

}   // namespace

namespace {

// The state record beside stored solutions: 24 bytes a system, read back
// bit for bit; nothing in weak coupling; a short file changes nothing.
TEST(MotionHistory, BinaryStateRecord) {
   ScratchDirectory dir;
   const ChildResult child = run_in_child([&] {
      run_directory = dir.path().c_str();
      calculation.motion = 1;
      HAND_MADE a(1, 0.1 / 3, -2.0 / 7), b(1, 1e-300, 5);
      a.dynamic.force = M_PI;
      _FFILE *f = ffile_create("states", BINARY_FILE);
      ffile_open(f, "w");
      calculation.position_iteration = 0;
      write_dynamic_motion_position(&a.dynamic, f);
      calculation.position_iteration = 1;
      write_dynamic_motion_position(&a.dynamic, f);
      write_dynamic_motion_position(&b.dynamic, f);
      ffile_close(f);
      if (read_whole_file(dir.file("states")).size() != 48) EXIT(2);
      ffile_open(f, "r");
      HAND_MADE c(1), d(1);
      if (read_dynamic_motion_position(&c.dynamic, f) != 1) EXIT(3);
      if (read_dynamic_motion_position(&d.dynamic, f) != 1) EXIT(3);
      HAND_MADE e(1, 7, 8);
      if (read_dynamic_motion_position(&e.dynamic, f) != 0) EXIT(4);
      if (e.dynamic.position != 7 || e.dynamic.velocity != 8) EXIT(4);
      if (std::memcmp(&c.dynamic.position, &a.dynamic.position, 8) != 0 ||
          std::memcmp(&c.dynamic.velocity, &a.dynamic.velocity, 8) != 0 ||
          std::memcmp(&c.dynamic.force, &a.dynamic.force, 8) != 0 ||
          d.dynamic.position != 1e-300 || d.dynamic.velocity != 5)
         EXIT(5);
      ffile_free(&f);
   });
   EXPECT_EQ(child.status, 0) << child.err;
}

}   // namespace
