// utility/fixed_format.h
// The text of printf's "%Wd" and "%W.Pe" conversions written into a
// caller's buffer, without printf: the post files print millions of these
// fields, and the format parser and locale of printf cost more than the
// digits. The text is byte for byte what printf gives in the C locale
// (the exponent form is correctly rounded, as glibc's printf is).
#ifndef ZENDREL_UTILITY_FIXED_FORMAT_H
#define ZENDREL_UTILITY_FIXED_FORMAT_H

// Each writes at out and returns the end of what it wrote; out needs room
// for the field (width, or the longer text: 11 characters for an int,
// precision + 24 for a double). No terminating zero.
char *format_int(char *out, int value, int width);
char *format_e(char *out, double value, int width, int precision);

#endif
