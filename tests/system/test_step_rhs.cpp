// The right-hand side of a theta-method step against the test's own sum
// R x_old + (1 - theta) sum f(t - dt) b + theta sum f(t) b, with R written to
// "system_r_matrix" by the test and sources set up by it; the cyclic replay
// of the source sums through "cyclic_source", also across segments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "material/magnetic_property.h"
#include "material/material.h"
#include "matrix/source_fixture.h"
#include "model/circuit.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "solver/solver_run_fixture.h"
#include "system/load_vectors.h"
#include "system/step_rhs.h"
#include "utility/files.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// R = [[4, -1, 0], [-1, 4, -2], [0, -2, 5]]: any symmetric R serves.
const std::vector<std::vector<double>> R_DENSE = {{4, -1, 0}, {-1, 4, -2}, {0, -2, 5}};
const std::vector<double> X_OLD = {1.0, -2.0, 0.5};

class StepRhs : public SolverRun {
 protected:
   void SetUp() override {
      SolverRun::SetUp();
      calculation = CALCULATION{};
      calculation.TRANSIENT = 1;
      saved_theta = theta_method_theta;
      r = profile_from_dense(R_DENSE);
      write_system(r);
      std::string bytes;
      append_doubles(bytes, r.values);
      write_whole_file(dir.file("system_r_matrix"), bytes);
      make_equation(r);
      ffile_open(ffile_r_matrix, "rb");
   }
   void TearDown() override {
      free_cyclic_source_sum();
      ffile_close(ffile_cyclic_source);
      theta_method_theta = saved_theta;
      SolverRun::TearDown();
   }

   std::vector<double> step(double t, double dt, const std::vector<double> &x_old,
                            int matrix_terms_only = 0) {
      std::vector<double> rhs(3, 1e300);   // overwritten, never added to
      update_RHS_vector(3, x_old.data(), rhs.data(), t, dt, dt, equation, matrix_terms_only);
      return rhs;
   }

   ProfileMatrix r;
   double        saved_theta = 1.0;
};

std::vector<double> r_times(const std::vector<double> &x) {
   std::vector<double> y(3, 0.0);
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) y[i] += R_DENSE[i][j] * x[j];
   return y;
}

void expect_near(const std::vector<double> &got, const std::vector<double> &want, double tol) {
   ASSERT_EQ(got.size(), want.size());
   for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

// Two sources that count (COIL and SUFCUR), and four that must not: a
// circuit-driven COIL, an ELMCUR (driven through circuit unknowns), an
// MPOTSUF without time variation, and a MAGNET whose factor is 0.
struct MixedSources {
   SourceTable table;
   MixedSources() {
      table.add_line(COIL_SOURCE, 0, {1, 0, 2}, 1.0, 2.0);
      table.add_line(SUFCUR_SOURCE, 0, {0, 3, -1}, 3.0, -1.0);
      table.add_line(COIL_SOURCE, 1, {100, 100, 100}, 1.0, 0.0);
      table.add_line(ELMCUR_SOURCE, 0, {200, 200, 200}, 1.0, 0.0);
      table.add_bare(MPOTSUF_SOURCE, 0, {300, 300, 300});
      table.add_line(MAGNET_SOURCE, 0, {NaN, NaN, NaN}, 0.0, 0.0);
   }
   // The two counting sources at t.
   static std::vector<double> sum(double t) {
      const double f1 = 1.0 + 2.0 * t, f2 = 3.0 - t;
      return {f1 * 1, f2 * 3, f1 * 2 - f2};
   }
};

TEST_F(StepRhs, IsRTimesOldSolutionPlusThetaWeightedSourcesAtBothTimes) {
   MixedSources sources;
   const double t = 0.5, dt = 0.1;
   for (double theta : {1.0, 0.5, 2.0 / 3.0, 0.0}) {
      SCOPED_TRACE(theta);
      theta_method_theta = theta;
      std::vector<double> want = r_times(X_OLD);
      const std::vector<double> old_sum = MixedSources::sum(t - dt), new_sum = MixedSources::sum(t);
      for (int i = 0; i < 3; i++) want[i] += (1 - theta) * old_sum[i] + theta * new_sum[i];
      expect_near(step(t, dt, X_OLD), want, 1e-13);
   }
}

// A source that is NaN on one side of the step shows whether a pass ran:
// a pass with weight 0 would still carry the NaN in.
TEST_F(StepRhs, ThetaOneSkipsTheOldPassAndThetaZeroTheNewPass) {
   static const struct { double theta, before, after; } cases[] = {
       {1.0, NaN, 2.0},   // old time NaN
       {0.0, 2.0, NaN},   // new time NaN
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.theta);
      SourceTable table;
      table.add_step(COIL_SOURCE, {1, 1, 1}, c.before, c.after, 1.0);
      theta_method_theta = c.theta;
      std::vector<double> want = r_times(X_OLD);
      for (double &w : want) w += 2.0;
      expect_near(step(1.05, 0.1, X_OLD), want, 1e-13);
   }
}

TEST_F(StepRhs, MatrixTermsOnlyGivesROldSolutionAlone) {
   MixedSources sources;
   theta_method_theta = 0.5;
   EXPECT_EQ(step(0.5, 0.1, X_OLD, 1), r_times(X_OLD));
}

TEST_F(StepRhs, NonCircuitSourcesAddWithTheirWeightAndNothingAtWeightZero) {
   MixedSources sources;
   std::vector<double> rhs = {1, 1, 1};
   RHS_vector_by_non_circuit_sources(rhs.data(), 0.25, 99.0, 0.0);
   EXPECT_EQ(rhs, (std::vector<double>{1, 1, 1}));
   // The NaN source has factor 0 and adds nothing either.
   RHS_vector_by_non_circuit_sources(rhs.data(), 0.25, 99.0, 2.0);
   const std::vector<double> s = MixedSources::sum(0.25);
   expect_near(rhs, {1 + 2 * s[0], 1 + 2 * s[1], 1 + 2 * s[2]}, 1e-14);
}

TEST_F(StepRhs, OutsideTransientRunsLeavesRhsUntouched) {
   MixedSources sources;
   calculation.TRANSIENT = 0;
   calculation.STATIC = 1;
   EXPECT_EQ(step(0.5, 0.1, X_OLD), (std::vector<double>(3, 1e300)));
}

TEST_F(StepRhs, DielectricRunsAddThePermittivityBlock) {
   // Second block of "system_r_matrix": the identity on the pattern.
   std::string bytes;
   append_doubles(bytes, r.values);
   append_doubles(bytes, {1, 0, 1, 0, 1});
   ASSERT_EQ(r.values.size(), 5u);
   write_whole_file(dir.file("system_r_matrix"), bytes);
   ffile_open(ffile_r_matrix, "rb");
   forget_matrix_refills();
   calculation.displacement_current = 1;
   std::vector<double> want = r_times(X_OLD);
   for (int i = 0; i < 3; i++) want[i] += X_OLD[i];
   EXPECT_EQ(step(0.5, 0.1, X_OLD, 1), want);
   // Every step reads both blocks again, so the second step is the same.
   EXPECT_EQ(step(0.6, 0.1, X_OLD, 1), want);
}

// A rotor run's couplings across its sliding faces live in the matrices'
// added block, so its step is formed as any other's.
TEST_F(StepRhs, RotorRunsFormTheStepAsOthers) {
   const std::vector<double> plain = step(0.5, 0.1, X_OLD);
   forget_matrix_refills();
   calculation.rotor_motion = 1;
   EXPECT_EQ(step(0.5, 0.1, X_OLD), plain);
   calculation.rotor_motion = 0;
}

// ---- cyclic source sums ------------------------------------------------------------

class CyclicStepRhs : public StepRhs {
 protected:
   void SetUp() override {
      StepRhs::SetUp();
      ffile_open(ffile_cyclic_source, "w+b");
      time_controls.CYCLE = 4;
      segments[0] = {4, dt};
      segments[1] = {4, dt};
      time_controls.NO_DATA = 2;
      time_controls.time_control = segments;
      time_controls.total_steps = 8;
   }
   void TearDown() override {
      time_controls = TIME_CONTROLS{};
      StepRhs::TearDown();
   }
   // Steps 1..count from t = 0, with x_old = 0 so only sources remain.
   std::vector<std::vector<double>> run(int count) {
      std::vector<std::vector<double>> rhs;
      const std::vector<double> zero(3, 0.0);
      for (int k = 1; k <= count; k++) {
         time_controls.step = k;
         rhs.push_back(step(k * dt, dt, zero));
      }
      return rhs;
   }
   const double dt = 0.25;
   TIME_CONTROL segments[2] = {};
};

// The source grows with time, so a replayed record differs from the sum
// at the step's own time: steps 5 and 9 get step 1's sum, 6-8 those of 2-4.
TEST_F(CyclicStepRhs, FirstCycleIsWrittenThenReplayedFromItsStart) {
   SourceTable table;
   table.add_line(COIL_SOURCE, 0, {1, 2, 3}, 1.0, 1.0);
   theta_method_theta = 1.0;
   time_controls.NO_DATA = 1;
   segments[0].NO_STEPS = 10;
   const std::vector<std::vector<double>> rhs = run(10);
   auto sum_at_step = [&](int k) {
      const double f = 1.0 + k * dt;
      return std::vector<double>{f, 2 * f, 3 * f};
   };
   for (int k = 1; k <= 10; k++) {
      SCOPED_TRACE(k);
      const int record = (k - 1) % 4 + 1;
      expect_near(rhs[k - 1], sum_at_step(record), 1e-14);
   }
   // The file holds the four records of the first cycle and nothing more.
   fflush(ffile_cyclic_source->stream);
   const std::string bytes = read_whole_file(dir.file("cyclic_source"));
   ASSERT_EQ(bytes.size(), 4 * 3 * sizeof(double));
   std::vector<double> records(12);
   memcpy(records.data(), bytes.data(), bytes.size());
   for (int k = 1; k <= 4; k++)
      for (int i = 0; i < 3; i++) EXPECT_EQ(records[3 * (k - 1) + i], sum_at_step(k)[i]);
}

// After the first cycle the old-time sum of a step is the record of the
// step before: step 5 pairs step 4's sum with record 1.
TEST_F(CyclicStepRhs, OldTimeSumAfterTheFirstCycleIsThePreviousStepsSum) {
   SourceTable table;
   table.add_line(COIL_SOURCE, 0, {1, 0, 0}, 1.0, 1.0);
   theta_method_theta = 0.5;
   segments[0].NO_STEPS = 10;
   time_controls.NO_DATA = 1;
   const std::vector<std::vector<double>> rhs = run(7);
   auto f = [&](int k) { return 1.0 + k * dt; };
   const int expected_old[] = {0, 1, 2, 3, 4, 1, 2};   // step index of the old sum
   const int expected_new[] = {1, 2, 3, 4, 1, 2, 3};
   for (int k = 1; k <= 7; k++) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(rhs[k - 1][0], 0.5 * f(expected_old[k - 1]) + 0.5 * f(expected_new[k - 1]),
                  1e-14);
   }
}

// Two equal-dt segments of a source periodic in CYCLE steps: the second
// segment's right-hand sides repeat the first's. The sum buffer must live on
// past the first segment's last step for step 5's old-time term.
TEST_F(CyclicStepRhs, SecondSegmentRepeatsTheFirstsRightHandSides) {
   SourceTable table;
   table.add_sine(COIL_SOURCE, {1, -1, 2}, 0.5, 2.0, 4 * dt);
   for (double theta : {0.5, 2.0 / 3.0, 0.0}) {
      SCOPED_TRACE(theta);
      theta_method_theta = theta;
      free_cyclic_source_sum();
      ffile_open(ffile_cyclic_source, "w+b");
      const std::vector<std::vector<double>> rhs = run(8);
      for (int k = 1; k <= 4; k++) {
         SCOPED_TRACE(k);
         expect_near(rhs[k + 3], rhs[k - 1], 1e-12);
         EXPECT_GT(std::fabs(rhs[k - 1][2]), 0.1);
      }
   }
   free_cyclic_source_sum();
   free_cyclic_source_sum();   // twice is harmless
}

TEST_F(CyclicStepRhs, CutCyclicSourceFileStopsWithItsName) {
   SourceTable table;
   table.add_line(COIL_SOURCE, 0, {1, 2, 3}, 1.0, 1.0);
   theta_method_theta = 1.0;
   run(4);
   ffile_close(ffile_cyclic_source);
   const std::string bytes = read_whole_file(dir.file("cyclic_source"));
   write_whole_file(dir.file("cyclic_source"), bytes.substr(0, bytes.size() / 8));
   ffile_open(ffile_cyclic_source, "rb");
   const ChildResult child = run_in_child([&] {
      time_controls.step = 5;
      step(5 * dt, dt, {0, 0, 0});
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("file cyclic_source is damaged (source sum cut short)"),
             std::string::npos)
       << child.err;
}

// ---- element loads -------------------------------------------------------------------

struct TwoElements {
   _MagneticProperty linear = {}, curve = {};
   _MAT_PROPERTY     air = {}, iron = {};
   _V_ELEMENT        elements[2] = {};
   _V_ELEMENT       *saved = v_elements;
   int               saved_count = no_v_elements;
   explicit TwoElements(bool with_iron) {
      linear.type = MAGNETIC_LINEAR;
      curve.type = MAGNETIC_ISOTROPIC_NONLINEAR;
      air.magnetic_property = &linear;
      iron.magnetic_property = &curve;
      elements[0].material = &air;
      elements[1].material = with_iron ? &iron : &air;
      v_elements = elements;
      no_v_elements = 2;
   }
   ~TwoElements() {
      v_elements = saved;
      no_v_elements = saved_count;
   }
};

TEST_F(StepRhs, ElementLoadsChangeNothingAtThetaOneOrWithoutNonLinearElements) {
   calculation.NON_LINEAR = 1;
   {
      TwoElements mesh(true);
      theta_method_theta = 1.0;
      std::vector<double> rhs = {1, 2, 3};
      update_RHS_element_vectors(rhs.data(), X_OLD.data());
      EXPECT_EQ(rhs, (std::vector<double>{1, 2, 3}));
   }
   TwoElements mesh(false);
   theta_method_theta = 0.5;
   EXPECT_EQ(step(0.5, 0.1, X_OLD, 1), r_times(X_OLD));
}

}   // namespace
