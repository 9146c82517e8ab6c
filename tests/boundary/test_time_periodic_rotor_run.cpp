// The time-periodic correction of runs whose rotor mesh turns behind a
// sliding face, through the real program (rotor_run_support.h): a copper
// cylinder of high conductivity (sigma 3e7 S/m), started from rest when
// the stator's field is switched on, whose eddy currents take some periods
// to lose the start (its third period's torque is 2 to 3 % off the settled
// one).
// - anti-periodic: the field turns at 1 / 24 ms and the rotor turns the
//   other way at the same speed, so the stator's field changes sign after
//   half a period while the field the rotor sees (turning at twice the
//   frequency in its own frame) repeats: the rotor's unknowns follow the
//   periodic relation, the stator's and the face's the anti-periodic one;
// - periodic: the field stands and the rotor turns once in 24 ms.
// The settled torque is that of the same run without correction after ten
// periods, when the start has died away to 1e-5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "boundary/rotor_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"
#include "support/test_support.h"

using namespace rotor_run;

namespace {

const double PERIOD = 0.024;         // s
const int    STEPS_PER_PERIOD = 24;  // the rotor moves one division of the face a step

struct MACHINE {
   bool anti_periodic = true;
   int  periods = 3;
   int  n_correct = 0;   // N_CORRECT of the time-step card
   int  n_back = 0;
   double wobble = 0.0;   // degrees: an oscillation of the rotor's angle besides its turning
   bool   iron = false;   // the cylinder of saturating iron (SOFT_IRON), solved by Newton's method
   double sigma = 3e7;    // S/m of the cylinder
   double field = B0;     // T of each UNIF source
   double theta = 1.0;    // THETA of the time stepping
};

// The rotor's torque (Mz, N m) after each stored step, by step (from 1);
// NaN for a step the listing does not hold. heading: "Total J*B Forces"
// (the eddy currents' torque) or "Total NODAL Forces" (with the iron's).
std::vector<double> torques(const std::string &listing, int no_steps, const std::string &heading) {
   std::vector<double> out((size_t)no_steps, std::nan(""));
   const std::string step = "Step No.", label = "   MAT       1";
   for (size_t at = listing.find(step); at != std::string::npos; at = listing.find(step, at + 1)) {
      const int k = std::atoi(listing.c_str() + at + step.size());
      const size_t block = listing.find(heading, at);
      const size_t row = listing.find(label, block);
      if (block == std::string::npos || row == std::string::npos) break;
      const char *p = listing.c_str() + row + label.size();
      double v[6];
      for (double &x : v) x = std::strtod(p, const_cast<char **>(&p));
      if (k >= 1 && k <= no_steps) out[(size_t)k - 1] = v[5];
   }
   return out;
}

std::string machine_input(const MACHINE &m) {
   RUN run;
   run.divisions = 24;
   run.sigma = m.sigma;
   run.no_steps = m.periods * STEPS_PER_PERIOD;
   run.dt = PERIOD / STEPS_PER_PERIOD;
   run.speed_deg = (m.anti_periodic ? -360.0 : 360.0) / PERIOD;
   std::string s = control_input(run);
   if (m.anti_periodic) turn_the_field(s, PERIOD);
   const auto replace = [&s](const std::string &from, const std::string &to) {
      const size_t at = s.find(from);
      if (at != std::string::npos) s.replace(at, from.size(), to);
   };
   if (m.theta != 1.0) {
      std::ostringstream theta;
      theta << "\n1.e-10 1.1 10.0 100 0 " << m.theta << " 0 0 0\n";
      replace_once(s, "\n1.e-10 1.1 10.0 100 0 1.0 0 0 0\n", theta.str());
   }
   // the torque alone after each step
   replace("* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 1 0 0\n",
           "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n");
   replace("* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n1 1 1 0\n",
           std::string("* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n") +
               (m.iron ? "0 1 0 0\n" : "1 0 0 0\n"));
   std::ostringstream b, unif_x, unif_y;
   b << B0;
   unif_x << "UNIF " << m.field << " 0 0";
   unif_y << "UNIF 0 " << m.field << " 0";
   replace_once(s, "UNIF " + b.str() + " 0 0", unif_x.str());
   if (m.anti_periodic) replace_once(s, "UNIF 0 " + b.str() + " 0", unif_y.str());
   if (m.iron) {   // NON_LINEAR 1, Newton's method converged tightly, the curve for material 1
      replace_once(s, "0 0 0 1 2 0 0 0\n", "0 0 0 1 2 1 0 0\n");
      replace_once(s, "\n1.e-4 1.0 30 0 0 0 0 0\n", "\n1.e-9 1.0 40 0 0 0 0 0\n");
      std::ostringstream plain, curved;
      plain << "\n1 0 0 " << m.sigma << " 1 ";
      curved << "\n1 0 1 " << m.sigma << " 1 ";
      replace_once(s, plain.str(), curved.str());
      replace_once(s, "NO_T_DEPEND_B_H_MAGNET_CURVES *\n0 0 0 0 0\n", soft_iron_curve_card());
   }
   if (m.wobble != 0.0) {   // C3 sin(2 pi t / 7 ms) on the rotor's angle
      const std::string tail = " 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
      std::ostringstream steady, wobbling;
      steady << "\n0 " << run.speed_deg << tail;
      wobbling << "\n0 " << run.speed_deg << " 0 " << m.wobble
               << " 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0.007 0\n";
      replace(steady.str(), wobbling.str());
   }
   // the card's N_CORRECT and N_BACK (after NO_STEPS INITIAL_TIME DELTA_TIME NO_DATA CYCLE)
   const std::string plain = " 0 0 0 0 0 0 0\n";
   const size_t at = s.find(plain, s.find("* NO_STEPS *"));
   if (at != std::string::npos)
      s.replace(at, plain.size(),
                " 0 0 " + std::to_string(m.n_correct) + " " + std::to_string(m.n_back) +
                    " 0 0 0\n");
   return s;
}

struct OUTCOME {
   std::string         failure, check;
   std::vector<double> torque;
   int corrections = 0;   // in the listing
   int correction_solves = 0, unconverged_corrections = 0;
};

// The correction solves of a listing: each correction follows "*** TP-EEC
// calculation ***" and ends where the next step binds the rotor ("Number of
// added unknowns"); with theta other than 1 it solves twice (the window's
// equation, then the air's part at the window end's position). Each solver
// says whether it converged.
void count_correction_solves(const std::string &listing, OUTCOME *o) {
   const std::string heading = "*** TP-EEC calculation ***", next_step = "Number of added unknowns";
   const std::string converged = "*** ICCG converges ***", failed = "*** ICCG doesn't converge ***";
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      o->corrections++;
      const size_t end = std::min(listing.find(next_step, at), listing.size());
      for (size_t v = listing.find(converged, at); v < end; v = listing.find(converged, v + 1))
         o->correction_solves++;
      for (size_t v = listing.find(failed, at); v < end; v = listing.find(failed, v + 1)) {
         o->correction_solves++;
         o->unconverged_corrections++;
      }
   }
}

OUTCOME run_machine(const MACHINE &m) {
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(24));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(24));
   write_whole_file(dir.file("input"), machine_input(m));
   OUTCOME o;
   o.failure = run_program(dir.path());
   o.check = read_whole_file(dir.file("check"));
   if (o.failure.empty()) {
      const std::string listing = read_whole_file(dir.file("output"));
      o.torque = torques(listing, m.periods * STEPS_PER_PERIOD,
                         m.iron ? "Total NODAL Forces" : "Total J*B Forces");
      count_correction_solves(listing, &o);
   }
   return o;
}

// The largest departure of the stored steps of period p (from 1) from the
// settled torque of the same place in the period, relative to the settled
// mean; *stored counts the steps compared.
double period_error(const std::vector<double> &torque, int p, const std::vector<double> &settled,
                    int *stored = nullptr) {
   double mean = 0.0;
   for (double t : settled) mean += t / (double)settled.size();
   double worst = 0.0;
   int    count = 0;
   for (int k = 0; k < STEPS_PER_PERIOD; k++) {
      const double t = torque[(size_t)((p - 1) * STEPS_PER_PERIOD + k)];
      if (std::isnan(t)) continue;
      count++;
      worst = std::max(worst, std::fabs(t - settled[(size_t)k]) / std::fabs(mean));
   }
   if (stored != nullptr) *stored = count;
   return count > 0 ? worst : 1.0;
}

std::vector<double> last_period(const std::vector<double> &torque) {
   return std::vector<double>(torque.end() - STEPS_PER_PERIOD, torque.end());
}

}  // namespace

// Both relations: the plain run has not settled in its third period; with
// the correction (a window of half a period, or of a period) the third
// period's torque is the settled one to 1 %, and every correction solve
// reaches its tolerance (the correction matrix is singular where no
// conductivity term is left: a right-hand side with a part along its null
// gradients, which the steps' own tolerance leaves, would keep the solve
// from converging). With N_BACK the corrected
// field is set back two steps, the rotor with it, and those steps are
// computed again at the rotor's earlier positions (the run's last two
// steps, inside the next window, are not stored). Stepped with theta other
// than 1 the window's first step takes the face couplings of the rotor's
// window-start position into its matrix and right-hand side (with the
// stator's and the face's signs in an anti-periodic machine, an asymmetric
// matrix), and the correction's air part is made anew at the window end's
// position (at theta 0.5 the steps never damp a part that breaks the air's
// equation: without it period 3 is 1.7 % off, ringing from step to step);
// the settled torque is that of the plain run stepped with the same theta.
TEST(TimePeriodicRotorRun, CorrectedRotorSettlesInThreePeriods) {
   const struct {
      const char *name;
      bool        anti_periodic;
      double      theta;
      int         n_correct, n_back, stored;   // stored: steps of period 3 in the listing
   } cases[] = {
       {"anti-periodic, field and rotor turning", true, 1.0, -STEPS_PER_PERIOD / 2, 0,
        STEPS_PER_PERIOD},
       {"anti-periodic, set back two steps", true, 1.0, -STEPS_PER_PERIOD / 2, 2,
        STEPS_PER_PERIOD - 2},
       {"periodic, standing field", false, 1.0, STEPS_PER_PERIOD, 0, STEPS_PER_PERIOD},
       {"anti-periodic, theta 2/3", true, 2.0 / 3.0, -STEPS_PER_PERIOD / 2, 0, STEPS_PER_PERIOD},
       {"periodic, theta 0.5", false, 0.5, STEPS_PER_PERIOD, 0, STEPS_PER_PERIOD},
   };
   // the settled runs, of each machine and theta, run once each
   std::map<std::pair<bool, double>, OUTCOME> references;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      MACHINE settled;
      settled.anti_periodic = c.anti_periodic;
      settled.theta = c.theta;
      settled.periods = 10;
      OUTCOME &reference = references[{c.anti_periodic, c.theta}];
      if (reference.torque.empty()) reference = run_machine(settled);
      ASSERT_EQ(reference.failure, "") << reference.check;
      ASSERT_EQ(reference.torque.size(), (size_t)(10 * STEPS_PER_PERIOD));
      const std::vector<double> truth = last_period(reference.torque);
      // the reference has settled: its ninth period is its tenth
      EXPECT_LT(period_error(reference.torque, 9, truth), 1e-4);
      const double plain = period_error(reference.torque, 3, truth);
      EXPECT_GT(plain, 0.02) << "the plain run settles too fast to show the correction";
      MACHINE corrected = settled;
      corrected.periods = 3;
      corrected.n_correct = c.n_correct;
      corrected.n_back = c.n_back;
      const OUTCOME o = run_machine(corrected);
      ASSERT_EQ(o.failure, "") << o.check;
      int stored = 0;
      const double error = period_error(o.torque, 3, truth, &stored);
      EXPECT_EQ(stored, c.stored);
      EXPECT_LT(error, 0.01);
      EXPECT_GE(o.corrections, 2);
      EXPECT_EQ(o.correction_solves, o.corrections * (c.theta != 1.0 ? 2 : 1));
      EXPECT_EQ(o.unconverged_corrections, 0) << "of " << o.correction_solves << " correction solves";
      std::printf("%s: period 3 off the settled torque by %.4f corrected, %.4f plain\n", c.name,
                  error, plain);
   }
}

// A rotor that does not turn by the same angle in every window (its angle
// wobbles at a period of its own) cannot come back to the same state after one: the run stops before the time loop,
// naming the card and saying why.
TEST(TimePeriodicRotorRun, RotorMotionThatDoesNotRepeatStops) {
   MACHINE m;
   m.periods = 2;
   m.n_correct = -STEPS_PER_PERIOD / 2;
   m.wobble = 30.0;
   const OUTCOME o = run_machine(m);
   const std::string said = "status 256: *** time-step card, N_CORRECT -12: the rotor of mesh 1 moves by ";
   EXPECT_EQ(o.failure.rfind(said, 0), 0u) << o.failure;
   EXPECT_NE(o.failure.find("degrees over the window from step 1 but by"), std::string::npos)
       << o.failure;
   EXPECT_NE(o.failure.find("the time-periodic correction needs a rotor motion that repeats window "
                            "after window. Job is stopped.\n"),
             std::string::npos)
       << o.failure;
   EXPECT_NE(o.check.find("N_CORRECT -12: the rotor of mesh 1"), std::string::npos);
}

// Saturating iron (SOFT_IRON, 0.9 T sources: the cylinder's iron reaches
// the curve's knee) in the turning rotor with the full correction: the
// corrected field comes only to 2.2 % (anti-periodic) and 3.9 % (periodic)
// of the settled torque in its third period (the plain run 4.6 % and
// 5.8 %), so the run refuses the pair when it reads the time-step card,
// naming both, before any work file is written.
TEST(TimePeriodicRotorRun, SaturatingRotorWithTheFullCorrectionStops) {
   MACHINE m;
   m.iron = true;
   m.sigma = 3e7;
   m.field = 0.9;
   m.periods = 1;
   m.n_correct = -STEPS_PER_PERIOD / 2;
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(24));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(24));
   write_whole_file(dir.file("input"), machine_input(m));
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure.rfind("status 256: *** NON_LINEAR 1 with rotor meshes (MOTION 2) cannot be "
                           "combined with TP_EEC. Job stops.\n",
                           0),
             0u)
       << failure;
   EXPECT_NE(read_whole_file(dir.file("check")).find("cannot be combined with TP_EEC"),
             std::string::npos);
   for (const char *work : {"potentials", "element_h_matrices", "time_correction_solutions",
                            "correction_matrix"})
      EXPECT_FALSE(std::ifstream(dir.file(work)).good()) << work;
}
