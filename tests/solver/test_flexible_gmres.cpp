// Flexible GMRES on small non-symmetric systems, against the test's own
// Gaussian elimination: a preconditioner that changes from one direction to
// the next (which plain right-preconditioned GMRES does not allow), restarts
// shorter than the system, an exact preconditioner, and the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/flexible_gmres.h"

namespace {

// Builds small dense systems, passes them to flexible_gmres through two callbacks, and compares
// the iterate with a direct elimination. Both callbacks cast the context pointer back to the same
// SYSTEM, which holds the matrix, the choice of preconditioner and its call counter. A test can
// therefore change the preconditioner between solves by setting a field, with the operator left as
// it is.
typedef std::vector<std::vector<double>> DENSE;

// Convection-diffusion on a line: -u'' + c u' by central differences,
// strongly non-symmetric for c h = 1.5.
DENSE convection_diffusion(int n) {
   DENSE A(n, std::vector<double>(n, 0.0));
   for (int i = 0; i < n; i++) {
      A[i][i] = 2.0;
      // With the equation multiplied by h squared, c u' adds -c h / 2 = -0.75 on the left and
      // +0.75 on the right, so an inner row reads -1.75, 2, -0.25. The end rows just drop the
      // outside neighbour, which amounts to zero boundary values.
      if (i > 0) A[i][i - 1] = -1.0 - 0.75;
      if (i + 1 < n) A[i][i + 1] = -1.0 + 0.75;
   }
   return A;
}

// Elimination with row pivoting, then back substitution. Both arguments are copies because they
// are overwritten; the matrix must be non-singular, as no pivot is tested for zero.
std::vector<double> solve_dense(DENSE A, std::vector<double> b) {
   const int n = (int)b.size();
   for (int k = 0; k < n; k++) {
      int p = k;
      for (int i = k + 1; i < n; i++)
         if (std::fabs(A[i][k]) > std::fabs(A[p][k])) p = i;
      std::swap(A[k], A[p]);
      std::swap(b[k], b[p]);
      for (int i = k + 1; i < n; i++) {
         const double l = A[i][k] / A[k][k];
         for (int j = k; j < n; j++) A[i][j] -= l * A[k][j];
         b[i] -= l * b[k];
      }
   }
   std::vector<double> x(n);
   for (int i = n - 1; i >= 0; i--) {
      double s = b[i];
      for (int j = i + 1; j < n; j++) s -= A[i][j] * x[j];
      x[i] = s / A[i][i];
   }
   return x;
}

struct SYSTEM {
   DENSE A;
   // Counts only the ALTERNATING calls and is not reset between solves on the same object.
   int   calls = 0;
   enum { ALTERNATING, EXACT } preconditioning = ALTERNATING;
};

void product(void *context, const double *v, double *y) {
   const DENSE &A = static_cast<SYSTEM *>(context)->A;
   for (size_t i = 0; i < A.size(); i++) {
      // y must not overlap v: the later rows still read all of v.
      y[i] = 0.0;
      for (size_t j = 0; j < A.size(); j++) y[i] += A[i][j] * v[j];
   }
}

// Odd calls: nothing; even calls: a lower-triangular sweep. EXACT: A^-1.
void preconditioner(void *context, const double *v, double *z) {
   SYSTEM     &s = *static_cast<SYSTEM *>(context);
   const int   n = (int)s.A.size();
   if (s.preconditioning == SYSTEM::EXACT) {
      const std::vector<double> x = solve_dense(s.A, std::vector<double>(v, v + n));
      for (int i = 0; i < n; i++) z[i] = x[i];
      return;
   }
   // The count is tested before it is raised: 0 copies v, 1 sweeps, 2 copies again.
   const bool sweep = s.calls++ % 2 == 1;
   for (int i = 0; i < n; i++) {
      z[i] = v[i];
      if (!sweep) continue;
      // Forward substitution with the diagonal and lower part of A; each z[j] with j < i is
      // already final. For v = (2, 0, ...) it gives z[0] = 1 and z[1] = 1.75 / 2 = 0.875.
      for (int j = 0; j < i; j++) z[i] -= s.A[i][j] * z[j];
      z[i] /= s.A[i][i];
   }
}

std::vector<double> right_hand_side(int n) {
   std::vector<double> b(n);
   for (int i = 0; i < n; i++) b[i] = std::sin(0.7 * i + 0.3) + 0.1 * i;
   return b;
}

double norm(const std::vector<double> &v) {
   double s = 0.0;
   for (double x : v) s += x * x;
   return std::sqrt(s);
}

TEST(FlexibleGMRES, ChangingPreconditionerAndRestartsReachTheSolution) {
   const int n = 40;
   const struct {
      // 40 equals n, so one cycle can span the whole space; 6 makes any longer solve restart.
      int restart;
   } cases[] = {{40}, {6}};
   for (const auto &c : cases) {
      SCOPED_TRACE("restart " + std::to_string(c.restart));
      SYSTEM                    s{convection_diffusion(n)};
      const std::vector<double> b = right_hand_side(n), truth = solve_dense(s.A, b);
      std::vector<double>       x(n, 0.0), r(n);
      const _FGMRES_OPERATOR    op = {n, product, preconditioner, &s};
      const double              tolerance = 1e-10 * norm(b);
      const _FGMRES_OUTCOME     got =
          flexible_gmres(op, b.data(), x.data(), tolerance, c.restart, 500);
      EXPECT_TRUE(got.converged);
      EXPECT_LE(got.residual, tolerance);
      EXPECT_GT(got.iterations, 1);
      // r first receives A x, then becomes b - A x, independent of the residual the solver
      // reports.
      product(&s, x.data(), r.data());
      for (int i = 0; i < n; i++) r[i] = b[i] - r[i];
      EXPECT_LE(norm(r), 2.0 * tolerance) << "the estimate is not the true residual";
      for (int i = 0; i < n; i++) EXPECT_NEAR(x[i], truth[i], 1e-8 * norm(truth)) << i;
   }
}

// The exact inverse solves in one direction; a start at the solution takes
// none; the limit ends the iteration unconverged with the iterate so far.
TEST(FlexibleGMRES, ExactPreconditionerExactStartAndTheLimit) {
   const int                 n = 12;
   SYSTEM                    s{convection_diffusion(n)};
   const std::vector<double> b = right_hand_side(n), truth = solve_dense(s.A, b);
   const _FGMRES_OPERATOR    op = {n, product, preconditioner, &s};
   const double              tolerance = 1e-12 * norm(b);

   s.preconditioning = SYSTEM::EXACT;
   std::vector<double>   x(n, 0.0);
   _FGMRES_OUTCOME       got = flexible_gmres(op, b.data(), x.data(), tolerance, 10, 50);
   EXPECT_TRUE(got.converged);
   EXPECT_EQ(got.iterations, 1);
   for (int i = 0; i < n; i++) EXPECT_NEAR(x[i], truth[i], 1e-12 * norm(truth));

   x = truth;
   // The elimination leaves a rounding residual, hence the looser tolerance; the exact comparison
   // below shows that x was not touched.
   got = flexible_gmres(op, b.data(), x.data(), 1e-6 * norm(b), 10, 50);
   EXPECT_EQ(got.iterations, 0);
   EXPECT_TRUE(got.converged);
   EXPECT_EQ(x, truth);

   s.preconditioning = SYSTEM::ALTERNATING;
   std::vector<double> y(n, 0.0);
   // Restart 2 with limit 3 stops one direction into the second cycle. From y = 0 the initial
   // residual is norm(b), the bound used below.
   got = flexible_gmres(op, b.data(), y.data(), 1e-14 * norm(b), 2, 3);
   EXPECT_FALSE(got.converged);
   EXPECT_EQ(got.iterations, 3);
   EXPECT_GT(got.residual, 0.0);
   EXPECT_LT(got.residual, norm(b)) << "three directions made no progress";
}

}  // namespace
