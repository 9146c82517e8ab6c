// utility/czt.cpp
// The chirp-z (Bluestein) transform: the DFT of length M as a circular
// convolution of the chirped samples with a chirp filter, done by two FFTs
// of a padded power-of-two length. The chirp angle pi j^2 / M is reduced
// exactly, j^2 mod 2M in integers, before it is evaluated in extended
// precision, so long series keep full accuracy.
#include "utility/fft.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "utility/files.h"

fft_struct *cztp = nullptr;

namespace {

int padded_length(int M, int K) {
   int n = 4;
   while (n < M + K) n *= 2;
   return n;
}

void release_chirp_tables(fft_struct *plan) {
   free(plan->chirp);
   free(plan->chirp_fft);
   free(plan->work);
   plan->chirp = plan->chirp_fft = plan->work = nullptr;
   plan->step_no = plan->output_no = plan->calculate_no = 0;
}

void fill_chirp(double *w, int M) {
   const long double pi = acosl(-1.0L);
   const long long modulus = 2LL * M;
   long long c = 0;
   for (int j = 0; j < M; j++) {
      const long double angle = pi / (long double)M * (long double)c;
      w[2 * j] = (double)cosl(angle);
      w[2 * j + 1] = -(double)sinl(angle);
      c = (c + 2LL * j + 1) % modulus;
   }
}

// The filter keeps the lags 0 .. K-1 and -(M-1) .. -1, which serve the
// forward direction for any K (and both directions when K = M); the lags
// between are zero. Its factor N cancels the 1/N of the forward FFT.
void fill_filter(double *h, const double *w, int M, int K, int N) {
   for (int j = 0; j < 2 * N; j++) h[j] = 0.0;
   h[0] = (double)N;
   for (int e = 1; e < K; e++) {
      h[2 * e] = N * w[2 * e];
      h[2 * e + 1] = -N * w[2 * e + 1];
   }
   for (int e = 1; e < M; e++) {
      h[2 * (N - e)] = N * w[2 * e];
      h[2 * (N - e) + 1] = -N * w[2 * e + 1];
   }
}

// a = a * b, or a * conj(b) with conjugate set.
inline void multiply(double *a, const double *b, bool conjugate) {
   const double bi = conjugate ? -b[1] : b[1];
   const double re = a[0] * b[0] - a[1] * bi;
   a[1] = a[0] * bi + a[1] * b[0];
   a[0] = re;
}

}  // namespace

int czt_init(int M, int K) {
   if (M < 2) return 1;
   if (K < 2 || K > M) K = M;
   const int N = padded_length(M, K);
   if (FILE *check = check_stream()) fprintf(check, "step_no=%d, calculate_no=%d\n", M, N);
   if (fft_init(cztp, N) != 0) return 2;
   cztp->step_no = M;
   cztp->output_no = K;
   cztp->calculate_no = N;
   cztp->chirp = (double *)malloc(sizeof(double) * 2 * (size_t)M);
   cztp->chirp_fft = (double *)malloc(sizeof(double) * 2 * (size_t)N);
   cztp->work = (double *)malloc(sizeof(double) * 2 * (size_t)N);
   if (cztp->chirp == nullptr || cztp->chirp_fft == nullptr || cztp->work == nullptr) {
      release_chirp_tables(cztp);
      fft_end(cztp);
      return 2;
   }
   fill_chirp(cztp->chirp, M);
   fill_filter(cztp->chirp_fft, cztp->chirp, M, K, N);
   fft(cztp, 0, cztp->chirp_fft);
   return 0;
}

void czt_with_work(const fft_struct *plan, int flag, double *x, double *work) {
   const int M = plan->step_no, K = plan->output_no, N = plan->calculate_no;
   if (M == 0) return;
   const bool backward = flag != 0;
   const double *w = plan->chirp;
   for (int j = 0; j < M; j++) {
      work[2 * j] = x[2 * j];
      work[2 * j + 1] = x[2 * j + 1];
      multiply(work + 2 * j, w + 2 * j, backward);
   }
   for (int j = 2 * M; j < 2 * N; j++) work[j] = 0.0;
   fft(plan, 0, work);
   for (int f = 0; f < N; f++) multiply(work + 2 * f, plan->chirp_fft + 2 * f, backward);
   fft(plan, 1, work);
   for (int k = 0; k < K; k++) {
      x[2 * k] = work[2 * k];
      x[2 * k + 1] = work[2 * k + 1];
      multiply(x + 2 * k, w + 2 * k, backward);
   }
   if (backward) return;
   const double scale = 1.0 / (double)M;
   for (int k = 0; k < 2 * K; k++) x[k] *= scale;
}

void czt(int flag, double *x) { czt_with_work(cztp, flag, x, cztp->work); }

void czt_end() {
   release_chirp_tables(cztp);
   fft_end(cztp);
}
