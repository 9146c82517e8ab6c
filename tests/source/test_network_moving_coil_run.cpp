// A COIL loop (1000 turns, radius 0.1 m, on the z axis) moving along z past
// the block |x|, |y|, |z| <= 0.04 m, fed through a NETWORK or a CIRCUIT by a
// voltage source of 1 V through an external resistance, run by the real
// program (THETA and THETA_NETWORK 1). The loop's flux linkage and the
// block's force follow its position, so the loop equation of every step
// needs the couplings and inductances of the new position.
//
// - A conducting block: the NETWORK and the equivalent CIRCUIT give the
//   same current, flux and force at every step, and the printed voltages
//   close the loop.
// - An iron block without conductivity: the field follows the current and
//   the position alone, so the loop is the lumped loop V = R I + d(L(z) I)/dt
//   with L(z) the flux per ampere of static runs with the loop held at each
//   step's height, and the force is the held run's at the step's current.
// - The printed loop voltage is the rate of the printed flux, for each way
//   of forming it from the stored steps.
// - The same loop given another way (a CIRCUIT, a linear law of a
//   non-linear element, a CYCLE, a mechanical system whose motion is
//   iterated with the field) gives the same current, flux and force.
// - The time-periodic correction stops as it cannot follow the couplings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "source/program_run_support.h"
#include "support/test_support.h"

namespace {

const double V_SOURCE = 1.0;   // V

struct LOOP_RUN {
   bool        moving = true;       // a transient run with the loop moving, else a static one held
   double      z = 0.0;             // the held loop's height
   double      z0 = -0.1, v = 0.0;  // the moving loop's height z0 + v t
   int         steps = 1;
   double      dt = 1.0;
   int         time_diff = 1;
   int         cycle = 0;
   double      block_mu = 1.0, block_sigma = 0.0;
   int         block_cells = 4;
   double      r_ext = 1.0;         // ohm
   bool        circuit = false;     // a CIRCUIT block instead of the NETWORK
   bool        resistor_law = false;   // the resistance as the law V(I) = -R I of an EQ element
   // The height z0 + v t given by a mechanical system (so heavy that the
   // field's force cannot change its speed), iterated with the field until
   // it moves less than the tolerance.
   bool        mechanical = false;
   int         n_correct = 0;       // N_CORRECT of the time-periodic correction
};

std::string replaced(std::string s, const std::string &from, const std::string &to) {
   const size_t at = s.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) s.replace(at, from.size(), to);
   return s;
}

std::string number(double v) {
   std::ostringstream s;
   s.precision(17);
   s << v;
   return s.str();
}

std::string linear_time_variation(int id, double c0, double c1) {
   return "* TIME_ID * OPTION *\n" + std::to_string(id) +
          " 0\n*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n" +
          number(c0) + " " + number(c1) + " 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
}

// A mechanical system of 1e12 kg starting at z0 with speed v: the field's
// force (below 1 N) changes its position by less than 1e-15 m in a run.
std::string heavy_mechanical_system(int id, double z0, double v) {
   return "* TIME_ID * OPTION *\n" + std::to_string(id) +
          " 3\n*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
          "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n" +
          number(z0) + " " + number(v) + " 1e-9 0 0 0 0 0\n"
          "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n-999 999 0 0\n"
          "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
          "CONST_DISPLACEMENT *\n1e12 0 0 0 0 0\n"
          "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
          "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n0 1 1 0\n* MAT_IDS *\n1\n";
}

std::string sources(const LOOP_RUN &r) {
   const double z = r.moving ? 0.0 : r.z;
   const std::string coil = "COIL 1 0 1 " + std::string(r.moving ? "1" : "0") +
                            " 0 1 0\nLOOP 1000 0.1 " + number(z) + " 0 0\nEND\n";
   if (r.circuit)
      return coil + "CIRCUIT\n1 1 0 2 1 1 0\n1\n" + number(r.r_ext) + "\n1 1 1 0\nEND\n";
   const std::string resistor = r.resistor_law ? "EQ 1 1 2\nV(I) = -" + number(r.r_ext) + "*I;;\n"
                                               : "R 1 1 2 " + number(r.r_ext) + "\n";
   return coil + "NETWORK 0 0\nVPS 3 3 1 1\n" + resistor + "FEM 2 2 3 1\nEND\n";
}

std::string control_input(const LOOP_RUN &r) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1, cards.post_processing = 1;
   std::string s = static_run_leading_cards(cards);
   if (r.moving) {
      s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n0 0 0 1 1 0 0 0\n");
      s = replaced(s, "MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 0 0 0 0\n",
                   "MAX_ITERATIONS *\n1.e-10 1.1 10.0 100 0 1 1 0 0\n");
      s = replaced(s, "NON_LINEAR_METHOD *\n1.e-4 1.0 30 0 0 0 0 0\n",
                   "NON_LINEAR_METHOD *\n1.e-10 1.0 30 0 0 0 0 0\n");
      s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n",
                   "CYCLE_OPTION *\n" + std::to_string(r.steps) + " 0.0 " + number(r.dt) + " 0 " +
                       std::to_string(r.cycle) + " " + std::to_string(r.n_correct) +
                       " 0 0 0 0\n");
      s = replaced(s, "* CONT *\n1 1 1 0 0 0 0\n",
                   "* CONT *\n1 " + std::to_string(r.steps) + " 1 " + std::to_string(r.time_diff) +
                       " 0 0 0\n");
   }
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 2 1 0\n"
                "* NO_FORCE_REGIONS *\n1\n* NO_MAT_IDS *\n1\n* MAT_IDS *\n1\n");
   std::ostringstream m;
   const std::string divisions = "-3 " + std::to_string(r.block_cells) + " -3";
   m << s << block_mesh_cards("-0.3 -0.04 0.04 0.3", {divisions, divisions, divisions});
   for (int k = 0; k < 3; k++) m << "* DIVISION_RATIO *\n4 2 1\n* DIVISION_RATIO *\n1 2 4\n";
   m << material_cards(2, "1 0 0 " + number(r.block_sigma) + " " + number(r.block_mu) +
                              " 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n")
     << "* SOURCE *\nSOURCE\n" << sources(r) << "* END *\nEND\n"
     << "* NO_DATA *\n" << (r.moving ? 2 : 1) << " 0\n" << linear_time_variation(1, V_SOURCE, 0.0);
   if (r.moving)
      m << (r.mechanical ? heavy_mechanical_system(2, r.z0, r.v) : linear_time_variation(2, r.z0, r.v))
        << "* MOTION * NO_MOTIONS *\nMOTION 1\n"
           "*  MOTIN_ID  * X_TIME_ID * Y_TIME_ID * Z_TIME_ID * PHI_TIME_ID * COORD_ID *\n1 0 0 2 0 0\n"
           "* GLOBAL_MOTION_ID *\n0\n";
   m << "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
        "0 0 0 0 0\n";
   return m.str();
}

struct LOOP_RESULT {
   std::string         failure;
   std::vector<std::string> work_files;   // the work files the run left
   std::vector<double> current, flux, force;   // per output step: the loop's, the block's F_z
   std::vector<double> source_voltage, resistor_voltage, loop_voltage;   // network elements
};

// F_z of force region 1 at every output step, from the JSON summary's
// "FORCE_NODAL" "REGION" rows (one list of regions per step, six values a
// region).
std::vector<double> region_force_z(const std::string &json) {
   std::vector<double> f;
   const size_t tag = json.find("\"FORCE_NODAL\"");
   const size_t rows = tag == std::string::npos ? tag : json.find("\"REGION\":", tag);
   if (rows == std::string::npos) return f;
   const char *p = json.c_str() + rows + 9;
   std::vector<double> values;
   int depth = 0;
   do {
      if (*p == '[') depth++, p++;
      else if (*p == ']') depth--, p++;
      else if (*p == ',' || *p == ' ') p++;
      else values.push_back(std::strtod(p, const_cast<char **>(&p)));
   } while (depth > 0 && *p != '\0');
   for (size_t k = 2; k < values.size(); k += 6) f.push_back(values[k]);
   return f;
}

LOOP_RESULT run_loop(const LOOP_RUN &r) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(r));
   LOOP_RESULT result;
   result.failure = run_program(dir.path());
   for (const char *name : {"mesh_data", "potentials", "system_matrices", "solutions"})
      if (file_exists(dir.file(name))) result.work_files.push_back(name);
   if (!result.failure.empty()) return result;
   const std::string json = read_whole_file(dir.file("output.json"));
   if (r.circuit) {
      result.current = json_values(json, "POWER_SOURCES", "CURRENT", "1");
      result.flux = json_values(json, "SOURCES", "FLUX", "1");
      result.loop_voltage = json_values(json, "SOURCES", "VOLTAGE", "1");
   } else {
      result.current = json_values(json, "NETWORK", "CURRENT", "2");
      result.flux = json_values(json, "NETWORK", "FLUX", "2");
      result.loop_voltage = json_values(json, "NETWORK", "VOLTAGE", "2");
      result.source_voltage = json_values(json, "NETWORK", "VOLTAGE", "3");
      result.resistor_voltage = json_values(json, "NETWORK", "VOLTAGE", "1");
   }
   result.force = region_force_z(json);
   return result;
}

// Where the moving loop is at step k.
double height(const LOOP_RUN &r, int k) { return r.z0 + r.v * r.dt * k; }

}  // namespace

// A conducting, slightly magnetic block (sigma 1e6 S/m, mu_r 10): the eddy
// currents and the loop's motion both act on the current. The NETWORK loop
// with a resistor is the reference; each case gives the same loop another
// way and must give the same current, flux and force at every step:
// - a CIRCUIT supply: the same equations;
// - the resistance as the law V(I) = -R I of a non-linear element, which
//   takes the network through the non-linear iteration of every step;
// - a CYCLE of 4 steps: the cycle replays the sums of the sources no
//   circuit drives, while the loop's couplings follow it to every step's
//   own position;
// - the height given by a heavy mechanical system whose motion is iterated
//   with the field: every iteration solves the step again from the
//   couplings of the step's start, so the second equals the first.
TEST(NetworkMovingCoil, TheSameLoopGivenAnotherWayGivesTheSameCurrentAndForce) {
   LOOP_RUN reference;
   reference.block_sigma = 1e6, reference.block_mu = 10.0, reference.r_ext = 1.0;
   reference.steps = 8, reference.dt = 2e-3, reference.z0 = -0.12, reference.v = 15.0;
   const struct {
      const char *name;
      void (*change)(LOOP_RUN *);
   } cases[] = {
       {"CIRCUIT", [](LOOP_RUN *r) { r->circuit = true; }},
       {"resistor law", [](LOOP_RUN *r) { r->resistor_law = true; }},
       {"CYCLE 4, NETWORK", [](LOOP_RUN *r) { r->cycle = 4; }},
       {"CYCLE 4, CIRCUIT", [](LOOP_RUN *r) { r->cycle = 4, r->circuit = true; }},
       {"iterated motion, NETWORK", [](LOOP_RUN *r) { r->mechanical = true; }},
       {"iterated motion, CIRCUIT", [](LOOP_RUN *r) { r->mechanical = true, r->circuit = true; }},
   };
   const LOOP_RESULT network = run_loop(reference);
   ASSERT_EQ(network.failure, "");
   ASSERT_EQ(network.current.size(), (size_t)reference.steps);
   ASSERT_EQ(network.force.size(), (size_t)reference.steps);
   ASSERT_EQ(network.flux.size(), (size_t)reference.steps);
   for (int k = 0; k < reference.steps; k++) {
      SCOPED_TRACE("step " + std::to_string(k + 1));
      // The printed voltages of the source, the resistor and the loop (its
      // flux change, motion included) close the loop.
      EXPECT_NEAR(network.source_voltage[k], V_SOURCE, 1e-12);
      EXPECT_NEAR(network.resistor_voltage[k], -reference.r_ext * network.current[k], 1e-10);
      EXPECT_NEAR(network.source_voltage[k] + network.resistor_voltage[k] + network.loop_voltage[k],
                  0.0, 1e-9 * V_SOURCE);
   }
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      LOOP_RUN r = reference;
      c.change(&r);
      const LOOP_RESULT other = run_loop(r);
      ASSERT_EQ(other.failure, "");
      ASSERT_EQ(other.current.size(), (size_t)r.steps);
      ASSERT_EQ(other.force.size(), (size_t)r.steps);
      ASSERT_EQ(other.flux.size(), (size_t)r.steps);
      for (int k = 0; k < r.steps; k++) {
         SCOPED_TRACE("step " + std::to_string(k + 1));
         EXPECT_NEAR(other.current[k], network.current[k], 1e-8 * std::fabs(network.current[k]));
         EXPECT_NEAR(other.flux[k], network.flux[k], 1e-8 * std::fabs(network.flux[k]));
         EXPECT_NEAR(other.force[k], network.force[k], 1e-7 * std::fabs(network.force[k]));
         // The circuit shows the series' drop, its external resistance included.
         if (r.circuit) {
            EXPECT_NEAR(other.loop_voltage[k], r.r_ext * network.current[k] - network.loop_voltage[k],
                        1e-9 * V_SOURCE);
         }
      }
   }
}

namespace {

// The held loop at height z on 1 / R_ext ampere: its flux per ampere and
// its force per ampere squared.
struct HELD {
   double inductance, force;
};

HELD held_loop(LOOP_RUN r, double z, std::string *failure) {
   r.moving = false, r.z = z;
   const LOOP_RESULT held = run_loop(r);
   *failure = held.failure;
   const bool one_step =
       held.current.size() == 1 && held.flux.size() == 1 && held.force.size() == 1;
   if (!failure->empty() || !one_step) {
      if (failure->empty()) *failure = "held run at z = " + number(z) + " printed no result";
      return {0.0, 0.0};
   }
   const double i = held.current[0];
   return {held.flux[0] / i, held.force[0] / (i * i)};
}

}  // namespace

// The loop against the lumped loop of its held positions: L(z) the flux per
// ampere of static runs with the loop held at each step's height. Backward
// Euler (THETA 1 on field and network) turns V = R I + d(L(z) I)/dt into
//    I_n = (V dt + L(z_{n-1}) I_{n-1}) / (R dt + L(z_n)),
// and the force at each step is the held run's at that step's current.
// - Iron without conductivity (mu_r 1000, sigma 0): the field is set by the
//   loop's current and position alone, so the recursion is exact. The loop
//   moves 2 cm a step, fast enough that the change of L(z) (the back EMF
//   v I dL/dz) moves the current well away from that of the loop held there.
// - A conducting plate (sigma 1e6 S/m, mu_r 10) passed slowly (5 cm/s): its
//   eddy currents (time constant about 20 ms) die within the 0.4 s steps,
//   and the run is the quasi-static one to 1 %.
TEST(NetworkMovingCoil, LoopIsTheLumpedLoopOfItsHeldPositions) {
   const struct {
      const char *name;
      double      mu, sigma, v, dt;
      double      tolerance, force_tolerance;   // of the current, of the force (of the largest)
      double      motion_share;                 // at least, in the current at some step
   } cases[] = {{"iron, 1 m/s", 1000.0, 0.0, 1.0, 0.02, 1e-7, 1e-6, 0.05},
                {"conducting plate, 5 cm/s", 10.0, 1e6, 0.05, 0.4, 0.01, 0.01, 0.0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      LOOP_RUN r;
      r.block_mu = c.mu, r.block_sigma = c.sigma, r.r_ext = 1.0;
      r.steps = 8, r.dt = c.dt, r.z0 = -0.16, r.v = c.v;
      const LOOP_RESULT moving = run_loop(r);
      ASSERT_EQ(moving.failure, "");
      ASSERT_EQ(moving.current.size(), (size_t)r.steps);
      ASSERT_EQ(moving.force.size(), (size_t)r.steps);
      double largest_force = 0.0;
      for (double f : moving.force) largest_force = std::max(largest_force, std::fabs(f));
      EXPECT_GT(largest_force, 0.0);
      double current = 0.0, previous_inductance = 0.0, largest_change = 0.0;
      for (int k = 1; k <= r.steps; k++) {
         SCOPED_TRACE("step " + std::to_string(k));
         std::string failure;
         const HELD held = held_loop(r, height(r, k), &failure);
         ASSERT_EQ(failure, "");
         current = (V_SOURCE * r.dt + previous_inductance * current) /
                   (r.r_ext * r.dt + held.inductance);
         previous_inductance = held.inductance;
         const double i = moving.current[(size_t)k - 1];
         EXPECT_NEAR(i, current, c.tolerance * current);
         // At z = 0 the force passes through 0: the scale is the largest force.
         EXPECT_NEAR(moving.force[(size_t)k - 1], held.force * i * i,
                     c.force_tolerance * largest_force);
         // The step as if the loop had stood at z_n from the step before's
         // current on: what differs is the motion's share.
         const double before = k > 1 ? moving.current[(size_t)k - 2] : 0.0;
         const double standing =
             (V_SOURCE * r.dt + held.inductance * before) / (r.r_ext * r.dt + held.inductance);
         largest_change = std::max(largest_change, std::fabs(standing - i) / i);
      }
      EXPECT_GE(largest_change, c.motion_share);
   }
}

// The time-periodic correction forms its matrix once, as if the couplings
// stood still: with coils that a circuit or network drives along their
// motion it stops when the input is read, naming both inputs, before any
// work file is written.
TEST(NetworkMovingCoil, TheTimePeriodicCorrectionOfMovingCoilsStops) {
   const struct {
      bool        circuit;
      const char *said;
   } cases[] = {
       {false, "*** N_CORRECT cannot be combined with MOTION 1 moving a COIL of the NETWORK. Job stops.\n"},
       {true, "*** N_CORRECT cannot be combined with MOTION 1 moving a COIL of the CIRCUIT. Job stops.\n"},
   };
   for (const auto &c : cases) {
      LOOP_RUN r;
      r.steps = 4, r.dt = 0.01, r.v = 1.0, r.n_correct = 2, r.circuit = c.circuit;
      const LOOP_RESULT run = run_loop(r);
      EXPECT_EQ(run.failure.rfind("status 256: ", 0), 0u) << run.failure;
      EXPECT_NE(run.failure.find(c.said), std::string::npos) << run.failure;
      EXPECT_EQ(run.work_files, std::vector<std::string>());
   }
}

// The loop's voltage in the replay of the stored steps, shown by the
// network (its rise) and by the circuit (its drop, the external resistance
// included): its flux change over the step before (TIME_DIFF 1), over the
// step whose midpoint is shown (2), and the mean over the steps on both
// sides of the centre (3), from the fluxes printed step by step.
TEST(NetworkMovingCoil, PrintedLoopVoltageIsTheRateOfItsPrintedFlux) {
   LOOP_RUN r;
   r.block_mu = 1000.0, r.r_ext = 1.0;
   r.steps = 6, r.dt = 0.02, r.z0 = -0.12, r.v = 1.0;
   const LOOP_RESULT stepwise = run_loop(r);
   ASSERT_EQ(stepwise.failure, "");
   ASSERT_EQ(stepwise.flux.size(), (size_t)r.steps);
   std::vector<double> flux = {0.0};   // the loop starts without current
   flux.insert(flux.end(), stepwise.flux.begin(), stepwise.flux.end());
   const struct {
      int time_diff;
      int before, after;   // the flux change shown at step n is flux[n + after] - flux[n - before]
   } cases[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 1}};
   double largest = 0.0;
   for (const auto &c : cases)
      for (bool circuit : {false, true}) {
         SCOPED_TRACE("TIME_DIFF " + std::to_string(c.time_diff) + (circuit ? ", circuit" : ", network"));
         r.time_diff = c.time_diff, r.circuit = circuit;
         const LOOP_RESULT shown = run_loop(r);
         ASSERT_EQ(shown.failure, "");
         ASSERT_EQ(shown.loop_voltage.size(), (size_t)(r.steps - c.after));
         ASSERT_EQ(shown.current.size(), shown.loop_voltage.size());
         for (size_t k = 0; k < shown.loop_voltage.size(); k++) {
            const size_t n = k + 1;
            const double rate =
                (flux[n + c.after] - flux[n - c.before]) / (r.dt * (c.before + c.after));
            const double drop = circuit ? shown.loop_voltage[k] - r.r_ext * shown.current[k]
                                        : -shown.loop_voltage[k];
            EXPECT_NEAR(drop, rate, 1e-9) << "step " << n;
            largest = std::max(largest, std::fabs(rate));
         }
      }
   EXPECT_GT(largest, 0.1);
}
