// matrix/profile_kernels.cpp
// Each kernel is written once over the scalar; the named real and complex
// entry points view the same doubles as double or COMPLEX.
#include "matrix/profile_kernels.h"

#include <algorithm>
#include <cstddef>

#include "matrix/scalar_view.h"
#include "utility/complex_functions.h"

double product_vector(int n, const double *a, const double *b) {
   double sum = 0.0;
   for (int i = 0; i < n; i++) sum += a[i] * b[i];
   return sum;
}

// n counts complex entries. s scales the imaginary part of a: with -1 the product conjugates a,
// with 1 it does not. For a = b = 1 + 2i, s = -1 gives 5 and s = 1 gives -3 + 4i.
void product_complex_vector(int n, const double *a, const double *b, double *re, double *im,
                            double s) {
   COMPLEX sum = {0.0, 0.0};
   for (int i = 0; i < n; i++) {
      const COMPLEX ai = {a[2 * i], s * a[2 * i + 1]}, bi = {b[2 * i], b[2 * i + 1]};
      sum += ai * bi;
   }
   *re = sum.re;
   *im = sum.im;
}

// The sum of squared magnitudes, with no root taken: the single entry 3 + 4i gives 25.
double abs_complex_vector(int n, const double *a) {
   double sum = 0.0;
   for (int i = 0; i < 2 * n; i++) sum += a[i] * a[i];
   return sum;
}

// Each stored off-diagonal entry feeds its row sum and, mirrored, the row of
// its column while it is in cache: the half-stored matrix is read once.
template <typename SCALAR>
static void lower_profile_product(int n, const int *row_head_pointers,
                                  const int *no_elements_in_rows, const int *index,
                                  const SCALAR *A, const SCALAR *x, SCALAR *y) {
   if (n <= 0) return;
   // y is cleared before x is read, so the two must not overlap. The clearing comes as a pass of
   // its own because later rows also add into y through the mirrored entries.
   for (int i = 0; i < n; i++) y[i] = SCALAR();
   for (int i = 0; i < n; i++) {
      const SCALAR xi = x[i];
      // The count is taken here as the off-diagonal entries alone, with the diagonal stored right
      // after them: a row that starts at 10 with 2 entries has its diagonal at 12.
      const int first = row_head_pointers[i], diagonal = first + no_elements_in_rows[i];
      SCALAR sum = A[diagonal] * xi;
      // For the matrix (2 1; 1 3) and x = (1, 2), row 0 gives y[0] = 2. Row 1 then sums 6 + 1 = 7
      // for itself and adds 1 * 2 to y[0], so y = (4, 7).
      for (int k = first; k < diagonal; k++) {
         // The index holds column numbers from 1, while x and y count from 0.
         const int c = index[k] - 1;
         sum += A[k] * x[c];
         y[c] += A[k] * xi;
      }
      y[i] += sum;
   }
}

void dprodm_c(int n, const int *row_head_pointers, const int *no_elements_in_rows,
              const int *index, const double *A, const double *x, double *y) {
   lower_profile_product(n, row_head_pointers, no_elements_in_rows, index, A, x, y);
}

void dprodm_c_complex(int n, const int *row_head_pointers, const int *no_elements_in_rows,
                      const int *index, const double *A, const double *x, double *y) {
   // The mirrored entry is used without conjugation: the complex matrix is symmetric, not
   // Hermitian.
   lower_profile_product(n, row_head_pointers, no_elements_in_rows, index, as_complex(A),
                         as_complex(x), as_complex(y));
}

// Row i of y += h A x over positions [first, diagonal]: the row sum from the
// lower values, and the transposed upper values into the rows of the
// columns, all below i.
template <typename SCALAR>
static inline void asymmetric_row_product(int i, int first, int diagonal, const int *index,
                                          const SCALAR *lower, const SCALAR *upper,
                                          const SCALAR *x, SCALAR *y, double h) {
   const SCALAR t = h * x[i];
   SCALAR sum = SCALAR();
   for (int k = first; k < diagonal; k++) {
      // Columns are used as they stand, so this index counts from 0, unlike the one of the
      // symmetric products.
      const int j = index[k];
      sum += lower[k] * x[j];
      y[j] += upper[k] * t;
   }
   y[i] += h * sum;
   // The diagonal is read from upper alone; lower[diagonal] is not used. The term lands in the
   // right row only if index[diagonal] holds i.
   y[index[diagonal]] += t * upper[diagonal];
}

template <typename SCALAR>
static void asymmetric_profile_product(int n, const int *index, const int *no_elements_in_rows,
                                       const SCALAR *lower, const SCALAR *upper, const SCALAR *x,
                                       SCALAR *y, double h) {
   // Row starts are rebuilt from the counts, so rows must lie one after another without gaps.
   // Counts 0, 1, 2 give starts 0, 1, 3 and diagonals 0, 2, 5.
   int first = 0;
   for (int i = 0; i < n; i++) {
      const int diagonal = first + no_elements_in_rows[i];
      asymmetric_row_product(i, first, diagonal, index, lower, upper, x, y, h);
      first = diagonal + 1;
   }
}

// Adds h A x to what y already holds; a caller that wants the bare product clears y first.
void multi_matrix_vector(int n, const int *index, const int *no_elements_in_rows,
                         const int * /*row_head_pointers*/, const double *lower,
                         const double *upper, const double *x, double *y, double h) {
   asymmetric_profile_product(n, index, no_elements_in_rows, lower, upper, x, y, h);
}

void multi_matrix_vector_REAL(int n, const int *index, const int *no_elements_in_rows,
                              const int *row_head_pointers, const double *lower,
                              const double *upper, const double *x, double *y, double h) {
   multi_matrix_vector(n, index, no_elements_in_rows, row_head_pointers, lower, upper, x, y, h);
}

// Matrix and vectors are complex, but the factor h stays real.
void multi_matrix_vector_COMPLEX(int n, const int *index, const int *no_elements_in_rows,
                                 const int * /*row_head_pointers*/, const double *lower,
                                 const double *upper, const double *x, double *y, double h) {
   asymmetric_profile_product(n, index, no_elements_in_rows, as_complex(lower), as_complex(upper),
                              as_complex(x), as_complex(y), h);
}

_ROW_BLOCK row_block(int block, int no_blocks, int n) {
   // The block size is rounded up, so the last blocks may be short or empty. With n = 10 and 4
   // blocks the ranges are 0-3, 3-6, 6-9 and 9-10, ends excluded; with n = 5 the last block is {5,
   // 5}.
   const int size = (n + no_blocks - 1) / no_blocks;
   // The product is formed in long, so a high block number cannot overflow an int before the
   // comparison with n.
   const long first = (long)block * size, end = first + size;
   if (first >= n) return {n, n};
   return {(int)first, end < n && block < no_blocks - 1 ? (int)end : n};
}

// Block 0 sums into y itself, block b > 0 into slice b - 1 of the scratch.
template <typename SCALAR>
static SCALAR *block_target(int n, SCALAR *y, SCALAR *scratch, int block) {
   // The scratch therefore needs room for (no_blocks - 1) * n scalars.
   return block == 0 ? y : scratch + (size_t)(block - 1) * (size_t)n;
}

static int reach_of(int block, const int *reach_first) {
   // Without a reach table each block is taken to reach down to row 0: more clearing and adding,
   // the same sum.
   return reach_first == nullptr ? 0 : (block == 0 ? 0 : reach_first[block]);
}

// Finds for each block the lowest row its scatter writes. The result belongs to one pattern and
// one number of blocks and must be made again when either changes.
void product_reach(int n, const int *row_head_pointers, const int *index, int no_blocks,
                   int *reach_first) {
   for (int b = 0; b < no_blocks; b++) {
      const _ROW_BLOCK rows = row_block(b, no_blocks, n);
      int lowest = rows.first;
      for (int i = rows.first; i < rows.end; i++) {
         const int head = row_head_pointers[i];
         // Only the row's first entry is looked at, which relies on ascending columns. A row that
         // holds just its diagonal is passed over, since it reaches no lower row. A first column
         // of 3 gives row 2.
         if (head < row_head_pointers[i + 1] - 1) lowest = std::min(lowest, index[head] - 1);
      }
      reach_first[b] = lowest;
   }
}

template <typename SCALAR>
static void block_scatter(int n, const int *row_head_pointers, const int *index, const SCALAR *A,
                          const SCALAR *x, SCALAR *y, SCALAR *scratch, int block, int no_blocks,
                          const int *reach_first) {
   const _ROW_BLOCK rows = row_block(block, no_blocks, n);
   SCALAR *target = block_target(n, y, scratch, block);
   // Nothing past the block's end is written or read in its target.
   for (int i = reach_of(block, reach_first); i < rows.end; i++) target[i] = SCALAR{};
   // Every write goes to the block's own target, so blocks can scatter at the same time without
   // locks.
   for (int i = rows.first; i < rows.end; i++) {
      const SCALAR xi = x[i];
      // The diagonal is the last entry of its row, found from the next row's head and not from the
      // element counts.
      const int diagonal = row_head_pointers[i + 1] - 1;
      SCALAR sum = A[diagonal] * xi;
      for (int k = row_head_pointers[i]; k < diagonal; k++) {
         const int c = index[k] - 1;
         sum += A[k] * x[c];
         target[c] += A[k] * xi;
      }
      target[i] += sum;
   }
}

// Only blocks from this one on can reach its rows: earlier blocks end
// before it and entries point to lower rows.
template <typename SCALAR>
static void block_gather(int n, SCALAR *y, const SCALAR *scratch, int block, int no_blocks,
                         const int *reach_first) {
   const _ROW_BLOCK rows = row_block(block, no_blocks, n);
   // Block 0 has already summed its own rows into y, so clearing them would lose that part. The
   // scatter left the other rows of y untouched, and each block clears its own here before adding.
   if (block > 0)
      for (int i = rows.first; i < rows.end; i++) y[i] = SCALAR{};
   // With 4 blocks, block 2 adds the targets of blocks 2 and 3, its own included.
   for (int t = std::max(1, block); t < no_blocks; t++) {
      const SCALAR *slice = scratch + (size_t)(t - 1) * (size_t)n;
      // Below its reach a slice was never cleared and may hold values of an earlier product, so
      // the sum must not start lower.
      const int from = std::max(rows.first, reach_of(t, reach_first));
      for (int i = from; i < rows.end; i++) y[i] += slice[i];
   }
}

// All blocks must have finished their scatter before any gather starts, and both steps need the
// same no_blocks and reach_first.
void dprodm_block_scatter(int n, const int *row_head_pointers, const int *index, const double *A,
                          const double *x, double *y, double *scratch, int block, int no_blocks,
                          const int *reach_first) {
   block_scatter(n, row_head_pointers, index, A, x, y, scratch, block, no_blocks, reach_first);
}

void dprodm_block_scatter(int n, const int *row_head_pointers, const int *index, const COMPLEX *A,
                          const COMPLEX *x, COMPLEX *y, COMPLEX *scratch, int block,
                          int no_blocks, const int *reach_first) {
   block_scatter(n, row_head_pointers, index, A, x, y, scratch, block, no_blocks, reach_first);
}

void dprodm_block_gather(int n, double *y, const double *scratch, int block, int no_blocks,
                         const int *reach_first) {
   block_gather(n, y, scratch, block, no_blocks, reach_first);
}

void dprodm_block_gather(int n, COMPLEX *y, const COMPLEX *scratch, int block, int no_blocks,
                         const int *reach_first) {
   block_gather(n, y, scratch, block, no_blocks, reach_first);
}

void dprodm_openmp(int n, const int *row_head_pointers, const int * /*no_elements_in_rows*/,
                   const int *index, const double *A, const double *x, double *y, int thread,
                   int first, int end, int no_blocks, double *scratch) {
   (void)first;
   (void)end;   // the block follows from the thread number
   // Each thread of the team calls this with its own number as the block, so every block from 0 to
   // no_blocks - 1 needs a thread.
   dprodm_block_scatter(n, row_head_pointers, index, A, x, y, scratch, thread, no_blocks, nullptr);
#pragma omp barrier
   // The gather reads slices written by other threads, hence the barrier before it.
   dprodm_block_gather(n, y, scratch, thread, no_blocks, nullptr);
}

void multi_matrix_vector_openmp(int n, const int *index, const int * /*no_elements_in_rows*/,
                                const int *row_head_pointers, const double *lower,
                                const double *upper, const double *x, double *y, double h,
                                int thread, int first, int end, int no_blocks, double *scratch) {
   // Thread 0 adds straight into y, which keeps the values y held before the call as part of the
   // result.
   double *target = block_target(n, y, scratch, thread);
   // A row may write to any lower row, so the slice is cleared from 0 and not from first.
   if (thread > 0)
      for (int i = 0; i < n; i++) target[i] = 0.0;
   for (int i = first; i < end; i++)
      asymmetric_row_product(i, row_head_pointers[i], row_head_pointers[i + 1] - 1, index, lower,
                             upper, x, target, h);
#pragma omp barrier
   // Each thread adds only rows first to end, so no two write the same y. The callers' ranges must
   // together cover every row exactly once; a row left out would lose what the slices hold for it.
   for (int t = 1; t < no_blocks; t++) {
      const double *slice = scratch + (size_t)(t - 1) * (size_t)n;
      for (int i = first; i < end; i++) y[i] += slice[i];
   }
}
