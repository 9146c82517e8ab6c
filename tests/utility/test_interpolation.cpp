// Linear interpolation: values and slopes against the piecewise-linear
// truth, the remembered interval walking both ways and corrected when out of
// range, linear extension outside the table, and flat answers where the
// slope is undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "utility/interpolation.h"

static const double xs4[] = {0, 1, 2, 3};
static const double ys4[] = {0, 10, 20, 40};

TEST(Interpolation, FourPointTable) {
   static const struct {
      double   x;
      unsigned start, interval;
      double   y, slope;
   } cases[] = {
      {2.5, 0, 3, 30, 20},   {-1, 0, 1, -10, 10},  {4, 0, 3, 60, 20},
      {0.5, 3, 1, 5, 10},    // walks down from the top
      {2.5, 1, 3, 30, 20},   // walks up from the bottom
      {0.5, 99, 1, 5, 10},   // a remembered interval beyond n - 1 is corrected
      {2.5, 99, 3, 30, 20},  {-1, 2, 1, -10, 10},  {1.0, 1, 2, 10, 10},
      {3.0, 0, 3, 40, 20},   {0.0, 0, 1, 0, 10},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << "x=" << c.x << " start=" << c.start);
      unsigned i = c.start;
      double slope = -1;
      EXPECT_DOUBLE_EQ(linear_interpolate(4, xs4, ys4, c.x, &i, &slope), c.y);
      EXPECT_DOUBLE_EQ(slope, c.slope);
      EXPECT_EQ(i, c.interval);

      unsigned j = c.start;
      linear_interpolate_position(4, xs4, c.x, &j);
      EXPECT_EQ(j, c.interval);
      j = c.start;
      EXPECT_DOUBLE_EQ(linear_interpolate(4, xs4, ys4, c.x, &j, nullptr), c.y);
   }
}

TEST(Interpolation, TwoPointTableAlwaysUsesIntervalOne) {
   const double xs[] = {1, 3}, ys[] = {2, 6};
   for (double x : {-5.0, 1.0, 2.0, 3.0, 7.0})
      for (unsigned start : {0u, 1u, 5u}) {
         unsigned i = start;
         double slope = 0;
         EXPECT_DOUBLE_EQ(linear_interpolate(2, xs, ys, x, &i, &slope), 2 * x);
         EXPECT_EQ(i, 1u);
         EXPECT_DOUBLE_EQ(slope, 2);
      }
}

// The slope is undefined in these tables: the left value and slope 0.
TEST(Interpolation, UndefinedSlopeGivesTheLeftValueFlat) {
   static const double one_x[] = {2}, one_y[] = {7};
   static const double twin_x[] = {1, 1}, twin_y[] = {3, 8};
   static const double inner_x[] = {0, 1, 1, 2}, inner_y[] = {0, 5, 7, 9};
   static const struct {
      unsigned      n;
      const double *xs, *ys;
      double        x, y;
   } cases[] = {
      {1, one_x, one_y, -1, 7},       {1, one_x, one_y, 2, 7},
      {1, one_x, one_y, INFINITY, 7}, {2, twin_x, twin_y, 0, 3},
      {2, twin_x, twin_y, 1, 3},      {2, twin_x, twin_y, 5, 3},
      {4, inner_x, inner_y, 1, 5},    {0, nullptr, nullptr, 1, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << "n=" << c.n << " x=" << c.x);
      unsigned i = 1;
      double slope = -1;
      const double y = linear_interpolate(c.n, c.xs, c.ys, c.x, &i, &slope);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(slope, 0.0);
   }
}

// A remembered interval carried from call to call gives what a plain scan of
// the segments gives, for points in random order, inside and outside.
TEST(Interpolation, RememberedIntervalMatchesTheSegmentTruth) {
   const double xs[] = {-2.0, -0.5, 0.0, 0.3, 1.7, 4.0, 9.5};
   const double ys[] = {1.0, -3.0, 2.0, 2.0, 8.5, -1.0, 0.25};
   const unsigned n = 7;
   std::mt19937 random(12345);
   std::uniform_real_distribution<double> position(-4.0, 12.0);
   unsigned i = 0;
   for (int trial = 0; trial < 2000; trial++) {
      const double x = position(random);
      unsigned k = 1;   // the segment holding x, the end segments outside
      while (k < n - 1 && x > xs[k]) k++;
      const double slope_true = (ys[k] - ys[k - 1]) / (xs[k] - xs[k - 1]);
      const double y_true = ys[k - 1] + slope_true * (x - xs[k - 1]);
      double slope = 0;
      ASSERT_NEAR(linear_interpolate(n, xs, ys, x, &i, &slope), y_true, 1e-12) << x;
      ASSERT_DOUBLE_EQ(slope, slope_true) << x;
      ASSERT_EQ(i, k) << x;
   }
}
