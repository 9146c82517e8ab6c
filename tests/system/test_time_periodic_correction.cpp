// The window cycle of the time-periodic correction on a two-unknown system:
// T and R given, R written to "system_r_matrix" for the right-hand sides of
// the window ends, the correction checked against the test's own solve of
//    (c2 T + c3 R) p = c0 R x(0) + c1 R x(N)
// with c = (-1, 1, N, -N) for the periodic and (-1, -1, N, 2 - N) for the
// anti-periodic relation. Also the dq0 matrix of the three-phase form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/solver_run_fixture.h"
#include "system/time_periodic_correction.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

const std::vector<std::vector<double>> T_DENSE = {{5.0, 1.0}, {1.0, 4.0}};
const std::vector<std::vector<double>> R_DENSE = {{2.0, 0.5}, {0.5, 1.0}};

typedef std::vector<double> VEC;

VEC times(const std::vector<std::vector<double>> &a, const VEC &x) {
   return {a[0][0] * x[0] + a[0][1] * x[1], a[1][0] * x[0] + a[1][1] * x[1]};
}

// The correction the window x0 .. xN asks for, by Cramer's rule.
VEC expected_correction(int n_correct, const VEC &x0, const VEC &xN) {
   const double N = std::abs(n_correct);
   const bool   periodic = n_correct > 0;
   const double c0 = -1.0, c1 = periodic ? 1.0 : -1.0, c2 = N, c3 = periodic ? -N : 2.0 - N;
   double a[2][2];
   for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) a[i][j] = c2 * T_DENSE[i][j] + c3 * R_DENSE[i][j];
   const VEC r0 = times(R_DENSE, x0), rN = times(R_DENSE, xN);
   const VEC b = {c0 * r0[0] + c1 * rN[0], c0 * r0[1] + c1 * rN[1]};
   const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
   return {(b[0] * a[1][1] - a[0][1] * b[1]) / det, (a[0][0] * b[1] - b[0] * a[1][0]) / det};
}

class WindowCycle : public SolverRun {
 protected:
   void SetUp() override {
      SolverRun::SetUp();
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      control.iccg_conv = 1e-14;
      saved_theta = theta_method_theta;
      theta_method_theta = 0.5;
      const ProfileMatrix t = profile_from_dense(T_DENSE);
      r = profile_from_dense(R_DENSE);
      write_system(t);
      std::string bytes;
      append_doubles(bytes, r.values);
      write_whole_file(dir.file("system_r_matrix"), bytes);
      make_equation(t);
      ffile_open(ffile_r_matrix, "rb");
      t_values = t.values;
      saved_times = time_controls;
   }
   void TearDown() override {
      free_time_periodic_correction();
      FREE(&time_periodic_correction, "time_periodic_correction");
      time_controls = saved_times;
      theta_method_theta = saved_theta;
      SolverRun::TearDown();
   }

   void start(int n_correct, int n_back) {
      time_periodic_correction = static_cast<_TIME_PERIODIC_CORRECTION *>(
          CALLOC(1, sizeof(_TIME_PERIODIC_CORRECTION), "time_periodic_correction"));
      time_periodic_correction->N_CORRECT = std::abs(n_correct);
      time_periodic_correction->N_CORRECT_sign = n_correct > 0 ? 1 : -1;
      time_periodic_correction->N_BACK = n_back;
      set_time_periodic_correction(equation->t_matrix);
      set_linear_R_matrix_to_time_periodic_correction(time_periodic_correction, r.values.data(),
                                                      nullptr, dt);
      add_linear_T_matrix_to_time_periodic_correction(time_periodic_correction, t_values.data(),
                                                      nullptr);
   }

   // One call at the start of a step; x is changed by a correction.
   int step(VEC *x) {
      time_controls.time += dt;
      time_controls.step++;
      time_controls.segment_step++;
      return time_periodic_correction_exec(time_controls.time - dt, dt, dt, x->data(),
                                           equation->RHS, equation, &time_controls, 1);
   }

   ProfileMatrix r;
   VEC           t_values;
   double        dt = 0.1, saved_theta = 1.0;
   TIME_CONTROLS saved_times = {};
};

}  // namespace

// N = 1 and -1: the first call starts the window, every later call makes a
// correction from the two last solutions and starts the next window.
TEST_F(WindowCycle, OneStepWindowsCorrectAtEveryLaterStep) {
   for (int n_correct : {1, -1}) {
      SCOPED_TRACE(n_correct);
      start(n_correct, 0);
      VEC x0 = {1.0, -2.0}, x = x0;
      EXPECT_EQ(step(&x), 0);
      EXPECT_EQ(x, x0);   // a window start changes nothing
      EXPECT_EQ(time_periodic_correction->step_in_window, 1);
      for (const VEC &next : {VEC{0.5, 3.0}, VEC{-1.0, 0.25}}) {
         x = next;
         EXPECT_EQ(step(&x), 0);
         const VEC p = expected_correction(n_correct, x0, next);
         EXPECT_NEAR(x[0], next[0] + p[0], 1e-12);
         EXPECT_NEAR(x[1], next[1] + p[1], 1e-12);
         EXPECT_EQ(time_periodic_correction->step_in_window, 1);
         x0 = x;   // the next window starts from the corrected field
      }
      free_time_periodic_correction();
      FREE(&time_periodic_correction, "time_periodic_correction");
   }
}

// N_BACK = N (which the time-control card refuses, since a run would
// repeat its first window for ever): the window-start solution is kept;
// after the correction the field is that solution plus the correction, and
// the time goes back N + 1 steps. The correction is written as one record
// of n doubles.
TEST_F(WindowCycle, SetBackByTheWholeWindowStartsFromTheKeptSolution) {
   start(2, 2);
   const VEC x0 = {1.0, -2.0}, x1 = {0.5, 0.5}, x2 = {2.0, 1.0};
   VEC       x = x0;
   EXPECT_EQ(step(&x), 0);
   x = x1;
   EXPECT_EQ(step(&x), 0);
   x = x2;
   const int step_before = time_controls.step;
   const double time_before = time_controls.time;
   EXPECT_EQ(step(&x), 1);
   const VEC p = expected_correction(2, x0, x2);
   EXPECT_NEAR(x[0], x0[0] + p[0], 1e-12);
   EXPECT_NEAR(x[1], x0[1] + p[1], 1e-12);
   EXPECT_EQ(time_controls.step, step_before + 1 - 3);
   EXPECT_NEAR(time_controls.time, time_before + dt - 3 * dt, 1e-15);
   EXPECT_EQ(time_periodic_correction->step_in_window, 0);
   free_time_periodic_correction();   // closes the record file
   const std::string records = read_whole_file(dir.file("time_correction_solutions"));
   ASSERT_EQ(records.size(), 2 * sizeof(double));
   double written[2];
   std::memcpy(written, records.data(), sizeof written);
   EXPECT_NEAR(written[0], p[0], 1e-12);
   EXPECT_NEAR(written[1], p[1], 1e-12);
}

// The dq0 matrix at angle 0 is the table's, and rotating the frame by a
// third of a turn moves each phase column to the next.
TEST(ThreePhaseFrame, Dq0MatrixIsTheTable) {
   double m[9];
   dq0_matrix(0.0, m);
   const double table[9] = {0.816496580927726,  -0.40824829046386285, -0.4082482904638634,
                            -0.0,               0.7071067811865476,   -0.7071067811865474,
                            0.5773502691896257, 0.5773502691896257,   0.5773502691896257};
   for (int k = 0; k < 9; k++) EXPECT_NEAR(m[k], table[k], 1e-15) << k;
   double turned[9];
   dq0_matrix(2.0943951023931953, turned);
   for (int row = 0; row < 3; row++)
      for (int b = 0; b < 3; b++)
         EXPECT_NEAR(turned[row * 3 + (b + 1) % 3], m[row * 3 + b], 1e-15) << row << " " << b;
}
