// output/test_AC_output_control.cpp
// The AC pass on a synthetic record: the phasors a_u + j b_u of the 12 edge
// unknowns of one hexahedron at 50 Hz, stored as the one record of an AC
// "solutions". Each case runs the pass in a child with recorders in the
// service table that print the state handed to each printed step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/field_values.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "mesh/solutions_file.h"
#include "model/meshed_model.h"
#include "output/AC_output_control.h"
#include "output/pass_test_support.h"
#include "output/result_services.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

// N is the number of real unknowns. An AC record holds 2N doubles, since each unknown has a real
// and an imaginary part.
const int    N = PASS_UNKNOWNS;
const double OMEGA = 2 * M_PI * 50.0;

// Phasor parts that differ from unknown to unknown, so that a mixed-up index or swapped parts
// changes the result. The values are exact in binary: unknown 3 has a = 2.5 and b = -0.25, which
// lets the phase 0 checks compare without a tolerance.
double re_of(int u) { return 1.0 + 0.5 * u; }
double im_of(int u) { return 2.0 - 0.75 * u; }

// Called by the pass inside the child, it reads the global solution pointers as they stand at that
// moment. The line holds step, time, then N values, N first and N second time derivatives.
// recorded_steps() reads them back in this order, and 17 digits bring each double back unchanged.
void record_step() {
   std::ostringstream s;
   s.precision(17);
   s << "step " << time_controls.step << " " << time_controls.time;
   for (const double *v : {solution, t_dot_of_solution, t_dot2_of_solution})
      for (int u = 0; u < N; u++) s << " " << v[u];
   say(s.str());
}

// Phases are in degrees. The defaults sweep 0, 30 ... 180, which makes seven steps, with averages
// and the heat and energy prints off.
struct AC_CASE {
   double first = 0, last = 180, interval = 30;
   int    average = 0, print_heat = 0, print_energy = 0;
   bool   store_record = true;
};

struct AC_RESULT {
   int         status;
   std::string said, err, check, json;
};

// The globals are changed in the child alone, so one case leaves nothing behind for the next. The
// parent reads the check file and the JSON summary after the child has ended.
AC_RESULT run_AC_pass(const AC_CASE &c) {
   ScratchDirectory dir;
   write_control_input(dir, "* no HISTORY line *\n");
   const ChildResult child = run_in_child([&] {
      open_run_files(dir, 0);
      number_hexahedron_edges();
      calculation = CALCULATION{};
      calculation.AC = 1;
      static OMEGA_CONTROL frequency = {50.0, OMEGA, 50.0, 0, 0, 0};
      omega_control = &frequency;
      initial_solution_no = -1;
      std::vector<double> X(2 * N);
      // Real and imaginary parts alternate: unknown u sits at 2u and 2u + 1.
      for (int u = 0; u < N; u++) X[2 * u] = re_of(u), X[2 * u + 1] = im_of(u);
      double time = 0.0;
      std::vector<double> start(2 * N);
      set_initial_solution2(N, &time, start.data());
      // The record goes in as step 0, the step that the message of the missing-record test names.
      // Without it the rest of the setup stays the same.
      if (c.store_record) file_solutions_write_1(0, 0.0, 2 * N, X.data(), ffile_solutions);
      ffile_close(ffile_solutions);

      // The order here is first, interval, last, unlike the fields of AC_CASE: the default case
      // gives {0, 30, 180}.
      AC_output_steps = {c.first, c.interval, c.last};
      post_data_file = 0;
      post_file_out = _POST_FILE_OUT{};
      post_file_out.AVERAGE = c.average;
      print_out = _PRINT_OUT{};
      print_out.HEAT = c.print_heat, print_out.MAGNETIC_ENERGY = c.print_energy;
      // This service is called at each phase even with the HEAT switch at 0, as the default case
      // shows, so it serves as the probe for every step.
      result_services.print_source_Q_data = record_step;
      result_services.print_source_Q_average_in_AC = [](double *, const double *) {
         say("average " + std::to_string(time_controls.step) + " " +
             std::to_string(time_controls.time));
      };
      result_services.print_magnetic_energy_in_AC = [](double, const double *) { say("energy"); };
      AC_output_control();
      ffile_close(ffile_print_out);
      ffile_close(ffile_check);
   });
   return {child.status, child.out, child.err, read_whole_file(dir.file("check")),
           read_whole_file(dir.file("output.json"))};
}

struct STEP {
   int                 step;
   double              time;
   std::vector<double> x, x_dot, x_dot2;
};

// Lines that start with another word, such as "average" or "energy", are passed over.
std::vector<STEP> recorded_steps(const std::string &said) {
   std::vector<STEP>  steps;
   std::istringstream lines(said);
   for (std::string line; std::getline(lines, line);) {
      std::istringstream s(line);
      std::string        word;
      s >> word;
      if (word != "step") continue;
      STEP p;
      s >> p.step >> p.time;
      // The vectors get their length first, because the read loop below fills existing elements.
      for (std::vector<double> *v : {&p.x, &p.x_dot, &p.x_dot2}) v->resize(N);
      for (std::vector<double> *v : {&p.x, &p.x_dot, &p.x_dot2})
         for (double &value : *v) s >> value;
      steps.push_back(p);
   }
   return steps;
}

// The field at phase theta is the real part of (a + jb) exp(j theta), and its time derivatives
// bring down omega and omega squared. For unknown 0 (a = 1, b = 2) at the fourth step, theta is 90
// degrees: time 0.005 s, x = -2 and x_dot = -omega. The tolerances widen with each derivative
// because the values grow by about 314 each time.
TEST(ACOutputPass, EachPhaseIsAStepOfTheInstantaneousField) {
   const AC_RESULT r = run_AC_pass(AC_CASE{});
   ASSERT_EQ(r.status, 0) << r.err;
   const std::vector<STEP> steps = recorded_steps(r.said);
   ASSERT_EQ(steps.size(), 7u);
   for (size_t k = 0; k < steps.size(); k++) {
      const STEP  &p = steps[k];
      const double theta = 30.0 * (double)k * M_PI / 180.0;
      EXPECT_EQ(p.step, (int)k + 1);
      EXPECT_NEAR(p.time, theta / OMEGA, 1e-15);
      for (int u = 0; u < N; u++) {
         const double a = re_of(u), b = im_of(u);
         EXPECT_NEAR(p.x[u], a * cos(theta) - b * sin(theta), 1e-12);
         EXPECT_NEAR(p.x_dot[u], -OMEGA * (a * sin(theta) + b * cos(theta)), 1e-9);
         EXPECT_NEAR(p.x_dot2[u], -OMEGA * OMEGA * p.x[u], 1e-6);
      }
   }
   // Phase 0 is the phasor's real part, its rate -omega times the imaginary.
   EXPECT_EQ(steps[0].x[3], re_of(3));
   // At phase 0 the cosine is exactly 1 and the sine 0, hence the exact comparison: x_dot[3] is
   // -omega times -0.25, a positive rate.
   EXPECT_EQ(steps[0].x_dot[3], -OMEGA * im_of(3));
}

// The expected count is the whole number of intervals in the range plus one. 179.99999 / 30 falls
// just under 6 and must still count as 6, giving 7 steps; 360 / 30 = 12 gives 13.
TEST(ACOutputPass, PhaseRangesCountAsTheOutputPhases) {
   const struct {
      double first, last, interval;
      size_t steps;
   } rows[] = {
       {0, 179.99999, 30, 7},   // short of the last phase by rounding only
       {0, 360, 30, 13},
       {90, 0, 30, 0},          // nothing to sweep: files and summary only
   };
   for (const auto &row : rows) {
      AC_CASE c;
      c.first = row.first, c.last = row.last, c.interval = row.interval;
      const AC_RESULT r = run_AC_pass(c);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(recorded_steps(r.said).size(), row.steps) << row.first << " " << row.last;
      EXPECT_FALSE(r.json.empty());
   }
}

// With AVERAGE on, the phases are not printed one by one. The energy switch alone brings no
// output; adding HEAT gives a single average, as step 1 at one full period (0.02 s), and then the
// energy. Comparing the whole text also fixes that order.
TEST(ACOutputPass, AveragesComeOnlyWithAHeatOrIronLossSwitch) {
   AC_CASE c;
   c.average = 1, c.print_energy = 1;
   AC_RESULT r = run_AC_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(r.said, "");   // no step, no average, not even the energy

   c.print_heat = 1;
   r = run_AC_pass(c);
   ASSERT_EQ(r.status, 0) << r.err;
   EXPECT_EQ(r.said, "average 1 " + std::to_string(2 * M_PI / OMEGA) + "\nenergy\n");
}

// The run must end with exit status 1 and leave the same message on the error stream and in the
// check file.
TEST(ACOutputPass, AMissingRecordStopsTheRun) {
   AC_CASE c;
   c.store_record = false;
   const AC_RESULT r = run_AC_pass(c);
   const std::string message = "****  time step 0 cannot be read from file_solutions ****\n";
   EXPECT_EQ(r.status, 1);
   EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
   EXPECT_NE(r.check.find(message), std::string::npos);
}

// Calls the conversion directly with two unknowns, 1 + 2j and 3 - 4j. A zero in phi_index marks
// the scalar potential, here the second unknown. For it x_dot holds the instantaneous value and
// x_dot2 the rate, one derivative lower than for the first unknown.
TEST(ACOutputPass, ScalarPotentialsCarryTheirValueAndRateInTheDerivatives) {
   const double        X[4] = {1.0, 2.0, 3.0, -4.0};
   const unsigned char phi_index[2] = {1, 0};
   double              x[2], x_dot[2], x_dot2[2];
   const double        theta = 0.3, omega = 7.0;
   instantaneous_solution(theta, omega, 2, X, phi_index, x, x_dot, x_dot2);
   const double c = cos(theta), s = sin(theta);
   EXPECT_DOUBLE_EQ(x[0], 1.0 * c - 2.0 * s);
   EXPECT_DOUBLE_EQ(x_dot[0], -omega * (1.0 * s + 2.0 * c));
   EXPECT_DOUBLE_EQ(x_dot2[0], -omega * omega * x[0]);
   EXPECT_DOUBLE_EQ(x[1], 3.0 * c + 4.0 * s);
   EXPECT_DOUBLE_EQ(x_dot[1], x[1]);
   EXPECT_DOUBLE_EQ(x_dot2[1], -omega * (3.0 * s - 4.0 * c));
}

}  // namespace
