// matrix/dense_inverse.cpp
// The exchanges negate the entries they move, which keeps D the
// determinant of the given matrix; the closing exchanges undo them on the
// inverse in reverse order.
#include "matrix/dense_inverse.h"

#include <cmath>
#include <utility>

namespace {

struct _COLUMNS {
   double *A;
   int     n;
   double &operator()(int i, int j) const { return A[(size_t)(j - 1) * n + (i - 1)]; }
};

void exchange_rows(const _COLUMNS &a, int k, int other) {
   for (int j = 1; j <= a.n; j++) {
      const double moved_out = a(k, j);
      a(k, j) = a(other, j);
      a(other, j) = -moved_out;
   }
}

void exchange_columns(const _COLUMNS &a, int k, int other) {
   for (int i = 1; i <= a.n; i++) {
      const double moved_out = a(i, k);
      a(i, k) = a(i, other);
      a(i, other) = -moved_out;
   }
}

// The largest modulus in the trailing block, columns first; ties keep the
// earlier entry.
double find_pivot(const _COLUMNS &a, int k, int *row, int *column) {
   *row = k, *column = k;
   double pivot = a(k, k);
   for (int j = k; j <= a.n; j++)
      for (int i = k; i <= a.n; i++)
         if (std::fabs(a(i, j)) > std::fabs(pivot)) pivot = a(i, j), *row = i, *column = j;
   return pivot;
}

}  // namespace

void matinv(double *A, const int *N, double *D, int *L, int *M) {
   const _COLUMNS a = {A, *N};
   const int n = *N;
   *D = 1.0;
   for (int k = 1; k <= n; k++) {
      find_pivot(a, k, &L[k - 1], &M[k - 1]);
      if (L[k - 1] > k) exchange_rows(a, k, L[k - 1]);
      if (M[k - 1] > k) exchange_columns(a, k, M[k - 1]);
      const double p = a(k, k);
      if (p == 0.0) {
         *D = 0.0;
         return;
      }
      for (int i = 1; i <= n; i++)
         if (i != k) a(i, k) /= -p;
      for (int i = 1; i <= n; i++)
         if (i != k)
            for (int j = 1; j <= n; j++)
               if (j != k) a(i, j) = a(i, k) * a(k, j) + a(i, j);
      for (int j = 1; j <= n; j++)
         if (j != k) a(k, j) /= p;
      *D *= p;
      a(k, k) = 1.0 / p;
   }
   for (int k = n - 1; k >= 1; k--) {
      if (L[k - 1] > k) {
         // Column k and column L(k): the entry moved into column k changes sign.
         for (int i = 1; i <= n; i++) {
            const double into_k = a(i, L[k - 1]);
            a(i, L[k - 1]) = a(i, k);
            a(i, k) = -into_k;
         }
      }
      if (M[k - 1] > k) {
         for (int j = 1; j <= n; j++) {
            const double into_k = a(M[k - 1], j);
            a(M[k - 1], j) = a(k, j);
            a(k, j) = -into_k;
         }
      }
   }
}
