// solver/flexible_gmres.cpp
// Each cycle builds an orthonormal basis V of the Krylov space by modified
// Gram-Schmidt, keeping the preconditioned directions Z with A Z_j =
// V H e_j; Givens rotations turn the Hessenberg matrix H triangular as it
// grows, so the residual of the least-squares solution is known at every
// step without forming x. At the end of a cycle x += Z y.
#include "solver/flexible_gmres.h"

#include <cmath>

#include "utility/allocate.h"

namespace {

struct _FGMRES_WORK {
   long    n;
   int     m;
   double *V, *Z;      // (m + 1) and m vectors of n
   double *H;          // column j holds H(0..j+1, j), stride m + 1
   double *c, *s, *g;  // the rotations and the rotated right-hand side
};

}  // namespace

static double dot(long n, const double *a, const double *b) {
   double sum = 0.0;
   for (long i = 0; i < n; i++) sum += a[i] * b[i];
   return sum;
}

static double *vector(const _FGMRES_WORK &w, double *base, int j) { return base + (long)j * w.n; }
static double &H(const _FGMRES_WORK &w, int i, int j) { return w.H[(long)j * (w.m + 1) + i]; }

static _FGMRES_WORK work_allocate(long n, int m) {
   _FGMRES_WORK w = {n, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
   w.V = double_allocate((unsigned long)(n * (m + 1)), "FGMRES basis");
   w.Z = double_allocate((unsigned long)(n * m), "FGMRES directions");
   w.H = double_allocate((unsigned long)((m + 1) * m), "FGMRES Hessenberg");
   w.c = double_allocate((unsigned long)m, "FGMRES rotations");
   w.s = double_allocate((unsigned long)m, "FGMRES rotations");
   w.g = double_allocate((unsigned long)(m + 1), "FGMRES residual");
   return w;
}

static void work_free(_FGMRES_WORK *w) {
   FREE(&w->V, "FGMRES basis");
   FREE(&w->Z, "FGMRES directions");
   FREE(&w->H, "FGMRES Hessenberg");
   FREE(&w->c, "FGMRES rotations");
   FREE(&w->s, "FGMRES rotations");
   FREE(&w->g, "FGMRES residual");
}

// v0 = b - A x; returns its norm.
static double start_residual(const _FGMRES_OPERATOR &op, const double *b, const double *x,
                             double *v0) {
   op.product(op.context, x, v0);
   for (long i = 0; i < op.n; i++) v0[i] = b[i] - v0[i];
   return std::sqrt(dot(op.n, v0, v0));
}

// Column j of H: w = A Z_j orthogonalised against V_0..V_j, its norm below.
static void arnoldi_step(const _FGMRES_OPERATOR &op, const _FGMRES_WORK &w, int j) {
   double *z = vector(w, w.Z, j), *next = vector(w, w.V, j + 1);
   op.preconditioner(op.context, vector(w, w.V, j), z);
   op.product(op.context, z, next);
   for (int i = 0; i <= j; i++) {
      const double *v = vector(w, w.V, i);
      const double  h = dot(w.n, next, v);
      H(w, i, j) = h;
      for (long k = 0; k < w.n; k++) next[k] -= h * v[k];
   }
   H(w, j + 1, j) = std::sqrt(dot(w.n, next, next));
   if (H(w, j + 1, j) > 0.0)
      for (long k = 0; k < w.n; k++) next[k] /= H(w, j + 1, j);
}

// Applies the earlier rotations to column j and makes the one that zeroes
// H(j + 1, j); returns the new residual norm |g_j+1|.
static double rotate_column(const _FGMRES_WORK &w, int j) {
   for (int i = 0; i < j; i++) {
      const double a = H(w, i, j), b = H(w, i + 1, j);
      H(w, i, j) = w.c[i] * a + w.s[i] * b;
      H(w, i + 1, j) = -w.s[i] * a + w.c[i] * b;
   }
   const double a = H(w, j, j), b = H(w, j + 1, j), r = std::hypot(a, b);
   w.c[j] = r > 0.0 ? a / r : 1.0;
   w.s[j] = r > 0.0 ? b / r : 0.0;
   H(w, j, j) = r;
   H(w, j + 1, j) = 0.0;
   w.g[j + 1] = -w.s[j] * w.g[j];
   w.g[j] = w.c[j] * w.g[j];
   return std::fabs(w.g[j + 1]);
}

// x += Z y, y the solution of the triangular system of the first k columns.
static void update_iterate(const _FGMRES_WORK &w, int k, double *x) {
   for (int i = k - 1; i >= 0; i--) {
      double yi = w.g[i];
      for (int l = i + 1; l < k; l++) yi -= H(w, i, l) * w.g[l];
      w.g[i] = H(w, i, i) != 0.0 ? yi / H(w, i, i) : 0.0;
   }
   for (int i = 0; i < k; i++) {
      const double *z = vector(w, w.Z, i);
      for (long l = 0; l < w.n; l++) x[l] += w.g[i] * z[l];
   }
}

_FGMRES_OUTCOME flexible_gmres(const _FGMRES_OPERATOR &op, const double *b, double *x,
                               double tolerance, int restart, int max_iterations) {
   const int      m = restart < 1 ? 1 : restart;
   _FGMRES_WORK   w = work_allocate(op.n, m);
   _FGMRES_OUTCOME outcome = {0, 0.0, false};
   double          residual = start_residual(op, b, x, w.V);
   while (residual > tolerance && outcome.iterations < max_iterations) {
      for (long k = 0; k < op.n; k++) w.V[k] /= residual;
      w.g[0] = residual;
      int  j = 0;
      bool breakdown = false;
      while (j < m && outcome.iterations < max_iterations && residual > tolerance && !breakdown) {
         arnoldi_step(op, w, j);
         breakdown = !(H(w, j + 1, j) > 0.0);
         residual = rotate_column(w, j);
         outcome.iterations++;
         j++;
      }
      update_iterate(w, j, x);
      if (breakdown || !std::isfinite(residual)) break;
      if (residual > tolerance && outcome.iterations < max_iterations)
         residual = start_residual(op, b, x, w.V);
   }
   outcome.residual = residual;
   outcome.converged = residual <= tolerance;
   work_free(&w);
   return outcome;
}
