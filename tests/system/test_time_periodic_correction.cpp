// The window cycle of the time-periodic correction on a two-unknown system:
// T and R given, R written to "system_r_matrix" for the right-hand sides of
// the window ends, the correction checked against the test's own solve of
//    (c2 T + c3 R) p = c0 R x(0) + c1 R x(N)
// with c = (-1, 1, N, -N) for the periodic and (-1, -1, N, 2 - N) for the
// anti-periodic relation. Also the dq0 matrix of the three-phase form, the
// stop rule of that form on a four-unknown system, and the weight of the
// iron of each window step on one element of B-H iron.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "matrix/non_linear_assembly.h"
#include "matrix/non_linear_fixture.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "model/field_sources.h"
#include "model/meshed_model.h"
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

// ---- the stop rule of the three-phase form ----------------------------------------------------

namespace {

const int THREE_PHASE_UNKNOWNS = 4;   // the three phases, then one the form leaves alone

// Windows of one step of the three-phase form at 50 Hz, steps of 1 ms;
// phase k is unknown k, every correspondence of sign +1.
class ThreePhaseStopRule : public SolverRun {
 protected:
   void SetUp() override {
      SolverRun::SetUp();
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      std::vector<std::vector<double>> identity(THREE_PHASE_UNKNOWNS,
                                                std::vector<double>(THREE_PHASE_UNKNOWNS, 0.0));
      for (int i = 0; i < THREE_PHASE_UNKNOWNS; i++) identity[i][i] = 1.0;
      const ProfileMatrix t = profile_from_dense(identity);
      write_system(t);
      make_equation(t);
      saved_times = time_controls;
      segment = TIME_CONTROL{};
      segment.DELTA_TIME = dt;
      time_controls.NO_DATA = 1;
      time_controls.time_control = &segment;
      time_controls.time = 0.0, time_controls.step = 0, time_controls.segment_step = 0;
      index = _POLYNOMINAL_INDEX{};
      index.no_phases = 3;
      index.fundamental_frequency = 50.0;
      index.entries_per_phase = 1;
      index.potential_index = static_cast<long **>(
          CALLOC(3, sizeof(long *), "polynominal_index->potential_index"));
      for (long a = 0; a < 3; a++) {
         index.potential_index[a] = static_cast<long *>(
             CALLOC(1, sizeof(long), "polynominal_index->potential_index"));
         index.potential_index[a][0] = a;
      }
      index.matrix0 = static_cast<double *>(CALLOC(9, sizeof(double), "polynominal_index->matrix0"));
      time_periodic_correction = static_cast<_TIME_PERIODIC_CORRECTION *>(
          CALLOC(1, sizeof(_TIME_PERIODIC_CORRECTION), "time_periodic_correction"));
      _TIME_PERIODIC_CORRECTION *c = time_periodic_correction;
      c->N_CORRECT = 1, c->N_CORRECT_sign = 1, c->TP_EEC_OPTION = 3;
      c->polynominal_index = &index;
      c->rotor_potential_index = static_cast<signed char *>(
          CALLOC(THREE_PHASE_UNKNOWNS, 1, "rotor_potential_index"));
      for (int a = 0; a < 3; a++) c->rotor_potential_index[a] = 1;
      set_time_periodic_correction(equation->t_matrix);
   }
   void TearDown() override {
      free_time_periodic_correction();
      FREE(&time_periodic_correction, "time_periodic_correction");
      time_controls = saved_times;
      SolverRun::TearDown();
   }
   int step(VEC *x) {
      time_controls.time += dt;
      time_controls.step++;
      time_controls.segment_step++;
      return time_periodic_correction_exec(time_controls.time - dt, dt, dt, x->data(),
                                           equation->RHS, equation, &time_controls, 1);
   }
   std::vector<VEC> records() {
      free_time_periodic_correction();   // closes the record file
      const std::string bytes = read_whole_file(dir.file("time_correction_solutions"));
      std::vector<VEC>  list(bytes.size() / (THREE_PHASE_UNKNOWNS * sizeof(double)),
                             VEC(THREE_PHASE_UNKNOWNS));
      for (size_t k = 0; k < list.size(); k++)
         std::memcpy(list[k].data(), bytes.data() + k * THREE_PHASE_UNKNOWNS * sizeof(double),
                     THREE_PHASE_UNKNOWNS * sizeof(double));
      return list;
   }

   double             dt = 1e-3;
   TIME_CONTROL       segment{};
   TIME_CONTROLS      saved_times = {};
   _POLYNOMINAL_INDEX index{};
};

double squared(const VEC &v) {
   double sum = 0.0;
   for (double x : v) sum += x * x;
   return sum;
}

// At the k-th call: a balanced pattern scaled by growth^k.
VEC phase_values(double growth, int k) {
   const double s = std::pow(growth, k);
   return {s, -0.5 * s, -0.5 * s, 7.0};
}

}  // namespace

// Phase values that grow threefold a step make every correction of the
// d-q drift larger: the fourth correction is the first the rule may stop,
// and it stops at the first correction from then on whose squared norm is
// more than twice the one before. That correction stays in the field and
// is its record; from then on the field is left alone and every window
// end writes zeros.
TEST_F(ThreePhaseStopRule, GrowingCorrectionEndsTheForm) {
   std::vector<VEC> applied;   // the change each call gave the field
   int              stopped_at = 0;   // the correction (from 1) that set the flag
   for (int k = 0; k <= 9; k++) {
      const VEC given = phase_values(3.0, k);
      VEC       x = given;
      EXPECT_EQ(step(&x), 0);
      EXPECT_EQ(x[3], 7.0);
      if (k == 0) continue;
      VEC change(THREE_PHASE_UNKNOWNS);
      for (int i = 0; i < THREE_PHASE_UNKNOWNS; i++) change[i] = x[i] - given[i];
      applied.push_back(change);
      if (stopped_at == 0 && time_periodic_correction->converged) stopped_at = k;
   }
   const std::vector<VEC> written = records();
   ASSERT_EQ(written.size(), applied.size());
   for (size_t k = 0; k < written.size(); k++)
      for (int i = 0; i < THREE_PHASE_UNKNOWNS; i++)
         EXPECT_NEAR(written[k][i], applied[k][i], 1e-12 * (1.0 + std::fabs(applied[k][i])))
             << k << " " << i;
   ASSERT_GE(stopped_at, 4);
   EXPECT_GT(squared(applied[0]), 0.0);
   for (int k = 4; k < stopped_at; k++)
      EXPECT_LE(squared(applied[k - 1]), 2.0 * squared(applied[k - 2])) << k;
   EXPECT_GT(squared(applied[stopped_at - 1]), 2.0 * squared(applied[stopped_at - 2]));
   for (size_t k = (size_t)stopped_at; k < applied.size(); k++)
      EXPECT_EQ(squared(applied[k]), 0.0) << k;
   EXPECT_NE(read_whole_file(dir.file("check"))
                 .find("   Converge Simplified TP-EEC. no need to correct anymore\n"),
             std::string::npos);
}

// ---- the weight of the iron of each window step --------------------------------------------------

namespace {

// The correction matrix on a dense pattern of the element's 12 unknowns.
struct DENSE_CORRECTION_MATRIX {
   ProfileMatrix       pattern;
   _MATRIX_PROFILE     profile;
   std::vector<double> lower, upper;
   _SPARSE_MATRIX      matrix{};
   explicit DENSE_CORRECTION_MATRIX(bool asymmetric)
       : pattern(profile_from_dense(std::vector<std::vector<double>>(12, VEC(12, 1.0)))) {
      profile = pattern.profile();
      lower.assign(pattern.no_entries(), 0.0);
      upper.assign(pattern.no_entries(), 0.0);
      matrix.no_unknowns = 12;
      matrix.no_nonzeros = pattern.no_entries();
      matrix.profile = &profile;
      matrix.matrix_lower = lower.data();
      matrix.matrix_upper = upper.data();
      matrix.asymmetric = asymmetric ? 1 : 0;
   }
};

}  // namespace

// One step of a window adds w times the iron's matrix at the step's field:
// w = 1, except the last step of an anti-periodic window, which takes
// 2 theta - 1 (0 at theta 0.5), so that the window's weights sum to the
// N - 2 + 2 theta that H has in the correction system; in both storages.
TEST(CorrectionWeights, EachWindowStepAddsItsWeightedIron) {
   set_up_element_kinds();
   NON_LINEAR_SETTINGS settings(NEWTON_METHOD, 1);
   IRON                iron(saturating_curve(), NEWTON_METHOD);
   MAPPED_ELEMENT      element(HEXA_N8E12, general_affine_map(), &iron.material, 0x5a5ull);
   _V_ELEMENT         *saved_elements = v_elements;
   const int           saved_count = no_v_elements;
   const CALCULATION   saved_calculation = calculation;
   const double        saved_theta = theta_method_theta, saved_multi = region_multi;
   v_elements = &element.element;
   no_v_elements = 1;
   calculation.NON_LINEAR = 1;
   region_multi = 1.0;
   const double B0[3] = {1.2, -0.7, 1.9};   // into the curve's knee
   std::vector<double> x = field_values(element.element, B0, 0.1, 5);
   struct CASE {
      int    n_correct, step;
      double theta, weight;
   } cases[] = {{2, 1, 0.5, 1.0},  {2, 2, 0.5, 1.0},  {-2, 1, 0.5, 1.0},
                {-2, 2, 0.5, 0.0}, {-2, 2, 1.0, 1.0}, {-2, 2, 0.75, 0.5}};
   for (bool asymmetric : {false, true})
      for (const CASE &test : cases) {
         SCOPED_TRACE(std::to_string(test.n_correct) + " step " + std::to_string(test.step) +
                      " theta " + std::to_string(test.theta) + (asymmetric ? " asymmetric" : ""));
         theta_method_theta = test.theta;
         DENSE_CORRECTION_MATRIX reference(false), summed(asymmetric);
         solution = x.data();
         assemble_non_linear_matrix(&reference.matrix, nullptr, x.data(), 1.0, 0.0);
         _TIME_PERIODIC_CORRECTION c{};
         c.N_CORRECT = std::abs(test.n_correct);
         c.N_CORRECT_sign = test.n_correct > 0 ? 1 : -1;
         c.matrix = &summed.matrix;
         add_nonlinear_H_matrix_to_time_periodic_correction(&c, test.step, x.data(), 0.0, 1e-3);
         double largest = 0.0;
         for (double v : reference.lower) largest = std::max(largest, std::fabs(v));
         ASSERT_GT(largest, 0.0);
         for (size_t k = 0; k < reference.lower.size(); k++) {
            EXPECT_NEAR(summed.lower[k], test.weight * reference.lower[k], 1e-13 * largest) << k;
            EXPECT_NEAR(summed.upper[k], asymmetric ? test.weight * reference.lower[k] : 0.0,
                        1e-13 * largest)
                << k;
         }
      }
   v_elements = saved_elements;
   no_v_elements = saved_count;
   calculation = saved_calculation;
   theta_method_theta = saved_theta;
   region_multi = saved_multi;
}
