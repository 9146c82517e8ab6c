// Nested-rule integration: exactness of each rule, the step at which it
// stops, its evaluation count and its accuracy on smooth integrands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "element/adaptive_integration.h"

namespace {

struct Counted {
   int calls = 0;
   double degree = 0;
};

void monomial(double x, double *out, void *user) {
   Counted *c = static_cast<Counted *>(user);
   c->calls++;
   out[0] = std::pow(x, c->degree);
}

// 1 + T_d(x) on [-1, 1], T_d the Chebyshev polynomial, spread over the
// whole interval so that a rule short of its degree is far off.
void one_plus_chebyshev(double x, double *out, void *user) {
   Counted *c = static_cast<Counted *>(user);
   c->calls++;
   out[0] = 1 + std::cos(c->degree * std::acos(x));
}

// Rule k integrates polynomials of degree 3 * 2^k - 1 exactly (the midpoint
// rule before it, degree 1), so an integrand of the degree rule k - 1 just
// reaches stops at step k, where the two rules agree. Degree 382 is exact
// only in the last rule.
TEST(AdaptiveIntegration, EachRuleIsExactToItsDegree) {
   const struct {
      int degree, steps;
   } cases[] = {{0, 1}, {4, 2}, {10, 3}, {22, 4}, {46, 5}, {94, 6}, {190, 7}, {382, 7}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.degree);
      Counted counted;
      counted.degree = c.degree;
      double result, work[ADAPTIVE_1D_WORK_PER_COMPONENT];
      const int steps =
          adaptive_1D_integration(1, one_plus_chebyshev, -1.0, 1.0, 1e-13, &result, work, &counted);
      EXPECT_EQ(steps, c.steps);
      EXPECT_EQ(counted.calls, 1 + 2 * ((1 << steps) - 1));
      EXPECT_NEAR(result, 2 + 2.0 / (1.0 - c.degree * c.degree), 1e-14);
   }
   // x on [0, 1] stops at step 1 and x^3 at step 2, both exact.
   for (int degree : {1, 3}) {
      Counted counted;
      counted.degree = degree;
      double result, work[ADAPTIVE_1D_WORK_PER_COMPONENT];
      EXPECT_EQ(adaptive_1D_integration(1, monomial, 0.0, 1.0, 1e-13, &result, work, &counted),
                degree == 1 ? 1 : 2);
      EXPECT_NEAR(result, 1.0 / (degree + 1), 1e-16);
   }
}

void exponential(double x, double *out, void *) { out[0] = std::exp(x); }
void runge(double x, double *out, void *) { out[0] = 1 / (1 + 25 * x * x); }

TEST(AdaptiveIntegration, SmoothIntegrandsMeetTheTolerance) {
   double result, work[ADAPTIVE_1D_WORK_PER_COMPONENT];
   adaptive_1D_integration(1, exponential, 0.0, 1.0, 1e-10, &result, work, nullptr);
   EXPECT_NEAR(result, std::exp(1.0) - 1, 1e-10);
   adaptive_1D_integration(1, runge, -1.0, 1.0, 1e-10, &result, work, nullptr);
   EXPECT_NEAR(result, 2 * std::atan(5.0) / 5, 1e-10);
   // Reversed limits change the sign.
   adaptive_1D_integration(1, exponential, 1.0, 0.0, 1e-10, &result, work, nullptr);
   EXPECT_NEAR(result, 1 - std::exp(1.0), 1e-10);
}

// A chirp never settles: the last rule's estimate after all 255 points.
void chirp(double x, double *out, void *user) {
   static_cast<Counted *>(user)->calls++;
   out[0] = std::sin(200 * x * x);
}

TEST(AdaptiveIntegration, UnsettledIntegrandStopsAfterTheLastRule) {
   Counted counted;
   double result, work[ADAPTIVE_1D_WORK_PER_COMPONENT];
   EXPECT_EQ(adaptive_1D_integration(1, chirp, 0.0, 3.0, 1e-10, &result, work, &counted), 7);
   EXPECT_EQ(counted.calls, 255);
   EXPECT_TRUE(std::isfinite(result));
}

TEST(AdaptiveIntegration, EmptyIntervalGivesZero) {
   Counted counted;
   counted.degree = 3;
   double result = 7, work[ADAPTIVE_1D_WORK_PER_COMPONENT];
   EXPECT_EQ(adaptive_1D_integration(1, monomial, 0.4, 0.4, 1e-10, &result, work, &counted), 1);
   EXPECT_EQ(result, 0.0);
}

// One component that converges slowly keeps the others refining; each ends
// at the accuracy of the last rule, and the work area holds n components.
void fast_and_slow(double x, double *out, void *user) {
   static_cast<Counted *>(user)->calls++;
   out[0] = x;
   out[1] = std::sqrt(x);   // a square-root end point: slow
   out[2] = 0.0;            // zero in both estimates: converged
}

TEST(AdaptiveIntegration, OneSlowComponentKeepsAllRefining) {
   Counted counted;
   double result[3], work[3 * ADAPTIVE_1D_WORK_PER_COMPONENT];
   const int steps =
       adaptive_1D_integration(3, fast_and_slow, 0.0, 1.0, 1e-12, result, work, &counted);
   EXPECT_GE(steps, 5);
   EXPECT_EQ(counted.calls, 1 + 2 * ((1 << steps) - 1));
   EXPECT_NEAR(result[0], 0.5, 1e-15);
   EXPECT_NEAR(result[1], 2.0 / 3, 1e-6);
   EXPECT_EQ(result[2], 0.0);

   Counted alone;
   double single, small_work[ADAPTIVE_1D_WORK_PER_COMPONENT];
   alone.degree = 1;
   EXPECT_EQ(adaptive_1D_integration(1, monomial, 0.0, 1.0, 1e-12, &single, small_work, &alone), 1);
}

// The indexed integrator hands each point its place in the tabulated order:
// an integrand that reads a value tabulated at that place must see the
// point it was tabulated for, also for a run that stops early and for the
// full 255-point one.
struct Tabulated {
   double x[ADAPTIVE_MAX_POINTS];
   int    calls = 0, mismatches = 0;
};

void tabulated_chirp(int index, double x, double *out, void *user) {
   Tabulated *t = static_cast<Tabulated *>(user);
   t->calls++;
   if (index < 0 || index >= ADAPTIVE_MAX_POINTS || t->x[index] != x) t->mismatches++;
   out[0] = std::sin(200 * x * x);
   out[1] = std::exp(x);
}

TEST(AdaptiveIntegration, IndexedIntegrandSeesTheTabulatedPoints) {
   const double a = 0.25, b = 3.0;
   Tabulated t;
   adaptive_1D_abscissas(a, b, t.x);
   // The points are distinct and inside the interval.
   std::vector<double> sorted(t.x, t.x + ADAPTIVE_MAX_POINTS);
   std::sort(sorted.begin(), sorted.end());
   EXPECT_GT(sorted.front(), a);
   EXPECT_LT(sorted.back(), b);
   EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());

   double indexed[2], work[2 * ADAPTIVE_1D_WORK_PER_COMPONENT];
   EXPECT_EQ(adaptive_1D_integration_indexed(2, tabulated_chirp, a, b, 1e-10, indexed, work, &t),
             7);
   EXPECT_EQ(t.calls, ADAPTIVE_MAX_POINTS);
   EXPECT_EQ(t.mismatches, 0);

   // A smooth integrand stops early on the same first points.
   double smooth, plain, small_work[ADAPTIVE_1D_WORK_PER_COMPONENT];
   const auto exponential_at = [](int index, double x, double *out, void *user) {
      Tabulated *tab = static_cast<Tabulated *>(user);
      if (tab->x[index] != x) tab->mismatches++;
      out[0] = std::exp(x);
   };
   const int steps = adaptive_1D_integration_indexed(1, exponential_at, a, b, 1e-10, &smooth,
                                                     small_work, &t);
   EXPECT_LT(steps, 7);
   EXPECT_EQ(t.mismatches, 0);
   adaptive_1D_integration(1, exponential, a, b, 1e-10, &plain, small_work, nullptr);
   EXPECT_EQ(smooth, plain);
   EXPECT_NEAR(smooth, std::exp(b) - std::exp(a), 1e-9);
}

// The plane integrator: x and y by fixed Gauss rules, z by the nested ones.
int plane_calls = 0;
void box_integrand(double *p, double *out) {
   plane_calls++;
   out[0] = p[0] * p[1] * p[1];
   out[1] = std::exp(p[2]);
   out[2] = std::sin(60 * p[2] * p[2]);   // never settles in z
}

TEST(AdaptiveIntegration, PlaneIntegratorRefinesOnlyInZ) {
   const double lo[3] = {0.0, -1.0, 0.0}, hi[3] = {2.0, 1.0, 1.0};
   double result[3];
   plane_calls = 0;
   const int steps =
       gauss_2D_adaptive_1D_integration(3, box_integrand, lo, hi, 1e-8, 6, 3, 2, result);
   EXPECT_EQ(steps, 6);
   const int planes = plane_calls / 6;
   EXPECT_EQ(plane_calls % 6, 0);
   EXPECT_EQ(planes, 127);
   EXPECT_NEAR(result[0], 2.0 * (2.0 / 3), 1e-14);   // x y^2, exact in x and y
   EXPECT_NEAR(result[1], 4.0 * (std::exp(1.0) - 1), 1e-12);

   // A smooth z dependence stops early.
   const double lo2[3] = {0.0, 0.0, 0.0}, hi2[3] = {1.0, 1.0, 1.0};
   plane_calls = 0;
   EXPECT_LE(gauss_2D_adaptive_1D_integration(2, box_integrand, lo2, hi2, 1e-10, 7, 2, 2, result),
             4);
   EXPECT_NEAR(result[1], std::exp(1.0) - 1, 1e-10);
}

}   // namespace
