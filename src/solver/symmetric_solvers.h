// solver/symmetric_solvers.h
// The real symmetric solvers beside ICCG on the lower profile: the
// conjugate residual method with the incomplete Cholesky factor (ICCR,
// type 12), MRTR with the same factor (type 3), plain CG (type 2) and
// BiCGSTAB with the factor (type 4). ICCR keeps the ICCG protocol and its
// best iterate with a stall rule of its own; MRTR returns its last iterate
// and stops when the error changes by less than DIV_FACTOR of itself; CG
// and BiCGSTAB print their own headings and short progress lines
// "     %5d%12.5e" (the listing gets iterations 1, 51, 101, ...). The factor
// is the driver's two-array one (L, Diag). None of them stops the run.
#ifndef ZENDREL_SOLVER_SYMMETRIC_SOLVERS_H
#define ZENDREL_SOLVER_SYMMETRIC_SOLVERS_H

struct _SPARSE_MATRIX;
struct _CG_ITERATION;

// Work: ICCR 6 n doubles (r, p, z, w, v, best), MRTR 7 n (r, p, u, v, w,
// y, M^-1 y).
void ICCR_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control);
void MRTR_real(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
               _CG_ITERATION *control);

// L and Diag are not read by CG_real. Work vectors: CG r, p, q, best;
// BiCGSTAB r, p, r~, t, p^ / s^, v, best.
void CG_real(int n, const int *row_head_pointers, const int *no_elements_in_rows,
             const int *index, const double *matrix_lower, const double *L, const double *Diag,
             const double *b, double *x, double *w0, double *w1, double *w2, double *w3,
             _CG_ITERATION *control);
void Bi_CGSTAB(int n, const int *row_head_pointers, const int *no_elements_in_rows,
               const int *index, const double *matrix_lower, const double *L, const double *Diag,
               const double *b, double *x, double *const w[7], _CG_ITERATION *control);

#endif
