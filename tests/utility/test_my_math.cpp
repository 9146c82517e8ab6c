// Polynomials against their closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "utility/my_math.h"

TEST(Polynomial, CubicValueAndDerivative) {
   _POLYNOMINAL *p = create_polynominal(3);
   ASSERT_EQ(p->degree, 3u);
   for (unsigned k = 0; k <= 3; k++) EXPECT_EQ(p->c[k], 0.0);
   p->c[0] = 1, p->c[1] = 2, p->c[2] = 3, p->c[3] = 4;   // 1 + 2x + 3x^2 + 4x^3
   EXPECT_DOUBLE_EQ(polynominal_get_value(p, 2), 49);
   EXPECT_DOUBLE_EQ(polymominal_get_derivative(p, 2), 62);
   for (double x : {-1.5, 0.0, 0.25, 3.0}) {
      EXPECT_DOUBLE_EQ(polynominal_get_value(p, x), 1 + 2 * x + 3 * x * x + 4 * x * x * x) << x;
      EXPECT_DOUBLE_EQ(polymominal_get_derivative(p, x), 2 + 6 * x + 12 * x * x) << x;
   }
   delete_polynominal(&p);
   EXPECT_EQ(p, nullptr);
}

TEST(Polynomial, ConstantAndLinear) {
   _POLYNOMINAL *constant = create_polynominal(0);
   constant->c[0] = 5;
   EXPECT_EQ(polynominal_get_value(constant, 7), 5);
   EXPECT_EQ(polymominal_get_derivative(constant, 7), 0);
   _POLYNOMINAL *linear = create_polynominal(1);
   linear->c[0] = -1, linear->c[1] = 3;
   EXPECT_EQ(polynominal_get_value(linear, 2), 5);
   EXPECT_EQ(polymominal_get_derivative(linear, 2), 3);
   delete_polynominal(&constant);
   delete_polynominal(&linear);
}

// Sets the periodic condition and the motion the rotation rule reads, and
// puts the model's defaults back afterwards.
// The mesh model keeps adding fields to _NODE; only the coordinates matter here.
