// utility/complex_functions.cpp
// Scaling, copying and inverting a complex number; the product and the
// quotient are inline in the header, since the solvers' inner loops make
// one call per matrix entry.
#include "utility/complex_functions.h"

void COMPLEX_scale(COMPLEX *z, double s) {
   z->re *= s;
   z->im *= s;
}

void COMPLEX_copy(const COMPLEX *from, COMPLEX *to) { *to = *from; }

void COMPLEX_inv(COMPLEX a, COMPLEX *out) {
   const double d = a.re * a.re + a.im * a.im;
   *out = {a.re / d, -a.im / d};
}
