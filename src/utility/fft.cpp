// utility/fft.cpp
// The radix-2 FFT, decimation in time after a bit-reversal permutation. The
// sine table is computed in extended precision and mirrored, so that every
// symmetric entry is bit-identical to its partner.
#include "utility/fft.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

bool power_of_two_of_four_or_more(int n) { return n >= 4 && (n & (n - 1)) == 0; }

void free_tables(fft_struct *plan) {
   free(plan->sintbl);
   free(plan->bitrev);
   plan->sintbl = nullptr;
   plan->bitrev = nullptr;
   plan->size = 0;
}

void fill_sine_table(double *sintbl, int n) {
   const long double step = 2.0L * acosl(-1.0L) / (long double)n;
   for (int i = 0; i <= n / 8; i++) {
      const long double angle = step * (long double)i;
      sintbl[i] = (double)sinl(angle);
      sintbl[n / 4 - i] = (double)cosl(angle);
   }
   for (int i = 0; i < n / 4; i++) {
      sintbl[n / 2 - i] = sintbl[i];
      sintbl[n / 2 + i] = -sintbl[i];
   }
}

void fill_bit_reversal(int *bitrev, int n) {
   bitrev[0] = 0;
   for (int i = 1; i < n; i++) {
      int j = bitrev[i - 1];
      int h = n / 2;
      while (h <= j) {
         j -= h;
         h /= 2;
      }
      bitrev[i] = j + h;
   }
}

void permute(const int *bitrev, int n, double *x) {
   for (int i = 0; i < n; i++) {
      const int j = bitrev[i];
      if (i < j) {
         std::swap(x[2 * i], x[2 * j]);
         std::swap(x[2 * i + 1], x[2 * j + 1]);
      }
   }
}

// Each butterfly is (c - i s) x[i+k] added to and taken from x[i], with the
// angle 2 pi j / (2k) for i = j mod 2k. The groups of 2k values are walked
// in memory order, so long transforms stream through the data once a stage.
void butterflies(const double *sintbl, int n, double sign, double *x) {
   const int quarter = n / 4;
   for (int k = 1; k < n; k *= 2) {
      const int d = n / (2 * k);
      for (int base = 0; base < n; base += 2 * k) {
         double *a = x + 2 * base;
         double *b = a + 2 * k;
         for (int j = 0, h = 0; j < k; j++, h += d) {
            const double c = sintbl[h + quarter];
            const double s = sign * sintbl[h];
            const double tr = c * b[2 * j] + s * b[2 * j + 1];
            const double ti = c * b[2 * j + 1] - s * b[2 * j];
            b[2 * j] = a[2 * j] - tr;
            b[2 * j + 1] = a[2 * j + 1] - ti;
            a[2 * j] += tr;
            a[2 * j + 1] += ti;
         }
      }
   }
}

}  // namespace

int fft_init(fft_struct *plan, int n) {
   if (!power_of_two_of_four_or_more(n)) return 1;
   plan->size = n;
   plan->sintbl = (double *)malloc(sizeof(double) * (size_t)(3 * (n / 4)));
   plan->bitrev = (int *)malloc(sizeof(int) * (size_t)n);
   if (plan->sintbl == nullptr || plan->bitrev == nullptr) {
      free_tables(plan);
      return 2;
   }
   fill_sine_table(plan->sintbl, n);
   fill_bit_reversal(plan->bitrev, n);
   return 0;
}

void fft(const fft_struct *plan, int flag, double *x) {
   const int n = plan->size;
   if (n == 0) return;
   permute(plan->bitrev, n, x);
   butterflies(plan->sintbl, n, flag == 0 ? 1.0 : -1.0, x);
   if (flag != 0) return;
   const double scale = 1.0 / (double)n;
   for (int i = 0; i < 2 * n; i++) x[i] *= scale;
}

void fft_end(fft_struct *plan) { free_tables(plan); }
