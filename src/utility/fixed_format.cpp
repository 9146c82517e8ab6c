// utility/fixed_format.cpp
// Integers by repeated division into a small scratch; doubles through
// std::to_chars, whose scientific form with a precision is specified as
// printf's "%.*e" in the C locale. Both are right-aligned in their width.
#include "utility/fixed_format.h"

#include <charconv>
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

char *format_e(char *out, double value, int width, int precision) {
   char       text[64];
   const auto result =
       std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
   return right_aligned(out, text, (int)(result.ptr - text), width);
}
