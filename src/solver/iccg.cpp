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
#include "solver/krylov_protocol.h"
#include "solver/triangular_sweeps.h"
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

struct _ICCG_VECTORS {
   double *r, *p, *z, *q, *best;
};

void incomplete_cholesky_solve(int n, const _SPARSE_MATRIX *m, const double *r, double *z) {
   const _MATRIX_PROFILE *p = m->profile;
   (parallel_type == 2 ? icsolv_block : icsolv_sequential)(
       n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L, m->Diag, r, z);
}

void iccg_preconditioner(int n, const _SPARSE_MATRIX *m, const _CG_ITERATION *control,
                         const double *r, double *z) {
   const _MATRIX_PROFILE *p = m->profile;
   start_watch_if_any(s6);
   if (control->solver != 1)
      incomplete_cholesky_solve(n, m, r, z);
   else if (parallel_type == 2)
      symmetricGaussSeidelPreConditioning_block(n, p->row_head_pointers, p->index,
                                                p->no_elements_in_rows, m->matrix_lower, r, z,
                                                m->Diag);
   else
      symmetricGaussSeidelPreConditioning(n, p->row_head_pointers, p->index,
                                          p->no_elements_in_rows, m->matrix_lower, r, z);
   stop_watch_if_any(s6);
}

void profile_product(int n, const _SPARSE_MATRIX *m, const double *v, double *y) {
   const _MATRIX_PROFILE *p = m->profile;
   start_watch_if_any(s5);
   dprodm_c(n, p->row_head_pointers, p->no_elements_in_rows, p->index, m->matrix_lower, v, y);
   stop_watch_if_any(s5);
}

static void copy_vector(int n, const double *from, double *to) {
   memcpy(to, from, sizeof(double) * (size_t)n);
}

void ICCG_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control) {
   const _ICCG_VECTORS v = {work, work + n, work + 2 * n, work + 3 * n, work + 4 * n};
   const double N = get_LHS_norm2(control, n, b);
   if (zero_right_hand_side(N, n, x, control)) return;
   profile_product(n, matrix, x, v.q);
   for (int i = 0; i < n; i++) v.r[i] = b[i] - v.q[i];
   iccg_preconditioner(n, matrix, control, v.r, v.z);
   copy_vector(n, v.z, v.p);
   double rho = product_vector(n, v.r, v.z);
   double tol;
   if (!start_iterating(control, std::sqrt(product_vector(n, v.r, v.r) / N), &tol)) return;
   copy_vector(n, x, v.best);
   _BEST_ITERATE best = {control->initial_error, 0, 0};
   const int limit = iteration_limit(control, n);
   for (int k = 1; k <= limit; k++) {
      profile_product(n, matrix, v.p, v.q);
      const double alpha = rho / product_vector(n, v.p, v.q);
      double r2 = 0.0;   // r.r of the new residual, formed in the same pass
      for (int i = 0; i < n; i++) {
         x[i] += alpha * v.p[i];
         v.r[i] -= alpha * v.q[i];
         r2 += v.r[i] * v.r[i];
      }
      iccg_preconditioner(n, matrix, control, v.r, v.z);
      const double rho_new = product_vector(n, v.r, v.z);
      bool improved;
      const _ITERATION_VERDICT verdict =
          judge_iteration(control, &best, k, std::sqrt(r2 / N), tol, &improved);
      if (improved) copy_vector(n, x, v.best);
      if (verdict != ITERATION_GOES_ON) {
         copy_vector(n, v.best, x);
         return;
      }
      const double beta = rho_new / rho;
      for (int i = 0; i < n; i++) v.p[i] = v.z[i] + beta * v.p[i];
      rho = rho_new;
   }
   copy_vector(n, v.best, x);
   finish_at_limit(control, &best, limit);
}
