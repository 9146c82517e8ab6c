// The ICCG protocol on its own: the start-up exits, the tolerance inside a
// non-linear iteration, the iteration limit, the listing's every 50th line,
// a non-finite start, and the reference norm.
#include <cmath>
#include <limits>

#include "solver/iccg.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solver_run_fixture.h"

class IccgProtocol : public SolverRun {
 protected:
   // Prepares the equation's matrix (scaled and factorised) and runs ICCG
   // directly on b and x.
   void run(std::vector<double> b, std::vector<double> &x) {
      sparse_matrix_preconditioning(equation->t_matrix, equation, &control);
      ICCG_real(equation->no_unknowns, equation->t_matrix, b.data(), x.data(), equation->works,
                &control);
   }
   void make(const ProfileMatrix &a) {
      control.scaling = 0;
      write_system(a);
      make_equation(a);
   }
};

TEST_F(IccgProtocol, StartUpExitsLeaveXAsItCame) {
   const ProfileMatrix a = profile_from_dense({{2, -1}, {-1, 2}});
   make(a);
   // Exact guess: e0 = 0, one line to both files, converged at iteration 0.
   std::vector<double> x = {1, 1};
   control.total_iterations = 5;
   run({1, 1}, x);
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(control.iterations, 0);
   EXPECT_EQ(control.error, 0.0);
   EXPECT_EQ(control.total_iterations, 5);
   EXPECT_EQ(x, (std::vector<double>{1, 1}));
   EXPECT_NE(listing().find("         0   0.00000e+00\n"), std::string::npos);
   EXPECT_NE(check().find("         0   0.00000e+00\n"), std::string::npos);

   // A negative limit: no iteration, not converged, the initial error.
   control.max_iterations = -1;
   x = {0, 0};
   run({1, 1}, x);
   EXPECT_EQ(control.status, 0);
   EXPECT_EQ(control.iterations, 0);
   EXPECT_EQ(control.error, 1.0);
   EXPECT_EQ(control.total_iterations, 5);
   EXPECT_EQ(x, (std::vector<double>{0, 0}));

   // A non-finite start is reported as not converging.
   control.max_iterations = 0;
   x = {std::numeric_limits<double>::quiet_NaN(), 0};
   run({1, 1}, x);
   EXPECT_EQ(control.status, 0);
   EXPECT_TRUE(std::isnan(control.error));
   EXPECT_TRUE(std::isnan(x[0]));
}

TEST_F(IccgProtocol, InsideANonLinearIterationEachSolveReducesItsOwnError) {
   const ProfileMatrix a = laplacian_3d(5, true);
   make(a);
   control.accel_factor = 3.0;   // a weak factor: many iterations
   control.accel_fixed = 1;
   control.in_non_linear = 1;
   control.iccg_conv = 1e-12;
   non_linear.ICCG_CONV_RATIO = 0.5;
   std::vector<double> b(a.n, 1.0), x(a.n, 0.0);
   // Without the flag the tolerance is max(ICCG_CONV, min(0.2, ratio) e0).
   run(b, x);
   EXPECT_EQ(control.status, 1);
   EXPECT_LT(control.error, 0.2 * control.initial_error);
   EXPECT_GT(control.error, 0.02 * control.initial_error);
   // A guess already below ICCG_CONV needs no iteration, unless the
   // iteration converges on the flux-density change.
   control.iccg_conv = 10.0;
   std::vector<double> y(a.n, 0.0);
   run(b, y);
   EXPECT_EQ(control.status, -1);
   non_linear.CHECK_B_NEGATIVE = 1;
   run(b, y);
   EXPECT_EQ(control.status, 1);
   EXPECT_LT(control.error, 0.2 * control.initial_error);
   initial_solution_type = 3;
   run(b, y);
   EXPECT_EQ(control.status, -1);
}

TEST_F(IccgProtocol, EveryFiftiethLineGoesToTheListing) {
   // Nearly a diagonal preconditioner: well over fifty iterations.
   const ProfileMatrix a = laplacian_3d(10, false);
   make(a);
   control.accel_factor = 100.0;
   control.accel_fixed = 1;
   control.iccg_conv = 1e-13;
   std::vector<double> b(a.n), x(a.n, 0.0);
   for (int i = 0; i < a.n; i++) b[i] = std::sin(0.1 * i);
   run(b, x);
   ASSERT_EQ(control.status, 1);
   ASSERT_GT(control.iterations, 51);
   const std::string text = listing();
   EXPECT_NE(text.find("\n        50  "), std::string::npos);
   EXPECT_EQ(text.find("\n        49  "), std::string::npos);
   EXPECT_EQ(text.find("\n        51  "), std::string::npos);
   EXPECT_NE(check().find("\n        51  "), std::string::npos);
   std::vector<double> r = dense_product(a, x);
   double norm = 0, b2 = 0;
   for (int i = 0; i < a.n; i++) {
      norm += (b[i] - r[i]) * (b[i] - r[i]);
      b2 += b[i] * b[i];
   }
   EXPECT_LT(std::sqrt(norm / b2), 1e-13);
}

TEST(ReferenceNorm, CachedNormOrInstalledVectorOrTheArgument) {
   _CG_ITERATION control = {};
   const double v[] = {3, 4}, w[] = {1, 1}, zero[] = {0, 0};
   control.update_lhs_norm = 1;
   EXPECT_EQ(get_LHS_norm2(&control, 2, v), 25.0);
   control.update_lhs_norm = 0;
   EXPECT_EQ(get_LHS_norm2(&control, 2, zero), 25.0);
   control.update_lhs_norm = 1;
   control.norm_vector = const_cast<double *>(w);
   EXPECT_EQ(get_LHS_norm2(&control, 2, v), 2.0);
   EXPECT_EQ(get_LHS_norm2_complex(&control, 1, v), 2.0);
   control.norm_vector = nullptr;
   EXPECT_EQ(get_LHS_norm2_complex(&control, 1, v), 25.0);
}
