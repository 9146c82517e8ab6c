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

// Holds each formatter to the text snprintf gives for the same value, width and precision. The
// formatters write into a caller's buffer and return the end of the field, from which the wrappers
// build a string, so a terminating zero is not relied on. Fixed tables cover chosen values, and
// loops with fixed seeds cover wide ranges, so a failure comes back on every run.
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

// Width is a minimum, as in printf: INT_MIN takes 11 characters and must overrun a width of 5
// uncut.
const int    INT_WIDTHS[] = {5, 8, 12};
// Pairs of width and precision. The field may outgrow its width: -1.79769e+308 has 13 characters
// in the form {12, 5}.
const int    E_FORMS[][2] = {{11, 3}, {12, 5}, {13, 5}, {15, 8}, {16, 8}, {17, 9}};

TEST(FixedFormat, IntegersAsPrintf) {
   // 99999999 just fills a width of 8 and 100000000 exceeds it by one. The remainder works out to
   // 1050221133, a ten-digit value.
   const int values[] = {0, 1, -1, 7, 99999999, 100000000, -9999999, 123456789012 % INT_MAX,
                         INT_MAX, INT_MIN, -100000000};
   for (int width : INT_WIDTHS)
      for (int v : values) EXPECT_EQ(formatted_int(v, width), printed_int(v, width)) << v;
}

TEST(FixedFormat, EdgeDoublesAsPrintf) {
   // Rounding can carry into the exponent: 9.9999949999e-01 prints as 9.99999e-01 with five
   // decimals but as 1.000e+00 with three. Results are compared as text, so the sign of -0.0
   // counts too.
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
      // A xorshift step. The state must never be zero, since zero would only reproduce itself.
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      double v;
      // Copying the bits reaches subnormals, infinities and NaNs as well, and avoids an invalid
      // pointer cast.
      memcpy(&v, &state, sizeof v);
      const auto &form = E_FORMS[k % 6];
      ASSERT_EQ(formatted_e(v, form[0], form[1]), printed_e(v, form[0], form[1])) << v;
      const int i = (int)(state >> 32);
      ASSERT_EQ(formatted_int(i, INT_WIDTHS[k % 3]), printed_int(i, INT_WIDTHS[k % 3]));
   }
}

// The values a post file is full of: moderate exponents, where the fields
// take the short path, at every precision 1..9 that path serves.
TEST(FixedFormat, OrdinaryMagnitudesAsPrintf) {
   uint64_t state = 2463534242ull;
   auto next = [&state] {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      return state;
   };
   for (int k = 0; k < 60000; k++) {
      // The shift leaves 53 bits, which a double holds exactly. Scaled by 2 to the -53 they lie in
      // [0, 1), so the mantissa runs from 1 to just below 10.
      const double mantissa = 1.0 + (double)(next() >> 11) * 0x1.0p-53 * 9.0;
      // Gives exponents from -30 to 39.
      const int    exponent = (int)(next() % 70) - 30;
      const double v = (next() & 1 ? -1.0 : 1.0) * mantissa * std::pow(10.0, exponent);
      const int    precision = 1 + k % 9;
      ASSERT_EQ(formatted_e(v, 13, precision), printed_e(v, 13, precision)) << v;
   }
}

// Values within a few units in the last place of a half between two
// printed digits, and exact halves: the rounding direction there is the
// whole difficulty.
TEST(FixedFormat, NearHalvesAsPrintf) {
   uint64_t state = 0x9E3779B97F4A7C15ull;
   for (int k = 0; k < 8000; k++) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      const int    precision = 1 + k % 9;
      const double digits = (double)(state % 900000000ull + 100000000ull);
      const double scale = std::pow(10.0, (double)((int)(state >> 40) % 40 - 20));
      // digits with `precision` + 1 of them, then a half of the last one
      const double kept = std::floor(digits / std::pow(10.0, 8 - precision));
      // With precision 3 and digits 123456789, kept is 1234 and half is 1234.5 times the scale, a
      // value midway between 1.234 and 1.235 in print.
      const double half = (kept + 0.5) * scale;
      double       v = half;
      // Four steps down here and nine values below test four neighbours under the half, the half
      // itself and four above it.
      for (int step = 0; step < 4; step++) v = std::nextafter(v, 0.0);
      for (int step = 0; step < 9; step++, v = std::nextafter(v, 2.0 * half)) {
         // Exactly the length of a positive field with a two-digit exponent, so the negated value
         // overruns it by one character.
         const int width = 6 + precision;
         ASSERT_EQ(formatted_e(v, width, precision), printed_e(v, width, precision)) << v;
         ASSERT_EQ(formatted_e(-v, width, precision), printed_e(-v, width, precision)) << v;
      }
   }
}

TEST(FixedFormat, AwkwardValuesAsPrintf) {
   // 0.125 and 999999.5 are exact in binary and so give true ties: with one decimal 0.125 becomes
   // 1.2e-01, and with five 999999.5 carries to 1.00000e+06, both rounding to even.
   const double values[] = {0.0, -0.0, -1.5, 0.125, 1.25, 2.5, 999999.5, -999999.5, 9.9999995e-10,
                            9.99999949e-10, 9.9999995e-01, 4.9e-324, -4.9e-324,
                            2.2250738585072009e-308, 2.2250738585072014e-308, 1e-21, 1e-22,
                            1e-23, 9.99999e-18, 1e22, 1e23, 1e27, 1e28, 1e31, 1e32, -1e300,
                            1.7976931348623157e308, 0.30102999566398120, 1.0 / 3.0, 5e-1,
                            5e-6, 1e-1, 1e1, 1e-5, 1e5, 1e6, 1e9, 1e10, 99999.95, 0.99999995};
   for (int precision = 1; precision <= 9; precision++)
      for (double v : values)
         EXPECT_EQ(formatted_e(v, 13, precision), printed_e(v, 13, precision))
             << v << " precision " << precision;
}

}  // namespace
