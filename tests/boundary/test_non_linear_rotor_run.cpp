// Saturating iron rotors joined to their stator across a sliding air gap
// (rotor_run_support.h), solved by Newton's method through the real
// program, against independent truth:
// - a two-pole iron bar (a B-H curve that bends over to 1.8 T) in a
//   two-pole stator field, brought to an angle by its motion, gives what
//   the same bar meshed at that angle gives standing still: energy, torque
//   and the B of every stator element, and about as many Newton iterations;
// - turning at constant speed in a constant field, the lossless bar gives
//   back over a revolution what it takes: its mean torque vanishes;
// - a conducting saturating rotor turned through several revolutions turns
//   all the work of its motion into Joule heat (the sources, constant, give
//   nothing over a revolution).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

// How a case solves: static steps or time steps, and the solver's options
// (scaling: the diagonal scaling, SCALING 0; renumbering as RENUMBERING).
struct SOLVE {
   const char *name;
   bool        statics;
   int         line_search, scaling, renumbering;
   bool        iron_to_gap = false;   // the rotor's outer ring of iron too, up to the face
};

struct NL_RUN {
   RUN    run;
   SOLVE  solve = {"static", true, 0, 0, -1};
   double field = 0.6;    // T of the stator's UNIF source
   double theta = 1.0;    // THETA of the time steps
   bool   bar = true;     // the two-pole bar, else the whole cylinder is iron
   double turn_deg = 0;   // the rotor mesh turned by the test
   bool   non_linear = true;   // the rotor's iron of the curve, else of MU
   bool   single_mesh = false;  // rotor and stator meshed as one at the motion's angle
};

// The line after the card whose title starts with `title`.
std::string with_line_after(std::string text, const std::string &title, const std::string &line) {
   const size_t at = text.find(title);
   EXPECT_NE(at, std::string::npos) << title;
   const size_t from = text.find('\n', at) + 1, to = text.find('\n', from) + 1;
   return text.replace(from, to - from, line + "\n");
}

std::string number(double v) {
   std::ostringstream s;
   s << v;
   return s.str();
}

std::string non_linear_input(const NL_RUN &r) {
   std::string s = control_input(r.run);
   const std::string non_linear = r.non_linear ? "1" : "0";
   s = replaced(s, "0 0 0 1 2 0 0 0\n",
                (r.solve.statics ? "1 0 0 0 2 " : "0 0 0 1 2 ") + non_linear + " 0 0\n");
   s = with_line_after(s, "* TREE_GAUGE *",
                       "-1 1 " + std::to_string(r.solve.renumbering) + " " +
                           (r.solve.scaling ? "0" : "-1") + " " +
                           std::to_string(r.solve.line_search) + " 0");
   s = with_line_after(s, "* ICCG_CONV *", "1.e-12 1.1 10.0 100 0 " + number(r.theta) + " 0 0 0");
   s = with_line_after(s, "* NON_LINEAR_CONV *", "1.e-10 1.0 40 0 0 0 0 0");
   if (!r.non_linear) return s;
   s = with_line_after(s, "* MAT_ID * POTENTIAL *",
                       "1 0 1 " + number(r.run.sigma) + " 1 0 0 0 0 0");
   s = replaced(s, "UNIF " + number(B0) + " 0 0 1", "UNIF " + number(r.field) + " 0 0 1");
   return replaced(s, "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n", soft_iron_curve_card());
}

struct RESULTS {
   std::vector<double> torque, jxb_torque, energy, loss;   // per output step
   std::vector<double> rotor_torque;   // the "Rotor" row: summed over the rotor's face nodes
   std::vector<int>    iterations;                         // Newton iterations per step
   std::vector<std::map<int, std::vector<double>>> element_B;   // per step, by element
   int                 unconverged = 0;
   std::string         failure;
};

// The numbers after `label` in each block that starts with `heading`.
std::vector<double> column_after(const std::string &listing, const std::string &heading,
                                 const std::string &label, int column) {
   std::vector<double> values;
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      const size_t row = listing.find(label, at), end = listing.find("\n\n", at);
      if (row == std::string::npos || row > end) continue;
      const char *p = listing.c_str() + row + label.size();
      double v = 0.0;
      for (int k = 0; k <= column; k++) v = std::strtod(p, const_cast<char **>(&p));
      values.push_back(v);
   }
   return values;
}

// The iteration lines of each step: the last one measures the converged
// answer, so a step took one fewer.
std::vector<int> newton_iterations(const std::string &listing) {
   std::vector<int> counts;
   for (size_t at = listing.find("----- Time step"); at != std::string::npos;) {
      const size_t next = listing.find("----- Time step", at + 1);
      int lines = 0;
      for (size_t k = listing.find("Non_linear iteration No.", at); k < next;
           k = listing.find("Non_linear iteration No.", k + 1))
         lines++;
      counts.push_back(lines);
      at = next;
   }
   return counts;
}

RESULTS run_non_linear(const NL_RUN &r) {
   ScratchDirectory dir;
   RESULTS out;
   if (r.single_mesh) {
      const int pitches = (int)std::lround(r.run.start_deg * r.run.divisions / 360.0);
      write_whole_file(dir.file("pre_geom"),
                       single_mesh(r.run.divisions, pitches, r.bar, r.solve.iron_to_gap));
      const std::string deck = as_single_mesh(non_linear_input(r), r.run.divisions);
      if (deck.empty()) out.failure = "the deck lacks a card of the rotor";
      write_whole_file(dir.file("input"), deck);
   } else {
      write_whole_file(dir.file("pre_geom"), stator_mesh(r.run.divisions));
      write_whole_file(dir.file("rotor_mesh"),
                       rotor_mesh(r.run.divisions, r.turn_deg * M_PI / 180.0, r.bar, 1,
                                  r.solve.iron_to_gap));
      write_whole_file(dir.file("input"), non_linear_input(r));
   }
   if (!out.failure.empty()) return out;
   out.failure = run_program(dir.path());
   if (!out.failure.empty()) {
      out.failure += read_whole_file(dir.file("check"));
      return out;
   }
   const std::string listing = read_whole_file(dir.file("output"));
   out.torque = column_after(listing, "Total NODAL Forces", "   MAT       1", 5);
   out.jxb_torque = column_after(listing, "Total J*B Forces", "   MAT       1", 5);
   out.rotor_torque = column_after(listing, "Total NODAL Forces", " Rotor        ", 5);
   out.energy = column_after(listing, "Total magnetic energy", "        Total", 0);
   out.loss = column_after(listing, "Total Joule heatin loss", "        Total", 0);
   out.iterations = newton_iterations(listing);
   for (size_t at = listing.find("Max non_linear iteration."); at != std::string::npos;
        at = listing.find("Max non_linear iteration.", at + 1))
      out.unconverged++;
   if (r.run.element_B) {
      const std::string magnetic = read_whole_file(dir.file("magnetic"));
      for (size_t at = magnetic.find("EVAL   3"); at != std::string::npos;
           at = magnetic.find("EVAL   3", at + 1))
         out.element_B.push_back(block_records(magnetic.substr(at), "EVAL   3"));
   }
   return out;
}

double magnitude(const std::vector<double> &B) {
   return std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
}

double mean(const std::vector<double> &v, size_t from, size_t to) {
   double sum = 0.0;
   for (size_t k = from; k < to; k++) sum += v[k];
   return sum / (double)(to - from);
}

// The stator's elements come first in the element numbering: six rings of
// `divisions` cells in each layer.
size_t stator_elements(int divisions) { return (size_t)(6 * NO_LAYERS * divisions); }

}  // namespace

// 24 divisions (15 degree pitch): 30 degrees lies on the face's grid, 7.5
// halfway between two of its lines and 40 two thirds of the way, where the
// moving edges are interpolated.
TEST(NonLinearRotorRun, RotorTurnedByItsMotionEqualsRotorMeshedThere) {
   const SOLVE solves[] = {{"static steps, scaled in place", true, 0, 1, -1},
                           {"iron up to the face, static steps, line search, ordered", true, 1,
                            0, 1, true},
                           {"time steps, line search, scaled, ordered", false, 1, 1, 0},
                           {"iron up to the face, time steps, line search, scaled in place",
                            false, 1, 1, -1, true}};
   const double angles[] = {30.0, 7.5, 40.0};
   for (const SOLVE &solve : solves) {
      for (double angle : angles) {
         SCOPED_TRACE(std::string(solve.name) + " at " + number(angle) + " degrees");
         NL_RUN moved;
         moved.run.divisions = 24;
         moved.run.sigma = 0.0;
         moved.run.no_steps = 1;
         moved.run.dt = 1.0;
         moved.run.speed_deg = 0.0;
         moved.run.start_deg = angle;
         moved.run.element_B = true;
         moved.solve = solve;
         NL_RUN held = moved;
         held.run.start_deg = 0.0;
         held.turn_deg = angle;
         const RESULTS a = run_non_linear(moved), b = run_non_linear(held);
         ASSERT_EQ(a.failure, "");
         ASSERT_EQ(b.failure, "");
         ASSERT_EQ(a.torque.size(), 1u);
         ASSERT_EQ(b.torque.size(), 1u);
         ASSERT_EQ(a.energy.size(), 1u);
         ASSERT_EQ(b.energy.size(), 1u);
         EXPECT_EQ(a.unconverged + b.unconverged, 0);
         ASSERT_EQ(a.iterations.size(), 1u);
         ASSERT_EQ(b.iterations.size(), 1u);
         EXPECT_LE(std::abs(a.iterations[0] - b.iterations[0]), 1);
         EXPECT_GE(a.iterations[0], 4) << "a saturating bar takes Newton several iterations";
         EXPECT_NEAR(a.energy[0], b.energy[0], 1e-8 * b.energy[0]);
         ASSERT_GT(std::fabs(b.torque[0]), 0.0);
         EXPECT_NEAR(a.torque[0], b.torque[0], 1e-8 * std::fabs(b.torque[0]));
         if (solve.iron_to_gap && angle == 30.0) {
            // On the face's grid: the one mesh, whose face nodes take the
            // terms of both sides (before, the bar's row lost the stator
            // side's and gave the iron filling its rotor no torque).
            NL_RUN one = moved;
            one.single_mesh = true;
            const RESULTS c = run_non_linear(one);
            ASSERT_EQ(c.failure, "");
            ASSERT_EQ(c.torque.size(), 1u);
            EXPECT_NEAR(a.torque[0], c.torque[0], 1e-6 * std::fabs(c.torque[0]));
            EXPECT_NEAR(a.energy[0], c.energy[0], 1e-8 * c.energy[0]);
         } else if (solve.iron_to_gap) {
            // Off the grid: the rotor's row, summed over its own face nodes,
            // takes no term across the face; it differs from the bar's row
            // by the discretisation alone, a few per cent with the iron at
            // the face saturated past 2 T.
            ASSERT_EQ(a.rotor_torque.size(), 1u);
            EXPECT_NEAR(a.torque[0], a.rotor_torque[0], 0.1 * std::fabs(a.rotor_torque[0]));
         }
         ASSERT_EQ(a.element_B.size(), 1u);
         ASSERT_EQ(b.element_B.size(), 1u);
         const auto &Ba = a.element_B[0], &Bb = b.element_B[0];
         const size_t stator = stator_elements(moved.run.divisions);
         ASSERT_GT(Ba.size(), stator);
         ASSERT_EQ(Ba.size(), Bb.size());
         double largest = 0.0, saturation = 0.0;
         auto e = Bb.begin();
         for (size_t k = 0; k < stator; k++, ++e) largest = std::max(largest, magnitude(e->second));
         for (; e != Bb.end(); ++e) saturation = std::max(saturation, magnitude(e->second));
         EXPECT_GT(saturation, 1.55) << "the bar's iron is driven past the curve's knee";
         auto ea = Ba.begin(), eb = Bb.begin();
         for (size_t k = 0; k < stator; k++, ++ea, ++eb) {
            ASSERT_EQ(ea->first, eb->first);
            for (int c = 0; c < 3; c++)
               EXPECT_NEAR(ea->second[(size_t)c], eb->second[(size_t)c], 1e-8 * largest)
                   << "stator element " << ea->first << " component " << c;
         }
         std::printf("%s, %g deg: energy %.10e / %.10e J, torque %.10e / %.10e N m, "
                     "Newton %d / %d, rotor B up to %.3f T\n",
                     solve.name, angle, a.energy[0], b.energy[0], a.torque[0], b.torque[0],
                     a.iterations[0], b.iterations[0], saturation);
      }
   }
}

// A revolution in 13 steps: the positions lie off the face's grid (15
// degree pitch) and without a symmetry of the bar's. Without conductors
// each step is the bar's static field at its angle, and the work of the
// field over a closed turn is the change of its co-energy, nothing: the
// samples' mean is the integral's up to harmonics of order 13, which the
// bar's torque hardly has.
TEST(NonLinearRotorRun, LosslessBarGivesBackOverARevolutionWhatItTakes) {
   NL_RUN r;
   r.run.divisions = 24;
   r.run.sigma = 0.0;
   r.run.no_steps = 13;
   r.run.dt = 1.0;
   r.run.speed_deg = 360.0 / 13.0;
   r.solve = {"time steps", false, 0, 0, -1};
   const RESULTS a = run_non_linear(r);
   ASSERT_EQ(a.failure, "");
   ASSERT_EQ(a.torque.size(), 13u);
   EXPECT_EQ(a.unconverged, 0);
   double peak = 0.0;
   for (double T : a.torque) peak = std::max(peak, std::fabs(T));
   ASSERT_GT(peak, 0.0);
   const double T_mean = mean(a.torque, 0, a.torque.size());
   EXPECT_LE(std::fabs(T_mean), 0.01 * peak);
   // the bar swings through both signs of torque twice a turn
   const auto [low, high] = std::minmax_element(a.torque.begin(), a.torque.end());
   EXPECT_LT(*low, -0.5 * peak);
   EXPECT_GT(*high, 0.5 * peak);
   std::printf("mean torque %.4e N m, peak %.4e N m (%.3f %%)\n", T_mean, peak,
               100.0 * std::fabs(T_mean) / peak);
}

// A conducting cylinder of the saturating iron turned at one revolution a
// second in the constant field. Round, it settles within the first turn
// into fields that stand still in the stator's frame: the constant source
// then gives nothing, and over the last of two turns the work the motion
// puts in against the field's torque is the Joule heat. The time steps
// take both with an error of second order in the step (the eddy currents
// of a step lag its flux density by half a step's turn): at 48 steps and
// face divisions a turn it is within 1 %, and a quarter of the error at 24.
TEST(NonLinearRotorRun, ConductingRotorTurnsTheMotionsWorkIntoHeat) {
   double mismatch[2] = {0.0, 0.0};
   for (int level = 0; level < 2; level++) {
      const int steps_a_turn = 24 << level, turns = 2;
      SCOPED_TRACE(std::to_string(steps_a_turn) + " steps a turn");
      NL_RUN r;
      r.run.divisions = steps_a_turn;
      r.run.sigma = 1e5;
      r.run.no_steps = steps_a_turn * turns;
      r.run.dt = 1.0 / steps_a_turn;
      r.run.speed_deg = 360.0;
      r.bar = false;
      r.field = 0.5;
      r.solve = {"time steps", false, 0, 0, -1};
      const RESULTS a = run_non_linear(r);
      ASSERT_EQ(a.failure, "");
      ASSERT_EQ(a.torque.size(), (size_t)r.run.no_steps);
      ASSERT_EQ(a.loss.size(), (size_t)r.run.no_steps);
      ASSERT_EQ(a.energy.size(), (size_t)r.run.no_steps);
      EXPECT_EQ(a.unconverged, 0);
      const size_t from = (size_t)(steps_a_turn * (turns - 1)), to = a.torque.size();
      // settled: the stored energy the same at both ends of the last turn
      EXPECT_NEAR(a.energy[from - 1], a.energy[to - 1], 1e-6 * a.energy[to - 1]);
      const double omega = 2.0 * M_PI;
      const double motion = -mean(a.torque, from, to) * omega, heat = mean(a.loss, from, to);
      ASSERT_GT(heat, 0.0);
      mismatch[level] = std::fabs(motion / heat - 1.0);
      std::printf("%d steps a turn: motion's work %.6e W, Joule heat %.6e W (%.3f %%)\n",
                  steps_a_turn, motion, heat, 100.0 * mismatch[level]);
   }
   EXPECT_LE(mismatch[1], 0.01);
   EXPECT_LE(mismatch[1], 0.35 * mismatch[0]) << "second order in the step";
}

// Memory short for R's own values (the test build refuses them): R shares
// T's arrays, both are read anew at every use, and R's block of the face
// unknowns is kept aside and put back whenever R is read, T's whenever T
// is. With THETA 0.5 R's block is half the couplings (at THETA 1 none, over
// which T's must not be lost), so a run that mixed them up would drift
// from the run with R's own arrays, which it must equal.
TEST(NonLinearRotorRun, RSharingTheValuesOfTKeepsItsBlock) {
   struct CASE {
      const char *name;
      bool        non_linear;
      double      theta;
   } cases[] = {{"copper rotor, THETA 0.5", false, 0.5},
                {"saturating conducting rotor, THETA 1", true, 1.0}};
   for (const CASE &c : cases) {
      SCOPED_TRACE(c.name);
      NL_RUN r;
      r.run.divisions = 24;
      r.run.no_steps = 6;
      r.run.dt = 1.0 / 48.0;
      r.theta = c.theta;
      r.bar = false;
      r.field = 0.5;
      r.solve = {"time steps", false, 0, 0, -1};
      r.non_linear = c.non_linear;
      if (c.non_linear) r.run.sigma = 1e5;
      auto run = [&](bool shared) {
         if (shared) setenv("ZENDREL_TEST_FAIL_IF_CALLOC", "r_matrix->matrix_lower", 1);
         ScratchDirectory dir;
         write_whole_file(dir.file("pre_geom"), stator_mesh(r.run.divisions));
         write_whole_file(dir.file("rotor_mesh"), rotor_mesh(r.run.divisions, 0.0, r.bar));
         write_whole_file(dir.file("input"), non_linear_input(r));
         RESULTS out;
         out.failure = run_program(dir.path());
         unsetenv("ZENDREL_TEST_FAIL_IF_CALLOC");
         const std::string check = read_whole_file(dir.file("check"));
         EXPECT_EQ(check.find("it shares those of the T matrix") != std::string::npos, shared);
         if (!out.failure.empty()) out.failure += check;
         const std::string listing = read_whole_file(dir.file("output"));
         out.torque = column_after(listing, "Total J*B Forces", "   MAT       1", 5);
         out.energy = column_after(listing, "Total magnetic energy", "        Total", 0);
         out.loss = column_after(listing, "Total Joule heatin loss", "        Total", 0);
         return out;
      };
      const RESULTS own = run(false), shared = run(true);
      ASSERT_EQ(own.failure, "");
      ASSERT_EQ(shared.failure, "");
      ASSERT_EQ(own.torque.size(), (size_t)r.run.no_steps);
      ASSERT_EQ(shared.torque.size(), own.torque.size());
      ASSERT_EQ(shared.loss.size(), own.loss.size());
      for (size_t k = 0; k < own.torque.size(); k++) {
         EXPECT_NEAR(shared.torque[k], own.torque[k], 1e-10 * std::fabs(own.torque[k])) << k;
         EXPECT_NEAR(shared.loss[k], own.loss[k], 1e-10 * own.loss[k]) << k;
         EXPECT_NEAR(shared.energy[k], own.energy[k], 1e-10 * own.energy[k]) << k;
      }
      ASSERT_GT(std::fabs(own.torque.back()), 0.0);
   }
}

// The bar carried by a mechanical system coupled strongly to the field
// (a POSITION_ERROR: each step moves it and solves the saturating field
// again until it stays put), from 360 degrees a second with an inertia so
// large that it keeps its speed: the field of every step is the field of
// the bar turned at that speed by a prescribed motion.
TEST(NonLinearRotorRun, StronglyCoupledSystemTurnsTheBarAsThePrescribedMotion) {
   NL_RUN prescribed;
   prescribed.run.divisions = 24;
   prescribed.run.sigma = 0.0;
   prescribed.run.no_steps = 4;
   prescribed.run.dt = 1.0 / 48.0;
   prescribed.run.speed_deg = 360.0;
   prescribed.run.post = 1;
   prescribed.solve = {"time steps", false, 1, 1, -1};
   const RESULTS a = run_non_linear(prescribed);
   ASSERT_EQ(a.failure, "");
   std::string input = non_linear_input(prescribed);
   const std::string motion_curve =
       "* TIME_ID * OPTION *\n2 0\n"
       "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
       "0 360 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   const std::string system =
       "* TIME_ID * OPTION *\n2 3\n"
       "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
       "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n0 360 1e-9 0 0 0 0 0\n"
       "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n-999 999 0 0\n"
       "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
       "CONST_DISPLACEMENT *\n1e9 0 0 0 0 0\n"
       "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
       "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n1 1 0 0\n";
   input = replaced(input, motion_curve, system);
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(prescribed.run.divisions));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(prescribed.run.divisions, 0.0, true));
   write_whole_file(dir.file("input"), input);
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
   const std::string listing = read_whole_file(dir.file("output"));
   EXPECT_NE(listing.find("position error ="), std::string::npos) << "the motion iterated";
   EXPECT_EQ(listing.find("Max non_linear iteration."), std::string::npos);
   const std::vector<double> torque = column_after(listing, "Total NODAL Forces", "   MAT       1", 5);
   ASSERT_EQ(torque.size(), a.torque.size());
   ASSERT_EQ(torque.size(), 4u);
   for (size_t k = 0; k < torque.size(); k++) {
      ASSERT_GT(std::fabs(a.torque[k]), 1.0);
      EXPECT_NEAR(torque[k], a.torque[k], 1e-6 * std::fabs(a.torque[k])) << "step " << k + 1;
   }
}
