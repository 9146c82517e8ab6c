// The printf-free field formatters against snprintf itself: edge values,
// rounding boundaries, special values and a sweep of random bit patterns,
// in every width and precision the post files use.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "utility/fixed_format.h"

namespace {

std::string formatted_int(int value, int width) {
   char  text[32];
   char *end = format_int(text, value, width);
   return std::string(text, end);
}

std::string formatted_e(double value, int width, int precision) {
   char  text[64];
   char *end = format_e(text, value, width, precision);
   return std::string(text, end);
}

std::string printed_int(int value, int width) {
   char text[32];
   snprintf(text, sizeof text, "%*d", width, value);
   return text;
}

std::string printed_e(double value, int width, int precision) {
   char text[64];
   snprintf(text, sizeof text, "%*.*e", width, precision, value);
   return text;
}

const int    INT_WIDTHS[] = {5, 8, 12};
const int    E_FORMS[][2] = {{11, 3}, {12, 5}, {13, 5}, {15, 8}, {16, 8}, {17, 9}};

TEST(FixedFormat, IntegersAsPrintf) {
   const int values[] = {0, 1, -1, 7, 99999999, 100000000, -9999999, 123456789012 % INT_MAX,
                         INT_MAX, INT_MIN, -100000000};
   for (int width : INT_WIDTHS)
      for (int v : values) EXPECT_EQ(formatted_int(v, width), printed_int(v, width)) << v;
}

TEST(FixedFormat, EdgeDoublesAsPrintf) {
   const double values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 9.999995e-01, 9.9999949999e-01,
                            1.2345650000000001, 1.23455, 2.5e-3, 1e-300, 4.9e-324, 1e300,
                            -1.7976931348623157e308, 1e100, 1e-100, 123456789.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::quiet_NaN()};
   for (const auto &form : E_FORMS)
      for (double v : values)
         EXPECT_EQ(formatted_e(v, form[0], form[1]), printed_e(v, form[0], form[1])) << v;
}

TEST(FixedFormat, RandomBitPatternsAsPrintf) {
   uint64_t state = 88172645463325252ull;
   for (int k = 0; k < 200000; k++) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      double v;
      memcpy(&v, &state, sizeof v);
      const auto &form = E_FORMS[k % 6];
      ASSERT_EQ(formatted_e(v, form[0], form[1]), printed_e(v, form[0], form[1])) << v;
      const int i = (int)(state >> 32);
      ASSERT_EQ(formatted_int(i, INT_WIDTHS[k % 3]), printed_int(i, INT_WIDTHS[k % 3]));
   }
}

}  // namespace
