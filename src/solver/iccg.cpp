// solver/iccg.cpp
// The returned x is always the best iterate met, judged by its error alone:
// on convergence the last one, after a stagnation stop or at the limit
// possibly an earlier one, which `iterations` then names. A NaN error
// compares false everywhere, so a breakdown counts as stagnation and the
// solve stops with the best iterate found before it.
#include "solver/iccg.h"

#include <cmath>
#include <cstdio>

#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/ic_recurrences.h"
#include "solver/incomplete_cholesky.h"
#include "solver/krylov_protocol.h"
#include "solver/solve_state.h"
#include "solver/triangular_sweeps.h"
#include "utility/exit.h"
#include "utility/files.h"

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

void ICCG_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control) {
   const _IC_OPERATOR<double> A = {n, matrix, profile_product, iccg_preconditioner};
   ic_conjugate_gradient(A, b, x, work, control);
}
