// solver/triangular_sweeps.h
// The preconditioners applied as a forward sweep, a diagonal scaling and a
// column-oriented backward sweep over the lower profile: the incomplete
// Cholesky factor held as L and Diag (z = L^-T diag(Diag) L^-1 r), the
// symmetric Gauss-Seidel operator M = (D + L) D^-1 (D + L^T) of the matrix
// itself and the diagonal incomplete Cholesky operator, which puts given
// pivots c in place of D. Each comes whole, in row blocks that ignore the
// couplings between blocks (the block-diagonal part of the operator) and
// per thread inside a parallel region. z must not overlap r.
#ifndef ZENDREL_SOLVER_TRIANGULAR_SWEEPS_H
#define ZENDREL_SOLVER_TRIANGULAR_SWEEPS_H

struct _SWEEP_OPERATOR;

// The sweeps of one operator over the rows [first, end), reading and
// updating only columns from `first` on; filled once in the .cpp.
struct _SWEEP_KIND {
   void (*forward)(const _SWEEP_OPERATOR *op, const double *r, double *z, int first, int end,
                   bool scale);
   void (*backward)(const _SWEEP_OPERATOR *op, double *z, int first, int end);
};
extern const _SWEEP_KIND ic_factor_sweeps, gauss_seidel_sweeps, diagonal_ic_sweeps;
// The complex factor's sweeps: F, pivots, r and z hold (real, imaginary)
// pairs, n and the rows count complex values.
extern const _SWEEP_KIND ic_factor_sweeps_complex;

struct _SWEEP_OPERATOR {
   int                n;
   const int         *row_head_pointers;
   const int         *index;                 // columns from 1
   const int         *no_elements_in_rows;   // off-diagonal entries per row
   const double      *F;                     // L of the factor, or the matrix values
   const double      *pivots;                // Diag of the factor, or c; unused for Gauss-Seidel
   const _SWEEP_KIND *kind;
};

// One block's part of z = M^-1 r with the couplings between blocks left
// out: forward over its rows with its own columns, then its scaling; after
// every block has done that, the backward sweep of each block. The two
// need a barrier between them when blocks run on different threads.
void sweep_block_forward(const _SWEEP_OPERATOR *op, const double *r, double *z, int block,
                         int no_blocks);
void sweep_block_backward(const _SWEEP_OPERATOR *op, double *z, int block, int no_blocks);
// The whole operator in no_blocks blocks in one thread (1: no block cut).
void sweep_blocks(const _SWEEP_OPERATOR *op, const double *r, double *z, int no_blocks);

// Incomplete Cholesky substitution in B = numBlockICCG blocks.
void icsolv_block(int n, const int *row_head_pointers, const int *index,
                  const int *no_elements_in_rows, const double *L, const double *Diag,
                  const double *r, double *z);
// The same by all threads of a region of no_blocks threads, thread
// `thread` passing its block [first, end): forward and scaling of its
// block, a barrier, the backward sweep of block no_blocks - 1 - thread. No
// barrier at the end.
void icsolv_block_openmp(int n, const int *row_head_pointers, const int *index,
                         const int *no_elements_in_rows, const double *L, const double *Diag,
                         const double *r, double *z, int thread, int first, int end,
                         int no_blocks);

// Symmetric Gauss-Seidel: whole, in numBlockICCG blocks (the last argument
// is not read), per thread as icsolv_block_openmp, and its two halves
// z = D (D + L)^-1 r and z = (D + L^T)^-1 r, which applied in turn give
// the whole operator.
void symmetricGaussSeidelPreConditioning(int n, const int *row_head_pointers, const int *index,
                                         const int *no_elements_in_rows, const double *A,
                                         const double *r, double *z);
void symmetricGaussSeidelPreConditioning_block(int n, const int *row_head_pointers,
                                               const int *index, const int *no_elements_in_rows,
                                               const double *A, const double *r, double *z,
                                               const double *unused);
void symmetricGaussSeidelPreConditioning_openmp(int n, const int *row_head_pointers,
                                                const int *index, const int *no_elements_in_rows,
                                                const double *A, const double *r, double *z,
                                                int thread, int first, int end, int no_blocks);
void symmetricGaussSeidelPreConditioning_eisenstat(int n, const int *row_head_pointers,
                                                   const int *index,
                                                   const int *no_elements_in_rows,
                                                   const double *A, const double *r, double *z);
void symmetricGaussSeidelPreConditioning_eisenstat_B(int n, const int *row_head_pointers,
                                                     const int *index,
                                                     const int *no_elements_in_rows,
                                                     const double *A, const double *r, double *z);
// z = (C + L^T)^-1 C (C + L)^-1 r with the pivots c; the sixth argument is
// not read.
void diagonalICPreConditioning(int n, const int *row_head_pointers, const int *index,
                               const int *no_elements_in_rows, const double *A,
                               const double *unused, const double *c, const double *r, double *z);

#endif
