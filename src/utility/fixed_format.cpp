// utility/fixed_format.cpp
// Integers by repeated division into a small scratch; doubles through
// std::to_chars, whose scientific form with a precision is specified as
// printf's "%.*e" in the C locale, after a short path for the values the
// post files are full of. Both are right-aligned in their width.
//
// The short path: with k the decimal exponent of |x| and p the precision,
// the digits are |x| 10^(p-k) rounded to an integer of p + 1 digits. For
// |p - k| <= 22 the power is an exact double, so one multiplication (or
// division) gives the scaled value with a relative error of at most 2^-53,
// under 1.2e-6 in absolute terms below 10^10 (p <= 9). Rounding is then
// certain unless the fraction lies within 1e-5 of a half; those values
// (exact ties among them, which printf takes to the even digit on the
// binary value) and every other case go to std::to_chars. A scaled value
// that rounds up to 10^(p+1) carries into the exponent, which is also what
// the digits of the neighbouring exponent would give.
#include "utility/fixed_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

static char *right_aligned(char *out, const char *text, int length, int width) {
   for (int k = length; k < width; k++) *out++ = ' ';
   memcpy(out, text, (size_t)length);
   return out + length;
}

char *format_int(char *out, int value, int width) {
   char     digits[12];
   char    *p = digits + sizeof digits;
   unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
   do {
      *--p = (char)('0' + magnitude % 10);
      magnitude /= 10;
   } while (magnitude != 0);
   if (value < 0) *--p = '-';
   return right_aligned(out, p, (int)(digits + sizeof digits - p), width);
}

namespace {

const int    LARGEST_EXACT_POWER = 22;   // 10^22 < 2^53 * 2^22: exact in a double
const int    LARGEST_SHORT_PRECISION = 9;
const double HALF_MARGIN = 1e-5;

double power_of_ten(int k) {
   static const double powers[LARGEST_EXACT_POWER + 1] = {
       1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
   return powers[k];
}

// |x| 10^(p - k) in one correctly rounded operation; false when the power
// is not an exact double.
bool scaled(double magnitude, int p, int k, double *s) {
   const int shift = p - k;
   if (shift > LARGEST_EXACT_POWER || -shift > LARGEST_EXACT_POWER) return false;
   *s = shift >= 0 ? magnitude * power_of_ten(shift) : magnitude / power_of_ten(-shift);
   return true;
}

// The p + 1 digits and exponent k of a finite non-zero |x| when their
// rounding is certain.
bool short_digits(double magnitude, int p, uint64_t *digits, int *k) {
   uint64_t bits;
   memcpy(&bits, &magnitude, sizeof bits);
   // 2^e <= |x| < 2^(e+1) for a normal |x|; a subnormal gives a k far off,
   // which the range check below sends to the long path.
   const int e = (int)(bits >> 52) - 1023;
   // floor(e log10 2) in integers: 78913 / 2^18 is log10 2 closely enough
   // that the two agree for every |e| <= 1200 (the shift of a negative
   // product rounds down, as floor does).
   int decimal = (e * 78913) >> 18;
   const double lowest = power_of_ten(p), highest = power_of_ten(p + 1);
   double    s = 0.0;
   for (int attempt = 0; attempt < 2; attempt++) {
      if (!scaled(magnitude, p, decimal, &s)) return false;
      if (s >= highest) decimal++;
      else if (s < lowest) decimal--;
      else break;
   }
   if (s < lowest || s >= highest) return false;
   // 1 <= s < 10^10: signed 64-bit conversions, one instruction each.
   const double whole = (double)(int64_t)s, fraction = s - whole;
   if (std::fabs(fraction - 0.5) <= HALF_MARGIN) return false;
   uint64_t d = (uint64_t)((int64_t)whole + (fraction > 0.5 ? 1 : 0));
   if ((double)(int64_t)d == highest) {
      d = (uint64_t)lowest;
      decimal++;
   }
   *digits = d;
   *k = decimal;
   return true;
}

// "d.ddde+kk" of the digits (p + 1 of them) into text; its length.
int spelled(bool negative, uint64_t digits, int p, int k, char *text) {
   char *at = text;
   if (negative) *at++ = '-';
   char scratch[LARGEST_SHORT_PRECISION + 1];
   for (int i = p; i >= 0; i--) {
      scratch[i] = (char)('0' + digits % 10);
      digits /= 10;
   }
   *at++ = scratch[0];
   *at++ = '.';
   memcpy(at, scratch + 1, (size_t)p);
   at += p;
   *at++ = 'e';
   *at++ = k < 0 ? '-' : '+';
   const int exponent = k < 0 ? -k : k;   // below 100 on this path
   *at++ = (char)('0' + exponent / 10);
   *at++ = (char)('0' + exponent % 10);
   return (int)(at - text);
}

// The text of printf "%.<p>e" when the short path can give it; 0 otherwise.
int short_form(double value, int p, char *text) {
   if (p < 1 || p > LARGEST_SHORT_PRECISION || !std::isfinite(value)) return 0;
   const bool negative = std::signbit(value);
   const double magnitude = std::fabs(value);
   if (magnitude == 0.0) return spelled(negative, 0, p, 0, text);
   uint64_t digits;
   int      k;
   if (!short_digits(magnitude, p, &digits, &k)) return 0;
   return spelled(negative, digits, p, k, text);
}

}  // namespace

char *format_e(char *out, double value, int width, int precision) {
   char text[64];
   int  length = short_form(value, precision, text);
   if (length == 0) {
      const auto result =
          std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
      length = (int)(result.ptr - text);
   }
   return right_aligned(out, text, length, width);
}
