// solver/complex_symmetric_solvers.cpp
// COCG and COCR are the recurrences of ICCG and ICCR on COMPLEX. The
// smoothed forms run the same recurrences without updating x by alpha p;
// instead, with the quasi-norm xi = r.z of the preconditioned residual,
// theta = xi / tau, eta = 1 / (1 + theta) and tau <- eta xi, they keep
//    d <- eta (theta_prev d + alpha p),  x <- x + d,  s <- eta r + (1 - eta) s,
// so that s = b - A x holds for the smoothed pair throughout.
#include "solver/complex_symmetric_solvers.h"

#include <cmath>

#include "matrix/profile_kernels.h"
#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "solver/ic_recurrences.h"
#include "solver/incomplete_cholesky.h"
#include "solver/krylov_protocol.h"
#include "solver/solve_state.h"
#include "solver/solver_settings.h"

static void complex_product(int n, const _SPARSE_MATRIX *m, const COMPLEX *v, COMPLEX *y) {
   const _MATRIX_PROFILE *p = m->profile;
   start_watch_if_any(s5);
   dprodm_c_complex(n, p->row_head_pointers, p->no_elements_in_rows, p->index, m->matrix_lower,
                    as_doubles(v), as_doubles(y));
   stop_watch_if_any(s5);
}

// The sequential substitution whatever parallel_type.
static void complex_preconditioner(int n, const _SPARSE_MATRIX *m, const _CG_ITERATION *,
                                   const COMPLEX *r, COMPLEX *z) {
   const _MATRIX_PROFILE *p = m->profile;
   start_watch_if_any(s6);
   icsolv_sequential_complex(n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L,
                             m->Diag, as_doubles(r), as_doubles(z));
   stop_watch_if_any(s6);
}

static _IC_OPERATOR<COMPLEX> complex_operator(int n, const _SPARSE_MATRIX *matrix) {
   return {n, matrix, complex_product, complex_preconditioner};
}

void IC_COCG_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                     _CG_ITERATION *control) {
   ic_conjugate_gradient(complex_operator(n, matrix), as_complex(b), as_complex(x),
                         as_complex(work), control);
}

void IC_COCR_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                     _CG_ITERATION *control) {
   ic_conjugate_residual(complex_operator(n, matrix), as_complex(b), as_complex(x),
                         as_complex(work), control);
}

// ---- quasi-minimal residual smoothing -------------------------------------------

struct _SMOOTHING {
   COMPLEX *d, *s;
   COMPLEX  tau, theta_prev;
};

// s = r, d = 0, tau = r.z, theta_prev = 0.
static void start_smoothing(int n, _SMOOTHING *smooth, const COMPLEX *r, COMPLEX tau) {
   for (int i = 0; i < n; i++) {
      smooth->s[i] = r[i];
      smooth->d[i] = COMPLEX{0.0, 0.0};
   }
   smooth->tau = tau;
   smooth->theta_prev = COMPLEX{0.0, 0.0};
}

// One step with the new residual r, its quasi-norm xi and the step alpha p
// the unsmoothed iterate would take; returns the error of s.
static double smooth_step(int n, _SMOOTHING *smooth, COMPLEX xi, COMPLEX alpha, const COMPLEX *p,
                          const COMPLEX *r, COMPLEX *x, double N) {
   const COMPLEX one = {1.0, 0.0};
   const COMPLEX theta = xi / smooth->tau, eta = one / (one + theta), rest = one - eta;
   smooth->tau = eta * xi;
   double s2 = 0.0;
   for (int i = 0; i < n; i++) {
      smooth->d[i] = eta * (smooth->theta_prev * smooth->d[i] + alpha * p[i]);
      x[i] += smooth->d[i];
      smooth->s[i] = eta * r[i] + rest * smooth->s[i];
      s2 += squared_modulus(smooth->s[i]);
   }
   smooth->theta_prev = theta;
   return std::sqrt(s2 / N);
}

// Work: r, p, z, q = A p, d, s and the best iterate.
void IC_QMRCOCG_complex(int n, _SPARSE_MATRIX *matrix, const double *b_values, double *x_values,
                        double *work, _CG_ITERATION *control) {
   const _IC_OPERATOR<COMPLEX> A = complex_operator(n, matrix);
   const COMPLEX *b = as_complex(b_values);
   COMPLEX *x = as_complex(x_values), *r = as_complex(work), *p = r + n, *z = r + 2 * n,
           *q = r + 3 * n, *best = r + 6 * n;
   _SMOOTHING smooth = {r + 4 * n, r + 5 * n, {}, {}};
   const double N = reference_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   A.product(n, matrix, x, q);
   for (int i = 0; i < n; i++) r[i] = b[i] - q[i];
   A.precondition(n, matrix, control, r, z);
   copy_vector(n, z, p);
   COMPLEX rho = bilinear_product(n, r, z);
   start_smoothing(n, &smooth, r, rho);
   double tol;
   if (!start_iterating(control, std::sqrt(squared_norm(n, r) / N), &tol)) return;
   copy_vector(n, x, best);
   _BEST_ITERATE judged = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      A.product(n, matrix, p, q);
      const COMPLEX alpha = rho / bilinear_product(n, p, q);
      for (int i = 0; i < n; i++) r[i] -= alpha * q[i];
      A.precondition(n, matrix, control, r, z);
      const COMPLEX xi = bilinear_product(n, r, z);
      const double e = smooth_step(n, &smooth, xi, alpha, p, r, x, N);
      bool improved;
      const _ITERATION_VERDICT verdict = judge_iteration(control, &judged, k, e, tol, &improved);
      if (improved) copy_vector(n, x, best);
      if (verdict != ITERATION_GOES_ON) {
         copy_vector(n, best, x);
         return;
      }
      const COMPLEX beta = xi / rho;
      for (int i = 0; i < n; i++) p[i] = z[i] + beta * p[i];
      rho = xi;
   }
   copy_vector(n, best, x);
   finish_at_limit(control, &judged, limit);
}

// Work: r, p, z, w = A p, v, d, s and the best iterate.
void IC_QMRCOCR_complex(int n, _SPARSE_MATRIX *matrix, const double *b_values, double *x_values,
                        double *work, _CG_ITERATION *control) {
   const _IC_OPERATOR<COMPLEX> A = complex_operator(n, matrix);
   const COMPLEX *b = as_complex(b_values);
   COMPLEX *x = as_complex(x_values), *r = as_complex(work), *p = r + n, *z = r + 2 * n,
           *w = r + 3 * n, *v = r + 4 * n, *best = r + 7 * n;
   _SMOOTHING smooth = {r + 5 * n, r + 6 * n, {}, {}};
   const double N = reference_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   A.product(n, matrix, x, w);
   for (int i = 0; i < n; i++) r[i] = b[i] - w[i];
   A.precondition(n, matrix, control, r, z);
   start_smoothing(n, &smooth, r, bilinear_product(n, r, z));
   A.product(n, matrix, z, w);
   copy_vector(n, z, p);
   COMPLEX rho = bilinear_product(n, z, w);
   double tol;
   if (!start_iterating(control, std::sqrt(squared_norm(n, r) / N), &tol)) return;
   copy_vector(n, x, best);
   _STALLING_BEST judged = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      A.precondition(n, matrix, control, w, v);
      const COMPLEX alpha = rho / bilinear_product(n, w, v);
      for (int i = 0; i < n; i++) {
         r[i] -= alpha * w[i];
         z[i] -= alpha * v[i];
      }
      A.product(n, matrix, z, v);
      const COMPLEX xi = bilinear_product(n, r, z);
      const double e = smooth_step(n, &smooth, xi, alpha, p, r, x, N);
      const COMPLEX rho_new = bilinear_product(n, z, v);
      bool improved;
      const _ITERATION_VERDICT verdict =
          judge_residual_iteration(control, &judged, k, e, tol, &improved);
      if (improved) copy_vector(n, x, best);
      if (verdict != ITERATION_GOES_ON) {
         copy_vector(n, best, x);
         return;
      }
      const COMPLEX beta = rho_new / rho;
      for (int i = 0; i < n; i++) {
         w[i] = v[i] + beta * w[i];
         p[i] = z[i] + beta * p[i];
      }
      rho = rho_new;
   }
   copy_vector(n, best, x);
   finish_at_limit(control, &judged, limit);
}
