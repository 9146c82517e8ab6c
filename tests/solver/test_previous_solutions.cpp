// The start of a solve from the answers of the steps before: the Galerkin
// projection onto their span, held against a dense solution, in every form
// the matrix may be in when the step starts; answers the others span
// dropped; a guess that fits already, or fits better than the projection,
// kept as it is; the newest answers kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matrix/profile_fixture.h"
#include "settings/solver_settings.h"
#include "solver/previous_solutions.h"
#include "solver/system_equation.h"

namespace {

using Dense = std::vector<std::vector<double>>;

// A = tridiagonal (4, -1) plus a far coupling: symmetric, positive definite.
Dense system_matrix() {
   Dense a(5, std::vector<double>(5, 0.0));
   for (int i = 0; i < 5; i++) {
      a[i][i] = 4.0 + i;
      if (i > 0) a[i][i - 1] = a[i - 1][i] = -1.0;
   }
   a[4][0] = a[0][4] = 0.5;
   return a;
}

std::vector<double> times(const Dense &a, const std::vector<double> &x) {
   std::vector<double> y(x.size(), 0.0);
   for (size_t i = 0; i < x.size(); i++)
      for (size_t j = 0; j < x.size(); j++) y[i] += a[i][j] * x[j];
   return y;
}

// The matrix as the step may meet it: stored as it is (with or without a
// scaling to come), or already scaled in place to D A D.
enum FORM { PLAIN, TO_BE_SCALED, SCALED };

struct System {
   System(FORM form, const Dense &a) : D{0.5, 0.25, 2.0, 1.0, 0.125} {
      Dense stored = a;
      if (form == SCALED)
         for (size_t i = 0; i < a.size(); i++)
            for (size_t j = 0; j < a.size(); j++) stored[i][j] = D[i] * a[i][j] * D[j];
      p = profile_from_dense(stored);
      view = p.profile();
      m.no_unknowns = 5;
      m.profile = &view;
      m.matrix_lower = p.values.data();
      m.D = D.data();
      m.scaling = form == PLAIN ? 0 : 1;
      m.scaled = form == SCALED ? 1 : 0;
      e.no_unknowns = 5;
      control.iccg_conv = 1e-10;
   }
   std::vector<double> D;
   ProfileMatrix       p;
   _MATRIX_PROFILE     view = {};
   _SPARSE_MATRIX      m = {};
   _SYSTEM_EQUATION    e = {};
   _CG_ITERATION       control = {};
};

const std::vector<double> U1 = {1, 2, 0, -1, 3}, U2 = {0, 1, 1, 1, -2};

}  // namespace

TEST(PreviousSolutions, ASolutionInTheSpanOfTheAnswersIsFoundInEveryFormOfTheMatrix) {
   const Dense a = system_matrix();
   std::vector<double> truth(5);
   for (int i = 0; i < 5; i++) truth[i] = 2.0 * U1[i] - 3.0 * U2[i];
   const std::vector<double> b = times(a, truth);
   for (FORM form : {PLAIN, TO_BE_SCALED, SCALED}) {
      SCOPED_TRACE(form);
      System s(form, a);
      _PREVIOUS_SOLUTIONS kept;
      start_previous_solutions(&kept, 5, 4);
      std::vector<double> sum(5);
      for (int i = 0; i < 5; i++) sum[i] = U1[i] + U2[i];
      keep_previous_solution(&kept, U1.data());
      keep_previous_solution(&kept, U2.data());
      keep_previous_solution(&kept, sum.data());   // spanned by the two before: dropped
      std::vector<double> x = {1, 1, 1, 1, 1};
      EXPECT_TRUE(start_from_previous_solutions(&kept, &s.m, b.data(), x.data(), &s.e, &s.control));
      for (int i = 0; i < 5; i++) EXPECT_NEAR(x[i], truth[i], 1e-12) << i;
      free_previous_solutions(&kept);
   }
}

TEST(PreviousSolutions, AGuessThatFitsAlreadyOrBetterIsKept) {
   const Dense a = system_matrix();
   System s(TO_BE_SCALED, a);
   _PREVIOUS_SOLUTIONS kept;
   start_previous_solutions(&kept, 5, 3);
   const std::vector<double> truth = {1, 0, 0, 0, 0};
   const std::vector<double> b = times(a, truth);
   // no answers yet
   std::vector<double> x = {0, 0, 0, 0, 0};
   EXPECT_FALSE(start_from_previous_solutions(&kept, &s.m, b.data(), x.data(), &s.e, &s.control));
   keep_previous_solution(&kept, U2.data());
   // the guess is the solution: nothing to do
   x = truth;
   EXPECT_FALSE(start_from_previous_solutions(&kept, &s.m, b.data(), x.data(), &s.e, &s.control));
   EXPECT_EQ(x, truth);
   // close to the solution, closer than anything along U2
   x = {1, 1e-3, 0, 0, 0};
   EXPECT_FALSE(start_from_previous_solutions(&kept, &s.m, b.data(), x.data(), &s.e, &s.control));
   EXPECT_EQ(x, (std::vector<double>{1, 1e-3, 0, 0, 0}));
   // far off: the best multiple of U2 is better than zero
   x = {0, 0, 0, 0, 0};
   const std::vector<double> b2 = times(a, U2);
   EXPECT_TRUE(start_from_previous_solutions(&kept, &s.m, b2.data(), x.data(), &s.e, &s.control));
   for (int i = 0; i < 5; i++) EXPECT_NEAR(x[i], U2[i], 1e-12) << i;
   free_previous_solutions(&kept);
}

TEST(PreviousSolutions, TheNewestAnswersAreKept) {
   _PREVIOUS_SOLUTIONS kept;
   start_previous_solutions(&kept, 2, 2);
   const double a[2] = {1, 1}, b[2] = {2, 2}, c[2] = {3, 3};
   keep_previous_solution(&kept, a);
   EXPECT_EQ(kept.count, 1);
   keep_previous_solution(&kept, b);
   keep_previous_solution(&kept, c);
   EXPECT_EQ(kept.count, 2);
   EXPECT_EQ(kept.answers[0][0], 3.0);
   EXPECT_EQ(kept.answers[1][1], 2.0);
   free_previous_solutions(&kept);
   EXPECT_EQ(kept.answers, nullptr);
}
