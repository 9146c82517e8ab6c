// utility/fft4g.cpp
// The transforms of fft4g.h, all on one complex radix-2 kernel:
//   - cdft: bit reversal, then butterflies with twiddles from w;
//   - rdft: the complex transform of the n/2 even-odd pairs, then the split
//     into the spectrum of the real series (and back);
//   - ddct, ddst: an index permutation to the order in which a cosine
//     transform is a real DFT, the real transform, and a rotation by the
//     half-sample phase; the sine transforms by index reversal and sign
//     alternation;
//   - dfct, dfst: even and odd outputs from half-length transforms of the
//     sums and differences of mirrored samples, recursively.
// Permutations are done in place by following their cycles, so nothing is
// allocated beyond the caller's arrays.
//
// Tables: w[0 .. nw-1] holds (cos, sin) of 2 pi k / (2 nw) for k < nw/2,
// serving complex transforms of up to 2 nw points; w[nw .. nw+nc-1] holds
// cos(pi k / (2 nc)) for k < nc. ip[0] = nw, ip[1] = nc.
#include "utility/fft4g.h"

#include <cmath>
#include <utility>

namespace {

// --- tables

// cos and sin of 2 pi m / N from the twiddle table (m < N/2, N <= 2 nw).
inline void twiddle(const double *w, int nw, int N, int m, double *c, double *s) {
   if (m == 0) {
      *c = 1.0, *s = 0.0;
      return;
   }
   const int q = m * (2 * nw / N);
   const int quarter = nw / 2;
   if (q < quarter) {
      *c = w[2 * q], *s = w[2 * q + 1];
   } else {
      const int r = q - quarter;
      *c = -w[2 * r + 1], *s = w[2 * r];
   }
}

// cos and sin of pi q / (2 nc) from the cosine table, 0 <= q <= nc.
inline void cosine(const double *c, int nc, int q, double *co, double *si) {
   *co = q == 0 ? 1.0 : (q == nc ? 0.0 : c[q]);
   *si = q == 0 ? 0.0 : (q == nc ? 1.0 : c[nc - q]);
}

void ensure_twiddles(int n, int *ip, double *w) {
   if (n > 4 * ip[0]) makewt(n / 4, ip, w);
}

// --- the complex kernel

void bit_reverse(double *a, int N) {
   for (int i = 1, j = 0; i < N; i++) {
      int bit = N >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j |= bit;
      if (i < j) {
         std::swap(a[2 * i], a[2 * j]);
         std::swap(a[2 * i + 1], a[2 * j + 1]);
      }
   }
}

// X[k] = sum_j x[j] exp(sign 2 pi i j k / N), N complex points.
void complex_transform(double *a, int N, double sign, const int *ip, const double *w) {
   if (N < 2) return;
   bit_reverse(a, N);
   const int nw = ip[0];
   for (int half = 1; half < N; half *= 2) {
      const int step = N / (2 * half);
      for (int j = 0; j < half; j++) {
         double c, s;
         twiddle(w, nw, N, j * step, &c, &s);
         s *= sign;
         for (int i = j; i < N; i += 2 * half) {
            double *x = a + 2 * i, *y = a + 2 * (i + half);
            const double tr = c * y[0] - s * y[1];
            const double ti = c * y[1] + s * y[0];
            y[0] = x[0] - tr, y[1] = x[1] - ti;
            x[0] += tr, x[1] += ti;
         }
      }
   }
}

// --- in-place permutation: the value at i moves to target(i)

template <typename TARGET>
void permute(double *a, int n, TARGET target) {
   for (int start = 0; start < n; start++) {
      int i = target(start);
      while (i > start) i = target(i);
      if (i < start) continue;   // the cycle was moved from its smallest index
      double carried = a[start];
      for (int k = target(start); k != start; k = target(k)) std::swap(carried, a[k]);
      a[start] = carried;
   }
}

// --- the real transform, on tables already built

void real_forward(int n, double *a, const int *ip, const double *w) {
   const int M = n / 2;
   complex_transform(a, M, 1.0, ip, w);
   const double *c = w + ip[0];
   const int nc = ip[1];
   // Z_k and conj(Z_{M-k}) give the transforms E of the even and O of the
   // odd samples; X_k = E_k + exp(2 pi i k / n) O_k and X_{M-k} alike.
   for (int k = 1; 2 * k <= M; k++) {
      const int m = M - k;
      const double zr = a[2 * k], zi = a[2 * k + 1], yr = a[2 * m], yi = -a[2 * m + 1];
      const double er = 0.5 * (zr + yr), ei = 0.5 * (zi + yi);
      const double or_ = 0.5 * (zi - yi), oi = -0.5 * (zr - yr);
      double co, si;
      cosine(c, nc, 4 * k * nc / n, &co, &si);
      const double tr = co * or_ - si * oi, ti = co * oi + si * or_;
      a[2 * k] = er + tr, a[2 * k + 1] = ei + ti;
      if (m != k) {
         // X_{M-k} = conj(E_k) - exp(-2 pi i k / n) conj(O_k).
         a[2 * m] = er - tr, a[2 * m + 1] = -(ei - ti);
      }
   }
   const double r0 = a[0], i0 = a[1];
   a[0] = r0 + i0;
   a[1] = r0 - i0;
}

void real_backward(int n, double *a, const int *ip, const double *w) {
   const int M = n / 2;
   const double *c = w + ip[0];
   const int nc = ip[1];
   // Y_j = R_j - i I_j; Z_j = ((Y_j + Y_{j+M}) + i exp(2 pi i j / n) (Y_j -
   // Y_{j+M})) / 2 with Y_{j+M} = conj(Y_{M-j}).
   const double r0 = a[0], rM = a[1];
   a[0] = 0.5 * (r0 + rM);
   a[1] = 0.5 * (r0 - rM);
   for (int k = 1; 2 * k <= M; k++) {
      const int m = M - k;
      const double yr = a[2 * k], yi = -a[2 * k + 1];
      const double br = a[2 * m], bi = a[2 * m + 1];   // conj(Y_{M-k})
      const double sr = 0.5 * (yr + br), si_ = 0.5 * (yi + bi);
      const double dr = 0.5 * (yr - br), di = 0.5 * (yi - bi);
      double co, si;
      cosine(c, nc, 4 * k * nc / n, &co, &si);
      // i exp(i phi) d = (-sin phi dr - cos phi di) + i (cos phi dr - sin phi di)
      const double tr = -si * dr - co * di, ti = co * dr - si * di;
      a[2 * k] = sr + tr, a[2 * k + 1] = si_ + ti;
      if (m != k) {
         // Z_{M-k} from the same pair: conj of the sum part, minus the rotated
         // difference with exp(2 pi i (M-k)/n) = -conj(exp(2 pi i k/n)).
         a[2 * m] = sr - tr, a[2 * m + 1] = -(si_ - ti);
      }
   }
   complex_transform(a, M, 1.0, ip, w);
}

void ensure_real_tables(int n, int *ip, double *w) {
   ensure_twiddles(n, ip, w);
   if (n > 4 * ip[1]) makect(n / 4, ip, w + ip[0]);
}

void ensure_cosine_tables(int n, int *ip, double *w) {
   ensure_twiddles(n, ip, w);
   if (n > ip[1]) makect(n, ip, w + ip[0]);
}

// cos and sin of pi k / (2 n) for the cosine transforms, 0 <= k <= n.
inline void half_sample(const int *ip, const double *w, int n, int k, double *co, double *si) {
   const int nc = ip[1];
   cosine(w + ip[0], nc, k * (nc / n), co, si);
}

// DCT-II: v_j = a_{2j}, v_{n-1-j} = a_{2j+1}; C_k = Re(exp(-i pi k/2n) V_k)
// with V_k = conj of the forward real transform.
void cosine_ii(int n, double *a, const int *ip, const double *w) {
   permute(a, n, [n](int i) { return i % 2 == 0 ? i / 2 : n - 1 - i / 2; });
   real_forward(n, a, ip, w);
   const double R0 = a[0], RM = a[1];
   for (int k = 1; 2 * k < n; k++) {
      const double R = a[2 * k], I = a[2 * k + 1];
      double ck, sk;
      half_sample(ip, w, n, k, &ck, &sk);
      // C_k = c_k R + s_k (-I)... with V_k = R - i I: Re((c - i s)(R - i I)).
      a[2 * k] = ck * R - sk * I;
      // C_{n-k}: c_{n-k} = s_k, s_{n-k} = c_k, V_{n-k} = R + i I.
      a[2 * k + 1] = sk * R + ck * I;
   }
   a[0] = R0;
   a[1] = RM * sqrt(0.5);
   // Now a[2k] = C_k, a[2k+1] = C_{n-k}, a[1] = C_{n/2}.
   permute(a, n, [n](int i) {
      if (i == 0) return 0;
      if (i == 1) return n / 2;
      return i % 2 == 0 ? i / 2 : n - i / 2;
   });
}

// DCT-III: V_j = exp(i pi j/2n) (a_j - i a_{n-j}) for 0 < j < n, V_0 = 2 a_0,
// is Hermitian; u = sum_j V_j exp(2 pi i j m/n) is real, and C_{2m} = u_m/2,
// C_{2m+1} = u_{n-1-m}/2, the halving being the real backward transform's.
void cosine_iii(int n, double *a, const int *ip, const double *w) {
   // The pairs (a_j, a_{n-j}) side by side at 2j, 2j+1; a_0 and a_{n/2} at 0, 1.
   permute(a, n, [n](int i) {
      if (i == 0) return 0;
      if (i == n / 2) return 1;
      return i < n / 2 ? 2 * i : 2 * (n - i) + 1;
   });
   for (int j = 1; 2 * j < n; j++) {
      const double x = a[2 * j], y = a[2 * j + 1];
      double cj, sj;
      half_sample(ip, w, n, j, &cj, &sj);
      // V_j = (c + i s)(x - i y) = (c x + s y) + i (s x - c y); stored as R, I = -Im.
      a[2 * j] = cj * x + sj * y;
      a[2 * j + 1] = -(sj * x - cj * y);
   }
   a[0] *= 2.0;
   a[1] *= sqrt(2.0);
   real_backward(n, a, ip, w);
   permute(a, n, [n](int i) { return i < n / 2 ? 2 * i : 2 * (n - 1 - i) + 1; });
}

void reverse_tail(double *a, int n) {
   for (int i = 1, j = n - 1; i < j; i++, j--) std::swap(a[i], a[j]);
}

}  // namespace

void makewt(int nw, int *ip, double *w) {
   ip[0] = nw;
   ip[1] = 1;
   const long double step = acosl(-1.0L) / (long double)nw;   // 2 pi / (2 nw)
   for (int k = 0; k < nw / 2; k++) {
      w[2 * k] = (double)cosl(step * k);
      w[2 * k + 1] = (double)sinl(step * k);
   }
}

void makect(int nc, int *ip, double *c) {
   ip[1] = nc;
   const long double step = acosl(-1.0L) / (2.0L * (long double)nc);
   for (int k = 0; k < nc; k++) c[k] = (double)cosl(step * k);
}

void cdft(int n, int isgn, double *a, int *ip, double *w) {
   ensure_twiddles(n, ip, w);
   complex_transform(a, n / 2, isgn >= 0 ? 1.0 : -1.0, ip, w);
}

void rdft(int n, int isgn, double *a, int *ip, double *w) {
   ensure_real_tables(n, ip, w);
   if (isgn >= 0) real_forward(n, a, ip, w);
   else real_backward(n, a, ip, w);
}

void ddct(int n, int isgn, double *a, int *ip, double *w) {
   ensure_cosine_tables(n, ip, w);
   if (isgn < 0) cosine_ii(n, a, ip, w);
   else cosine_iii(n, a, ip, w);
}

void ddst(int n, int isgn, double *a, int *ip, double *w) {
   ensure_cosine_tables(n, ip, w);
   if (isgn < 0) {
      // S_k = DCT-II of (-1)^j a_j at n - k.
      for (int j = 1; j < n; j += 2) a[j] = -a[j];
      cosine_ii(n, a, ip, w);
      reverse_tail(a, n);
   } else {
      // B_m = A_{n-m}: DCT-III of B is (-1)^k S_k.
      reverse_tail(a, n);
      cosine_iii(n, a, ip, w);
      for (int k = 1; k < n; k += 2) a[k] = -a[k];
   }
}

void dfct(int n, double *a, double *t, int *ip, double *w) {
   if (n == 2) {
      const double a0 = a[0], a1 = a[1], a2 = a[2];
      a[0] = a0 + a1 + a2, a[1] = a0 - a2, a[2] = a0 - a1 + a2;
      return;
   }
   const int h = n / 2;
   // Even outputs: the same transform of e_j = a_j + a_{n-j} (e_h = a_h);
   // odd outputs: DCT-III of d_j = a_j - a_{n-j}.
   for (int j = 0; j < h; j++) {
      t[j] = a[j] + a[n - j];
      a[j] = a[j] - a[n - j];
   }
   t[h] = a[h];
   ddct(h, 1, a, ip, w);
   dfct(h, t, a + h, ip, w);
   for (int m = h - 1; m >= 0; m--) a[2 * m + 1] = a[m];
   for (int m = 0; m <= h; m++) a[2 * m] = t[m];
}

void dfst(int n, double *a, double *t, int *ip, double *w) {
   a[0] = 0.0;
   if (n == 2) return;
   const int h = n / 2;
   // Even outputs: the same transform of a_j - a_{n-j}; odd outputs:
   // DST-III of a_j + a_{n-j} with a_h as its last value.
   for (int j = 1; j < h; j++) {
      t[j] = a[j] - a[n - j];
      a[j] = a[j] + a[n - j];
   }
   a[0] = a[h];
   ddst(h, 1, a, ip, w);
   dfst(h, t, a + h, ip, w);
   for (int m = h - 1; m >= 0; m--) a[2 * m + 1] = a[m];
   for (int m = 1; m < h; m++) a[2 * m] = t[m];
   a[0] = 0.0;
}
