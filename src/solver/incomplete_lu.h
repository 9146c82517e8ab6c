// solver/incomplete_lu.h
// The incomplete LU factor of an asymmetric profile matrix with no fill
// beyond the stored pattern, and its substitutions z = (L U)^-1 r. While
// these run, columns count from 0 (the driver lowers them around the
// incomplete-LU family). A row holds its off-diagonal entries in ascending
// column order, then its diagonal; lower holds a(i, j), upper a(j, i).
// The factor: L holds the unit lower multipliers l(i, j) and 1 on the
// diagonal; U holds the entries u(j, i) of the upper factor and 1/d_i on
// the diagonal. A pivot below the guard raises the diagonal factor alpha
// (accel_factor) by 0.01 and starts again; the final alpha is written back.
#ifndef ZENDREL_SOLVER_INCOMPLETE_LU_H
#define ZENDREL_SOLVER_INCOMPLETE_LU_H

void ILU_decomposition(int n, int nnz, const int *row_head_pointers,
                       const int *no_elements_in_rows, const int *index, const double *lower,
                       const double *upper, double *L, double *U, double *alpha, int fixed);
// The factor over numBlockICCG row blocks: an entry whose column lies in an
// earlier block is dropped (and adds 0.001 to its row's diagonal), so each
// block substitutes alone; "No. of dropping elements =%d" goes to check.
void ILU_decomposition_block(int n, int nnz, const int *row_head_pointers,
                             const int *no_elements_in_rows, const int *index,
                             const double *lower, const double *upper, double *L, double *U,
                             double *alpha, int fixed);
// Complex values as (re, im) pairs; products without conjugation.
void ILU_decomposition_complex(int n, int nnz, const int *row_head_pointers,
                               const int *no_elements_in_rows, const int *index,
                               const double *lower, const double *upper, double *L, double *U,
                               double *alpha, int fixed);

// z = (L U)^-1 r; r and z may be one vector. With L and U exchanged, the
// transposed factor is applied.
void inverse_LDU_vector(int n, int nnz, const int *index, const int *no_elements_in_rows,
                        const int *row_head_pointers, const double *L, const double *U,
                        const double *r, double *z);
void inverse_LDU_vector_complex(int n, int nnz, const int *index, const int *no_elements_in_rows,
                                const int *row_head_pointers, const double *L, const double *U,
                                const double *r, double *z);
// The substitution of thread `thread`'s row block [first, end) inside a
// parallel region of no_blocks threads; columns outside the block are
// passed over (exact for the block factor). The caller synchronises before
// z is read.
void inverse_LDU_vector_openmp(int n, int nnz, const int *index, const int *no_elements_in_rows,
                               const int *row_head_pointers, const double *L, const double *U,
                               const double *r, double *z, int thread, int first, int end,
                               int no_blocks);
// The same block substitution in one thread for every block.
void inverse_LDU_vector_openmp_in(int n, int nnz, const int *index,
                                  const int *no_elements_in_rows, const int *row_head_pointers,
                                  const double *L, const double *U, const double *r, double *z,
                                  int no_blocks);

#endif
