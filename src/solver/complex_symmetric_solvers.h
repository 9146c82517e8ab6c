// solver/complex_symmetric_solvers.h
// The solvers of complex symmetric (A = A^T, not Hermitian) systems in
// symmetric profile storage, all preconditioned by the complex incomplete
// Cholesky factor and all with the unconjugated product u.v = sum u_i v_i:
// COCG (solver type 0), COCR (12), and the two with quasi-minimal residual
// smoothing, QMR-COCG (13) and QMR-COCR (14), which return a smoothed
// iterate and measure the error by its smoothed residual s. They keep the
// ICCG protocol and its best iterate; the COCR forms stop by the stall rule
// of ICCR. Complex vectors are (real, imaginary) pairs of doubles, n the
// number of complex unknowns. Work: 5, 6, 7 and 8 complex vectors.
#ifndef ZENDREL_SOLVER_COMPLEX_SYMMETRIC_SOLVERS_H
#define ZENDREL_SOLVER_COMPLEX_SYMMETRIC_SOLVERS_H

struct _SPARSE_MATRIX;
struct _CG_ITERATION;

void IC_COCG_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                     _CG_ITERATION *control);
void IC_COCR_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                     _CG_ITERATION *control);
void IC_QMRCOCG_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                        _CG_ITERATION *control);
void IC_QMRCOCR_complex(int n, _SPARSE_MATRIX *matrix, const double *b, double *x, double *work,
                        _CG_ITERATION *control);

#endif
