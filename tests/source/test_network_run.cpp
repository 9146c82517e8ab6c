// A strip line driven through a network, run by the real program. The
// ELMCUR strip |x| <= 50 mm, |y| <= 5 mm, |z| <= 50 mm carries its current
// along z in air to y = +-55 mm, B.n = 0 on y = +-55 mm and z = +-50 mm: the
// field is one-dimensional, so n first-order hexahedra across the thickness
// (four unless a case says otherwise) give the strip's inductance exactly,
//    L_h = mu0 (l / w) [t (1 - 1/n^2) / 12 + d / 2],
// and its resistance is l / (sigma w t) = 1e-4 ohm. The strip is then an
// exact lumped R_s + L_h, and every network run below is checked against the
// closed form or the trapezoidal recursion of the lumped circuit it makes
// (theta = theta_network = 0.5), and against the CIRCUIT run of the same
// loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "source/network_strip_fixture.h"

using namespace network_strip;

namespace {

const char *const rl_loop = "VPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 3 1\n";
// The same loop through a circuit: a voltage-driven supply with 1e-4 ohm.
const char *const rl_circuit = "CIRCUIT\n1 1 0 2 1 1 0\n1\n1e-4\n1 1 1 0\nEND\n";

// The trapezoidal step of a two-unknown linear system A y1 = B y0 + c.
struct STEP_2X2 {
   double a[2][2], b[2][2], c[2];
   void advance(double y[2]) const {
      const double r0 = b[0][0] * y[0] + b[0][1] * y[1] + c[0];
      const double r1 = b[1][0] * y[0] + b[1][1] * y[1] + c[1];
      const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
      y[0] = (r0 * a[1][1] - a[0][1] * r1) / det;
      y[1] = (a[0][0] * r1 - a[1][0] * r0) / det;
   }
};

// The series RLC loop (current i, capacitor voltage rise u, C du/dt = -i):
// L di/dt + R i - u = V, trapezoidal.
STEP_2X2 rlc_step(double l, double r, double c, double v, double dt) {
   const double h = dt / 2.0;
   return {{{l + h * r, -h}, {h, c}}, {{l - h * r, h}, {-h, c}}, {dt * v, 0.0}};
}

double largest(const std::vector<double> &v) {
   double m = 0.0;
   for (double x : v) m = std::max(m, std::fabs(x));
   return m;
}

}  // namespace

// ---- static runs -------------------------------------------------------------------------

// VPS 1 mV, R1 1e-4 ohm, then the strip in parallel with R2 3e-4 ohm: the
// currents of the hand Kirchhoff solution, the strip's flux per ampere its
// inductance, and the field energy that of the CIRCUIT run on that current.
TEST(NetworkStrip, StaticKirchhoffCurrentsInductanceAndEnergy) {
   NET_RUN r;
   r.block = network("VPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 3 1\nR 4 2 3 3e-4\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const double r_parallel = R_STRIP * 3e-4 / (R_STRIP + 3e-4);
   const double total = VOLTAGE / (1e-4 + r_parallel), across = total * r_parallel;
   const struct {
      int    id;
      double current;
   } expected[] = {{3, total}, {1, total}, {2, across / R_STRIP}, {4, across / 3e-4}};
   for (const auto &e : expected) {
      SCOPED_TRACE(e.id);
      ASSERT_EQ(n.current(e.id).size(), 1u);
      EXPECT_NEAR(n.current(e.id)[0], e.current, 1e-10 * total);
   }
   const double i_fem = n.current(2)[0];
   ASSERT_EQ(n.flux(2).size(), 1u);
   EXPECT_NEAR(n.flux(2)[0] / i_fem, L_STRIP, 1e-6 * L_STRIP);
   EXPECT_NEAR(n.voltage(1)[0], -1e-4 * total, 1e-10 * VOLTAGE);

   NET_RUN c = r;
   c.block = "CIRCUIT\n1 1 0 2 2 1 0\n1\n1 0 1 0\nEND\n";
   c.time_variations = variations({constant(1, i_fem)});
   const NET_RESULT circuit = run_strip(c);
   ASSERT_EQ(circuit.failure, "");
   EXPECT_NEAR(n.energy(), circuit.energy(), 1e-9 * circuit.energy());
   EXPECT_NEAR(n.energy(), 0.5 * L_STRIP * i_fem * i_fem, 1e-6 * n.energy());
}

// A current source of 10 A with REGION_PARALLEL 2 feeds the strip: the
// strip is one of two paths and carries 5 A, the source prints its 10 A,
// and the field is that of 5 A.
TEST(NetworkStrip, StaticCurrentSourceSplitsOverParallelPaths) {
   NET_RUN r;
   r.block = network("CPS 1 1 2 1\nFEM 2 2 1 1\n", "0 2");
   r.time_variations = variations({constant(1, 10.0)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   ASSERT_EQ(n.current(2).size(), 1u);
   ASSERT_EQ(n.current(1).size(), 1u);
   EXPECT_NEAR(n.current(2)[0], 5.0, 1e-12);
   EXPECT_NEAR(n.current(1)[0], 10.0, 1e-12);
   EXPECT_NEAR(n.energy(), 0.5 * L_STRIP * 25.0, 1e-6 * n.energy());
}

// A CPS1 source of 10 A with its internal 3e-4 ohm beside the strip: the
// current divides as the conductances, and the internal resistor, which
// carries the negated ID, is never printed.
TEST(NetworkStrip, StaticCurrentSourceWithInternalResistorDividesItsCurrent) {
   NET_RUN r;
   r.block = network("CPS1 1 1 2 1 3e-4 1\nFEM 2 2 1 1\n");
   r.time_variations = variations({constant(1, 10.0)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   ASSERT_EQ(n.current(2).size(), 1u);
   EXPECT_NEAR(n.current(2)[0], 10.0 * 3e-4 / (3e-4 + R_STRIP), 1e-10);
   EXPECT_EQ(n.current(1), std::vector<double>{10.0});
   EXPECT_TRUE(n.current(-1).empty());
   EXPECT_EQ(n.listing.find("           -1 "), std::string::npos);
}

// ---- transient runs ----------------------------------------------------------------------

// A 1 mV step through R 1e-4 and the strip: i_k = I (1 - g^k) with
// g = (1 - dt/2tau)/(1 + dt/2tau), tau = L_h / R, and the CIRCUIT run's
// currents. Against the continuous V/R (1 - e^(-t/tau)) of the strip itself
// (tau from the inductance of a strip of uniform current, n -> infinity)
// the four-cell strip is 1.21e-3 I off at this step, its inductance 0.2 %
// low (7.4e-4 I) beside the step's own error (4.7e-4 I): that check runs on
// eight cells (6.5e-4 I).
TEST(NetworkStrip, TransientStepFollowsTheRecursionAndTheCircuit) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 200, r.dt = 2e-5;
   r.block = network(rl_loop);
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), 200u);
   const double i_inf = VOLTAGE / 2e-4;
   const auto   g_of = [&](double l_h) {
      const double tau = l_h / 2e-4;
      return (1.0 - r.dt / (2 * tau)) / (1.0 + r.dt / (2 * tau));
   };
   r.cells_across = 8;
   const NET_RESULT fine = run_strip(r);
   ASSERT_EQ(fine.failure, "");
   const std::vector<double> i_fine = fine.current(2);
   ASSERT_EQ(i_fine.size(), 200u);
   r.cells_across = 4, r.block = rl_circuit;
   const NET_RESULT c = run_strip(r);
   ASSERT_EQ(c.failure, "");
   const std::vector<double> supply = c.values("POWER_SOURCES", "CURRENT", 1);
   ASSERT_EQ(supply.size(), 200u);
   const double g = g_of(L_STRIP), g_fine = g_of(strip_inductance(8));
   const double tau_continuum = MU0 * (0.01 / 12.0 + 0.05 / 2.0) / 2e-4;
   for (int k = 1; k <= 200; k++) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(i[k - 1], i_inf * (1.0 - std::pow(g, k)), 1e-6 * i_inf);
      EXPECT_NEAR(i[k - 1], supply[k - 1], 1e-8 * i_inf);
      EXPECT_NEAR(i_fine[k - 1], i_inf * (1.0 - std::pow(g_fine, k)), 1e-6 * i_inf);
      EXPECT_NEAR(i_fine[k - 1], i_inf * (1.0 - std::exp(-k * r.dt / tau_continuum)),
                  1.2e-3 * i_inf);
   }
   EXPECT_EQ(n.current(3), i);   // every element of the loop carries it
}

// A current source rising to 10 A over the first step feeds the strip
// beside R 3e-4 ohm: the strip's current rises to the divider's 7.5 A by the
// recursion of L_h di/dt + (R_s + R) i = R I. (A source already on at the
// start would find the strip's current, which the source's own loop passes,
// at 10 A in a field of none.)
TEST(NetworkStrip, TransientCurrentSourceChargesTheStrip) {
   const double r_side = 3e-4, dt = 2e-5;
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 100, r.dt = dt;
   r.block = network("CPS 1 1 2 1\nFEM 2 2 1 1\nR 3 2 1 3e-4\n");
   r.time_variations = variations({table(1, {{0.0, 0.0}, {dt, 10.0}, {1.0, 10.0}})});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), 100u);
   const double h = dt / 2, r_loop = R_STRIP + r_side, settled = 10.0 * r_side / r_loop;
   double       y = 0.0;
   for (int k = 1; k <= 100; k++) {
      const double given = h * r_side * (10.0 + (k == 1 ? 0.0 : 10.0));
      y = ((L_STRIP - h * r_loop) * y + given) / (L_STRIP + h * r_loop);
      EXPECT_NEAR(i[k - 1], y, 1e-6 * settled) << k;
   }
   EXPECT_NEAR(i.back(), settled, 1e-3 * settled);
}

// Matrices, solve and post as three jobs give the run's currents bit for
// bit; a run restarted from step 10 of "solutions" goes on bit for bit.
TEST(NetworkStrip, JobsAndRestartContinueTheRunBitForBit) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 20, r.dt = 2e-5;
   r.block = network(rl_loop);
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT whole = run_strip(r);
   ASSERT_EQ(whole.failure, "");
   ASSERT_EQ(whole.current(2).size(), 20u);
   const NET_RESULT jobs = run_strip(r, {"1100", "0010", "0001"});
   ASSERT_EQ(jobs.failure, "");
   EXPECT_EQ(jobs.current(2), whole.current(2));
   r.steps = 10, r.initial_step = 10, r.initial_time = 10 * r.dt;
   const NET_RESULT rest = run_strip(r, {"1111"}, whole.solutions);
   ASSERT_EQ(rest.failure, "");
   ASSERT_EQ(rest.current(2).size(), 10u);
   EXPECT_GT(whole.current(2)[9], 0.1 * VOLTAGE / 2e-4);   // well under way at the restart
   for (int k = 0; k < 10; k++) EXPECT_EQ(rest.current(2)[k], whole.current(2)[10 + k]) << k;
}

namespace {

// The RLC loop tuned to f0 = 1 kHz: VPS, R 1e-4, the strip, L 1e-6, C.
const double L_LUMPED = 1e-6, L_TOTAL = L_STRIP + L_LUMPED, R_TOTAL = 2e-4;
const double OMEGA0 = 2 * M_PI * 1000.0, C_TUNED = 1.0 / (OMEGA0 * OMEGA0 * L_TOTAL);
std::string rlc_loop() {
   return "VPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 4 1\nL 4 4 5 1e-6\nC 5 5 3 " + full(C_TUNED) + "\n";
}

}  // namespace

// The step of 1 mV on the RLC loop (Q about 32), 100 steps a period for
// three periods: current and capacitor unknown follow the trapezoidal
// recursion of the lumped loop, and the underdamped closed form.
TEST(NetworkStrip, TransientRlcFollowsTheTrapezoidalRecursion) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 300, r.dt = 1e-5;
   r.block = network(rlc_loop());
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2), u = n.voltage(5);
   ASSERT_EQ(i.size(), 300u);
   ASSERT_EQ(u.size(), 300u);
   const STEP_2X2 step = rlc_step(L_TOTAL, R_TOTAL, C_TUNED, VOLTAGE, r.dt);
   const double   alpha = R_TOTAL / (2 * L_TOTAL);
   const double   omega_d = std::sqrt(OMEGA0 * OMEGA0 - alpha * alpha);
   double         y[2] = {0.0, 0.0};
   const double   peak_i = largest(i), peak_u = largest(u);
   EXPECT_GT(peak_i, 0.1);
   for (int k = 1; k <= 300; k++) {
      SCOPED_TRACE(k);
      step.advance(y);
      EXPECT_NEAR(i[k - 1], y[0], 1e-6 * peak_i);
      EXPECT_NEAR(u[k - 1], y[1], 1e-6 * peak_u);
      const double t = k * r.dt;
      const double closed = VOLTAGE / (L_TOTAL * omega_d) * std::exp(-alpha * t) * std::sin(omega_d * t);
      EXPECT_NEAR(i[k - 1], closed, 1e-2 * peak_i);
   }
}

// The RLC loop without a source, its capacitor set to 1 mV: the discharge
// follows the recursion from u = 1 mV.
TEST(NetworkStrip, InitialCapacitorVoltageDischargesThroughTheLoop) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 200, r.dt = 1e-5;
   r.block = network("FEM 2 1 2 1\nL 4 2 3 1e-6\nC 5 3 1 " + full(C_TUNED) + "\nSETV 5 1e-3\n");
   r.time_variations = variations({constant(1, 0.0)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2), u = n.voltage(5);
   ASSERT_EQ(i.size(), 200u);
   const STEP_2X2 step = rlc_step(L_TOTAL, R_STRIP, C_TUNED, 0.0, r.dt);
   double         y[2] = {0.0, 1e-3};
   const double   peak = largest(i);
   EXPECT_GT(peak, 0.01);
   for (int k = 1; k <= 200; k++) {
      step.advance(y);
      EXPECT_NEAR(i[k - 1], y[0], 1e-6 * peak) << k;
      EXPECT_NEAR(u[k - 1], y[1], 1e-6 * 1e-3) << k;
   }
}

// A primary VPS -> strip -> L1 coupled (k = 0.9) to a secondary L2 -> R:
// the secondary current follows the coupled recursion, and without the
// coupling it carries none.
TEST(NetworkStrip, MutualCouplingDrivesTheSecondary) {
   const double l1 = 1e-6, l2 = 1e-6, m = 0.9e-6, r2 = 1e-4;
   const char *const loops = "VPS 3 3 1 1\nFEM 2 1 2 1\nL 4 2 3 1e-6\nL 5 11 12 1e-6\nR 6 12 11 1e-4\n";
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 200, r.dt = 2e-5;
   r.block = network(std::string(loops) + "M 7 4 5 " + full(m) + "\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> j = n.current(5);
   ASSERT_EQ(j.size(), 200u);
   const double   h = r.dt / 2, lp = L_STRIP + l1;
   const STEP_2X2 step = {{{lp + h * R_STRIP, m}, {m, l2 + h * r2}},
                          {{lp - h * R_STRIP, m}, {m, l2 - h * r2}},
                          {r.dt * VOLTAGE, 0.0}};
   double       y[2] = {0.0, 0.0};
   const double peak = largest(j);
   EXPECT_GT(peak, 0.1);
   for (int k = 1; k <= 200; k++) {
      step.advance(y);
      EXPECT_NEAR(j[k - 1], y[1], 1e-8 * peak) << k;
   }
   r.block = network(std::string(loops) + "M 7 4 5 0\n");
   const NET_RESULT uncoupled = run_strip(r);
   ASSERT_EQ(uncoupled.failure, "");
   EXPECT_LT(largest(uncoupled.current(5)), 1e-12 * largest(uncoupled.current(2)));
}

// A variable resistor that steps from 1e-4 to 3e-4 ohm at t1 (step 100):
// the decay after t1 follows tau2 = L_h / (R_strip + 3e-4) by the
// recursion, and the step that ends at t1 still uses the old value.
TEST(NetworkStrip, VariableResistorChangesAtItsBreakpoint) {
   const double dt = 2e-5, t1 = 100 * dt;
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 200, r.dt = dt;
   r.block = network("VPS 3 3 1 1\nVR 1 1 2 2\nFEM 2 2 3 1\n");
   r.time_variations = variations(
       {constant(1, VOLTAGE), table(2, {{0.0, 1e-4}, {t1, 1e-4}, {t1, 3e-4}, {1.0, 3e-4}})});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), 200u);
   double       y = 0.0;
   const double h = dt / 2, scale = VOLTAGE / 2e-4;
   for (int k = 1; k <= 200; k++) {
      const double r_new = R_STRIP + (k <= 100 ? 1e-4 : 3e-4);    // at t_k, from the left
      const double r_old = R_STRIP + (k - 1 < 100 ? 1e-4 : 3e-4); // at t_(k-1), from the right
      y = ((L_STRIP - h * r_old) * y + dt * VOLTAGE) / (L_STRIP + h * r_new);
      EXPECT_NEAR(i[k - 1], y, 1e-6 * scale) << k;
   }
   EXPECT_NEAR(i.back(), VOLTAGE / 4e-4, 0.01 * VOLTAGE / 4e-4);
}

// ---- AC runs -----------------------------------------------------------------------------

// At f0, f0/2 and 2 f0 the printed currents at 0 and 90 degrees are Re I
// and -Im I; V / I is R + j (omega L - 1 / (omega C)), purely R at f0.
TEST(NetworkStrip, AcRlcImpedance) {
   for (double f : {1000.0, 500.0, 2000.0}) {
      SCOPED_TRACE(f);
      NET_RUN r;
      r.kind = NET_RUN::AC, r.frequency = f;
      r.block = network(rlc_loop());
      r.time_variations = variations({phasor(1, VOLTAGE)});
      const NET_RESULT n = run_strip(r);
      ASSERT_EQ(n.failure, "");
      const std::vector<double> i = n.current(2);
      ASSERT_EQ(i.size(), 2u);
      const double               w = 2 * M_PI * f;
      const std::complex<double> z_expected(R_TOTAL, w * L_TOTAL - 1.0 / (w * C_TUNED));
      const std::complex<double> z = VOLTAGE / std::complex<double>(i[0], -i[1]);
      EXPECT_LT(std::abs(z - z_expected), 1e-6 * std::abs(z_expected));
   }
}

// A current source of 10 A at 1 kHz feeds the strip beside R 3e-4 ohm: its
// phasor divides as the admittances, R / (R + R_s + j omega L_h) on the strip.
TEST(NetworkStrip, AcCurrentSourceDividesOverTheStripAndAResistor) {
   NET_RUN r;
   r.kind = NET_RUN::AC;
   r.block = network("CPS 1 1 2 1\nFEM 2 2 1 1\nR 3 2 1 3e-4\n");
   r.time_variations = variations({phasor(1, 10.0)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const std::vector<double> i = n.current(2);
   ASSERT_EQ(i.size(), 2u);
   const double               w = 2 * M_PI * 1000.0;
   const std::complex<double> expected =
       10.0 * 3e-4 / std::complex<double>(3e-4 + R_STRIP, w * L_STRIP);
   EXPECT_LT(std::abs(std::complex<double>(i[0], -i[1]) - expected), 1e-6 * std::abs(expected));
}

// ---- structure and files -------------------------------------------------------------------

namespace {

// The block of the listing from the structure heading to its closing line.
std::string structure_of(const std::string &listing) {
   const size_t start = listing.find("******* Network structure");
   const std::string closing =
       "**********************************************************************************\n";
   const size_t end = listing.find(closing, start);
   if (start == std::string::npos || end == std::string::npos) return "";
   return listing.substr(start, end + closing.size() - start);
}

NET_RESULT static_run_of(const std::string &cards) {
   NET_RUN r;
   r.block = network(cards);
   r.time_variations = variations({constant(1, VOLTAGE)});
   return run_strip(r);
}

}  // namespace

// R 1, L 2, VPS 3 round one loop: the forest grows from the last element's
// first node and leaves the source as the loop's element.
TEST(NetworkStructure, OneLoopPrintout) {
   const NET_RESULT n = static_run_of("R 1 1 2 1e-4\nL 2 2 3 1e-6\nVPS 3 3 1 1\n");
   ASSERT_EQ(n.failure, "");
   EXPECT_EQ(structure_of(n.listing),
             "******* Network structure ********************************************************\n"
             "Number of independent elements = 1\n"
             "Independent elements \n"
             "          No.      ID \n"
             "           1       3 \n"
             "Node voltage dependences\n"
             "  Node ID: Element IDs\n"
             "        3;\n"
             "        2; -     2  \n"
             "        1; -     1   -     2  \n"
             " Element dependences \n"
             "          1    2    3\n"
             "    3:    1    1    1\n"
             "**********************************************************************************\n");
   ASSERT_EQ(n.current(1).size(), 1u);
   EXPECT_NEAR(n.current(1)[0], VOLTAGE / 1e-4, 1e-9);   // the inductor adds no resistance
}

// Two loops sharing R 1: the shared branch lists both loops, each with the
// sign of its own orientation; a tree alone prints the count 0 and one
// tie-set line, and carries no current.
TEST(NetworkStructure, SharedBranchesAndATreeAlone) {
   const NET_RESULT n = static_run_of("VPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 3 1\nR 4 3 2 3e-4\n");
   ASSERT_EQ(n.failure, "");
   const std::string s = structure_of(n.listing);
   EXPECT_NE(s.find("Number of independent elements = 2\n"), std::string::npos) << s;
   EXPECT_NE(s.find("          3    1    2    4\n"
                    "    2:    1    1    1    0\n"
                    "    4:   -1   -1    0    1\n"),
             std::string::npos)
       << s;
   const NET_RESULT tree = static_run_of("R 1 1 2 1e-4\nL 2 2 3 1e-6\n");
   ASSERT_EQ(tree.failure, "");
   const std::string t = structure_of(tree.listing);
   EXPECT_NE(t.find("Number of independent elements = 0\n"
                    "Independent elements \n"
                    "          No.      ID \n"
                    "Node voltage dependences\n"),
             std::string::npos)
       << t;
   EXPECT_NE(t.find(" Element dependences \n          1    2\n****"), std::string::npos) << t;
   EXPECT_EQ(tree.current(1), std::vector<double>{0.0});
}

namespace {

struct STORED_MAP {
   int                 tag, id;
   std::vector<double> coefficients;
   std::vector<int>    unknowns, kinds;
};

// The records of a "potentials" file: five header words, then tag, index,
// count and count (kind, unknown, coefficient) triples up to the tag 9.
std::vector<STORED_MAP> stored_maps(const std::string &file) {
   std::vector<STORED_MAP> maps;
   size_t                  at = 5 * sizeof(int32_t);
   const auto              take_int = [&] {
      int32_t v = 0;
      if (at + sizeof v <= file.size()) std::memcpy(&v, file.data() + at, sizeof v);
      at += sizeof v;
      return (int)v;
   };
   while (at < file.size()) {
      STORED_MAP m;
      m.tag = take_int();
      if (m.tag == 9) break;
      m.id = take_int();
      const int count = take_int();
      for (int k = 0; k < count && at < file.size(); k++) {
         m.kinds.push_back(take_int());
         m.unknowns.push_back(take_int());
         double c = 0.0;
         if (at + sizeof c <= file.size()) std::memcpy(&c, file.data() + at, sizeof c);
         at += sizeof c;
         m.coefficients.push_back(c);
      }
      maps.push_back(m);
   }
   return maps;
}

std::vector<STORED_MAP> network_maps(const std::string &file) {
   std::vector<STORED_MAP> maps;
   for (const STORED_MAP &m : stored_maps(file))
      if (m.tag == 6 || m.tag == 7) maps.push_back(m);
   return maps;
}

int unknowns_in(const std::string &listing) {
   const size_t at = listing.find("Number of unknowns");
   return at == std::string::npos ? 0 : std::atoi(listing.c_str() + listing.find('=', at) + 1);
}

}  // namespace

// The RLC loop's "potentials": a tag-6 record per element in input order
// and a tag-7 record after the capacitor. The capacitor, turned against the
// others, closes the loop; the loop current is unknown N + 1 with each
// element's tie-set sign, the capacitor's own unknown N + 2, the last of
// the system. A static run writes the same records with no terms.
TEST(NetworkFiles, PotentialsHoldTheLoopAndCapacitorUnknowns) {
   NET_RUN r;
   r.kind = NET_RUN::TRANSIENT, r.steps = 1, r.dt = 1e-5;
   r.block = network("VPS 3 3 1 1\nR 1 1 2 1e-4\nFEM 2 2 4 1\nL 4 4 5 1e-6\nC 5 3 5 1e-3\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   const int total = unknowns_in(n.listing), loop = total - 1;
   const std::vector<STORED_MAP> maps = network_maps(n.potentials);
   const struct {
      int    tag, id;
      double coefficient;
      int    unknown, kind;
   } expected[] = {{6, 3, -1.0, loop, 7}, {6, 1, -1.0, loop, 7}, {6, 2, -1.0, loop, 7},
                   {6, 4, -1.0, loop, 7}, {6, 5, 1.0, loop, 7},   {7, 5, 1.0, total, 8}};
   ASSERT_EQ(maps.size(), 6u);
   for (size_t k = 0; k < maps.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(maps[k].tag, expected[k].tag);
      EXPECT_EQ(maps[k].id, expected[k].id);
      ASSERT_EQ(maps[k].unknowns.size(), 1u);
      EXPECT_EQ(maps[k].coefficients[0], expected[k].coefficient);
      EXPECT_EQ(maps[k].unknowns[0], expected[k].unknown);
      EXPECT_EQ(maps[k].kinds[0], expected[k].kind);
   }
   r.kind = NET_RUN::STATIC;
   const NET_RESULT st = run_strip(r);
   ASSERT_EQ(st.failure, "");
   const std::vector<STORED_MAP> empty = network_maps(st.potentials);
   ASSERT_EQ(empty.size(), 6u);
   for (const STORED_MAP &m : empty) EXPECT_TRUE(m.unknowns.empty()) << m.id;
}

// ---- bad input -------------------------------------------------------------------------------

namespace {

// The card number of the first line of the input that equals `line`.
int card_number_of(const std::string &input, const std::string &line) {
   std::istringstream s(input);
   std::string        text;
   for (int k = 1; std::getline(s, text); k++)
      if (text == line) return k;
   return -1;
}

}  // namespace

TEST(NetworkInput, BadInputStopsWithItsMessage) {
   const struct {
      const char *name;
      const char   *cards;
      NET_RUN::KIND kind;
      const char   *message;
   } cases[] = {
       {"duplicate ID", "VPS 1 1 2 1\nR 1 2 1 1e-4\n", NET_RUN::STATIC,
        "***** NETWORK ID 1 is overlapped in input file!\n"},
       // the newest element comes first: its ID is the one named
       {"two duplicate IDs", "VPS 1 1 2 1\nR 3 2 1 1\nR 5 2 1 1\nR 3 2 1 1\nR 5 2 1 1\n",
        NET_RUN::STATIC, "***** NETWORK ID 5 is overlapped in input file!\n"},
       {"current source as the only link",
        "VPS 1 1 2 1\nR 2 2 1 1e-4\nCPS 3 2 3 1\nR 4 3 4 1e-4\nR 5 4 3 1e-4\n", NET_RUN::STATIC,
        "-- The network element ( ID=3 ) does not close a loop. Job is stopped!\n"},
       {"current sources in series", "VPS 1 1 2 1\nCPS 2 2 3 1\nCPS 3 3 1 1\n", NET_RUN::STATIC,
        "-- The network element ( ID=2 ) does not close a loop. Job is stopped!\n"},
       {"static loop without resistance", "VPS 1 1 2 1\nL 2 2 1 1e-6\n", NET_RUN::STATIC,
        "*** Symmetric matrix  is singular at k=1. Job is stopped. **** \n"},
       {"missing series", "VPS 1 1 2 1\nFEM 2 2 1 7\n", NET_RUN::STATIC,
        "Field source data series_no 7 is not found."},
       {"M on an unknown ID", "VPS 1 1 2 1\nR 2 2 1 1e-4\nM 3 2 5 1e-6\n", NET_RUN::STATIC,
        "*** Network element ID=5 cannot be found. Job is stopped.\n"},
       {"SETV on an unknown ID", "VPS 1 1 2 1\nR 2 2 1 1e-4\nSETV 9 1\n", NET_RUN::STATIC,
        "*** Network element ID=9 cannot be found. Job is stopped.\n"},
       {"SETV on an inductor", "VPS 1 1 2 1\nL 2 2 1 1e-4\nSETV 2 1\n", NET_RUN::STATIC,
        "*** Voltage cannot be assigned to network element ID=2.\n"},
       {"SETV on a source", "VPS 1 1 2 1\nR 2 2 1 1e-4\nSETV 1 1\n", NET_RUN::STATIC,
        "*** Voltage cannot be assigned to network element ID=1.\n"},
       {"SETI on a resistor", "VPS 1 1 2 1\nR 2 2 1 1e-4\nSETI 2 1\n", NET_RUN::STATIC,
        "*** Current cannot be assigned to network element ID=2.\n"},
       {"voltage sources alone", "VPS 1 1 2 1\nVPS 2 2 1 1\n", NET_RUN::TRANSIENT,
        "-- The network loop of element ( ID=2 ) holds only voltage sources. Job is stopped!\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      NET_RUN r;
      r.kind = c.kind, r.dt = 1e-5;
      r.block = network(c.cards);
      r.time_variations = variations({constant(1, VOLTAGE)});
      const NET_RESULT n = run_failing(r);
      EXPECT_NE(n.failure.find("status 256"), std::string::npos) << n.failure;
      EXPECT_NE(n.said.find(c.message), std::string::npos) << n.said;
      EXPECT_NE(n.check.find(c.message), std::string::npos);
   }
}

// A faulty card stops the run with its own line number.
TEST(NetworkInput, FaultyCardStopsWithItsNumber) {
   const char *const bad_cards[] = {
       "R 2 2 2 1e-4",   "R 0 2 1 1e-4",     "R 2 2 1 -1e-4",         "L 2 2 1 -1e-6",
       "C 2 2 1 -1e-6",  "CPS1 2 1 2 1 1 2", "R 2 2 1 one",          "VPS 2 1 2 -1",
       "FEM 2 2 1 0",    "SETV 0 1",         "TABLE 1000000000",
   };
   for (const char *bad : bad_cards) {
      SCOPED_TRACE(bad);
      NET_RUN r;
      r.block = network(std::string("VPS 1 1 2 1\n") + bad + "\n");
      r.time_variations = variations({constant(1, VOLTAGE)});
      const int        card = card_number_of(strip_input(r), bad);
      const NET_RESULT n = run_failing(r);
      EXPECT_NE(n.failure.find("status 256"), std::string::npos) << n.failure;
      EXPECT_NE(n.said.find("Error in card No." + std::to_string(card) + " in file"),
                std::string::npos)
          << n.said;
   }
}

TEST(NetworkInput, BlockWithoutEndAndCircuitBeside) {
   NET_RUN r;
   r.block = "NETWORK 0 0\nVPS 1 1 2 1\n";
   std::string input = strip_input(r);
   input.resize(input.find("VPS 1 1 2 1\n") + 12);   // the input ends inside the block
   {
      ScratchDirectory dir;
      write_whole_file(dir.file("input"), input);
      const std::string failure = run_program(dir.path());
      EXPECT_NE(failure.find("status 256"), std::string::npos) << failure;
      EXPECT_NE(read_whole_file(dir.file("check")).find("input is insufficient."),
                std::string::npos);
   }

   r.block = network(rl_loop) + rl_circuit;
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT both = run_failing(r);
   EXPECT_NE(both.failure.find("status 256"), std::string::npos) << both.failure;
   EXPECT_NE(both.said.find("*** CIRCUIT and NETWORK cannot be used in one run. Job stops.\n"),
             std::string::npos)
       << both.said;
}

// An unknown keyword, a TR card and a FEM element on no loop are passed
// over with a warning each; the run finishes.
TEST(NetworkInput, WarningsLeaveTheRunGoing) {
   NET_RUN r;
   r.block = network("VPS 1 1 2 1\nR 2 2 1 1e-4\nRR 3 1 2 1e-4\nTR 5 1 2 1e-6\n"
                     "TR 6 1 2 1e-6\nFEM 7 2 3 1\nTABLE 1\n1 2\n0 0\n1 1\n");
   r.time_variations = variations({constant(1, VOLTAGE)});
   const NET_RESULT n = run_strip(r);
   ASSERT_EQ(n.failure, "");
   EXPECT_NE(n.check.find("*** warning *** NETWORK card \"RR\" is not known and is skipped.\n"),
             std::string::npos);
   const std::string tr = "*** warning *** TR couplings are not used in the network equations.\n";
   ASSERT_NE(n.check.find(tr), std::string::npos);
   EXPECT_EQ(n.check.find(tr, n.check.find(tr) + 1), std::string::npos);   // once
   EXPECT_NE(n.check.find("*** warning *** network element ID=7 lies on no loop and carries no "
                          "current.\n"),
             std::string::npos);
   EXPECT_EQ(n.current(7), std::vector<double>{0.0});
   EXPECT_TRUE(n.current(3).empty());
}
