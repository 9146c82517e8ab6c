// io/line_format.h
// Text fields of the fixed-column post formats, put into a line buffer and
// written with one fwrite per line. fprintf parses its format and locks the
// stream on every call, which made the geometry writers of the foreign
// formats twice as slow as the native one; std::to_chars rounds exactly like
// printf (correctly rounded, ties to even on the binary value), so the
// fields below are byte for byte those of the printf conversion named at
// each function: same "e+NN"/"e-NNN" exponents, same "-0", "nan", "-nan",
// "inf" and "-inf", padded on the left with blanks to the width.
//
// A line is a char array and a pointer to its end; each put returns the new
// end. The caller sizes the array for its widest line (a field takes its
// width, or its natural length when that is longer, at most 32 characters
// for a double of precision <= 17 and 20 for a 64-bit integer).
#ifndef ZENDREL_IO_LINE_FORMAT_H
#define ZENDREL_IO_LINE_FORMAT_H

#include <charconv>
#include <cstdio>
#include <cstring>

#include "utility/fixed_format.h"

namespace line_format {

const int NATURAL_MAX = 40;

// `text` right-aligned in `width` columns.
inline char *put_padded(char *at, const char *text, int length, int width) {
   for (int k = length; k < width; k++) *at++ = ' ';
   memcpy(at, text, (size_t)length);
   return at + length;
}

// printf "%<width>d" (width 0: "%d").
inline char *put_int(char *at, long long value, int width = 0) {
   char text[24];
   const int length = (int)(std::to_chars(text, text + sizeof text, value).ptr - text);
   return put_padded(at, text, length, width);
}

// printf "%<width>.<precision>e".
inline char *put_exp(char *at, double value, int width, int precision) {
   return format_e(at, value, width, precision);
}

// printf "%<width>.<precision>f" for values whose digits fit the natural
// buffer (|value| < 1e20 at precision <= 17); larger values go through
// snprintf.
inline char *put_fixed(char *at, double value, int width, int precision) {
   char       text[NATURAL_MAX];
   const auto r =
       std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
   if (r.ec != std::errc()) return at + sprintf(at, "%*.*f", width, precision, value);
   return put_padded(at, text, (int)(r.ptr - text), width);
}

// The characters of `text` as they are ("%s").
inline char *put_text(char *at, const char *text) {
   const size_t length = strlen(text);
   memcpy(at, text, length);
   return at + length;
}

// The line from `line` to `end` into the stream.
inline void write_line(FILE *file, const char *line, const char *end) {
   fwrite(line, 1, (size_t)(end - line), file);
}

}  // namespace line_format

#endif
