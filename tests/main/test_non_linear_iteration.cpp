// The line search of a Newton step on a residual that is linear along the
// step, r(x_old + tau dx).dx = g0 (1 - tau / root): the search must land
// on the root where it lies within [0.1, 2], stop at the nearer bound
// where it lies outside, keep the full step when the half step overshoots
// wildly, and leave the full step untouched when the first projection is 0.
// The convergence test of an iteration: a linear solve that failed and gave
// back its start never makes an unconverged iteration converged.
#include <gtest/gtest.h>

#include <string>

#include "main/non_linear_iteration.h"
#include "settings/solver_settings.h"

namespace {

struct LINEAR_ALONG_STEP {
   double x_old, dx, g0, root;
   int    calls;
};

double projection(const double *y, void *context) {
   LINEAR_ALONG_STEP *r = static_cast<LINEAR_ALONG_STEP *>(context);
   r->calls++;
   const double tau = (y[0] - r->x_old) / r->dx;
   return r->g0 * (1.0 - tau / r->root);
}

TEST(LineSearch, TauIsTheRootWithinItsBounds) {
   const struct {
      const char *name;
      double      g0, root, tau;
      int         calls;
   } cases[] = {
       {"root inside", 1.0, 0.8, 0.8, 2},
       {"root inside, negative projection", -2.0, 1.6, 1.6, 2},
       {"root beyond 2", 1.0, 5.0, 2.0, 2},
       {"root below 0.1", 1.0, 0.05, 0.1, 2},
       {"half step overshoots tenfold", 1.0, 0.025, 1.0, 2},
       {"first projection 0", 0.0, 0.8, 0.0, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      LINEAR_ALONG_STEP r = {3.0, -2.0, c.g0, c.root, 0};
      double            x = r.x_old + r.dx;
      const double      tau = search_along_step(1, &x, &r.dx, c.g0, projection, &r);
      EXPECT_NEAR(tau, c.tau, 1e-14);
      EXPECT_EQ(r.calls, c.calls);
      // The iterate is left at x_old + tau dx; with g0 = 0 at the full step.
      const double expected = r.x_old + (c.g0 == 0.0 ? 1.0 : c.tau) * r.dx;
      EXPECT_NEAR(x, expected, 1e-14);
   }
}

// Errors relative, NON_LINEAR_CONV 1e-4, ICCG_CONV 1e-8. The solve's
// initial error is the Newton residual of the iterate it starts from.
TEST(NonLinearConvergence, OnlyASolveThatNeededNoIterationEndsAnUnconvergedIteration) {
   const struct {
      const char *name;
      double      initial_error, final_error;
      int         status;
      bool        converges;
   } cases[] = {
       {"residual below NON_LINEAR_CONV, solve converged", 1e-5, 1e-9, 1, true},
       {"residual below NON_LINEAR_CONV, solve failed", 1e-5, 1e-6, 0, true},
       {"residual above, solve converged", 0.3, 1e-9, 1, false},
       {"residual above, solve needed no iteration", 0.3, 0.3, -1, true},
       {"residual above, solve failed at its start", 0.3, 0.3, 0, false},
       {"residual above, solve failed part way", 0.3, 0.1, 0, false},
   };
   _NON_LINEAR_ITERATION settings = {};
   settings.NON_LINEAR_CONV = 1e-4;
   _NON_LINEAR_ITERATION *const kept = non_linear_iteration;
   non_linear_iteration = &settings;
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      _CG_ITERATION cg = {};
      cg.iccg_conv = 1e-8;
      cg.initial_error = c.initial_error;
      cg.error = c.final_error;
      cg.status = c.status;
      EXPECT_EQ(non_linear_iteration_converges(&cg, 1.0, 0.0), c.converges);
   }
   non_linear_iteration = kept;
}

}  // namespace
