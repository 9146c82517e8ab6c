// The line fields of the post formats against the printf conversions they
// stand in for: a table of awkward values (exact ties, carries into a new
// decade, 3-digit and extreme exponents, negative zero, NaN and infinities)
// and a sweep of values spread over the whole exponent range, in every
// width and precision the writers use.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/line_format.h"

namespace {

struct FIELD {
   int width, precision;
};

const FIELD exponent_fields[] = {{13, 5}, {12, 5}, {16, 5}, {16, 7}, {16, 8},
                                 {25, 12}, {24, 15}, {0, 1}, {0, 0}, {8, 17}};

std::vector<double> awkward_values() {
   return {0.0,      -0.0,      0.125,     0.375,     2.5,        -2.5,       0.15,
           1.0,      -1.0,      0.5,       9.9999999999995e-01,   9.99999949e-01,
           9.999995e-01,        -9.9999999999995e-01, 999999.5,  1.2345650, 1.0e-5,
           1.0e100,  -1.0e-100, 9.99999999e99,       1.0e-300,   1e300,      DBL_MAX,
           -DBL_MAX, DBL_MIN,   5e-324,    -5e-324,   0.1,        1.0 / 3.0,  -2.0 / 3.0,
           123456789012345.0,   1.5e-7,    0.0625,    NAN,        -NAN,       INFINITY,
           -INFINITY};
}

// Values over the whole range with scattered mantissa bits.
std::vector<double> sweep_values() {
   std::vector<double> values;
   unsigned long long  bits = 0x9E3779B97F4A7C15ull;
   for (int k = 0; k < 4000; k++) {
      bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
      const double mantissa = 1.0 + (double)(bits >> 11) / 9007199254740992.0;
      values.push_back((k % 2 ? -1 : 1) * std::ldexp(mantissa, (int)(bits % 2000) - 1000));
   }
   return values;
}

std::string exp_field(double value, FIELD f) {
   char  line[64];
   char *end = line_format::put_exp(line, value, f.width, f.precision);
   return std::string(line, end);
}

std::string printf_exp(double value, FIELD f) {
   char text[64];
   snprintf(text, sizeof text, "%*.*e", f.width, f.precision, value);
   return text;
}

}  // namespace

TEST(LineFormat, ExponentFieldsMatchPrintf) {
   for (const std::vector<double> &values : {awkward_values(), sweep_values()})
      for (const double v : values)
         for (const FIELD f : exponent_fields)
            ASSERT_EQ(exp_field(v, f), printf_exp(v, f))
                << "value " << v << " width " << f.width << " precision " << f.precision;
}

TEST(LineFormat, FixedFieldsMatchPrintfAndFallBackForHugeValues) {
   std::vector<double> values = awkward_values();
   for (const double v : {0.000005, 0.000015, -0.000025, 12.345675, 99.999995, 1e19, -1e19,
                          1e20, 1e25, -3e200})
      values.push_back(v);
   for (const double v : values)
      for (const FIELD f : {FIELD{8, 5}, FIELD{12, 3}, FIELD{0, 17}}) {
         char  line[400], text[400];
         char *end = line_format::put_fixed(line, v, f.width, f.precision);
         snprintf(text, sizeof text, "%*.*f", f.width, f.precision, v);
         ASSERT_EQ(std::string(line, end), text) << "value " << v;
      }
}

TEST(LineFormat, IntegerFieldsAndLinesMatchPrintf) {
   char line[256], text[256];
   for (const long long v : {0ll, 7ll, -1ll, 12345678ll, 123456789ll, -12345678ll,
                             (long long)INT_MAX, (long long)INT_MIN, LLONG_MIN, LLONG_MAX})
      for (const int width : {0, 1, 8, 10, 16}) {
         char *end = line_format::put_int(line, v, width);
         snprintf(text, sizeof text, "%*lld", width, v);
         ASSERT_EQ(std::string(line, end), text) << "value " << v << " width " << width;
      }
   // One line of mixed fields, as the writers build them, through a stream.
   FILE *file = tmpfile();
   char *end = line_format::put_int(line, 37, 10);
   end = line_format::put_text(end, ",x,");
   end = line_format::put_exp(end, -0.0, 25, 12);
   *end++ = '\n';
   line_format::write_line(file, line, end);
   rewind(file);
   ASSERT_NE(fgets(text, sizeof text, file), nullptr);
   fclose(file);
   EXPECT_STREQ(text, "        37,x,      -0.000000000000e+00\n");
}
