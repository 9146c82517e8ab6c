// utility/fft4g.h
// In-place Fourier, cosine and sine transforms of power-of-two lengths with
// work tables owned by the caller: ip (ints) and w (doubles). The caller
// sets ip[0] = 0 before the first call; a call builds the tables it needs
// when its length exceeds what ip records, so repeated transforms of one
// length compute no sines or cosines. Tables built for a longer transform
// serve a shorter one. No routine allocates or reports anything; lengths
// that are not powers of two are not detected.
//
// Complex values are (real, imaginary) pairs. All transforms are unscaled.
// Sizes that suffice (N a power of two):
//   cdft(n = 2N)       ip 2 + sqrt(N)      w n/4
//   rdft(n)            ip 2 + sqrt(n/2)    w n/2
//   ddct, ddst(n)      ip 2 + sqrt(n/2)    w 5n/4
//   dfct, dfst(n)      ip 2 + sqrt(n/4)    w 5n/8   t n/2 + 1 (dfst n/2)
#ifndef ZENDREL_UTILITY_FFT4G_H
#define ZENDREL_UTILITY_FFT4G_H

// N = n/2 complex points: X[k] = sum_j x[j] exp(+2 pi i j k / N) for isgn
// >= 0, exp(-2 pi i j k / N) for isgn < 0.
void cdft(int n, int isgn, double *a, int *ip, double *w);
// isgn >= 0: R[k] = sum_j a[j] cos(2 pi j k / n), I[k] = sum_j a[j]
// sin(2 pi j k / n), stored a[2k] = R[k], a[2k+1] = I[k] (0 < k < n/2),
// a[0] = R[0], a[1] = R[n/2]. isgn < 0 from that layout: a[k] = (R[0] +
// R[n/2] cos(pi k)) / 2 + sum_{0<j<n/2} (R[j] cos(2 pi j k / n) + I[j]
// sin(2 pi j k / n)); times 2/n this inverts the forward transform.
void rdft(int n, int isgn, double *a, int *ip, double *w);
// isgn < 0: C[k] = sum_j a[j] cos(pi (j + 1/2) k / n); isgn >= 0: C[k] =
// sum_j a[j] cos(pi j (k + 1/2) / n).
void ddct(int n, int isgn, double *a, int *ip, double *w);
// isgn < 0: S[k] = sum_j a[j] sin(pi (j + 1/2) k / n) for 0 < k <= n, out
// a[k] = S[k] (k < n), a[0] = S[n]. isgn >= 0: S[k] = sum_{1<=j<=n} A[j]
// sin(pi j (k + 1/2) / n) with a[j] = A[j] (0 < j < n), a[0] = A[n].
void ddst(int n, int isgn, double *a, int *ip, double *w);
// C[k] = sum_{0<=j<=n} a[j] cos(pi j k / n) on n + 1 values; t holds n/2 + 1.
void dfct(int n, double *a, double *t, int *ip, double *w);
// S[k] = sum_{0<j<n} a[j] sin(pi j k / n) for 0 < k < n; a[0] is work space
// and 0 on return; t holds n/2.
void dfst(int n, double *a, double *t, int *ip, double *w);

// The table builders: nw doubles of twiddles for complex transforms of
// 2 nw points, and nc doubles of cosines of multiples of pi / (2 nc) at
// w + ip[0].
void makewt(int nw, int *ip, double *w);
void makect(int nc, int *ip, double *c);

#endif
