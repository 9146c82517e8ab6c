// A rotor turning in a uniform transverse field B0 through the real
// program, its mesh joined to the stator's across a sliding air gap
// (rotor_run_support.h), checked against independent truth:
// - a copper-like cylinder (sigma 1e6 S/m, a = 0.05 m, L = 0.1 m) at
//   Omega = 2 pi rad/s is at low magnetic Reynolds number (mu0 sigma Omega
//   a^2 = 0.02), where it feels the drag T = (pi/4) sigma Omega B0^2 a^4 L
//   and loses P = T Omega (J_z = sigma Omega B0 r cos(theta + Omega t));
// - an iron cylinder's field does not depend on its angle, on the grid of
//   the face's divisions or halfway between, so its energy stays and its
//   torque vanishes (against the peak torque of a two-pole bar);
// - a bar rotor brought to 22.5 degrees (three pitches) by its motion gives
//   what the same rotor meshed at 22.5 degrees gives standing still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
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

struct STEP_RESULTS {
   std::vector<double> torque, energy, loss;   // per output step: J x B Mz (N m), J, W
   std::vector<double> nodal_torque;           // Mz of the nodal forces on MAT 1 (N m)
   std::vector<std::vector<double>> material_energy;   // per step: MAT 1, 2, 3 (J)
};

// The numbers after `label` in each block that starts with `heading`.
std::vector<std::vector<double>> rows_after(const std::string &listing, const std::string &heading,
                                            const std::string &label, int count) {
   std::vector<std::vector<double>> rows;
   for (size_t at = listing.find(heading); at != std::string::npos;
        at = listing.find(heading, at + 1)) {
      const size_t row = listing.find(label, at);
      const size_t end = listing.find("\n\n", at);
      if (row == std::string::npos || row > end) continue;
      const char *p = listing.c_str() + row + label.size();
      std::vector<double> values((size_t)count);
      for (double &v : values) v = std::strtod(p, const_cast<char **>(&p));
      rows.push_back(values);
   }
   return rows;
}

STEP_RESULTS read_results(const std::string &listing) {
   STEP_RESULTS r;
   for (const auto &row : rows_after(listing, "Total J*B Forces", "   MAT       1", 6))
      r.torque.push_back(row[5]);
   for (const auto &row : rows_after(listing, "Total NODAL Forces", "   MAT       1", 6))
      r.nodal_torque.push_back(row[5]);
   for (const auto &row : rows_after(listing, "Total magnetic energy", "        Total", 1))
      r.energy.push_back(row[0]);
   for (const auto &row : rows_after(listing, "Total Joule heatin loss", "        Total", 1))
      r.loss.push_back(row[0]);
   const char *labels[] = {"            1  ", "            2  ", "            3  "};
   std::vector<std::vector<double>> per[3];
   for (int m = 0; m < 3; m++)
      per[m] = rows_after(listing, "Total magnetic energy", labels[m], 1);
   for (size_t k = 0; k < per[0].size() && k < per[2].size(); k++)
      r.material_energy.push_back(
          {per[0][k][0], k < per[1].size() ? per[1][k][0] : 0.0, per[2][k][0]});
   return r;
}

// Runs the rotor; the meshes are written by the test (rotor turned by
// `turn` degrees in its own mesh file when asked).
STEP_RESULTS run_rotor(const RUN &run, bool bar = false, double turn_deg = 0.0,
                       const std::string &old_solutions = "", std::string *solutions = nullptr,
                       int radial = 1, std::string *magnetic = nullptr) {
   ScratchDirectory dir;
   if (!old_solutions.empty()) write_whole_file(dir.file("old_solutions"), old_solutions);
   write_whole_file(dir.file("pre_geom"), stator_mesh(run.divisions, radial));
   write_whole_file(dir.file("rotor_mesh"),
                    rotor_mesh(run.divisions, turn_deg * M_PI / 180.0, bar, radial,
                               run.conductor_to_gap));
   write_whole_file(dir.file("input"), control_input(run));
   const std::string failure = run_program(dir.path());
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check"));
   const STEP_RESULTS r = read_results(read_whole_file(dir.file("output")));
   if (solutions != nullptr) *solutions = read_whole_file(dir.file("solutions"));
   if (magnetic != nullptr) *magnetic = read_whole_file(dir.file("magnetic"));
   EXPECT_EQ(r.nodal_torque.size(), (size_t)run.no_steps);
   EXPECT_EQ(r.energy.size(), (size_t)run.no_steps);
   return r;
}

double mean(const std::vector<double> &v, size_t from) {
   double sum = 0.0;
   for (size_t k = from; k < v.size(); k++) sum += v[k];
   return sum / (double)(v.size() - from);
}

const double MU0 = 1.2566370614359173e-6;

}  // namespace

// A third of a revolution at 48 steps a revolution; the cylinder's field
// settles within a step (mu0 sigma a^2 = 3 ms against 21 ms steps), so the
// last eight steps show the steady drag.
TEST(InductionRotorRun, ConductingRotorFeelsTheLowReynoldsDrag) {
   RUN run;
   run.no_steps = 16;
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   ASSERT_LE(MU0 * run.sigma * omega * RADIUS * RADIUS, 0.02);
   const STEP_RESULTS r = run_rotor(run);
   ASSERT_EQ(r.loss.size(), (size_t)run.no_steps);
   ASSERT_EQ(r.torque.size(), (size_t)run.no_steps);
   const double truth = M_PI / 4.0 * run.sigma * omega * B0 * B0 * std::pow(RADIUS, 4) * L;
   const size_t from = 8;
   const double T = -mean(r.torque, from);   // a drag: against the turning
   EXPECT_NEAR(T / truth, 1.0, 0.05) << "mean torque " << T << " N m, closed form " << truth;
   EXPECT_NEAR(mean(r.loss, from) / (T * omega), 1.0, 0.02) << "Joule loss against T Omega";
   const auto [low, high] = std::minmax_element(r.torque.begin() + from, r.torque.end());
   EXPECT_LE((*high - *low) / T, 0.02) << "torque ripple";
   std::printf("drag %.6e N m (closed form %.6e), loss %.6e W, T Omega %.6e W\n", T, truth,
               mean(r.loss, from), T * omega);
}

// The cylinder grown to the gap radius, so that its outer cells are bound
// by the moving edges of the sliding face: each stored step's rate pairs
// every vector with the combinations of its own step, and the drag keeps
// the closed form (now with a = the gap radius) as closely as the
// cylinder inside the air ring keeps its own, on the same face (a rate
// taken under one step's combinations would lose most of the outer
// cells' currents, some 7 % of the drag). Its loss is T Omega as closely
// as that cylinder's.
TEST(InductionRotorRun, ConductorReachingTheFaceFeelsItsOwnDrag) {
   RUN inside;
   inside.divisions = 24;
   inside.no_steps = 6;
   inside.dt = 1.0 / 24.0;
   RUN reaching = inside;
   reaching.conductor_to_gap = true;
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   auto closed_form = [&](double a) {
      return M_PI / 4.0 * inside.sigma * omega * B0 * B0 * std::pow(a, 4) * L;
   };
   const STEP_RESULTS a = run_rotor(inside), b = run_rotor(reaching);
   ASSERT_EQ(a.torque.size(), 6u);
   ASSERT_EQ(b.torque.size(), 6u);
   const double Ta = -mean(a.torque, 3), Tb = -mean(b.torque, 3);
   const double ratio_a = Ta / closed_form(RADIUS), ratio_b = Tb / closed_form(GAP);
   EXPECT_NEAR(ratio_b / ratio_a, 1.0, 0.01) << "drag against its closed form: " << ratio_b
                                              << " reaching the face, " << ratio_a << " inside";
   EXPECT_NEAR((mean(b.loss, 3) / (Tb * omega)) / (mean(a.loss, 3) / (Ta * omega)), 1.0, 0.005);
}

// The rotor carried by a mechanical system (MOTION_TYPE 1, FORCE_TYPE 1)
// from 360 degrees per second, its inertia so large that it keeps its
// speed: the torque the system feels each step is the J x B torque of the
// eddy currents, the low-Reynolds drag of the cylinder, and the system
// turns the rotor by its own speed.
TEST(InductionRotorRun, MechanicalRotorFeelsTheDragThroughTheJxBForce) {
   RUN run;
   run.no_steps = 8;
   run.post = 0;
   std::string input = control_input(run);
   const std::string prescribed =
       "* TIME_ID * OPTION *\n2 0\n"
       "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
       "0 360 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n";
   const std::string system =
       "* TIME_ID * OPTION *\n2 3\n"
       "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
       "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n0 360 0 0 0 0 0 0\n"
       "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n-999 999 0 0\n"
       "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
       "CONST_DISPLACEMENT *\n1e6 0 0 0 0 0\n"
       "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
       "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n1 1 0 1\n";
   const size_t at = input.find(prescribed);
   ASSERT_NE(at, std::string::npos);
   input.replace(at, prescribed.size(), system);
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(run.divisions));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(run.divisions));
   write_whole_file(dir.file("input"), input);
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
   // "motion": the count, the titles, the start, then time, angle, speed
   // and torque of every step.
   std::istringstream lines(read_whole_file(dir.file("motion")));
   std::string line;
   std::getline(lines, line);
   std::getline(lines, line);
   std::getline(lines, line);
   std::vector<double> angle, torque;
   for (double t, x, v, f; lines >> t >> x >> v >> f;) angle.push_back(x), torque.push_back(f);
   ASSERT_EQ(torque.size(), (size_t)run.no_steps);
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   const double truth = M_PI / 4.0 * run.sigma * omega * B0 * B0 * std::pow(RADIUS, 4) * L;
   // Each step's line holds the torque it moved with: that of the step before.
   const double drag = -mean(torque, 4);
   EXPECT_NEAR(drag / truth, 1.0, 0.05) << "torque " << drag << " N m, closed form " << truth;
   EXPECT_NEAR(angle.back(), 360.0 * run.no_steps * run.dt, 1e-3);
   std::printf("J x B drag on the mechanical rotor %.6e N m (closed form %.6e)\n", drag, truth);
}

// The same mechanical rotor with its conductor out to the gap radius, so
// that the elements on the sliding face carry eddy currents: their rate
// pairs each of the step's two solutions with the moving edges' map of its
// own time, over the step's own length. Two segments of different step
// lengths (1/48 s, then 1/96 s); in both the torque is the drag of a
// cylinder of the gap's radius, within 6 % on this coarse face (the
// elements' own rate on the face would make it 10 % short).
TEST(InductionRotorRun, MechanicalRotorThroughTheGapKeepsItsDragWhenTheStepChanges) {
   RUN run;
   run.divisions = 24;
   run.no_steps = 4;
   run.post = 0;
   std::string input = control_input(run);
   const auto replace = [&input](const std::string &from, const std::string &to) {
      const size_t at = input.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      input.replace(at, from.size(), to);
   };
   replace("\n4 0 0.0208333 0 0 0 0 0 0 0\n",
           "\n4 0 0.020833333333333332 2 0 0 0 0 0 0\n* NO_STEPS * DELTA_TIME *\n"
           "4 0.010416666666666666\n");
   replace("1 4 1 1 0 0 0\n", "1 8 1 1 0 0 0\n");
   replace("* TIME_ID * OPTION *\n2 0\n"
           "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
           "0 360 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n",
           "* TIME_ID * OPTION *\n2 3\n"
           "*  INITIAL_POSITION  * INITIAL_VELOCITY  * POSITION_ERROR * PSIM_IN * PSIM_FORCE_OUT * "
           "PSIM_POS_OUT * PSIM_V_OUT * PSIM_CONST_F_IN *\n0 360 0 0 0 0 0 0\n"
           "*  LOWER_LIMIT  * UPPER_LIMIT * LOWER_REFLECTION * UPPER_REFRECTION *\n-999 999 0 0\n"
           "*    MASS    * CONST_FORCE  * STATIC_FRICTION * TIME_CONST_FORCE * MASS_ACCELERATION * "
           "CONST_DISPLACEMENT *\n1e6 0 0 0 0 0\n"
           "* NO_SPRINGS * NO_DAMPERS * MATH_EQ *\n0 0 0\n"
           "* MOTION_TYPE   *  REGION_FACTOR  *  NO_MAT_IDS * FORCE_TYPE *\n1 1 0 1\n");
   const std::vector<double> r = {0.0, 0.00625, 0.0125, 0.01875, 0.025, 0.03125,
                                  0.0375, 0.04375, RADIUS, GAP};
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(run.divisions));
   write_whole_file(dir.file("rotor_mesh"),
                    polar_mesh(r, run.divisions, [](int, int) { return 1; }, true));
   write_whole_file(dir.file("input"), input);
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
   std::istringstream lines(read_whole_file(dir.file("motion")));
   std::string line;
   for (int k = 0; k < 3; k++) std::getline(lines, line);
   std::vector<double> time, angle, torque;
   for (double t, x, v, f; lines >> t >> x >> v >> f;)
      time.push_back(t), angle.push_back(x), torque.push_back(f);
   ASSERT_EQ(torque.size(), 8u);
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   const double truth = M_PI / 4.0 * run.sigma * omega * B0 * B0 * std::pow(GAP, 4) * L;
   EXPECT_NEAR(time.back(), 4.0 / 48 + 4.0 / 96, 1e-9);
   EXPECT_NEAR(angle.back(), 360.0 * time.back(), 1e-3);
   // Each line holds the torque of the step before: the first segment's
   // settled steps, then those of the second after its first step.
   for (size_t k : {3u, 4u, 5u, 6u, 7u}) {
      EXPECT_NEAR(-torque[k] / truth, 1.0, 0.06) << "line " << k << " at " << time[k] << " s";
      std::printf("t %.5f s: drag %.6e N m (closed form %.6e)\n", time[k], -torque[k], truth);
   }
}

// The elements' B of every step in the post file "magnetic", by element
// number (the rotor mesh's elements follow the stator's).
std::vector<std::map<int, std::vector<double>>> element_B_per_step(const std::string &magnetic) {
   std::vector<std::map<int, std::vector<double>>> steps;
   for (size_t at = magnetic.find("EVAL   3"); at != std::string::npos;
        at = magnetic.find("EVAL   3", at + 1))
      steps.push_back(block_records(magnetic.substr(at), "EVAL   3"));
   return steps;
}

// B inside a cylinder of mu_r in a transverse B0, with the reaction field's
// potential held at zero on the outer radius R (the reduced outer air's
// boundary): 2 B0 / ((1 + k) + (1 - k) / mu_r), k = (a / R)^2. Without the
// boundary (k = 0) it is the free-space 2 mu_r / (mu_r + 1) B0, 2.7 %
// higher here.
double bounded_cylinder_B(double mu_r, double outer) {
   const double k = RADIUS * RADIUS / (outer * outer);
   return 2.0 * B0 / ((1.0 + k) + (1.0 - k) / mu_r);
}

// Steps of half a pitch (3.75 degrees): every other position lies between
// the face's divisions, where the moving edges are interpolated.
TEST(InductionRotorRun, IronRotorFieldDoesNotDependOnItsAngle) {
   RUN iron;
   iron.sigma = 0.0;
   iron.mu = 1000.0;
   iron.no_steps = 8;
   iron.dt = 1.0;
   iron.speed_deg = 3.75;
   iron.element_B = true;
   std::string magnetic;
   const STEP_RESULTS r = run_rotor(iron, false, 0.0, "", nullptr, 1, &magnetic);
   // the centre prisms: the rotor's first elements, after the stator's six rings
   const auto steps = element_B_per_step(magnetic);
   ASSERT_EQ(steps.size(), (size_t)iron.no_steps);
   const double inside = bounded_cylinder_B(iron.mu, 0.3);
   const size_t no_stator_elements = (size_t)(6 * NO_LAYERS * iron.divisions);
   for (size_t k = 0; k < steps.size(); k++) {
      ASSERT_GT(steps[k].size(), no_stator_elements + (size_t)iron.divisions);
      auto e = std::next(steps[k].begin(), (long)no_stator_elements);
      for (int j = 0; j < iron.divisions; j++, ++e) {
         ASSERT_EQ(e->second.size(), 4u);
         EXPECT_NEAR(e->second[0], inside, 0.02 * inside) << "step " << k + 1 << " element "
                                                         << e->first;
         EXPECT_LE(std::fabs(e->second[1]), 0.02 * inside) << "step " << k + 1;
      }
   }
   RUN bar = iron;
   bar.no_steps = 1;
   bar.speed_deg = 0.0;
   bar.start_deg = 45.0;   // a two-pole bar's torque peaks at 45 degrees
   const STEP_RESULTS b = run_rotor(bar, true);
   ASSERT_EQ(b.nodal_torque.size(), 1u);
   const double bar_peak = std::fabs(b.nodal_torque[0]);
   ASSERT_GT(bar_peak, 0.0);
   const auto [low, high] = std::minmax_element(r.energy.begin(), r.energy.end());
   EXPECT_LE((*high - *low) / mean(r.energy, 0), 0.003) << "energy peak to peak";
   for (size_t k = 0; k < r.nodal_torque.size(); k++)
      EXPECT_LE(std::fabs(r.nodal_torque[k]), 0.01 * bar_peak) << "step " << k + 1;
   std::printf("iron energy %.8e .. %.8e J; bar peak torque %.6e N m\n", *low, *high, bar_peak);
}

TEST(InductionRotorRun, RotorMovedThreePitchesEqualsRotorMeshedThere) {
   RUN moved;
   moved.sigma = 0.0;
   moved.mu = 1000.0;
   moved.no_steps = 1;
   moved.dt = 1.0;
   moved.speed_deg = 0.0;
   moved.start_deg = 22.5;
   RUN standing = moved;
   standing.start_deg = 0.0;
   const STEP_RESULTS a = run_rotor(moved, true);
   const STEP_RESULTS b = run_rotor(standing, true, 22.5);
   ASSERT_EQ(a.nodal_torque.size(), 1u);
   ASSERT_EQ(b.nodal_torque.size(), 1u);
   ASSERT_GT(std::fabs(a.nodal_torque[0]), 0.0);
   EXPECT_NEAR(a.nodal_torque[0], b.nodal_torque[0], 1e-8 * std::fabs(a.nodal_torque[0]));
   EXPECT_NEAR(a.energy[0], b.energy[0], 1e-8 * a.energy[0]);
   ASSERT_EQ(a.material_energy.size(), 1u);
   ASSERT_EQ(b.material_energy.size(), 1u);
   for (int m = 0; m < 3; m++)
      EXPECT_NEAR(a.material_energy[0][(size_t)m], b.material_energy[0][(size_t)m],
                  1e-8 * a.energy[0])
          << "MAT " << m + 1;
}

// A bar rotor half a pitch off the grid of a 48-division face, where its
// edges are interpolated, gives what the same rotor gives on a
// 96-division face (rotor and stator meshed at 96) at the same angle,
// which lies on that face's grid.
TEST(InductionRotorRun, HalfPitchOffTheGridMatchesTheFinerFaceOnItsGrid) {
   RUN coarse;
   coarse.sigma = 0.0;
   coarse.mu = 1000.0;
   coarse.no_steps = 1;
   coarse.dt = 1.0;
   coarse.speed_deg = 0.0;
   coarse.start_deg = 3.75;
   RUN fine = coarse;
   fine.divisions = 96;
   RUN peak = coarse;
   peak.start_deg = 45.0;
   const STEP_RESULTS a = run_rotor(coarse, true), b = run_rotor(fine, true);
   const STEP_RESULTS p = run_rotor(peak, true);
   ASSERT_EQ(p.nodal_torque.size(), 1u);
   ASSERT_EQ(a.nodal_torque.size(), 1u);
   ASSERT_EQ(b.nodal_torque.size(), 1u);
   const double bar_peak = std::fabs(p.nodal_torque[0]);
   ASSERT_GT(bar_peak, 0.0);
   EXPECT_NEAR(a.energy[0] / b.energy[0], 1.0, 0.005);
   EXPECT_NEAR(a.nodal_torque[0], b.nodal_torque[0], 0.03 * bar_peak);
   // the bar is turning towards the field: a torque of its own sign
   EXPECT_GT(std::fabs(a.nodal_torque[0]), 0.05 * bar_peak);
   std::printf("torque at 3.75 deg: %.6e (48), %.6e (96) N m; bar peak %.6e N m\n",
               a.nodal_torque[0], b.nodal_torque[0], bar_peak);
}

// The drag's error against the closed form falls as the face's divisions
// and the rings of both meshes are doubled together (24 -> 48 divisions:
// the 48 -> 96 pair falls likewise, at ten times the run time).
TEST(InductionRotorRun, DragErrorFallsWhenBothMeshesAreRefined) {
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   RUN run;
   run.no_steps = 4;   // settled to 1e-4 by the fourth step
   run.dt = 1.0 / 48.0;
   const double truth = M_PI / 4.0 * run.sigma * omega * B0 * B0 * std::pow(RADIUS, 4) * L;
   double error[2];
   for (int level = 0; level < 2; level++) {
      run.divisions = 24 << level;
      const STEP_RESULTS r = run_rotor(run, false, 0.0, "", nullptr, 1 << level);
      ASSERT_EQ(r.torque.size(), 4u);
      error[level] = std::fabs(-r.torque.back() - truth);
   }
   EXPECT_GE(error[0] / error[1], 1.8) << error[0] << " N m, then " << error[1] << " N m";
   EXPECT_LT(error[1], 0.02 * truth);
   std::printf("drag error %.4e N m (24), %.4e N m (48), ratio %.2f\n", error[0], error[1],
               error[0] / error[1]);
}

// The gauges of a turning rotor's transient and static runs: a tree over
// the edges (TREE_GAUGE 0 to 3) and the tree hanging off the sliding faces
// (4) solve systems of fewer unknowns than the regularized one without a
// tree, and each must give the same gauge-free results to 1e-6: the eddy
// currents' J x B drag and Joule loss of the cylinder reaching the face
// (whose drag keeps its closed form too), and the energy and nodal torque
// of an iron bar held at 22.5 degrees in a static run. (The steady rotor,
// where a tree 0 to 3 does not, is refused when the input is read.)
TEST(InductionRotorRun, TreeGaugesGiveTheRegularizedResults) {
   struct KIND {
      const char *name;
      bool        iron;   // an iron bar (static run) instead of the conductor (transient)
   } kinds[] = {{"eddy currents in a cylinder reaching the face", false},
                {"iron bar at 22.5 degrees, static", true}};
   const char *gauges[] = {"0 0", "1 0", "2 0", "3 0", "4 0", "4 1"};
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   for (const KIND &kind : kinds) {
      SCOPED_TRACE(kind.name);
      RUN run;
      run.divisions = 24;
      run.dt = 1.0 / 24.0;
      run.no_steps = kind.iron ? 1 : 4;
      run.conductor_to_gap = !kind.iron;
      if (kind.iron) {
         run.sigma = 0.0;
         run.mu = 1000.0;
         run.start_deg = 22.5;
      }
      auto solve = [&](const char *gauge, int *unknowns) {
         ScratchDirectory dir;
         std::string input = control_input(run);
         replace_once(input, "MATRIX_ASYMMETRICITY *\n-1 1 ",
                      std::string("MATRIX_ASYMMETRICITY *\n") + gauge + " ");
         if (kind.iron) replace_once(input, "0 0 0 1 2 0 0 0\n", "1 0 0 0 2 0 0 0\n");
         write_whole_file(dir.file("input"), input);
         write_whole_file(dir.file("pre_geom"), stator_mesh(run.divisions));
         write_whole_file(dir.file("rotor_mesh"), rotor_mesh(run.divisions, 0.0, kind.iron, 1,
                                                             run.conductor_to_gap));
         const std::string failure = run_program(dir.path());
         EXPECT_EQ(failure, "") << gauge << "\n" << read_whole_file(dir.file("check"));
         const std::string listing = read_whole_file(dir.file("output"));
         const size_t at = listing.find("Number of unknowns ");
         const size_t equals = at == std::string::npos ? at : listing.find('=', at);
         *unknowns = equals == std::string::npos ? -1 : std::atoi(listing.c_str() + equals + 1);
         return read_results(listing);
      };
      int              free_unknowns = 0;
      const STEP_RESULTS free = solve("-1 1", &free_unknowns);
      ASSERT_EQ(free.energy.size(), (size_t)run.no_steps);
      ASSERT_EQ(free.nodal_torque.size(), (size_t)run.no_steps);
      if (!kind.iron) {
         ASSERT_EQ(free.torque.size(), (size_t)run.no_steps);
         const double truth = M_PI / 4.0 * run.sigma * omega * B0 * B0 * std::pow(GAP, 4) * L;
         EXPECT_NEAR(-free.torque.back() / truth, 1.0, 0.05) << "drag " << -free.torque.back();
      }
      auto scale = [](const std::vector<double> &v) {
         double m = 0.0;
         for (double x : v) m = std::max(m, std::fabs(x));
         return m;
      };
      for (const char *gauge : gauges) {
         SCOPED_TRACE(std::string("TREE_GAUGE, REGULARIZATION ") + gauge);
         int                unknowns = 0;
         const STEP_RESULTS r = solve(gauge, &unknowns);
         EXPECT_GT(unknowns, 0);
         EXPECT_LT(unknowns, free_unknowns) << "the tree took no edge";
         const std::pair<const std::vector<double> *, const std::vector<double> *> pairs[] = {
             {&r.torque, &free.torque},
             {&r.loss, &free.loss},
             {&r.energy, &free.energy},
             {&r.nodal_torque, &free.nodal_torque}};
         double worst = 0.0;
         for (const auto &[got, want] : pairs) {
            ASSERT_EQ(got->size(), want->size());
            // a torque that vanishes (the nodal torque of the cylinder
            // reaching the face) is compared on the drag's scale
            const double size = std::max(scale(*want), 1e-6);
            for (size_t k = 0; k < got->size(); k++) {
               EXPECT_NEAR((*got)[k], (*want)[k], 1e-6 * size) << "step " << k + 1;
               worst = std::max(worst, std::fabs((*got)[k] - (*want)[k]) / size);
            }
         }
         std::printf("%s, TREE_GAUGE %s: %d unknowns (%d without a tree), worst deviation %.2e\n",
                     kind.name, gauge, unknowns, free_unknowns, worst);
      }
   }
}

// Faults of a rotor run's definition end in the program's own message and
// exit status 1, before anything is solved.
TEST(InductionRotorRun, BrokenDefinitionsStopWithTheirMessage) {
   RUN run;
   run.divisions = 24;
   run.no_steps = 1;
   const std::string base = control_input(run);
   auto edited = [&](const std::string &from, const std::string &to) {
      std::string s = base;
      const size_t at = s.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) s.replace(at, from.size(), to);
      return s;
   };
   const struct {
      const char *name;
      std::string input, rotor, message;
   } cases[] = {
      {"no line element of the face's material", edited("2 0 24 9 0.1", "2 0 24 8 0.1"),
       rotor_mesh(24), "Sliding edges do not detect by MAT_ID=8. Job is quited \n"},
      {"a base line in two pieces", base,
       [] {   // the last line element starts at the next node round the ring
          std::string s = rotor_mesh(24);
          const size_t at = s.rfind("     102       9") + 16;   // its start node's field
          const int start = std::atoi(s.substr(at, 8).c_str());
          char field[16];
          snprintf(field, sizeof field, "%8d", start + 1);
          return s.replace(at, 8, field);
       }(),
       "Sliding edges do not connect. Job is quited \n"},
      // the base line reaches through the first layer only: the second
      // layer's gap faces would be left as outer boundary
      {"a base line short of the face", base,
       [] {
          std::string s = rotor_mesh(24);
          const size_t at = s.rfind("     102       9");
          return s.erase(s.rfind('\n', at) + 1, s.find('\n', at) - s.rfind('\n', at));
       }(),
       "*** sliding face 1: its base line does not cover its surface. Job is stopped.\n"},
      {"an unknown rotor motion", edited("* ROTOR_MOTION_ID *\n1", "* ROTOR_MOTION_ID *\n5"),
       rotor_mesh(24), "**** MOTION ID 5 is not found. *******\n"},
      // the stator's edges span two divisions each: half the face's unknowns
      // would be free for the rotor to read as it pleases
      {"a face finer than its fixed side", edited("2 0 24 9 0.1", "2 0 48 9 0.1"), rotor_mesh(24),
       "*** sliding face 1: its divisions do not follow the edges of its fixed side. Job is "
       "stopped.\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory dir;
      write_whole_file(dir.file("pre_geom"), stator_mesh(24));
      write_whole_file(dir.file("rotor_mesh"), c.rotor);
      write_whole_file(dir.file("input"), c.input);
      const std::string said = run_program(dir.path());
      EXPECT_EQ(said.rfind("status 256: " + c.message, 0), 0u) << said;
      EXPECT_NE(read_whole_file(dir.file("check")).find(c.message), std::string::npos);
   }
}

// The solve-time orderings (reverse Cuthill-McKee, minimum degree) move the
// matrix with its added block into their order and back: a conducting iron
// bar between the grid positions gives the plain solve's results, to the
// solver's tolerance.
TEST(InductionRotorRun, OrderedSolvesEqualThePlainSolve) {
   RUN run;
   run.divisions = 24;
   run.mu = 100.0;
   run.no_steps = 2;
   run.dt = 0.01;
   run.start_deg = 3.75;
   run.speed_deg = 375.0;
   const STEP_RESULTS plain = run_rotor(run, true);
   ASSERT_EQ(plain.loss.size(), 2u);
   for (int renumbering : {0, 1}) {
      SCOPED_TRACE(renumbering == 0 ? "reverse Cuthill-McKee" : "minimum degree");
      run.renumbering = renumbering;
      const STEP_RESULTS ordered = run_rotor(run, true);
      ASSERT_EQ(ordered.loss.size(), 2u);
      for (size_t k = 0; k < 2; k++) {
         EXPECT_NEAR(ordered.energy[k], plain.energy[k], 1e-7 * plain.energy[k]);
         EXPECT_NEAR(ordered.loss[k], plain.loss[k], 1e-6 * plain.loss[k]);
         EXPECT_NEAR(ordered.nodal_torque[k], plain.nodal_torque[k],
                     1e-6 * std::fabs(plain.nodal_torque[k]));
      }
   }
}

// A run restarted from a stored step (the rotor moved to the restart time,
// the face unknowns bound there, the stored vector with its face unknowns
// taken as the start) ends where the uninterrupted run ends.
TEST(InductionRotorRun, ARestartedRunEndsWhereTheWholeRunEnds) {
   RUN whole;
   whole.divisions = 24;
   whole.no_steps = 6;
   whole.dt = 1.0 / 24.0;
   std::string stored;
   const STEP_RESULTS uninterrupted = run_rotor(whole, false, 0.0, "", &stored);
   ASSERT_EQ(uninterrupted.loss.size(), 6u);
   RUN second_half = whole;
   second_half.initial_step = 3;
   second_half.initial_time = 3 * whole.dt;
   second_half.no_steps = 3;
   const STEP_RESULTS restarted = run_rotor(second_half, false, 0.0, stored);
   ASSERT_EQ(restarted.loss.size(), 3u);
   EXPECT_NEAR(restarted.torque.back(), uninterrupted.torque.back(),
               1e-10 * std::fabs(uninterrupted.torque.back()));
   EXPECT_NEAR(restarted.loss.back(), uninterrupted.loss.back(), 1e-10 * uninterrupted.loss.back());
   EXPECT_NEAR(restarted.energy.back(), uninterrupted.energy.back(),
               1e-10 * uninterrupted.energy.back());
   // the eddy currents carry history: a start from the step before ends elsewhere
   second_half.initial_step = 2;
   const STEP_RESULTS wrong = run_rotor(second_half, false, 0.0, stored);
   ASSERT_EQ(wrong.loss.size(), 3u);
   EXPECT_GT(std::fabs(wrong.loss[0] - uninterrupted.loss[3]), 1e-3 * uninterrupted.loss[3]);
}

// The rotor at rest in AC, in a field turning at 50 Hz (two UNIF sources
// in quadrature), at slip s: its conductors see the field at s w, so at
// s = 0.02 it feels the drag of the transient rotor turning at 2 pi rad/s
// (pulled along with the field instead of held back), loses T s w, and at
// half the slip, well below the skin-effect range, half the torque.
TEST(InductionRotorRun, RotorAtSlipInACFeelsTheTransientDrag) {
   RUN run;
   run.divisions = 24;
   run.no_steps = 8;
   run.dt = 1.0 / 24.0;
   const STEP_RESULTS transient = run_rotor(run);
   ASSERT_EQ(transient.torque.size(), 8u);
   const double drag = -mean(transient.torque, 4);
   ASSERT_GT(drag, 0.0);
   auto ac_run = [&](double slip) {
      ScratchDirectory dir;
      write_whole_file(dir.file("pre_geom"), stator_mesh(run.divisions));
      write_whole_file(dir.file("rotor_mesh"), rotor_mesh(run.divisions));
      write_whole_file(dir.file("input"), ac_control_input(run, 50.0, slip));
      EXPECT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
      return read_results(read_whole_file(dir.file("output")));
   };
   const STEP_RESULTS at_2 = ac_run(0.02), at_1 = ac_run(0.01);
   ASSERT_EQ(at_2.torque.size(), 6u);   // phases 0 .. 150 degrees
   ASSERT_EQ(at_1.torque.size(), 6u);
   const double T2 = mean(at_2.torque, 0), T1 = mean(at_1.torque, 0);
   EXPECT_NEAR(T2 / drag, 1.0, 0.03) << "AC torque " << T2 << " N m, transient drag " << drag;
   EXPECT_NEAR(T1 / T2, 0.5, 0.005);
   EXPECT_NEAR(mean(at_2.loss, 0) / (T2 * 0.02 * 2 * M_PI * 50.0), 1.0, 0.02);
   // a turning field: the same torque at every phase
   const auto [low, high] = std::minmax_element(at_2.torque.begin(), at_2.torque.end());
   EXPECT_LE(*high - *low, 1e-6 * T2);
   std::printf("AC torque %.6e N m at slip 0.02, %.6e at 0.01; transient drag %.6e N m\n", T2, T1,
               drag);
}

// A run split into jobs (the model and matrices in one, the solve and the
// results in the next, which takes the faces and their edge lists from
// "mesh_data") stores the same steps as the run done in one job.
// With the layers tied along z by a period instead of the Bn0 planes, the
// base line's ends are images of each other: the later job finds that tie
// again from the stored edge lists.
TEST(InductionRotorRun, AContinuedJobEqualsTheOneJobRun) {
   for (bool z_periodic : {false, true}) {
      SCOPED_TRACE(z_periodic ? "ends tied along z" : "Bn0 planes");
      RUN one;
      one.divisions = 24;
      one.no_steps = 3;
      one.dt = 1.0 / 48.0;   // half a pitch a step: interpolated positions too
      one.z_periodic = z_periodic;
      ScratchDirectory whole, split;
      for (const std::string &d : {whole.path(), split.path()}) {
         write_whole_file(d + "pre_geom", stator_mesh(one.divisions));
         write_whole_file(d + "rotor_mesh", rotor_mesh(one.divisions));
   }
   write_whole_file(whole.file("input"), control_input(one));
   ASSERT_EQ(run_program(whole.path()), "");
   RUN first = one, second = one;
   first.solve = first.post = 0;
   second.pre = second.make = 0;
   write_whole_file(split.file("input"), control_input(first));
   ASSERT_EQ(run_program(split.path()), "");
   write_whole_file(split.file("input"), control_input(second));
   ASSERT_EQ(run_program(split.path()), "") << read_whole_file(split.file("check"));
   const std::string stored = read_whole_file(whole.file("solutions"));
   ASSERT_GT(stored.size(), 0u);
   EXPECT_TRUE(read_whole_file(split.file("solutions")) == stored) << "the stored steps differ";
   const STEP_RESULTS a = read_results(read_whole_file(whole.file("output")));
   const STEP_RESULTS b = read_results(read_whole_file(split.file("output")));
   EXPECT_EQ(a.torque, b.torque);
   EXPECT_EQ(a.energy, b.energy);
   ASSERT_FALSE(a.energy.empty());
   EXPECT_GT(a.energy.back(), 0.0);
   }
}

// The harmonic pass of one revolution of the copper rotor (16 samples,
// every other one between the face's divisions). In the rotor's own frame
// the field turns once a revolution: at order 1 each phase is the state of
// a step, with the rotor's field B0 (the stator's, static, stays at order
// 0). So every phase of order 1 holds the rotor's steady drag and loss, and
// the field energy B0^2 / (2 mu0) of the rotor's cells, also of the air ring
// whose outer edges are the moving edges of the face, which the pass
// carries as unknowns of their own.
TEST(InductionRotorRun, HarmonicPassSeesTheRotorFieldTurnInItsOwnFrame) {
   RUN run;
   run.divisions = 24;
   const int N = 16;
   run.no_steps = N + 1;   // the first step switches the field on
   run.dt = 1.0 / N;
   std::string input = control_input(run);
   auto replace = [&input](const std::string &from, const std::string &to) {
      const size_t at = input.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      input.replace(at, from.size(), to);
   };
   replace("1 " + std::to_string(run.no_steps) + " 1 1 0 0 0\n",
           "2 " + std::to_string(run.no_steps) + " " + std::to_string(N) + " 1 0 0 0\n");
   replace("0 1 1 0 0 1 0 0 0 0\n",
           "0 1 1 0 0 1 0 0 0 1\n* FREQUENCY * NO_OUTPUT_FREQUENCY_ORDER *\n1 1\n"
           "* INITIAL_PHASE * LAST_PHSE * PHASE_INTERVAL \n0 90 90\n* ORDERS *\n1\n");
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom"), stator_mesh(run.divisions));
   write_whole_file(dir.file("rotor_mesh"), rotor_mesh(run.divisions));
   write_whole_file(dir.file("input"), input);
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
   const STEP_RESULTS r = read_results(read_whole_file(dir.file("output")));
   ASSERT_EQ(r.torque.size(), 2u);   // phases 0 and 90 degrees of order 1
   ASSERT_EQ(r.loss.size(), 2u);
   ASSERT_EQ(r.material_energy.size(), 2u);
   const double omega = 2.0 * M_PI, L = 2.0 * HALF_LENGTH;
   const double drag = M_PI / 4.0 * run.sigma * omega * B0 * B0 * std::pow(RADIUS, 4) * L;
   // the cells' cross-sections: polygons of `divisions` corners
   const double polygon = 0.5 * run.divisions * std::sin(2.0 * M_PI / run.divisions);
   const double density = B0 * B0 / (2.0 * MU0) * L * polygon;
   for (size_t k = 0; k < 2; k++) {
      SCOPED_TRACE(k == 0 ? "phase 0" : "phase 90");
      EXPECT_NEAR(-r.torque[k] / drag, 1.0, 0.05) << "torque " << r.torque[k] << " N m";
      EXPECT_NEAR(r.loss[k] / (drag * omega), 1.0, 0.05) << "loss " << r.loss[k] << " W";
      EXPECT_NEAR(r.loss[k] / (-r.torque[k] * omega), 1.0, 0.02) << "loss against T Omega";
      EXPECT_NEAR(r.material_energy[k][0] / (density * RADIUS * RADIUS), 1.0, 0.01);
      EXPECT_NEAR(r.material_energy[k][2] / (density * (GAP * GAP - RADIUS * RADIUS)), 1.0, 0.02);
      EXPECT_LT(r.material_energy[k][1], 1e-4 * r.material_energy[k][0]) << "the stator's outer air";
   }
   std::printf("order 1: torque %.6e, %.6e N m (drag %.6e); loss %.6e W; energy MAT 1 %.6e, MAT 3 "
               "%.6e J\n",
               r.torque[0], r.torque[1], drag, r.loss[0], r.material_energy[0][0],
               r.material_energy[0][2]);
   // A later job averages the Joule heat of the same stored period, its
   // rates the steps' backward differences: the rotor's field turns by
   // d = Omega dt a step, so they fall short of the rate by sin(d/2)/(d/2)
   // and the loss by its square.
   RUN later = run;
   later.pre = later.make = later.solve = 0;
   std::string averaging = control_input(later);
   const size_t range = averaging.find("1 " + std::to_string(run.no_steps) + " 1 1 0 0 0\n");
   ASSERT_NE(range, std::string::npos);
   averaging.replace(range, 1, "2");
   averaging.replace(averaging.find(" 1 1 0 0 0\n", range), 4, " " + std::to_string(N) + " 1");
   const size_t post = averaging.find("0 1 1 0 0 1 0 0 0 0\n");
   ASSERT_NE(post, std::string::npos);
   averaging.replace(post, 9, "0 1 1 0 1");   // AVERAGE 1
   write_whole_file(dir.file("input"), averaging);
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check"));
   const std::string listing = read_whole_file(dir.file("output"));
   const auto averaged = rows_after(listing, "Total Joule heatin loss", "        Total", 1);
   ASSERT_EQ(averaged.size(), 1u) << listing;
   const double half_step = 0.5 * omega * run.dt;
   const double backward = std::pow(std::sin(half_step) / half_step, 2.0);
   EXPECT_NEAR(averaged[0][0] / (r.loss[0] * backward), 1.0, 0.005)
       << "period average " << averaged[0][0] << " W against the harmonic " << r.loss[0] << " W";   std::printf("period average %.6e W, harmonic x backward factor %.6e W\n", averaged[0][0],
               r.loss[0] * backward);
}
