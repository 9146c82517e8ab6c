// Complete and incomplete elliptic integrals against Boost.
#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>
#include <cmath>

#include "source/coil_field_truth.h"
#include "source/elliptic_integrals.h"

namespace {

// Checks the complete integrals K and E and the incomplete F and E, all taking the parameter m
// together with its complement 1 - m, against tabulated values, Carlson's forms, Boost and
// elementary closed forms. The complete routine reports success by returning 1 and refusal by
// returning 0, so its tests check the status as well as the values. The tests share no state and
// can run in any order.
TEST(EllipticIntegrals, CompleteAtOneHalf) {
   double K, E;
   ASSERT_EQ(PerfectEllepticIntegral(0.5, 0.5, &K, &E), 1);
   EXPECT_NEAR(K, 1.8540746773013719, 1e-13 * K);
   EXPECT_NEAR(E, 1.3506438810476755, 1e-13 * E);
}

// Across the whole range, the complement given exactly (Carlson's forms take
// it directly, so the truth keeps its digits as m approaches 1).
TEST(EllipticIntegrals, CompleteAcrossTheRange) {
   // The step 0.125 is exact in binary, so e reaches 0 exactly and the factor 0.999 applies there,
   // keeping the last m off 1, where K diverges. The first m, 1e-6, lies just above the refused
   // 9.9e-7 tested below.
   for (double e = -6; e <= 0; e += 0.125) {
      const double m = std::pow(10.0, e) * (e == 0 ? 0.999 : 1.0);
      double K, E;
      ASSERT_EQ(PerfectEllepticIntegral(m, 1 - m, &K, &E), 1);
      EXPECT_NEAR(K, truth::K_of(1 - m), 1e-13 * K) << m;
      EXPECT_NEAR(E, truth::E_of(m, 1 - m), 1e-13 * E) << m;
   }
   for (double e = -12; e <= -1; e += 0.125) {
      // m1 is passed as it is, because at m1 = 1e-12 recomputing it as 1 - m would leave only
      // about four correct digits.
      const double m1 = std::pow(10.0, e), m = 1 - m1;
      double K, E;
      ASSERT_EQ(PerfectEllepticIntegral(m, m1, &K, &E), 1);
      EXPECT_NEAR(K, truth::K_of(m1), 1e-13 * K) << m1;
      EXPECT_NEAR(E, truth::E_of(m, m1), 1e-13 * E) << m1;
   }
}

TEST(EllipticIntegrals, CompleteAtTheEnds) {
   double K = -1, E = -1;
   EXPECT_EQ(PerfectEllepticIntegral(1.0, 0.0, &K, &E), 1);
   EXPECT_EQ(K, 13.0);
   EXPECT_EQ(E, 1.0);
   // Here m is 1 to double precision but the complement is not zero, so K follows ln 4 - ln(m1) /
   // 2, about 20.96, instead of the fixed 13.0.
   EXPECT_EQ(PerfectEllepticIntegral(1.0, 1e-17, &K, &E), 1);
   EXPECT_EQ(K, 1.3862943611199 - 0.5 * std::log(1e-17));
   EXPECT_EQ(E, 1.0);
   for (double m : {9.9e-7, 0.0, -0.5, std::nan("")}) {
      // The -1 marks show that a refused m leaves both outputs unwritten.
      K = E = -1;
      EXPECT_EQ(PerfectEllepticIntegral(m, 1 - m, &K, &E), 0) << m;
      EXPECT_EQ(K, -1.0);
      EXPECT_EQ(E, -1.0);
   }
}

TEST(EllipticIntegrals, IncompleteMatchesBoost) {
   const double amplitudes[][2] = {{0.0, 0.7},
                                   {-1.2, 0.4},
                                   {0.3, 2.9},
                                   {-4.0, -1.5},
                                   {-2.5, 5.5},
                                   {1.0, 1.0},
                                   {-1.5707963267948966, 1.5707963267948966}};
   for (double m : {1e-6, 0.01, 0.3, 0.75, 0.99, 1 - 1e-6}) {
      const double k = std::sqrt(m);
      for (const auto &a : amplitudes) {
         double F, E;
         EllepticIntegral2(m, 1 - m, &F, &E, a[0], a[1]);
         double Ft = boost::math::ellint_1(k, a[1]) - boost::math::ellint_1(k, a[0]);
         double Et = boost::math::ellint_2(k, a[1]) - boost::math::ellint_2(k, a[0]);
         if (m > 0.999) {
            // k = sqrt(m) loses the complement's digits: Carlson's forms.
            double F1, E1, F2, E2;
            truth::incomplete_of(a[0], m, 1 - m, &F1, &E1);
            truth::incomplete_of(a[1], m, 1 - m, &F2, &E2);
            Ft = F2 - F1, Et = E2 - E1;
         }
         // Absolute tolerance for integrals below 1, relative above, so the equal amplitudes with
         // truth 0 can still be compared.
         const double scale = std::max(1.0, std::fabs(Ft));
         EXPECT_NEAR(F, Ft, 1e-12 * scale) << m << " " << a[0] << " " << a[1];
         EXPECT_NEAR(E, Et, 1e-12 * std::max(1.0, std::fabs(Et)))
             << m << " " << a[0] << " " << a[1];
      }
   }
}

TEST(EllipticIntegrals, IncompleteAtParameterZeroAndOne) {
   double F, E;
   EllepticIntegral2(0.0, 1.0, &F, &E, -0.4, 2.1);
   // At m = 0 both integrands are 1, leaving the amplitude difference 2.1 + 0.4.
   EXPECT_NEAR(F, 2.5, 1e-15);
   EXPECT_NEAR(E, 2.5, 1e-15);
   // m = 1: the inverse Gudermannian of the amplitude, and its sine.
   EllepticIntegral2(1.0, 0.0, &F, &E, -0.3, 1.2);
   EXPECT_NEAR(F, std::atanh(std::sin(1.2)) - std::atanh(std::sin(-0.3)), 1e-12);
   EXPECT_NEAR(E, std::sin(1.2) - std::sin(-0.3), 1e-12);
   // Equal amplitudes give 0; opposite ones twice the half.
   EllepticIntegral2(0.6, 0.4, &F, &E, 0.8, 0.8);
   EXPECT_EQ(F, 0.0);
   EXPECT_EQ(E, 0.0);
   double F2, E2;
   EllepticIntegral2(0.6, 0.4, &F, &E, -0.8, 0.8);
   EllepticIntegral2(0.6, 0.4, &F2, &E2, 0.0, 0.8);
   // Exact equality: symmetric limits must give the doubled half without any rounding difference.
   EXPECT_EQ(F, 2 * F2);
   EXPECT_EQ(E, 2 * E2);
}

}   // namespace
