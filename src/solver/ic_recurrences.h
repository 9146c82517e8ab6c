// solver/ic_recurrences.h
// The conjugate gradient and conjugate residual recurrences preconditioned
// by an incomplete Cholesky factor, written once over the scalar: on double
// they are ICCG and ICCR, on COMPLEX (with the unconjugated product
// u.v = sum u_i v_i of complex symmetric systems) COCG and COCR. The error
// is always measured with the true norm |r|^2. The operator record hands a
// solver its matrix product and preconditioner; vectors are slices of the
// caller's work array. Only the solver files of this folder include it.
#ifndef ZENDREL_SOLVER_IC_RECURRENCES_H
#define ZENDREL_SOLVER_IC_RECURRENCES_H

#include <cmath>
#include <cstring>

#include "matrix/profile_kernels.h"
#include "matrix/scalar_view.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/iccg.h"
#include "solver/krylov_protocol.h"

struct _SPARSE_MATRIX;

template <typename SCALAR>
struct _IC_OPERATOR {
   int                  n;
   const _SPARSE_MATRIX *matrix;
   // y = A v (y overwritten) and z = M^-1 r.
   void (*product)(int n, const _SPARSE_MATRIX *matrix, const SCALAR *v, SCALAR *y);
   void (*precondition)(int n, const _SPARSE_MATRIX *matrix, const _CG_ITERATION *control,
                        const SCALAR *r, SCALAR *z);
};

// ---- the scalar's arithmetic -------------------------------------------------

inline double bilinear_product(int n, const double *a, const double *b) {
   return product_vector(n, a, b);
}
inline COMPLEX bilinear_product(int n, const COMPLEX *a, const COMPLEX *b) {
   COMPLEX sum;
   product_complex_vector(n, as_doubles(a), as_doubles(b), &sum.re, &sum.im, 1.0);
   return sum;
}
inline double squared_modulus(double a) { return a * a; }
inline double squared_modulus(COMPLEX a) { return a.re * a.re + a.im * a.im; }
inline double scalar_one(double) { return 1.0; }
inline COMPLEX scalar_one(COMPLEX) { return COMPLEX{1.0, 0.0}; }
inline double squared_norm(int n, const double *a) { return product_vector(n, a, a); }
inline double squared_norm(int n, const COMPLEX *a) {
   return abs_complex_vector(n, as_doubles(a));
}
inline double reference_norm2(_CG_ITERATION *control, int n, const double *b) {
   return get_LHS_norm2(control, n, b);
}
inline double reference_norm2(_CG_ITERATION *control, int n, const COMPLEX *b) {
   return get_LHS_norm2_complex(control, n, as_doubles(b));
}
template <typename SCALAR>
inline void copy_vector(int n, const SCALAR *from, SCALAR *to) {
   memcpy(to, from, sizeof(SCALAR) * (size_t)n);
}
// The zero right-hand side of the protocol: x = 0, converged at once.
template <typename SCALAR>
inline bool zero_right_hand_side(double N, int n, SCALAR *x, _CG_ITERATION *control) {
   const int k = sizeof(SCALAR) / sizeof(double);
   return zero_right_hand_side(N, k * n, as_doubles(x), control);
}

// ---- how an iteration moves x --------------------------------------------------

// A recurrence hands every step alpha p to a step policy, which moves x and
// returns the error the protocol judges. The policy owns `extra` vectors of
// the work array, placed between the recurrence's own and the best iterate.

// The plain step: x <- x + alpha p, the error that of the residual r.
template <typename SCALAR>
struct _PLAIN_STEP {
   static constexpr int extra = 0;
   static constexpr bool needs_quasi_norm = false;
   void   start(int, SCALAR *, const SCALAR *, SCALAR) {}
   double advance(int n, SCALAR alpha, const SCALAR *p, const SCALAR *, SCALAR, double r2,
                  double N, SCALAR *x) {
      for (int i = 0; i < n; i++) x[i] += alpha * p[i];
      return std::sqrt(r2 / N);
   }
};

// Quasi-minimal residual smoothing. With the quasi-norm xi = r.z of the
// preconditioned residual, theta = xi / tau, eta = 1 / (1 + theta) and
// tau <- eta xi, the smoothed pair follows
//    d <- eta (theta_prev d + alpha p),  x <- x + d,  s <- eta r + (1 - eta) s,
// so that s = b - A x holds throughout; the error is that of s.
template <typename SCALAR>
struct _SMOOTHED_STEP {
   static constexpr int extra = 2;
   static constexpr bool needs_quasi_norm = true;
   SCALAR *d = nullptr, *s = nullptr;
   SCALAR  tau{}, theta_prev{};
   // s = r, d = 0, tau = r.z, theta_prev = 0.
   void start(int n, SCALAR *own, const SCALAR *r, SCALAR r_dot_z) {
      d = own;
      s = own + n;
      for (int i = 0; i < n; i++) {
         s[i] = r[i];
         d[i] = SCALAR{};
      }
      tau = r_dot_z;
      theta_prev = SCALAR{};
   }
   double advance(int n, SCALAR alpha, const SCALAR *p, const SCALAR *r, SCALAR xi, double,
                  double N, SCALAR *x) {
      const SCALAR one = scalar_one(SCALAR{});
      const SCALAR theta = xi / tau, eta = one / (one + theta), rest = one - eta;
      tau = eta * xi;
      double s2 = 0.0;
      for (int i = 0; i < n; i++) {
         d[i] = eta * (theta_prev * d[i] + alpha * p[i]);
         x[i] += d[i];
         s[i] = eta * r[i] + rest * s[i];
         s2 += squared_modulus(s[i]);
      }
      theta_prev = theta;
      return std::sqrt(s2 / N);
   }
};

// ---- conjugate gradient -------------------------------------------------------

// Work: r, p, z, q = A p, the step's own vectors and the best iterate. The
// returned x is the best iterate met; a NaN error counts as stagnation
// (judge_iteration).
template <typename SCALAR, template <typename> class STEP = _PLAIN_STEP>
void ic_conjugate_gradient(const _IC_OPERATOR<SCALAR> &A, const SCALAR *b, SCALAR *x,
                           SCALAR *work, _CG_ITERATION *control) {
   const int n = A.n;
   STEP<SCALAR> step;
   SCALAR *r = work, *p = work + n, *z = work + 2 * n, *q = work + 3 * n,
          *best = work + (4 + STEP<SCALAR>::extra) * n;
   const double N = reference_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   A.product(n, A.matrix, x, q);
   for (int i = 0; i < n; i++) r[i] = b[i] - q[i];
   A.precondition(n, A.matrix, control, r, z);
   copy_vector(n, z, p);
   SCALAR rho = bilinear_product(n, r, z);
   step.start(n, work + 4 * n, r, rho);
   double tol;
   if (!start_iterating(control, std::sqrt(squared_norm(n, r) / N), &tol)) return;
   copy_vector(n, x, best);
   _BEST_ITERATE judged = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      A.product(n, A.matrix, p, q);
      const SCALAR alpha = rho / bilinear_product(n, p, q);
      double r2 = 0.0;   // |r|^2 of the new residual, formed in the same pass
      for (int i = 0; i < n; i++) {
         r[i] -= alpha * q[i];
         r2 += squared_modulus(r[i]);
      }
      A.precondition(n, A.matrix, control, r, z);
      const SCALAR rho_new = bilinear_product(n, r, z);
      const double e = step.advance(n, alpha, p, r, rho_new, r2, N, x);
      bool improved;
      const _ITERATION_VERDICT verdict = judge_iteration(control, &judged, k, e, tol, &improved);
      if (improved) copy_vector(n, x, best);
      if (verdict != ITERATION_GOES_ON) {
         copy_vector(n, best, x);
         return;
      }
      const SCALAR beta = rho_new / rho;
      for (int i = 0; i < n; i++) p[i] = z[i] + beta * p[i];
      rho = rho_new;
   }
   copy_vector(n, best, x);
   finish_at_limit(control, &judged, limit);
}

// ---- conjugate residual -------------------------------------------------------

// Work: r, p, z, w = A p, v, the step's own vectors and the best iterate.
// The stall rule and the stop on a non-finite error are
// judge_residual_iteration's.
template <typename SCALAR, template <typename> class STEP = _PLAIN_STEP>
void ic_conjugate_residual(const _IC_OPERATOR<SCALAR> &A, const SCALAR *b, SCALAR *x,
                           SCALAR *work, _CG_ITERATION *control) {
   const int n = A.n;
   STEP<SCALAR> step;
   SCALAR *r = work, *p = work + n, *z = work + 2 * n, *w = work + 3 * n, *v = work + 4 * n,
          *best = work + (5 + STEP<SCALAR>::extra) * n;
   const double N = reference_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   A.product(n, A.matrix, x, w);
   for (int i = 0; i < n; i++) r[i] = b[i] - w[i];
   A.precondition(n, A.matrix, control, r, z);
   if constexpr (STEP<SCALAR>::needs_quasi_norm)
      step.start(n, work + 5 * n, r, bilinear_product(n, r, z));
   A.product(n, A.matrix, z, w);
   copy_vector(n, z, p);
   SCALAR rho = bilinear_product(n, z, w);
   double tol;
   if (!start_iterating(control, std::sqrt(squared_norm(n, r) / N), &tol)) return;
   copy_vector(n, x, best);
   _STALLING_BEST judged = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      A.precondition(n, A.matrix, control, w, v);
      const SCALAR alpha = rho / bilinear_product(n, w, v);
      for (int i = 0; i < n; i++) {
         r[i] -= alpha * w[i];
         z[i] -= alpha * v[i];
      }
      A.product(n, A.matrix, z, v);
      // The smoothed step wants r.z, the plain one |r|^2.
      const bool smoothed = STEP<SCALAR>::needs_quasi_norm;
      const SCALAR xi = smoothed ? bilinear_product(n, r, z) : SCALAR{};
      const double r2 = smoothed ? 0.0 : squared_norm(n, r);
      const double e = step.advance(n, alpha, p, r, xi, r2, N, x);
      const SCALAR rho_new = bilinear_product(n, z, v);
      bool improved;
      const _ITERATION_VERDICT verdict =
          judge_residual_iteration(control, &judged, k, e, tol, &improved);
      if (improved) copy_vector(n, x, best);
      if (verdict != ITERATION_GOES_ON) {
         copy_vector(n, best, x);
         return;
      }
      const SCALAR beta = rho_new / rho;
      for (int i = 0; i < n; i++) {
         w[i] = v[i] + beta * w[i];   // A p follows p without a product
         p[i] = z[i] + beta * p[i];
      }
      rho = rho_new;
   }
   copy_vector(n, best, x);
   finish_at_limit(control, &judged, limit);
}

#endif
