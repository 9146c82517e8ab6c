// solver/incomplete_cholesky.h
// The incomplete Cholesky preconditioner of symmetric profile matrices:
// A' ~ L diag(d) L^T on the pattern of A (no fill), L unit lower, with the
// positive diagonal of A' shifted by the acceleration factor K until every
// pivot is safely positive; L holds the off-diagonal factor, Diag the
// inverse pivots 1/d. Complex matrices use the same form without
// conjugation. Also the once-per-values preparation of a matrix (scaling,
// then the factor) and the substitution z = M^-1 r.
#ifndef ZENDREL_SOLVER_INCOMPLETE_CHOLESKY_H
#define ZENDREL_SOLVER_INCOMPLETE_CHOLESKY_H

struct _SPARSE_MATRIX;
struct _SYSTEM_EQUATION;
struct _CG_ITERATION;

// Scales and factorises the matrix once per set of values. A zero pivot
// under a fixed shift stops the run.
void sparse_matrix_preconditioning(_SPARSE_MATRIX *matrix, _SYSTEM_EQUATION *equation,
                                   _CG_ITERATION *control);

// The factorisation from K = max(1, accel_factor); K grows by 0.01 per
// restart while a pivot of a positive diagonal stays below 1e-6 (below
// 0.1 Re a for complex values) and K < 5, unless the shift is fixed. The
// final K is written back to accel_factor. Returns 0, or the row (from 1)
// of an exactly zero pivot under a fixed shift.
int icdcmp_sequential(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control);
int icdcmp_sequential_complex(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control);
// icdcmp_sequential without the check file's shift line, for factors a
// solver makes for itself.
int icdcmp_unreported(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control);
// icdcmp_unreported of a matrix in a separated order (offsets `first` of
// solver/separated_order.h, `groups` groups) on threads: the same factor
// and K bit for bit.
int icdcmp_separated(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control, const int *first,
                     int groups);
int icdcmp_separated_complex(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control,
                             const int *first, int groups);

// The block factor of the block-parallel solves: settled_solve_threads()
// blocks on as many threads (icdcmp_openmp) or numBlockICCG blocks in one
// thread (icdcmp_c_block). Couplings to earlier blocks are dropped, each
// adding 0.001 to its row's diagonal before the shift; a zero pivot is
// reported ("A[...]") and replaced; a small pivot raises K by 0.01 and
// factorises again. "No. of dropping elements =%d" closes the check file's
// lines. Both return 0.
int icdcmp_openmp(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control);
// The same on complex values, with the shift and pivot rules of the whole
// complex factor.
int icdcmp_openmp_complex(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control);
int icdcmp_c_block(int n, _SPARSE_MATRIX *matrix, _CG_ITERATION *control);

// z = L^-T diag(Diag) L^-1 r; z must not overlap r.
void icsolv_sequential(int n, const int *row_head_pointers, const int *index,
                       const int *no_elements_in_rows, const double *L, const double *Diag,
                       const double *r, double *z);
void icsolv_sequential_complex(int n, const int *row_head_pointers, const int *index,
                               const int *no_elements_in_rows, const double *L,
                               const double *Diag, const double *r, double *z);

#endif
