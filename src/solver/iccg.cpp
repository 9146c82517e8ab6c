// solver/iccg.cpp
// The returned x is always the best iterate met, judged by its error alone:
// on convergence the last one, after a stagnation stop or at the limit
// possibly an earlier one, which `iterations` then names. A NaN error
// compares false everywhere, so a breakdown counts as stagnation and the
// solve stops with the best iterate found before it.
#include "solver/iccg.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/files.h"
#include "io/read_control_input.h"
#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solve_state.h"
#include "solver/solver_settings.h"
#include "utility/exit.h"

double get_LHS_norm2(_CG_ITERATION *control, int n, const double *v) {
   if (control->update_lhs_norm == 0) return control->lhs_norm2;
   if (control->norm_vector != nullptr) v = control->norm_vector;
   control->lhs_norm2 = product_vector(n, v, v);
   return control->lhs_norm2;
}

double get_LHS_norm2_complex(_CG_ITERATION *control, int n, const double *v) {
   if (control->update_lhs_norm == 0) return control->lhs_norm2;
   if (control->norm_vector != nullptr) v = control->norm_vector;
   control->lhs_norm2 = abs_complex_vector(n, v);
   return control->lhs_norm2;
}

static void progress_line(FILE *stream, int iteration, double error) {
   if (stream) fprintf(stream, "     %5d  %12.5e\n", iteration, error);
}

static void progress_line_to_listing(int iteration, double error) {
   FILE *listing = listing_stream();
   progress_line(listing, iteration, error);
   if (listing) fflush(listing);
}

struct _ICCG_VECTORS {
   double *r, *p, *z, *q, *best;
};

static void multiply(int n, const _SPARSE_MATRIX *m, const double *v, double *y) {
   const _MATRIX_PROFILE *p = m->profile;
   start_watch_if_any(s5);
   dprodm_c(n, p->row_head_pointers, p->no_elements_in_rows, p->index, m->matrix_lower, v, y);
   stop_watch_if_any(s5);
}

// z = M^-1 r. Selector 1 asks for symmetric Gauss-Seidel sweeps and block
// runs for the block substitution; neither is part of this build, and any
// other selector is the incomplete Cholesky factor.
static void precondition(int n, const _SPARSE_MATRIX *m, const _CG_ITERATION *control,
                         const double *r, double *z) {
   if (control->solver == 1) stop_not_built("the symmetric Gauss-Seidel preconditioner");
   if (parallel_type == 2) stop_not_built("the block incomplete Cholesky substitution");
   const _MATRIX_PROFILE *p = m->profile;
   start_watch_if_any(s6);
   icsolv_sequential(n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L, m->Diag, r,
                     z);
   stop_watch_if_any(s6);
}

static void copy_vector(int n, const double *from, double *to) {
   memcpy(to, from, sizeof(double) * (size_t)n);
}

// Inside a non-linear iteration each solve need only reduce its own initial
// error by min(0.2, ICCG_CONV_RATIO), and never below ICCG_CONV unless the
// iteration converges on the flux-density change.
static double non_linear_tolerance(const _CG_ITERATION *control, double e0) {
   const double J = std::fmin(0.2 * e0, non_linear_iteration->ICCG_CONV_RATIO * e0);
   if (non_linear_iteration->CHECK_B_NEGATIVE || control->iccg_conv <= J) return J;
   return control->iccg_conv;
}

static void finish(_CG_ITERATION *control, int status, double error, int iterations) {
   control->status = status;
   control->error = error;
   control->iterations = iterations;
}

void ICCG_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control) {
   const _ICCG_VECTORS v = {work, work + n, work + 2 * n, work + 3 * n, work + 4 * n};
   const double N = get_LHS_norm2(control, n, b);
   double tol = control->iccg_conv;
   if (N < 1e-30) {
      if (FILE *check = check_stream()) fputs(" *** warning *** RHS of equation=0. \n", check);
      for (int i = 0; i < n; i++) x[i] = 0.0;
      finish(control, 1, 0.0, 0);
      return;
   }
   multiply(n, matrix, x, v.q);
   for (int i = 0; i < n; i++) v.r[i] = b[i] - v.q[i];
   precondition(n, matrix, control, v.r, v.z);
   copy_vector(n, v.z, v.p);
   double rho = product_vector(n, v.r, v.z);
   const double e0 = std::sqrt(product_vector(n, v.r, v.r) / N);
   control->initial_error = e0;
   if (!std::isfinite(e0)) {
      // Infinities or NaNs in the matrix, the right-hand side or the guess:
      // reported as not converging, x as it came.
      progress_line_to_listing(0, e0);
      progress_line(check_stream(), 0, e0);
      control->error = e0;
      control->status = 0;
      return;
   }
   copy_vector(n, x, v.best);
   double e_best = e0;
   int k_best = 0, no_stagnating = 0;
   progress_line_to_listing(0, e0);
   progress_line(check_stream(), 0, e0);
   if (control->in_non_linear == 1) {
      if (e0 < control->iccg_conv &&
          (!non_linear_iteration->CHECK_B_NEGATIVE || initial_solution_type == 3)) {
         control->status = -1;
         control->error = e0;
         return;
      }
      tol = non_linear_tolerance(control, e0);
   }
   if (e0 < tol) {
      finish(control, 1, e0, 0);
      return;
   }
   const int limit = control->max_iterations == 0 ? n + 10 : control->max_iterations;
   for (int k = 1; k <= limit; k++) {
      multiply(n, matrix, v.p, v.q);
      const double alpha = rho / product_vector(n, v.p, v.q);
      double r2 = 0.0;   // r.r of the new residual, formed in the same pass
      for (int i = 0; i < n; i++) {
         x[i] += alpha * v.p[i];
         v.r[i] -= alpha * v.q[i];
         r2 += v.r[i] * v.r[i];
      }
      precondition(n, matrix, control, v.r, v.z);
      const double rho_new = product_vector(n, v.r, v.z);
      const double e = std::sqrt(r2 / N);
      progress_line(check_stream(), k, e);
      if (k % 50 == 0) progress_line_to_listing(k, e);
      if (e < e_best) {
         copy_vector(n, x, v.best);
         e_best = e;
         k_best = k;
         no_stagnating = 0;
      } else {
         no_stagnating = e < control->div_factor * e_best ? 0 : no_stagnating + 1;
      }
      if (e < tol || no_stagnating > control->div_iterations) {
         if (e < tol) {
            control->status = 1;
         } else {
            control->status = 0;
            progress_line_to_listing(k, e);
         }
         copy_vector(n, v.best, x);
         control->error = e_best;
         control->iterations = k_best;
         control->total_iterations += k;
         return;
      }
      const double beta = rho_new / rho;
      for (int i = 0; i < n; i++) v.p[i] = v.z[i] + beta * v.p[i];
      rho = rho_new;
   }
   copy_vector(n, v.best, x);
   finish(control, 0, e_best, k_best);
   control->total_iterations += limit < 1 ? 0 : limit;
}
