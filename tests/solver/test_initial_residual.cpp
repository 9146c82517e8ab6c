// The initial-guess check: the reset of a guess far off, the periodic
// candidate with its sign and correction, and the squared residual in the
// scaled form.
#include <gtest/gtest.h>

#include <vector>

#include "matrix/profile_fixture.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "settings/time_periodic_correction.h"
#include "solver/initial_residual.h"
#include "solver/solve_state.h"
#include "solver/system_equation.h"
#include "support/test_support.h"
#include "utility/files.h"

// A = [[2, 0], [0, 2]] over a two-unknown equation with its own work space.
class InitialGuess : public ::testing::Test {
 protected:
   void SetUp() override {
      run_directory = dir.path().c_str();
      ffile_set();
      ffile_open(ffile_check, "w");
      ffile_open(ffile_print_out, "w");
      calculation = CALCULATION{};
      time_controls = TIME_CONTROLS{};
      time_periodic_correction = nullptr;
      total_no_unknowns = 0;
      control.update_lhs_norm = 1;
      m.no_unknowns = 2;
      m.profile = &view;
      m.matrix_lower = a.values.data();
      m.D = D;
      e.no_unknowns = 2;
      e.works = works.data();
   }
   void TearDown() override {
      ffile_close(ffile_check);
      ffile_close(ffile_print_out);
      calculation = CALCULATION{};
      time_controls = TIME_CONTROLS{};
      run_directory = "";
   }
   void periodic(int sign) {
      control.periodic_initial_value = candidate.data();
      time_controls.step = 5;
      time_controls.TP_STEP = 2;
      time_controls.CYCLE_OPTION = 2;
      time_controls.TP_STEP_sign = sign;
   }
   std::string text(_FFILE *f) {
      fflush(f->stream);
      return read_whole_file(dir.file(f->name));
   }
   ScratchDirectory    dir;
   ProfileMatrix       a = profile_from_dense({{2, 0}, {0, 2}});
   _MATRIX_PROFILE     view = a.profile();
   double              D[2] = {0.5, 0.5};
   _SPARSE_MATRIX      m = {};
   _SYSTEM_EQUATION    e = {};
   _CG_ITERATION       control = {};
   std::vector<double> works = std::vector<double>(4, 0.0), candidate = {0, 0};
};

TEST_F(InitialGuess, AGuessFarOffIsResetUnlessTheRunIsNonLinear) {
   const std::vector<double> b = {2, 0};
   // Relative residual |b - A x| / |b| = 2000 with x = (-1999, 0).
   std::vector<double> x = {-1999, 0};
   Initial_residual(&m, b.data(), x.data(), candidate.data(), &e, &control);
   EXPECT_EQ(x, (std::vector<double>{0, 0}));
   x = {-1999, 0};
   calculation.NON_LINEAR = 1;
   Initial_residual(&m, b.data(), x.data(), candidate.data(), &e, &control);
   EXPECT_EQ(x, (std::vector<double>{-1999, 0}));
   calculation.NON_LINEAR = 0;
   x = {-999, 0};   // 1000 exactly: kept
   Initial_residual(&m, b.data(), x.data(), candidate.data(), &e, &control);
   EXPECT_EQ(x, (std::vector<double>{-999, 0}));
   // A zero right-hand side changes nothing.
   const std::vector<double> zero = {0, 0};
   x = {1e9, 1e9};
   Initial_residual(&m, zero.data(), x.data(), candidate.data(), &e, &control);
   EXPECT_EQ(x, (std::vector<double>{1e9, 1e9}));
   EXPECT_EQ(text(ffile_check), "");
}

TEST_F(InitialGuess, APeriodicCandidateClearlyBetterIsTaken) {
   const std::vector<double> b = {2, 0};
   static const struct {
      const char         *name;
      int                 sign;
      std::vector<double> candidate, correction, x_after;
      const char         *check;
   } cases[] = {
       // x = (6, 0): r_x = 5. Candidate (3, 0): r_x0 = 2 = 0.4 r_x, taken.
       {"taken", 1, {3, 0}, {}, {3, 0}, "   r_x = 5.000000e+00, r_x0 = 2.000000e+00, b2 = 4.000000e+00\n"},
       // Residual exactly 1 is never taken.
       {"exactly one", 1, {0, 0}, {}, {6, 0}, "   r_x = 5.000000e+00, r_x0 = 1.000000e+00, b2 = 4.000000e+00\n"},
       // Anti-periodic: the earlier solution enters negated.
       {"anti-periodic", -1, {-3, 0}, {}, {3, 0}, "r_x0 = 2.000000e+00"},
       // The correction is added before the sign.
       {"corrected", 1, {1, 0}, {2, 0}, {3, 0}, "r_x0 = 2.000000e+00"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const long before = (long)text(ffile_check).size(), listed = (long)text(ffile_print_out).size();
      periodic(c.sign);
      candidate = c.candidate;
      control.periodic_initial_value = candidate.data();
      std::vector<double> correction = c.correction;
      _TIME_PERIODIC_CORRECTION tpc = {};
      tpc.p = correction.data();
      time_periodic_correction = correction.empty() ? nullptr : &tpc;
      std::vector<double> x = {6, 0};
      Initial_residual(&m, b.data(), x.data(), candidate.data(), &e, &control);
      time_periodic_correction = nullptr;
      EXPECT_EQ(x, c.x_after);
      EXPECT_NE(text(ffile_check).substr(before).find(c.check), std::string::npos);
      const bool taken = c.x_after[0] == 3.0;
      EXPECT_EQ(text(ffile_print_out).substr(listed),
                taken ? "*** set periodic initial value ***\n" : "");
   }
   // Before the first periods have passed the plain check runs.
   periodic(1);
   time_controls.step = 4;
   std::vector<double> x = {6, 0};
   const long before = (long)text(ffile_check).size();
   Initial_residual(&m, b.data(), x.data(), candidate.data(), &e, &control);
   EXPECT_EQ(x, (std::vector<double>{6, 0}));
   EXPECT_EQ(text(ffile_check).size(), (size_t)before);
}

TEST_F(InitialGuess, ResidualIsThatOfTheScaledSystemWhenScaled) {
   const std::vector<double> b = {8, 0}, x = {1, 0};
   // Unscaled: (8 - 2)^2 = 36.
   EXPECT_EQ(calculate_residual(&m, b.data(), x.data(), &e, &control), 36.0);
   // Scaled by D = 1/2 (A' = D A D = I/2 ... here the stored values are
   // taken as already scaled): b' = 4, x' = 2, residual (4 - 2 * 2)^2 = 0.
   m.scaling = m.scaled = 1;
   a.values = {1, 0, 1};
   m.matrix_lower = a.values.data();
   EXPECT_EQ(calculate_residual(&m, b.data(), x.data(), &e, &control), 4.0);
   EXPECT_EQ(x, (std::vector<double>{1, 0}));
}
