// solver/ilu_solvers.h
// Krylov solvers of asymmetric profile systems preconditioned from the
// right by the incomplete LU factor (solver/incomplete_lu.h): BiCGSTAB
// (real, threaded over row blocks, complex), BiCG (real, complex), GPBiCG
// and MRTR. Columns count from 0 during the call. All but MRTR take M^-1 b
// as their guess (whatever x held) and return the best iterate met; MRTR
// starts from the incoming x and returns its last iterate. Results go to
// the control: status 1 converged, 0 not, -1 no iteration needed inside a
// non-linear iteration. Work: consecutive slices of n values (2n doubles
// when complex): 7 for BiCGSTAB and BiCG, 14 for GPBiCG, 5 for MRTR.
#ifndef ZENDREL_SOLVER_ILU_SOLVERS_H
#define ZENDREL_SOLVER_ILU_SOLVERS_H

struct _CG_ITERATION;

struct _ILU_SYSTEM {
   int           n, nnz;   // nnz: value-array length
   const int    *index, *no_elements_in_rows, *row_head_pointers;
   const double *lower, *upper, *L, *U;
};

// Rows (in the solve's order, n marks) whose incoming x is a seed: the
// solvers that start from M^-1 b start from s + M^-1 (b - A s) instead,
// s the seed on those rows and zero elsewhere. Null (as the caller leaves
// it after the solve): none.
void seed_next_ilu_start(const unsigned char *rows);

void ILUBCGSTAB_real(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                     _CG_ITERATION *control);
// On the block factor of ILU_decomposition_block, one row block a thread;
// partial sums are added in block order, so a thread count repeats its
// result bit for bit.
void ILUBCGSTAB_real_openmp(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                            _CG_ITERATION *control);
void ILUBCGSTAB_complex(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                        _CG_ITERATION *control);
void ILUBCG_real(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                 _CG_ITERATION *control);
void ILUBCG_complex(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                    _CG_ITERATION *control);
void ILUGPBCG_real(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                   _CG_ITERATION *control);
void ILUMRTR_real(const _ILU_SYSTEM &A, double *x, const double *b, double *work,
                  _CG_ITERATION *control);

#endif
