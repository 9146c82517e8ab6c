// utility/complex_functions.cpp
// Complex products and quotients by their textbook formulas; a quotient by
// zero is left non-finite for the caller's residual checks to catch.
#include "utility/complex_functions.h"

COMPLEX complex_mult(COMPLEX a, COMPLEX b) {
   return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

COMPLEX complex_div(COMPLEX a, COMPLEX b) {
   const double d = b.re * b.re + b.im * b.im;
   return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

void COMPLEX_scale(COMPLEX *z, double s) {
   z->re *= s;
   z->im *= s;
}

void COMPLEX_copy(const COMPLEX *from, COMPLEX *to) { *to = *from; }

void COMPLEX_inv(COMPLEX a, COMPLEX *out) {
   const double d = a.re * a.re + a.im * a.im;
   *out = {a.re / d, -a.im / d};
}
