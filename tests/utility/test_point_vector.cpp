// Point and vector helpers against hand values.
#include <gtest/gtest.h>

#include <cmath>

#include "utility/point_vector.h"

// Feeds small literal points and vectors to the helpers, in both double[3] and struct form, and
// compares with results worked out by hand. Inputs are mostly chosen so that the results are exact
// in a double, which allows EXPECT_EQ; EXPECT_DOUBLE_EQ is kept for rounded values such as 0.6 or
// pi.
TEST(PointVector, LengthsAndProducts) {
   const double v[3] = {1, 2, 2}, w[3] = {0, 4, 0};
   const VECTOR V = {1, 2, 2}, W = {0, 4, 0};
   EXPECT_EQ(vector_length(v), 3);
   EXPECT_EQ(vector_norm(&V), 3);
   EXPECT_EQ(vector_length(w), 4);
   EXPECT_EQ(vector_norm(&W), 4);
   EXPECT_EQ(scalar_product(v, w), 8);
   EXPECT_EQ(inner_product(&V, &W), 8);

   const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
   double z[3];
   // Fixes the right-handed order: swapped operands would give -1 in z.
   vector_product(x, y, z);
   EXPECT_EQ(z[0], 0);
   EXPECT_EQ(z[1], 0);
   EXPECT_EQ(z[2], 1);
   double a[3] = {1, 2, 3};
   const double b[3] = {-2, 0.5, 4};
   vector_product(a, b, a);   // the output may be an input
   // The expected values use the old 1, 2, 3. Storing a[0] = 6.5 before the other components were
   // computed would spoil them.
   EXPECT_EQ(a[0], 2 * 4 - 3 * 0.5);
   EXPECT_EQ(a[1], 3 * -2 - 1 * 4);
   EXPECT_EQ(a[2], 1 * 0.5 - 2 * -2);

   double u[3] = {3, 0, 4};
   normalize_vector(u);
   EXPECT_DOUBLE_EQ(u[0], 0.6);
   EXPECT_DOUBLE_EQ(u[2], 0.8);
   double zero[3] = {0, 0, 0};
   normalize_vector(zero);
   // A zero vector has no direction, and its result is not finite.
   EXPECT_FALSE(std::isfinite(zero[0]));
}

TEST(PointVector, PointsDistancesAndAreas) {
   const double o[3] = {0, 0, 0}, p[3] = {1, 0, 0}, q[3] = {0, 1, 0}, r[3] = {2, 0, 0};
   EXPECT_EQ(points_area(o, p, q), 0.5);
   EXPECT_EQ(points_area(o, p, r), 0);
   const double s[3] = {1, 2, 3}, t[3] = {4, 6, 3};
   double d[3];
   // The difference is second point minus first: (4, 6, 3) - (1, 2, 3) = (3, 4, 0), hence the
   // distance 5.
   points_vector(s, t, d);
   EXPECT_EQ(d[0], 3);
   EXPECT_EQ(d[1], 4);
   EXPECT_EQ(d[2], 0);
   EXPECT_EQ(point_distance(s, t), 5);

   const MY_POINT m = {1, 2, 3};
   MY_POINT sum;
   sum_points(&sum, &m, d);
   EXPECT_EQ(sum.x, 4);
   EXPECT_EQ(sum.y, 6);
   EXPECT_EQ(sum.z, 3);

   // The fourth element shows that clear_vector writes just three.
   double v[4] = {1, 2, 3, 4};
   clear_vector(v);
   EXPECT_EQ(v[2], 0);
   EXPECT_EQ(v[3], 4);
   zero_clear(v + 3, 0);
   EXPECT_EQ(v[3], 4);
   zero_clear(v + 1, 3);
   EXPECT_EQ(v[3], 0);
}

TEST(PointVector, CylindricalCoordinates) {
   double c[3];
   // The angle is signed: straight down gives -pi/2, the negative x axis +pi.
   const MY_POINT below = {0, -1, 5}, behind = {-1, 0, 0};
   cylindrical_coordinate(&below, c);
   EXPECT_EQ(c[0], 1);
   EXPECT_DOUBLE_EQ(c[1], -M_PI / 2);
   EXPECT_EQ(c[2], 5);
   cylindrical_coordinate(&behind, c);
   EXPECT_DOUBLE_EQ(c[1], M_PI);
}
