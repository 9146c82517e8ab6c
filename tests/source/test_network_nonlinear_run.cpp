// Switches, diodes, formula and table elements in the strip-line network,
// run by the real program. Every piecewise-linear case is checked against
// the trapezoidal recursion of the lumped loop (theta = theta_network =
// 0.5), each step solved exactly on the branch that is consistent with its
// own result, and against the continuous waveform of the lumped circuit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "source/network_strip_fixture.h"

using namespace network_strip;

namespace {

// TIME_ID id: amplitude sin(2 pi t / period).
std::string sine(int id, double amplitude, double period) {
   return "* TIME_ID * OPTION *\n" + std::to_string(id) +
          " 0\n*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n0 0 0 " +
          full(amplitude) + " 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 " + full(period) +
          " 0\n";
}

double largest(const std::vector<double> &v) {
   double m = 0.0;
   for (double x : v) m = std::max(m, std::fabs(x));
   return m;
}

// One trapezoidal step of L di/dt + r(i) i = v for a loop whose resistance
// r(i) takes one of two values by the sign of the new current: the branch
// whose result agrees with it.
struct LOOP_STEP {
   double l, dt;
   double next(double i0, double r_old, double v_old, double v_new,
               const std::function<double(double)> &r_of) const {
      const double h = dt / 2.0;
      const double known = l * i0 - h * r_old * i0 + h * (v_old + v_new);
      for (double trial : {1.0, -1.0}) {
         const double r = r_of(trial);
         const double i1 = known / (l + h * r);
         if ((i1 > 0.0) == (trial > 0.0)) return i1;
      }
      return NAN;   // no consistent branch: a monotone law always has one
   }
};

const char *const non_linear_conv = "1.e-8 1.0 30 0 0 0 0 0";

}  // namespace

// ---- diodes -----------------------------------------------------------------------------------

// VPS 1 mV sin(2 pi 50 t) -> D1 (1e-5 ohm on, 1e3 ohm off) -> R 1e-3 ->
// strip, 200 steps a period for two periods.
TEST(NetworkNonLinear, HalfWaveRectifierFollowsItsRecursionAndTheIdealDiode) {
   const double period = 0.02, dt = period / 200, on = 1e-5, off = 1e3, load = 1e-3;
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 400, r.dt = dt, r.non_linear = non_linear_conv;
   r.block = network("VPS 3 3 1 1\nD1 4 1 4 " + full(on) + " " + full(off) + "\nR 1 4 2 " +
                     full(load) + "\nFEM 2 2 3 1\n");
   r.time_variations = variations({sine(1, VOLTAGE, period)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), 400u);
   EXPECT_EQ(n.current(4), i);

   const double r_line = load + R_STRIP, r_total = r_line + on, peak = VOLTAGE / r_total;
   const auto   r_of = [&](double current) { return r_line + (current > 0.0 ? on : off); };
   const auto   v_of = [&](int k) { return VOLTAGE * std::sin(2 * M_PI * k * dt / period); };
   const LOOP_STEP   step = {L_STRIP, dt};
   std::vector<double> truth(401, 0.0);
   for (int k = 1; k <= 400; k++)
      truth[k] = step.next(truth[k - 1], r_of(truth[k - 1]), v_of(k - 1), v_of(k), r_of);
   double mean = 0.0, reverse = 0.0;
   for (int k = 1; k <= 400; k++) {
      SCOPED_TRACE(k);
      const bool at_sign_change = (truth[k] > 0.0) != (truth[k - 1] > 0.0) ||
                                  (k < 400 && (truth[k] > 0.0) != (truth[k + 1] > 0.0));
      EXPECT_NEAR(i[k - 1], truth[k], (at_sign_change ? 1e-3 : 1e-6) * peak);
      const double ideal = std::max(0.0, v_of(k) / r_total);
      EXPECT_NEAR(i[k - 1], ideal, 0.02 * peak);
      if (k > 200) mean += i[k - 1] / 200;
      if (truth[k] < 0.0) reverse = std::max(reverse, std::fabs(i[k - 1]));
   }
   EXPECT_NEAR(mean, peak / M_PI, 0.005 * peak / M_PI);
   EXPECT_EQ(n.listing.find("Max non_linear iteration."), std::string::npos);
   EXPECT_GT(reverse, 0.0);
   EXPECT_LE(reverse, 2e-6 * peak);
}

// VPS 1 V, R 1e-4, a forward D2 (0.025 V, 1e-6 A) and the strip, static:
// the operating point V = (R + R_s) I + V0 ln(1 + I / I0), some 2.3 kA.
TEST(NetworkNonLinear, StaticLogarithmicDiodeFindsItsOperatingPoint) {
   const double v = 1.0, v0 = 0.025, i0 = 1e-6, r_loop = 1e-4 + R_STRIP;
   NET_RUN r;
   r.block = network("VPS 3 3 1 1\nR 1 1 4 1e-4\nD2 4 4 2 " + full(v0) + " " + full(i0) +
                     "\nFEM 2 2 3 1\n");
   r.time_variations = variations({constant(1, v)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   ASSERT_EQ(n.current(2).size(), 1u);
   double low = 0.0, high = v / r_loop;
   for (int k = 0; k < 200; k++) {
      const double mid = 0.5 * (low + high);
      (r_loop * mid + v0 * std::log1p(mid / i0) < v ? low : high) = mid;
   }
   EXPECT_GT(low, 2000.0);
   EXPECT_NEAR(n.current(2)[0], low, 1e-9 * low);
   EXPECT_NEAR(n.voltage(4)[0], -v0 * std::log1p(low / i0), 1e-9 * v);
   EXPECT_EQ(n.check.find("did not converge"), std::string::npos);
}

// A network whose sources are all 0 stays at 0 at once; a law on which
// Newton cycles ends after its passes with a warning, and the run goes on.
TEST(NetworkNonLinear, StaticIterationEndsWhenNewtonCannot) {
   NET_RUN r;
   r.block = network("VPS 3 3 1 1\nD1 1 1 2 1e-4 1e3\nFEM 2 2 3 1\n");
   r.time_variations = variations({constant(1, 0.0)});
   const NET_RESULT zero = run_strip(r);
   ASSERT_EQ(zero.failure, "");
   EXPECT_EQ(zero.current(2), std::vector<double>{0.0});
   EXPECT_EQ(zero.check.find("did not converge"), std::string::npos);

   r.block = network("VPS 3 3 1 1\nEQ 1 1 2\nV(I) = -atan(I-5);;\nFEM 2 2 3 1\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT cycling = run_strip(r);
   ASSERT_EQ(cycling.failure, "");
   EXPECT_NE(cycling.check.find("*** warning *** static network iteration did not converge at "
                                "t=1.000000e+00 (max dI="),
             std::string::npos)
       << cycling.check;
}

// A steep law on which the step's Newton iteration cycles far from its
// root: the iterations end at their bound with the best iterate, and the
// run goes on to its end.
TEST(NetworkNonLinear, CyclingTransientNewtonEndsAtItsBound) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 2, r.dt = 2e-5, r.non_linear = "1.e-8 1.0 12 0 0 0 0 0";
   r.block = network("VPS 3 3 1 1\nEQ 1 1 2\nV(I) = -atan(I-5);;\nFEM 2 2 3 1\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), 2u);
   // The iterates swing ever wider: the start of each step stays the best.
   EXPECT_NE(n.listing.find("Max non_linear iteration.\nNon_linear iteration No.    1   error ="),
             std::string::npos);
   EXPECT_EQ(i, (std::vector<double>{0.0, 0.0}));
}

// A table, a formula and a D1 of equal slopes, each in place of R 1e-4 in
// the RL loop: the run of the R card, static and transient.
TEST(NetworkNonLinear, TableFormulaAndEqualSlopeDiodeRunAsTheirResistor) {
   const std::string tail = "FEM 2 2 3 1\n";
   const struct {
      const char *name, *cards;
   } laws[] = {
       {"TAB", "TABLE 1\n4 2\n-10 1e-3\n10 -1e-3\nTAB 1 1 2 4\n"},
       {"EQ", "EQ 1 1 2\nV(I) = -1e-4*I;;\n"},
       {"D1", "D1 1 1 2 1e-4 1e-4\n"},
   };
   for (NET_RUN::KIND kind : {NET_RUN::STATIC, NET_RUN::TRANSIENT}) {
      NET_RUN r;
      r.kind = kind, r.steps = kind == NET_RUN::STATIC ? 1 : 60, r.dt = 2e-5;
      r.non_linear = non_linear_conv;
      r.time_variations = variations({constant(1, VOLTAGE)});
      r.block = network("VPS 3 3 1 1\nR 1 1 2 1e-4\n" + tail);
      const NET_RESULT linear = run_strip(r);
      ASSERT_EQ(linear.failure, "");
      const std::vector<double> expected = linear.current(2);
      ASSERT_EQ(expected.size(), (size_t)r.steps);
      const double peak = largest(expected);
      for (const auto &law : laws) {
         SCOPED_TRACE(std::string(law.name) + (kind == NET_RUN::STATIC ? " static" : " transient"));
         r.block = network(std::string("VPS 3 3 1 1\n") + law.cards + tail);
         const NET_RESULT n = run_strip(r);
         ASSERT_EQ(n.failure, "");
         const std::vector<double> i = n.current(2);
         ASSERT_EQ(i.size(), expected.size());
         for (size_t k = 0; k < i.size(); k++) EXPECT_NEAR(i[k], expected[k], 1e-10 * peak) << k;
         const std::vector<double> drop = n.voltage(1), linear_drop = linear.voltage(1);
         ASSERT_EQ(drop.size(), linear_drop.size());
         EXPECT_NEAR(drop.back(), linear_drop.back(), 1e-9 * VOLTAGE);
      }
   }
}

// ---- a variable resistor beside a non-linear element -----------------------------------------

// VPS 1 mV -> VR R(t) -> EQ V(I) = -a I - b I^3 -> strip, 100 steps. R(t)
// ramps from 1e-4 to 3e-4 ohm over the first 50 steps, holds, and drops to
// 5e-5 ohm at step 60. Truth: the trapezoidal loop equation of the lumped
// circuit, each step's cubic solved by Newton here, with R taken at t_k
// from the left and at t_(k-1) from the right. By Newton's and by the
// fixed-point iteration of the network.
TEST(NetworkNonLinear, VariableResistorBesideANonLinearElementFollowsItsRecursion) {
   const double dt = 2e-5, a = 1e-4, b = 2e-6;
   const int    steps = 100;
   const double ramp_end = 50 * dt, drop = 60 * dt;
   const auto   r_left = [&](int k) {   // R at t_k, from the left
      const double t = k * dt;
      if (t <= ramp_end) return 1e-4 + 2e-4 * t / ramp_end;
      return k <= 60 ? 3e-4 : 5e-5;
   };
   const auto r_right = [&](int k) { return k == 60 ? 5e-5 : r_left(k); };
   const auto law = [&](double i) { return -a * i - b * i * i * i; };   // the voltage rise
   std::vector<double> truth(steps + 1, 0.0);
   const double        h = dt / 2;
   for (int k = 1; k <= steps; k++) {
      const double i0 = truth[k - 1];
      // L (i1 - i0) = h [V - (R_s + r_old) i0 + law(i0)] + h [V - (R_s + r_new) i1 + law(i1)]
      const double known = L_STRIP * i0 + h * (VOLTAGE - (R_STRIP + r_right(k - 1)) * i0 + law(i0)) +
                           h * VOLTAGE;
      const double r_new = R_STRIP + r_left(k);
      double       i1 = i0;
      for (int n = 0; n < 50; n++) {
         const double f = L_STRIP * i1 + h * r_new * i1 - h * law(i1) - known;
         const double df = L_STRIP + h * r_new + h * (a + 3 * b * i1 * i1);
         i1 -= f / df;
      }
      truth[k] = i1;
   }
   double peak = 0.0;
   for (double i : truth) peak = std::max(peak, std::fabs(i));
   for (const char *method : {"0", "1"}) {
      SCOPED_TRACE(std::string("NON_LINEAR_METHOD ") + method);
      NET_RUN r;
      r.kind = NET_RUN::TRANSIENT, r.steps = steps, r.dt = dt;
      r.non_linear = std::string("1.e-12 1.0 200 0 0 0 0 ") + method;
      r.block = network("VPS 3 3 1 1\nVR 1 1 4 2\nEQ 4 4 2\nV(I) = -" + full(a) + "*I-" + full(b) +
                        "*I*I*I;;\nFEM 2 2 3 1\n");
      r.time_variations = variations(
          {constant(1, VOLTAGE),
           table(2, {{0.0, 1e-4}, {ramp_end, 3e-4}, {drop, 3e-4}, {drop, 5e-5}, {1.0, 5e-5}})});
      const NET_RESULT n = run_strip(r);
      ASSERT_EQ(n.failure, "") << n.check.substr(0, 2000);
      const std::vector<double> i = n.current(2);
      ASSERT_EQ(i.size(), (size_t)steps);
      EXPECT_EQ(n.current(1), i);
      EXPECT_EQ(n.current(4), i);
      double largest = 0.0;
      for (int k = 1; k <= steps; k++) {
         EXPECT_NEAR(i[k - 1], truth[k], 1e-8 * peak) << k;
         largest = std::max(largest, std::fabs(i[k - 1] - truth[k]));
      }
      std::printf("method %s: peak %.4f A, largest departure from the recursion %.2e A\n", method,
                  peak, largest);
      // The resistor's drop is R(t) I, and the element's its law.
      const std::vector<double> drop_r = n.voltage(1), drop_law = n.voltage(4);
      ASSERT_EQ(drop_r.size(), (size_t)steps);
      ASSERT_EQ(drop_law.size(), (size_t)steps);
      EXPECT_NEAR(drop_r[69], -r_left(70) * i[69], 1e-8 * VOLTAGE);
      EXPECT_NEAR(drop_law[69], law(i[69]), 1e-8 * VOLTAGE);
      EXPECT_EQ(n.listing.find("Max non_linear iteration."), std::string::npos);
   }
   // The resistance the run ends on holds the current near its steady value.
   const double i_end = truth[steps];
   EXPECT_NEAR(VOLTAGE, (R_STRIP + 5e-5) * i_end + a * i_end + b * i_end * i_end * i_end,
               1e-3 * VOLTAGE);
}

// ---- switches ---------------------------------------------------------------------------------

namespace {

const double ON_RES = 1e-7, OFF_RES = 9e-4;
// The RL loop through a switch that is on while t <= t1.
std::string switched_loop(const std::string &timing) {
   return network("VPS 3 3 1 1\nR 1 1 4 1e-4\nSWITCH 5 4 2 " + full(ON_RES) + " " +
                  full(OFF_RES) + "\n" + timing + "FEM 2 2 3 1\n");
}

}  // namespace

// The switch opens at t1 = 5 tau1: the current rises with
// tau1 = L_h / (2e-4 + ON_RES), then falls to V / 1.1e-3 with
// tau2 = L_h / 1.1e-3. The step that ends at t1 still has the switch on.
TEST(NetworkSwitch, OpeningSwitchFollowsBothTimeConstants) {
   const double dt = 2.5e-6;
   const int    n1 = 324, steps = 384;
   const double t1 = n1 * dt;
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = steps, r.dt = dt;
   r.block = switched_loop("1 0 0 0\n0 " + full(t1) + "\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), (size_t)steps);
   EXPECT_EQ(n.current(5), i);

   const double r_on = 2e-4 + ON_RES, r_off = 2e-4 + OFF_RES;
   const double tau1 = L_STRIP / r_on, tau2 = L_STRIP / r_off, i_end = VOLTAGE / r_off;
   EXPECT_NEAR(t1, 5 * tau1, 0.01 * t1);
   const double h = dt / 2;
   double       y = 0.0;
   const double i_t1 = VOLTAGE / r_on * (1.0 - std::exp(-t1 / tau1));
   for (int k = 1; k <= steps; k++) {
      SCOPED_TRACE(k);
      const double r_new = k <= n1 ? r_on : r_off;       // at t_k, just before
      const double r_old = k - 1 < n1 ? r_on : r_off;   // at t_(k-1), just after
      y = ((L_STRIP - h * r_old) * y + dt * VOLTAGE) / (L_STRIP + h * r_new);
      EXPECT_NEAR(i[k - 1], y, 1e-6 * i_end);
      const double t = k * dt;
      const double continuum = t <= t1 ? VOLTAGE / r_on * (1.0 - std::exp(-t / tau1))
                                       : i_end + (i_t1 - i_end) * std::exp(-(t - t1) / tau2);
      EXPECT_NEAR(i[k - 1], continuum, 2e-3 * i_end);
   }
   // the switch's own voltage: -R I, with the resistance before each step's end
   const std::vector<double> u = n.voltage(5);
   ASSERT_EQ(u.size(), (size_t)steps);
   EXPECT_NEAR(u[n1 - 1], -ON_RES * i[n1 - 1], 1e-9 * ON_RES * i[n1 - 1]);
   EXPECT_NEAR(u[n1], -OFF_RES * i[n1], 1e-9 * OFF_RES * i[n1]);
}

// On for half of a cycle of 2 t1, given in degrees, is the same run as the
// three intervals it makes over three cycles.
TEST(NetworkSwitch, CycleInDegreesEqualsItsIntervals) {
   const double dt = 1e-5;
   const int    per_half = 20;
   const double t1 = per_half * dt;
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 6 * per_half, r.dt = dt;
   r.time_variations = variations({constant(1, VOLTAGE)});
   r.block = switched_loop("1 " + full(2 * t1) + " 1 0\n0 180\n");
   const NET_RESULT cycled = run_strip(r);
   ASSERT_EQ(cycled.failure, "");
   std::string intervals = "3 0 0 0\n";
   for (int c = 0; c < 3; c++) intervals += full(2 * c * t1) + " " + full((2 * c + 1) * t1) + "\n";
   r.block = switched_loop(intervals);
   const NET_RESULT listed = run_strip(r);
   ASSERT_EQ(listed.failure, "");
   const std::vector<double> a = cycled.current(2), b = listed.current(2);
   ASSERT_EQ(a.size(), (size_t)r.steps);
   ASSERT_EQ(b.size(), a.size());
   const double peak = largest(b);
   EXPECT_GT(peak, 0.5 * VOLTAGE / 2e-4);
   for (size_t k = 0; k < a.size(); k++) EXPECT_NEAR(a[k], b[k], 1e-12 * peak) << k;
   EXPECT_LT(b[2 * per_half - 1], 0.5 * peak);   // off at the end of the first cycle
}

// A run restarted from its step 30, with the switch open and the diode
// conducting, goes on bit for bit.
TEST(NetworkSwitch, RestartWithOpenSwitchAndConductingDiodeIsBitForBit) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 50, r.dt = 1e-5, r.non_linear = non_linear_conv;
   r.block = network("VPS 3 3 1 1\nD1 6 1 7 1e-5 1e3\nR 1 7 4 1e-4\nSWITCH 5 4 2 " +
                     full(ON_RES) + " " + full(OFF_RES) + "\n1 0 0 0\n0 2e-4\nFEM 2 2 3 1\n");
   r.time_variations = variations({sine(1, VOLTAGE, 4e-3)});
   const NET_RESULT whole = run_strip(r);
   ASSERT_EQ(whole.failure, "");
   const std::vector<double> i = whole.current(2);
   ASSERT_EQ(i.size(), 50u);
   EXPECT_GT(i[29], 0.0);
   r.steps = 20, r.initial_step = 30, r.initial_time = 30 * r.dt;
   const NET_RESULT rest = run_strip(r, {"1111"}, whole.solutions);
   ASSERT_EQ(rest.failure, "");
   ASSERT_EQ(rest.current(2).size(), 20u);
   for (int k = 0; k < 20; k++) EXPECT_EQ(rest.current(2)[k], i[30 + k]) << k;
}

// ---- bad input ----------------------------------------------------------------------------------

namespace {

// The card number of the first line of the input that equals `line`.
int card_number_of(const std::string &input, const std::string &line) {
   size_t at = 0;
   for (int k = 1; at < input.size(); k++) {
      const size_t end = input.find('\n', at);
      if (input.compare(at, end - at, line) == 0) return k;
      at = end + 1;
   }
   return -1;
}

}  // namespace

// Each faulty card stops the run with the card error naming its line.
TEST(NetworkNonLinearInput, FaultyCardsStopAtTheirLine) {
   const struct {
      const char *name, *cards, *bad_line;
   } cases[] = {
       {"ON_RES above OFF_RES", "SWITCH 5 2 1 2e-3 1e-3\n1 0 0 0\n0 1\n", "SWITCH 5 2 1 2e-3 1e-3"},
       {"no interval", "SWITCH 5 2 1 1e-7 1e-3\n0 1.5 0 0\n", "0 1.5 0 0"},
       {"degrees without a cycle", "SWITCH 5 2 1 1e-7 1e-3\n1 0 1 0\n0 90\n", "1 0 1 0"},
       {"PHASE_OP 2", "SWITCH 5 2 1 1e-7 1e-3\n1 20 2 0\n0 90\n", "1 20 2 0"},
       {"intervals out of order", "SWITCH 5 2 1 1e-7 1e-3\n2 0 0 0\n0 1\n1 2\n", "1 2"},
       {"an empty interval", "SWITCH 5 2 1 1e-7 1e-3\n1 0 0 0\n3 3\n", "3 3"},
       {"an interval missing", "SWITCH 5 2 1 1e-7 1e-3\n2 0 0 0\n0 1\n", "END"},
       {"an absurd count", "SWITCH 5 2 1 1e-7 1e-3\n2000000000 0 0 0\n0 1\n", "2000000000 0 0 0"},
       {"OFF_TIME beyond the cycle", "SWITCH 5 2 1 1e-7 1e-3\n1 20 0 0\n0 25\n", "0 25"},
       {"degrees beyond the cycle", "SWITCH 5 2 1 1e-7 1e-3\n1 20 1 0\n0 400\n", "0 400"},
       {"D2 with V0 0", "D2 5 2 1 0 1e-6\n", "D2 5 2 1 0 1e-6"},
       {"D2 with I0 0", "D2 5 2 1 0.025 0\n", "D2 5 2 1 0.025 0"},
       {"D1 negative", "D1 5 2 1 1e-5 -1\n", "D1 5 2 1 1e-5 -1"},
       {"TABLE of one row", "TABLE 1\n4 1\n0 0\n", "4 1"},
       {"TABLE currents not rising", "TABLE 1\n4 3\n0 0\n1 1\n1 2\n", "1 2"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      NET_RUN r;
      r.kind = NET_RUN::TRANSIENT, r.dt = 1e-5;
      r.block = network(std::string("VPS 1 1 2 1\nR 2 2 1 1e-4\n") + c.cards);
      r.time_variations = variations({constant(1, VOLTAGE)});
      const int        card = card_number_of(strip_input(r), c.bad_line);
      const NET_RESULT n = run_failing(r);
      EXPECT_NE(n.failure.find("status 256"), std::string::npos) << n.failure;
      const std::string message = "Error in card No." + std::to_string(card) + " in file";
      EXPECT_NE(n.said.find(message), std::string::npos) << n.said;
      EXPECT_NE(n.check.find(message), std::string::npos);
   }
}

TEST(NetworkNonLinearInput, UnknownReferencesAndBadFormulasStopWithTheirMessage) {
   const struct {
      const char *name, *cards, *message;
   } cases[] = {
       {"TAB before any TABLE", "TAB 5 2 1 3\n",
        "*** Network table ID=3 cannot be found. Job is stopped.\n"},
       {"TAB naming no TABLE", "TABLE 1\n4 2\n0 0\n1 1\nTAB 5 2 1 3\n",
        "*** Network table ID=3 cannot be found. Job is stopped.\n"},
       {"unknown switch TIME_ID", "SWITCH 5 2 1 1e-7 1e-3\n1 0 0 7\n0 1\n",
        "**** Time Evolution ID 7 is not found. *******\n"},
       {"EQ that does not parse", "EQ 5 2 1\nV(I) = -1e-4*;;\n", "*** Parser error: "},
       {"a diode in an AC run", "D1 5 2 1 1e-5 1\n",
        "*** Network element ID=5 (SWITCH, D1, D2, EQ or TAB) cannot be used in an AC run. Job "
        "is stopped.\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const bool ac = std::string(c.name).find("AC") != std::string::npos;
      NET_RUN    r;
      r.kind = ac ? NET_RUN::AC : NET_RUN::TRANSIENT, r.dt = 1e-5;
      r.block = network(std::string("VPS 1 1 2 1\nR 2 2 1 1e-4\n") + c.cards);
      r.time_variations = variations({ac ? phasor(1, VOLTAGE) : constant(1, VOLTAGE)});
      const NET_RESULT n = run_failing(r);
      EXPECT_NE(n.failure.find("status 256"), std::string::npos) << n.failure;
      EXPECT_NE(n.said.find(c.message), std::string::npos) << n.said;
   }
}

// The fixed-point methods solve for the new solution itself: each diode
// then enters as the tangent line of its law, and the rectifier of one
// period gives the Newton run. A diode that entered with Newton's
// residual form alone would act as twice its resistance.
TEST(NetworkNonLinear, FixedPointMethodsGiveTheNewtonRectifier) {
   const double period = 0.02, dt = period / 100, on = 1e-5, off = 1e3, load = 1e-3;
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 100, r.dt = dt;
   r.block = network("VPS 3 3 1 1\nD1 4 1 4 " + full(on) + " " + full(off) + "\nR 1 4 2 " +
                     full(load) + "\nFEM 2 2 3 1\n");
   r.time_variations = variations({sine(1, VOLTAGE, period)});
   r.non_linear = "1.e-8 1.0 30 0 0 0 0 0";
   const NET_RESULT newton = run_strip(r);
   ASSERT_EQ(newton.failure, "");
   const std::vector<double> expected = newton.current(2);
   ASSERT_EQ(expected.size(), 100u);
   const double peak = VOLTAGE / (load + R_STRIP + on);
   EXPECT_NEAR(largest(expected), peak, 0.05 * peak);
   // -1 is the fixed point with the vacuum reluctivity in the field part.
   for (const char *method : {"1", "-1"}) {
      SCOPED_TRACE(std::string("NON_LINEAR_METHOD ") + method);
      r.non_linear = std::string("1.e-8 1.0 30 0 0 0 0 ") + method;
      const NET_RESULT n = run_strip(r);
      ASSERT_EQ(n.failure, "");
      const std::vector<double> i = n.current(2);
      ASSERT_EQ(i.size(), expected.size());
      for (size_t k = 0; k < i.size(); k++) EXPECT_NEAR(i[k], expected[k], 1e-6 * peak) << k;
      EXPECT_EQ(n.listing.find("Max non_linear iteration."), std::string::npos);
      EXPECT_NE(n.listing.find("Fixed-Point error ="), std::string::npos);
   }
}
