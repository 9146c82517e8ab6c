// solver/iccg.h
// The conjugate gradient method preconditioned by the incomplete Cholesky
// factor, for real symmetric profile matrices, and the solve protocol every
// incomplete-factor Krylov solver shares: the error e = sqrt(r.r / N) with N
// from get_LHS_norm2, the zero right-hand side, the start-up test, the
// looser tolerance inside a non-linear iteration, the best iterate, the
// stagnation stop, the iteration limit and the progress lines
// "     %5d  %12.5e" (every one to check; the first, every 50th and a
// stagnation stop's last one to the listing). Results go to the control.
#ifndef ZENDREL_SOLVER_ICCG_H
#define ZENDREL_SOLVER_ICCG_H

struct _SPARSE_MATRIX;
struct _CG_ITERATION;

// Solves A x = b in place in x (the initial guess on entry). The matrix
// carries its factor for the current values; work holds at least 5 n
// doubles (r, p, z, q and the best iterate). b is not changed.
void ICCG_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control);

// z = M^-1 r with the incomplete Cholesky factor (its numBlockICCG-block
// form when parallel_type is 2), and the ICCG preconditioner, which is the
// symmetric Gauss-Seidel operator instead under selector 1; the latter is
// timed on s6. y = A v on the lower profile, timed on s5.
void incomplete_cholesky_solve(int n, const _SPARSE_MATRIX *m, const double *r, double *z);
void iccg_preconditioner(int n, const _SPARSE_MATRIX *m, const _CG_ITERATION *control,
                         const double *r, double *z);
void profile_product(int n, const _SPARSE_MATRIX *m, const double *v, double *y);

// The squared norm N the error is measured against: the cached one when
// recomputation is off, else that of norm_vector when installed, else of v;
// a recomputed N is cached.
double get_LHS_norm2(_CG_ITERATION *control, int n, const double *v);
double get_LHS_norm2_complex(_CG_ITERATION *control, int n, const double *v);

#endif
