// matrix/profile_kernels.h
// The inner loops of the Krylov solvers on bare profile arrays: dot
// products, the symmetric lower-profile product (the mirrored upper half
// comes from the same entries, unconjugated for complex values) and the
// asymmetric-profile product. Nothing here allocates, prints or fails.
// Complex vectors and values are (real, imaginary) pairs of doubles.
#ifndef ZENDREL_MATRIX_PROFILE_KERNELS_H
#define ZENDREL_MATRIX_PROFILE_KERNELS_H

#include "utility/complex_functions.h"

// Sum of a_i b_i.
double product_vector(int n, const double *a, const double *b);
// re + i im = sum of (Re a_i + i s Im a_i) b_i: s = 1 bilinear, s = -1 Hermitian.
void product_complex_vector(int n, const double *a, const double *b, double *re, double *im,
                            double s);
// Sum of |a_i|^2, no square root.
double abs_complex_vector(int n, const double *a);

// y = A x over the symmetric lower profile (columns from 1); y overwritten.
void dprodm_c(int n, const int *row_head_pointers, const int *no_elements_in_rows,
              const int *index, const double *A, const double *x, double *y);
void dprodm_c_complex(int n, const int *row_head_pointers, const int *no_elements_in_rows,
                      const int *index, const double *A, const double *x, double *y);

// y += h A x over the asymmetric profile: index counts from 0 here, rows are
// found by the running sum of no_elements_in_rows + 1, lower holds a(i, j)
// and upper a(j, i), the diagonal read from upper. row_head_pointers is not
// read. With lower and upper exchanged the product is with the transpose.
void multi_matrix_vector(int n, const int *index, const int *no_elements_in_rows,
                         const int *row_head_pointers, const double *lower, const double *upper,
                         const double *x, double *y, double h);
void multi_matrix_vector_REAL(int n, const int *index, const int *no_elements_in_rows,
                              const int *row_head_pointers, const double *lower,
                              const double *upper, const double *x, double *y, double h);
void multi_matrix_vector_COMPLEX(int n, const int *index, const int *no_elements_in_rows,
                                 const int *row_head_pointers, const double *lower,
                                 const double *upper, const double *x, double *y, double h);

// ---- row blocks and the threaded product ------------------------------------
// Threaded kernels split the rows into no_blocks contiguous blocks of
// ceil(n / no_blocks) rows in block order, the last ending at n; a block
// past n is empty. A thread of a team of any size may take several blocks:
// what a block computes does not depend on which thread computes it, and
// sums over blocks are always added in block order, so a result repeats bit
// for bit for a given number of blocks.
struct _ROW_BLOCK {
   int first, end;   // rows [first, end)
};
_ROW_BLOCK row_block(int block, int no_blocks, int n);

// y = A x by all threads of a parallel region of no_blocks threads, thread
// `thread` passing its block [first, end): the thread's rows are summed
// into y (thread 0) or its slice thread - 1 of the scratch (no_blocks - 1) x n
// doubles (`rhs_openmp`), then, after a barrier, each thread adds the slices
// 1, 2, ... into the rows of its block. No barrier at the end: the caller
// places one before rows of other blocks are read. The scratch is not read
// when no_blocks is 1.
void dprodm_openmp(int n, const int *row_head_pointers, const int *no_elements_in_rows,
                   const int *index, const double *A, const double *x, double *y, int thread,
                   int first, int end, int no_blocks, double *scratch);

// The two halves of dprodm_openmp for one block, with no barrier, for
// callers that hand a thread several blocks. reach_first[b], when given,
// is the lowest row block b's entries reach (product_reach); the block's
// slice is then cleared and added only from there, with the same sums.
// Complex values (unconjugated) take the same scatter and gather.
void dprodm_block_scatter(int n, const int *row_head_pointers, const int *index, const double *A,
                          const double *x, double *y, double *scratch, int block, int no_blocks,
                          const int *reach_first);
void dprodm_block_scatter(int n, const int *row_head_pointers, const int *index, const COMPLEX *A,
                          const COMPLEX *x, COMPLEX *y, COMPLEX *scratch, int block,
                          int no_blocks, const int *reach_first);
void dprodm_block_gather(int n, double *y, const double *scratch, int block, int no_blocks,
                         const int *reach_first);
void dprodm_block_gather(int n, COMPLEX *y, const COMPLEX *scratch, int block, int no_blocks,
                         const int *reach_first);
// reach_first[b] for every block b (no_blocks ints): the smallest column
// (from 0) of an entry of block b's rows, or its first row.
void product_reach(int n, const int *row_head_pointers, const int *index, int no_blocks,
                   int *reach_first);

// y += h A x over the asymmetric profile by all no_blocks threads of a
// parallel region, thread `thread` taking rows [first, end) (index from 0):
// thread 0 adds into y itself, thread t > 0 into slice t - 1 of the scratch
// ((no_blocks - 1) x n doubles, cleared here); after a barrier each thread
// adds the slices, in thread order, into its rows. No barrier at the end.
void multi_matrix_vector_openmp(int n, const int *index, const int *no_elements_in_rows,
                                const int *row_head_pointers, const double *lower,
                                const double *upper, const double *x, double *y, double h,
                                int thread, int first, int end, int no_blocks, double *scratch);

#endif
