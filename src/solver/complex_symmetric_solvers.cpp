// solver/complex_symmetric_solvers.cpp
// COCG and COCR are the recurrences of ICCG and ICCR on COMPLEX; the
// QMR forms are the same recurrences with the smoothed step.
#include "solver/complex_symmetric_solvers.h"

#include <cmath>

#include "matrix/profile_kernels.h"
#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "settings/solver_settings.h"
#include "solver/ic_recurrences.h"
#include "solver/incomplete_cholesky.h"
#include "solver/krylov_protocol.h"
#include "solver/solve_state.h"

// Runs four Krylov solvers for complex symmetric systems by handing one matrix-bound operator to
// shared recurrence templates. Each entry point views the caller's double arrays as complex pairs,
// and the recurrence calls back for the matrix product and for the preconditioning, which turn the
// vectors into doubles again for the kernels. The product reads the matrix values, the
// preconditioner reads L and Diag, so the factor must be in place before a solve.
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
   // The index array comes before the row lengths here, the reverse of the product kernel's order.
   icsolv_sequential_complex(n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L,
                             m->Diag, as_doubles(r), as_doubles(z));
   stop_watch_if_any(s6);
}

// Holds the matrix by pointer, so the matrix must outlive the solve.
static _IC_OPERATOR<COMPLEX> complex_operator(int n, const _SPARSE_MATRIX *matrix) {
   return {n, matrix, complex_product, complex_preconditioner};
}

// Work is counted in complex vectors: five of them for n = 1000 take 10000 doubles.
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

void IC_QMRCOCG_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                        _CG_ITERATION *control) {
   // COMPLEX is spelled out only because the step type follows it in the template's argument list.
   ic_conjugate_gradient<COMPLEX, _SMOOTHED_STEP>(complex_operator(n, matrix), as_complex(b),
                                                  as_complex(x), as_complex(work), control);
}

void IC_QMRCOCR_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                        _CG_ITERATION *control) {
   ic_conjugate_residual<COMPLEX, _SMOOTHED_STEP>(complex_operator(n, matrix), as_complex(b),
                                                  as_complex(x), as_complex(work), control);
}
