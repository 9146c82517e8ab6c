// matrix/dense_eigen.cpp
// The tridiagonal matrix T (diagonal d, off-diagonal e) steers everything:
// beta = max |e(i-1)| + |d(i)| + |e(i)| encloses its spectrum in
// [-beta, beta], and eigenvalues closer than 1e-7 beta count as nearly
// equal (their vectors start from pseudo-random values and are
// orthogonalised afterwards).
#include "matrix/dense_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "utility/allocate.h"
#include "utility/exit.h"

namespace {

// Column-major view of the caller's array. The reduction overwrites A through it, and the back
// transformation later reads the reflection vectors from the same storage.
struct _COLUMNS {
   double *a;
   int     ld;
   double &operator()(int i, int j) const { return a[(size_t)j * ld + i]; }   // from 0
};

// Zero counts as positive, so the result is never 0 and tau below cannot vanish when the leading
// entry does.
inline double sign_of(double a) { return a < 0.0 ? -1.0 : 1.0; }

// Householder reflections of columns 0 .. n-3; u stays below the diagonal
// of its column for the back transformation.
void reduce_to_tridiagonal(const _COLUMNS &A, int n, double *d, double *e) {
   for (int k = 0; k + 2 < n; k++) {
      const double a = A(k + 1, k);
      double s2 = 0.0;
      for (int i = k + 1; i < n; i++) s2 += A(i, k) * A(i, k);
      // The column is already zero below the diagonal. Its stored u stays zero, which
      // back_transform recognises and skips.
      if (s2 == 0.0) {
         e[k] = 0.0;
         continue;
      }
      // Giving tau the sign of a avoids cancellation in a + tau. For a column (3, 4): s2 = 25, tau
      // = 5, e = -5, u = (8, 4) and h = 25 + 15 = 40, which is half of u.u.
      const double tau = sign_of(a) * std::sqrt(s2);
      e[k] = -tau;
      A(k + 1, k) = a + tau;
      const double h = s2 + tau * a;
      double *p = d;   // scratch: d is filled only after the reduction
      double K = 0.0;
      for (int i = k + 1; i < n; i++) {
         double sum = 0.0;
         for (int j = k + 1; j < n; j++) sum += A(i, j) * A(j, k);
         p[i] = sum / h;
         K += A(i, k) * p[i];
      }
      K /= 2.0 * h;
      for (int i = k + 1; i < n; i++) p[i] -= K * A(i, k);
      // Both triangles are updated, because the product A u of the next step reads whole rows.
      for (int i = k + 1; i < n; i++)
         for (int j = k + 1; j < n; j++) A(i, j) -= A(i, k) * p[j] + p[i] * A(j, k);
   }
   for (int i = 0; i < n; i++) d[i] = A(i, i);
   // The last off-diagonal entry needs no reflection and is taken as it stands.
   if (n >= 2) e[n - 2] = A(n - 1, n - 2);
}

// Turns a vector of T into one of A by applying the reflections last to first. Half of u.u is
// recomputed here in place of the h of the reduction, which was not kept.
void back_transform(const _COLUMNS &A, int n, double *v) {
   for (int k = n - 3; k >= 0; k--) {
      double uu = 0.0, uv = 0.0;
      for (int i = k + 1; i < n; i++) uu += A(i, k) * A(i, k), uv += A(i, k) * v[i];
      if (uu == 0.0) continue;
      const double f = uv / (uu / 2.0);
      for (int i = k + 1; i < n; i++) v[i] -= f * A(i, k);
   }
}

// For d = (2, 2, 2) and e = (1, 1) the middle row gives 1 + 2 + 1 = 4, while the largest
// eigenvalue is about 3.41.
double spectrum_bound(int n, const double *d, const double *e) {
   double beta = 0.0;
   for (int i = 0; i < n; i++)
      beta = std::max(beta, (i > 0 ? std::fabs(e[i - 1]) : 0.0) + std::fabs(d[i]) +
                                (i + 1 < n ? std::fabs(e[i]) : 0.0));
   return beta;
}

// Eigenvalues of T at or above x: the non-negative pivots of T - x I. A
// zero pivot counts as non-negative, the next row as negative, and the
// recurrence starts again two rows on.
int sturm_count(int n, const double *d, const double *e, double x) {
   int count = 0;
   double q = 0.0;
   bool restart = true;
   for (int i = 0; i < n; i++) {
      q = restart ? d[i] - x : d[i] - x - e[i - 1] * e[i - 1] / q;
      restart = false;
      if (q >= 0.0) count++;
      if (q == 0.0) {
         // With d = (2, 2, 2), e = (1, 1) and x = 2, row 0 gives a zero pivot and counts, row 1 is
         // passed over, and row 2 restarts with 0 and counts. The result is 2, matching the
         // eigenvalues 2 and 3.41.
         i++;   // the next row counts as negative
         restart = true;
      }
   }
   return count;
}

// E[k] and g enclose the wanted eigenvalue k, with g on the outer side: above it for the largest,
// below it for the smallest. g is not reset between values, since the bound for one eigenvalue
// also holds for the next one inward.
void bisect(int n, const double *d, const double *e, int NE, double eps, double beta, double *E) {
   const double s = NE > 0 ? 1.0 : -1.0;
   const int wanted = std::abs(NE);
   double g = s * beta;
   for (int k = 0; k < wanted; k++) E[k] = -s * beta;
   for (int k = 0; k < wanted; k++) {
      double x = (E[k] + g) / 2.0;
      // The tests of x against both ends stop the loop once no double lies between them, even when
      // eps is too small to be reached.
      while (std::fabs(E[k] - g) > eps * beta && x != E[k] && x != g) {
         const int above = sturm_count(n, d, e, x);
         const int count = NE > 0 ? above : n - above;
         if (count < k + 1) {
            g = x;
         } else {
            // The count shows that eigenvalues k to count - 1 all lie at x or further out, so
            // their inner bounds move together and later searches start narrower.
            for (int j = k; j < std::min(count, wanted); j++) E[j] = x;
         }
         x = (E[k] + g) / 2.0;
      }
      E[k] = x;
   }
}

// One vector of T - lambda I by two solves with the banded factor.
struct _BAND_FACTOR {
   double *u0, *u1, *u2, *m;   // U's three diagonals and the multipliers
   // -1 where rows i and i + 1 were swapped, otherwise 0; apply_eliminations repeats the swaps
   // from it.
   int    *exchanged;
};

// Gaussian elimination with row exchanges. (p, q, r) is what remains of the current row and (s, t,
// w) is the next row. Taking the larger of p and s as pivot keeps every multiplier at most 1 in
// size, and an exchange is what fills the second diagonal above the main one.
void factor_band(int n, const double *d, const double *e, double lambda, const _BAND_FACTOR &f) {
   double p = d[0] - lambda, q = n > 1 ? e[0] : 0.0, r = 0.0;
   for (int i = 0; i + 1 < n; i++) {
      const double s = e[i], t = d[i + 1] - lambda, w = i + 2 < n ? e[i + 1] : 0.0;
      if (std::fabs(s) > std::fabs(p)) {
         f.exchanged[i] = -1;
         f.m[i] = p / s;
         f.u0[i] = s, f.u1[i] = t, f.u2[i] = w;
         p = q - f.m[i] * t;
         q = r - f.m[i] * w;
      } else {
         f.exchanged[i] = 0;
         // Here |s| <= |p|, so a zero p means s is zero too; the tiny value only keeps the
         // division defined.
         if (p == 0.0) p = 1e-30;
         f.m[i] = s / p;
         f.u0[i] = p, f.u1[i] = q, f.u2[i] = r;
         p = t - f.m[i] * q;
         q = w - f.m[i] * r;
      }
      r = 0.0;
   }
   // With lambda close to an eigenvalue a last pivot near zero is expected, and it is what makes
   // the solution grow along the wanted vector. Only an exact zero is replaced.
   f.u0[n - 1] = p == 0.0 ? 1e-30 : p;
}

void solve_upper(int n, const _BAND_FACTOR &f, double *y) {
   for (int i = n - 1; i >= 0; i--) {
      double sum = y[i];
      if (i + 1 < n) sum -= f.u1[i] * y[i + 1];
      if (i + 2 < n) sum -= f.u2[i] * y[i + 2];
      y[i] = sum / f.u0[i];
   }
}

void apply_eliminations(int n, const _BAND_FACTOR &f, double *y) {
   for (int i = 0; i + 1 < n; i++) {
      // The swap comes before the elimination of the same row, as in factor_band.
      if (f.exchanged[i]) std::swap(y[i], y[i + 1]);
      y[i + 1] -= f.m[i] * y[i];
   }
}

void scale_largest_to_one(int n, double *v) {
   int at = 0;
   for (int i = 1; i < n; i++)
      if (std::fabs(v[i]) > std::fabs(v[at])) at = i;
   if (v[at] == 0.0) return;
   // Dividing by the signed value makes the largest component +1: (-4, 2) becomes (1, -0.5).
   const double largest = v[at];
   for (int i = 0; i < n; i++) v[i] /= largest;
   v[at] = 1.0;
}

void orthonormalise(int n, int count, int LD, const double *E, double delta, double *V) {
   int run_start = 0;
   for (int k = 0; k < count; k++) {
      double *v = V + (size_t)k * LD;
      // Only neighbours are compared, so a run can be wider than delta from end to end. The
      // earlier vectors of the run already have unit length, which lets the plain dot product
      // serve as the projection.
      if (k > 0 && std::fabs(E[k] - E[k - 1]) < delta) {
         for (int j = run_start; j < k; j++) {
            const double *w = V + (size_t)j * LD;
            double dot = 0.0;
            for (int i = 0; i < n; i++) dot += v[i] * w[i];
            for (int i = 0; i < n; i++) v[i] -= dot * w[i];
         }
      } else {
         run_start = k;
      }
      double length = 0.0;
      for (int i = 0; i < n; i++) length += v[i] * v[i];
      length = std::sqrt(length);
      if (length > 0.0)
         for (int i = 0; i < n; i++) v[i] /= length;
   }
}

bool arguments_fail(int N, int N1, int NE, int NV, double *E) {
   if (NE == 0) {
      fprintf(stderr,
              "(SUBR. DEIGRS) NE=%5d, NE SHOULD BE NON-ZERO. RETURN WITH NO CALCULATION.\n", NE);
      return true;
   }
   if (std::abs(NV) > std::abs(NE) || std::abs(NE) > N || N > N1) {
      fprintf(stderr,
              "(SUBR. DEIGRS) NV=%5d, NE=%5d, N=%5d, N1=%5d,\n"
              " NV, NE, N, N1 SHOULD SATISFY THE FOLLOWING INEQUALITIES, |NV| )= |NE| )= N )= N1.\n"
              " RETURN WITH NO CALCULATION.\n",
              NV, NE, N, N1);
      E[0] = 0.0;
      return true;
   }
   return false;
}

void two_by_two(const _COLUMNS &A, int NE, double *E) {
   const double m = (A(0, 0) + A(1, 1)) / 2.0, det = A(0, 0) * A(1, 1) - A(0, 1) * A(0, 1);
   // The root of larger modulus is formed without cancellation and the other follows from the
   // determinant. For diagonal 2, 2 and off-diagonal 1: m = 2, det = 3, big = 3, other = 1.
   const double big = m + sign_of(m) * std::sqrt(m * m - det), other = det / big;
   const double high = std::max(big, other), low = std::min(big, other);
   E[0] = NE > 0 ? high : low;
   if (std::abs(NE) == 2) E[1] = NE > 0 ? low : high;
}

}  // namespace

void deigrs(double *A, const int *N, const int *N1, const int *NE, const int *NV, const int *LD,
            double *EPS, double *work, int *iwork, double *E, double *V) {
   const int n = *N;
   if (arguments_fail(n, *N1, *NE, *NV, E)) return;
   if (*EPS < 0.0) *EPS = 1e-7;
   const _COLUMNS a = {A, *LD};
   if (n == 1) {
      E[0] = a(0, 0);
      if (*NV != 0) V[0] = 1.0;
      return;
   }
   double *d = work, *e = work + n;
   double delta = 0.0;
   if (n == 2) {
      two_by_two(a, *NE, E);
      // A 2 x 2 matrix is already tridiagonal, so nothing is reduced and the back transformation
      // is skipped below.
      d[0] = a(0, 0), d[1] = a(1, 1), e[0] = a(0, 1);
   } else {
      reduce_to_tridiagonal(a, n, d, e);
      const double beta = spectrum_bound(n, d, e);
      delta = 1e-7 * beta;
      bisect(n, d, e, *NE, *EPS, beta, E);
   }
   const int vectors = std::abs(*NV);
   if (vectors == 0) return;
   // The work array holds six blocks of n: d, e, the three diagonals of U and the multipliers.
   const _BAND_FACTOR f = {work + 2 * n, work + 3 * n, work + 4 * n, work + 5 * n, iwork};
   // The seed runs on across vectors, so that nearly equal eigenvalues get different starting
   // vectors; equal ones would lead to almost the same result.
   unsigned seed = 19867;
   for (int k = 0; k < vectors; k++) {
      double *v = V + (size_t)k * *LD;
      factor_band(n, d, e, E[k], f);
      const bool close = k > 0 && std::fabs(E[k] - E[k - 1]) < delta;
      for (int i = 0; i < n; i++) {
         if (!close) {
            v[i] = 1.0;
            continue;
         }
         // The seed stays below 2^18 and the factor is about 1 / 2^18, giving values from 0 to
         // about 1. The first step turns 19867 into 124079, or about 0.473.
         seed = 125u * seed % 262144u;
         v[i] = (double)((float)seed * 3.814718e-6f);
      }
      // Inverse iteration: the first solve uses U alone, treating the start as a right side
      // already eliminated. The second is a full solve with the row exchanges and multipliers.
      solve_upper(n, f, v);
      apply_eliminations(n, f, v);
      solve_upper(n, f, v);
      if (n >= 3) back_transform(a, n, v);
      // The solves can leave very large components, which are brought down before any lengths are
      // squared. For a negative NV this is the final scaling.
      scale_largest_to_one(n, v);
   }
   if (*NV > 0) orthonormalise(n, vectors, *LD, E, delta, V);
}

void eigen_calc(int n, double *A, double eps, double *values, double *vectors) {
   double *work = double_allocate(6ul * (unsigned long)n, "work in eigen_calc");
   int *iwork = int_allocate((unsigned long)n, "lwork in eigen_calc");
   // One n serves as N, N1, NE, NV and LD, so all values and unit vectors are asked for. eps is a
   // local copy, so a default written back does not reach the caller, but A is overwritten.
   deigrs(A, &n, &n, &n, &n, &n, &eps, work, iwork, values, vectors);
   FREE(&work, "work in eigen_calc");
   FREE(&iwork, "lwork in eigen_calc");
}

void eigen_test() {
   double *values = double_allocate(2, "values_in_eigen_test");
   double *vectors = double_allocate(4, "vectors_in_eigen_test");
   double A[4] = {1.0 / 3.0, 1.0 / 4.0, 1.0 / 4.0, 1.0 / 5.0};
   eigen_calc(2, A, 1e-8, values, vectors);
   FREE(&values, "values_in_eigen_test");
   FREE(&vectors, "vectors_in_eigen_test");
   EXIT(1);
}
