// utility/dft.cpp
// The direct transforms, term by term: the reference the fast ones are
// checked against, at quadratic cost.
#include <cmath>

#include "utility/fft.h"

// Sums n real samples against cosines and sines into n interleaved complex pairs; IDFT takes such
// pairs back and alone carries the 1/n, so the two in turn restore the series as real parts.
void DFT(int n, double *out, const double *in) {
   const double step = 2.0 * M_PI / (double)n;
   for (int k = 0; k < n; k++) {
      double re = 0.0, im = 0.0;
      for (int j = 0; j < n; j++) {
         // Multiplied as doubles, since j * k could overflow an int at large n.
         const double angle = (double)j * (double)k * step;
         re += in[j] * cos(angle);
         im -= in[j] * sin(angle);
      }
      out[2 * k] = re;
      out[2 * k + 1] = im;
   }
}

void IDFT(int n, double *out, const double *in) {
   const double step = 2.0 * M_PI / (double)n;
   for (int k = 0; k < n; k++) {
      double re = 0.0, im = 0.0;
      for (int j = 0; j < n; j++) {
         const double angle = -(double)j * (double)k * step;
         // The angle is negated, so s is -sin(2 pi j k / n) and the sums below apply exp(+2 pi i j
         // k / n).
         const double c = cos(angle), s = sin(angle);
         re += in[2 * j] * c + in[2 * j + 1] * s;
         im += in[2 * j + 1] * c - in[2 * j] * s;
      }
      out[2 * k] = re / (double)n;
      out[2 * k + 1] = im / (double)n;
   }
}
