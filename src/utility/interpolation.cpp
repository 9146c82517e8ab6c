// utility/interpolation.cpp
// The interval search and the linear formula. The readers that fill tables
// accept one-point tables and repeated x values; those give a flat value
// rather than a division by zero.
#include "utility/interpolation.h"

void linear_interpolate_position(unsigned n, const double *xs, double x, unsigned *i) {
   if (n < 2) {
      *i = 1;
      return;
   }
   const unsigned last = n - 1;
   unsigned k = *i;
   if (k < 1) k = 1;
   if (k > last) k = last;
   if (x < xs[k]) {
      while (k > 1 && x < xs[k - 1]) k--;
   } else {
      while (k < last) {
         k++;
         if (xs[k] >= x) break;
      }
   }
   *i = k;
}

double linear_interpolate(unsigned n, const double *xs, const double *ys, double x,
                          unsigned *i, double *slope) {
   linear_interpolate_position(n, xs, x, i);
   double rate = 0.0, y = 0.0;
   if (n == 1) {
      y = ys[0];
   } else if (n >= 2) {
      const unsigned k = *i;
      const double width = xs[k] - xs[k - 1];
      y = ys[k - 1];
      if (width != 0.0) {
         rate = (ys[k] - ys[k - 1]) / width;
         y += rate * (x - xs[k - 1]);
      }
   }
   if (slope != nullptr) *slope = rate;
   return y;
}
