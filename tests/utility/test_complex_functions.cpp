// Complex arithmetic against hand-worked values and algebraic identities.
#include <gtest/gtest.h>

#include <cmath>

#include "utility/complex_functions.h"

// Exercises the complex helpers as functions and as operators, comparing exactly where small whole
// or binary fractions leave no rounding and with a tolerance elsewhere.
TEST(Complex, InverseOfThreeFourI) {
   COMPLEX out;
   // 1 / (3 + 4i) = (3 - 4i) / 25, hence 0.12 and -0.16.
   COMPLEX_inv({3, 4}, &out);
   EXPECT_DOUBLE_EQ(out.re, 0.12);
   EXPECT_DOUBLE_EQ(out.im, -0.16);
}

TEST(Complex, ProductAndQuotientByHand) {
   const COMPLEX p = complex_mult({1, 2}, {3, -1});   // 3 - i + 6i + 2 = 5 + 5i
   EXPECT_DOUBLE_EQ(p.re, 5);
   EXPECT_DOUBLE_EQ(p.im, 5);
   const COMPLEX q = complex_div({5, 5}, {3, -1});
   EXPECT_DOUBLE_EQ(q.re, 1);
   EXPECT_DOUBLE_EQ(q.im, 2);
}

TEST(Complex, QuotientUndoesProduct) {
   const COMPLEX values[] = {{1.5, -2.25}, {-3e-7, 4e5}, {0, 1}, {7, 0}};
   for (COMPLEX a : values)
      for (COMPLEX b : values) {
         const COMPLEX back = (a * b) / b;
         // The bound grows with the size of a: its parts reach 4e5, where a fixed 1e-12 would be
         // finer than a double can resolve.
         EXPECT_NEAR(back.re, a.re, 1e-12 * (1 + complex_abs(a)));
         EXPECT_NEAR(back.im, a.im, 1e-12 * (1 + complex_abs(a)));
      }
}

TEST(Complex, DivisionByZeroIsNonFiniteWithoutError) {
   const COMPLEX q = complex_div({1, 1}, {0, 0});
   EXPECT_FALSE(std::isfinite(q.re));
   EXPECT_FALSE(std::isfinite(q.im));
}

TEST(Complex, ScaleCopyAndOperators) {
   COMPLEX z = {1, -2};
   COMPLEX_scale(&z, 2.5);
   EXPECT_TRUE(z == (COMPLEX{2.5, -5}));
   COMPLEX copy;
   COMPLEX_copy(&z, &copy);
   EXPECT_TRUE(copy == z);
   COMPLEX sum = {1, 1};
   sum += {2, 3};
   sum -= {1, 0};
   EXPECT_TRUE(sum == (COMPLEX{2, 4}));
   // (2 - 4i)(2 + 4i) = 4 + 16, and the imaginary parts cancel exactly.
   EXPECT_TRUE(conjugate(sum) * sum == (COMPLEX{20, 0}));
   EXPECT_TRUE(-sum == (COMPLEX{-2, -4}));
   EXPECT_DOUBLE_EQ(complex_abs({3, 4}), 5);
}
