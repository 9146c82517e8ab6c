// solver/triangular_sweeps.cpp
// One forward and one backward loop serve every operator and every block
// cut: a block reads and updates only columns from its own first row on, so
// the whole operator is the one-block case and a block's result does not
// depend on the thread that computes it. The pivot of the Gauss-Seidel
// forms is divided by, as the operator is defined; the factor's inverse
// pivots are multiplied.
#include "solver/triangular_sweeps.h"

#include "matrix/profile_kernels.h"
#include "matrix/scalar_view.h"
#include "settings/run_settings.h"

// The diagonal entry is stored right after the row's off-diagonal ones: a row with head 5 and 2
// off-diagonal entries has them at F[5] and F[6] and its diagonal at F[7].
static double diagonal_value(const _SWEEP_OPERATOR *op, int row) {
   return op->F[op->row_head_pointers[row] + op->no_elements_in_rows[row]];
}

// The operator's arrays as values of the sweep's scalar: complex factors
// are (real, imaginary) pairs of doubles (matrix/scalar_view.h).
template <typename SCALAR>
static const SCALAR *as_values(const double *v) {
   // A view, not a copy: element i of a complex view covers doubles 2i and 2i + 1, so row numbers
   // and index entries need no doubling.
   return reinterpret_cast<const SCALAR *>(v);
}
// Overload for the vectors being written; the constness of the argument selects it, and writes go
// straight to the caller's array.
template <typename SCALAR>
static SCALAR *as_values(double *v) {
   return reinterpret_cast<SCALAR *>(v);
}

// What differs between the operators: how a forward row ends, how a row is
// scaled and how a backward row starts. Policies, so the loops inline them.
// The factor's rows serve real and complex factors alike.
struct _IC_FACTOR_ROWS {
   // The factor has an implied unit diagonal, so the reduced sum is already the result and nothing
   // is read at the row's diagonal position in F.
   template <typename SCALAR>
   static SCALAR forward_end(const _SWEEP_OPERATOR *, int, SCALAR sum) { return sum; }
   template <typename SCALAR>
   static SCALAR scale(const _SWEEP_OPERATOR *op, int i, SCALAR z) {
      // Multiplied, since Diag holds inverse pivots; a caller passing the pivots themselves would
      // get a wrong z without any message.
      return z * as_values<SCALAR>(op->pivots)[i];
   }
   template <typename SCALAR>
   static SCALAR backward_start(const _SWEEP_OPERATOR *, int, SCALAR z) { return z; }
};
// The pivots come from the diagonal of the matrix itself, so op->pivots may be null here. Each
// diagonal value is divided by without a check and must not be zero.
struct _GAUSS_SEIDEL_ROWS {
   static double forward_end(const _SWEEP_OPERATOR *op, int i, double v) {
      return v / diagonal_value(op, i);
   }
   static double scale(const _SWEEP_OPERATOR *op, int i, double v) {
      return v * diagonal_value(op, i);
   }
   static double backward_start(const _SWEEP_OPERATOR *op, int i, double v) {
      return v / diagonal_value(op, i);
   }
};
// Same arithmetic as the Gauss-Seidel rows with op->pivots as divisor; the diagonal stored in F is
// not read. The pivots must be non-zero and must not be inverted beforehand.
struct _DIAGONAL_IC_ROWS {
   static double forward_end(const _SWEEP_OPERATOR *op, int i, double v) {
      return v / op->pivots[i];
   }
   static double scale(const _SWEEP_OPERATOR *op, int i, double v) { return v * op->pivots[i]; }
   static double backward_start(const _SWEEP_OPERATOR *op, int i, double v) {
      return v / op->pivots[i];
   }
};

// The first entry of the row whose column (from 0) is at least `lowest`:
// columns ascend, so the entries left out form a prefix.
static int first_entry_from(const _SWEEP_OPERATOR *op, int row, int lowest) {
   // With lowest = 3 and stored columns 2, 3, 4, 6 (from 1), the first two are skipped and the
   // scan stops at 4, which is column 3 from 0. If all columns lie below lowest, the diagonal
   // position is returned and the caller's loop is empty. With lowest = 0 nothing is skipped.
   int k = op->row_head_pointers[row];
   const int diagonal = k + op->no_elements_in_rows[row];
   while (k < diagonal && op->index[k] - 1 < lowest) k++;
   return k;
}

template <typename SCALAR, typename ROWS>
static void forward_rows(const _SWEEP_OPERATOR *op, const double *r_values, double *z_values,
                         int first, int end, bool scale) {
   const SCALAR *F = as_values<SCALAR>(op->F), *r = as_values<SCALAR>(r_values);
   SCALAR *z = as_values<SCALAR>(z_values);
   // Rows must ascend: each row needs the finished z of the smaller columns it refers to.
   for (int i = first; i < end; i++) {
      const int diagonal = op->row_head_pointers[i] + op->no_elements_in_rows[i];
      SCALAR sum = r[i];
      for (int k = first_entry_from(op, i, first); k < diagonal; k++)
         sum -= F[k] * z[op->index[k] - 1];
      z[i] = ROWS::forward_end(op, i, sum);
   }
   // Scaling waits until the whole block is solved, because later rows need unscaled values.
   // Gauss-Seidel with diagonal 4, 4, coupling 2 and r = (4, 10) gives z = (1, 2), scaled to (4,
   // 8); scaling inside the loop would have made the second row (10 - 2 * 4) / 4 = 0.5 instead of
   // 2.
   if (scale)
      for (int i = first; i < end; i++) z[i] = ROWS::scale(op, i, z[i]);
}

template <typename SCALAR, typename ROWS>
static void backward_rows(const _SWEEP_OPERATOR *op, double *z_values, int first, int end) {
   const SCALAR *F = as_values<SCALAR>(op->F);
   SCALAR *z = as_values<SCALAR>(z_values);
   // Solves with the transpose though just the lower part is stored: row i of L is column i of
   // L^T, so once z[i] is final its contribution is subtracted from the smaller columns.
   // Descending order ensures that row i has received all later contributions before it is
   // finished. Continuing the example, (4, 8) gives z[1] = 8 / 4 = 2, then z[0] = (4 - 2 * 2) / 4
   // = 0.
   for (int i = end - 1; i >= first; i--) {
      const int diagonal = op->row_head_pointers[i] + op->no_elements_in_rows[i];
      const SCALAR zi = ROWS::backward_start(op, i, z[i]);
      z[i] = zi;
      for (int k = first_entry_from(op, i, first); k < diagonal; k++)
         z[op->index[k] - 1] -= F[k] * zi;
   }
}

// The operator is picked once per sweep through these pointers, while the row policies are fixed
// at compile time. The extern declarations in the header give these const objects external
// linkage.
const _SWEEP_KIND ic_factor_sweeps = {forward_rows<double, _IC_FACTOR_ROWS>,
                                      backward_rows<double, _IC_FACTOR_ROWS>};
// The sweeps take no conjugate, so the backward one solves with the plain transpose, as a complex
// symmetric factor needs, not a Hermitian one.
const _SWEEP_KIND ic_factor_sweeps_complex = {forward_rows<COMPLEX, _IC_FACTOR_ROWS>,
                                              backward_rows<COMPLEX, _IC_FACTOR_ROWS>};
const _SWEEP_KIND gauss_seidel_sweeps = {forward_rows<double, _GAUSS_SEIDEL_ROWS>,
                                         backward_rows<double, _GAUSS_SEIDEL_ROWS>};
const _SWEEP_KIND diagonal_ic_sweeps = {forward_rows<double, _DIAGONAL_IC_ROWS>,
                                        backward_rows<double, _DIAGONAL_IC_ROWS>};

void sweep_block_forward(const _SWEEP_OPERATOR *op, const double *r, double *z, int block,
                         int no_blocks) {
   const _ROW_BLOCK rows = row_block(block, no_blocks, op->n);
   op->kind->forward(op, r, z, rows.first, rows.end, true);
}

void sweep_block_backward(const _SWEEP_OPERATOR *op, double *z, int block, int no_blocks) {
   // no_blocks must equal that of the forward sweep; other cuts would mix couplings kept in one
   // half and dropped in the other.
   const _ROW_BLOCK rows = row_block(block, no_blocks, op->n);
   op->kind->backward(op, z, rows.first, rows.end);
}

void sweep_blocks(const _SWEEP_OPERATOR *op, const double *r, double *z, int no_blocks) {
   for (int b = 0; b < no_blocks; b++) sweep_block_forward(op, r, z, b, no_blocks);
   // Blocks touch just their own rows, so their order does not affect the result.
   for (int b = no_blocks - 1; b >= 0; b--) sweep_block_backward(op, z, b, no_blocks);
}

static _SWEEP_OPERATOR sweep_operator(int n, const int *row_head_pointers, const int *index,
                                      const int *no_elements_in_rows, const double *F,
                                      const double *pivots, const _SWEEP_KIND *kind) {
   // Filled by position: several members share a pointer type, so a swapped pair would still
   // compile.
   return {n, row_head_pointers, index, no_elements_in_rows, F, pivots, kind};
}

// Zero blocks would skip both loops of sweep_blocks and leave z unset, hence at least one.
static int block_count() { return numBlockICCG < 1 ? 1 : numBlockICCG; }

// Every thread runs the forward part of its block; the backward part goes
// to the mirrored block, so thread 0 ends with the last rows.
static void sweep_per_thread(const _SWEEP_OPERATOR *op, const double *r, double *z, int thread,
                             int no_blocks) {
   // With 4 blocks thread 0 sweeps block 0 forward and block 3 backward, thread 1 blocks 1 and 2.
   // The barrier lets thread 3 finish block 3 before thread 0 reads it. Every thread of the team
   // must get here, or the others wait forever.
   sweep_block_forward(op, r, z, thread, no_blocks);
#pragma omp barrier
   sweep_block_backward(op, z, no_blocks - 1 - thread, no_blocks);
}

void icsolv_block(int n, const int *row_head_pointers, const int *index,
                  const int *no_elements_in_rows, const double *L, const double *Diag,
                  const double *r, double *z) {
   const _SWEEP_OPERATOR op =
       sweep_operator(n, row_head_pointers, index, no_elements_in_rows, L, Diag, &ic_factor_sweeps);
   sweep_blocks(&op, r, z, block_count());
}

// The rows follow from thread and no_blocks, not from the range passed in. numBlockICCG is not
// consulted, so the result matches icsolv_block when no_blocks equals its block count.
void icsolv_block_openmp(int n, const int *row_head_pointers, const int *index,
                         const int *no_elements_in_rows, const double *L, const double *Diag,
                         const double *r, double *z, int thread, int /*first*/, int /*end*/,
                         int no_blocks) {
   const _SWEEP_OPERATOR op =
       sweep_operator(n, row_head_pointers, index, no_elements_in_rows, L, Diag, &ic_factor_sweeps);
   sweep_per_thread(&op, r, z, thread, no_blocks);
}

static _SWEEP_OPERATOR gauss_seidel(int n, const int *row_head_pointers, const int *index,
                                    const int *no_elements_in_rows, const double *A) {
   return sweep_operator(n, row_head_pointers, index, no_elements_in_rows, A, nullptr,
                         &gauss_seidel_sweeps);
}

void symmetricGaussSeidelPreConditioning(int n, const int *row_head_pointers, const int *index,
                                         const int *no_elements_in_rows, const double *A,
                                         const double *r, double *z) {
   const _SWEEP_OPERATOR op = gauss_seidel(n, row_head_pointers, index, no_elements_in_rows, A);
   sweep_blocks(&op, r, z, 1);
}

void symmetricGaussSeidelPreConditioning_block(int n, const int *row_head_pointers,
                                               const int *index, const int *no_elements_in_rows,
                                               const double *A, const double *r, double *z,
                                               const double * /*unused*/) {
   const _SWEEP_OPERATOR op = gauss_seidel(n, row_head_pointers, index, no_elements_in_rows, A);
   sweep_blocks(&op, r, z, block_count());
}

void symmetricGaussSeidelPreConditioning_openmp(int n, const int *row_head_pointers,
                                                const int *index, const int *no_elements_in_rows,
                                                const double *A, const double *r, double *z,
                                                int thread, int /*first*/, int /*end*/,
                                                int no_blocks) {
   const _SWEEP_OPERATOR op = gauss_seidel(n, row_head_pointers, index, no_elements_in_rows, A);
   sweep_per_thread(&op, r, z, thread, no_blocks);
}

void symmetricGaussSeidelPreConditioning_eisenstat(int n, const int *row_head_pointers,
                                                   const int *index,
                                                   const int *no_elements_in_rows,
                                                   const double *A, const double *r, double *z) {
   const _SWEEP_OPERATOR op = gauss_seidel(n, row_head_pointers, index, no_elements_in_rows, A);
   // Scaling is included here, so the second half must not scale again.
   op.kind->forward(&op, r, z, 0, n, true);
}

void symmetricGaussSeidelPreConditioning_eisenstat_B(int n, const int *row_head_pointers,
                                                     const int *index,
                                                     const int *no_elements_in_rows,
                                                     const double *A, const double *r, double *z) {
   const _SWEEP_OPERATOR op = gauss_seidel(n, row_head_pointers, index, no_elements_in_rows, A);
   // The backward sweep works in place, so z has to start as r.
   for (int i = 0; i < n; i++) z[i] = r[i];
   op.kind->backward(&op, z, 0, n);
}

void diagonalICPreConditioning(int n, const int *row_head_pointers, const int *index,
                               const int *no_elements_in_rows, const double *A,
                               const double * /*unused*/, const double *c, const double *r,
                               double *z) {
   const _SWEEP_OPERATOR op = sweep_operator(n, row_head_pointers, index, no_elements_in_rows, A,
                                             c, &diagonal_ic_sweeps);
   sweep_blocks(&op, r, z, 1);
}
