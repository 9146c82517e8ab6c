// solver/incomplete_lu.cpp
// One factorisation kernel serves the real, complex and block forms: a row
// is eliminated by merging it with each earlier row it couples to (both
// sorted by column), so no dense work row is needed. What differs is the
// pivot guard and, for the block form, the couplings it drops.
#include "solver/incomplete_lu.h"

#include <cstdio>

#include "matrix/profile_kernels.h"
#include "matrix/scalar_view.h"
#include "settings/run_settings.h"
#include "utility/files.h"

namespace {

struct _ILU_PATTERN {
   int        n;
   const int *row_head_pointers, *index;
};

inline double reciprocal(double d) { return 1.0 / d; }
inline COMPLEX reciprocal(COMPLEX d) { return COMPLEX{1.0, 0.0} / d; }

// The real guard retries a small pivot of a row with a positive shifted
// diagonal up to alpha 5; the complex guard looks at the real part of a
// diagonal whose parts share a sign, up to alpha 50, and shifts only a
// diagonal with a real part.
inline double shifted(double a, double alpha) { return alpha * a; }
inline COMPLEX shifted(COMPLEX a, double alpha) { return a.re != 0.0 ? alpha * a : a; }
inline bool needs_larger_shift(double d, double a, double alpha) {
   return d < 1e-6 && alpha * a > 0.0 && alpha < 5.0;
}
inline bool needs_larger_shift(COMPLEX d, COMPLEX a, double alpha) {
   return a.re * a.im > 0.0 && d.re < 0.1 * a.re && alpha < 50.0;
}

// Entry k of row i, column j: subtracts the products of the entries row i
// and row j share, then divides the lower multiplier by d_j.
template <typename SCALAR>
void eliminate_entry(const _ILU_PATTERN &p, int row_first, int k, SCALAR *L, SCALAR *U) {
   const int j = p.index[k];
   const int j_first = p.row_head_pointers[j], j_diagonal = p.row_head_pointers[j + 1] - 1;
   int m = row_first, l = j_first;
   while (l < j_diagonal && m < k) {
      const int cm = p.index[m], cl = p.index[l];
      if (cm == cl) {
         L[k] -= L[m] * U[l];
         U[k] -= U[m] * L[l];
         m++, l++;
      } else if (cm < cl) {
         m++;
      } else {
         l++;
      }
   }
   L[k] = L[k] * U[j_diagonal];
}

// Rows [first, end) with the current alpha. Couplings to columns below
// drop_below are dropped and compensated. False when a pivot asks for a
// larger alpha (already raised and stored).
template <typename SCALAR>
bool factorise_rows(const _ILU_PATTERN &p, int first, int end, int drop_below, SCALAR *L,
                    SCALAR *U, double *alpha, int fixed, int *dropped) {
   for (int i = first; i < end; i++) {
      const int row_first = p.row_head_pointers[i], q = p.row_head_pointers[i + 1] - 1;
      const SCALAR a_ii = U[q];
      SCALAR a = a_ii;
      L[q] = real_value<SCALAR>(1.0);
      for (int k = row_first; k < q; k++) {
         if (p.index[k] < drop_below) {
            L[k] = SCALAR(), U[k] = SCALAR();
            a += real_value<SCALAR>(0.001);
            ++*dropped;
            continue;
         }
         eliminate_entry(p, row_first, k, L, U);
      }
      SCALAR d = shifted(a, *alpha);
      for (int k = row_first; k < q; k++) d -= L[k] * U[k];
      if (fixed == 0 && needs_larger_shift(d, a_ii, *alpha)) {
         *alpha += 0.01;
         return false;
      }
      L[q] = real_value<SCALAR>(1.0);
      U[q] = reciprocal(d);
   }
   return true;
}

template <typename SCALAR>
void copy_values(int nnz, const SCALAR *lower, const SCALAR *upper, SCALAR *L, SCALAR *U) {
   for (int k = 0; k < nnz; k++) L[k] = lower[k], U[k] = upper[k];
}

template <typename SCALAR>
void factorise(const _ILU_PATTERN &p, int nnz, const SCALAR *lower, const SCALAR *upper,
               SCALAR *L, SCALAR *U, double *alpha, int fixed) {
   if (*alpha < 1.0) *alpha = 1.0;
   int unused = 0;
   do copy_values(nnz, lower, upper, L, U);
   while (!factorise_rows(p, 0, p.n, 0, L, U, alpha, fixed, &unused));
}

// Forward sweep of rows [first, end) over columns from `from`: L-hat y = r.
void forward_rows(const int *index, const int *row_head_pointers, const double *L,
                  const double *r, double *z, int first, int end, int from) {
   for (int i = first; i < end; i++) {
      const int q = row_head_pointers[i + 1] - 1;
      double sum = r[i];
      for (int k = row_head_pointers[i]; k < q; k++)
         if (index[k] >= from) sum -= L[k] * z[index[k]];
      z[i] = sum * L[q];
   }
}

// Backward sweep of rows [first, end), descending, over columns from `from`.
void backward_rows(const int *index, const int *row_head_pointers, const double *U, double *z,
                   int first, int end, int from) {
   for (int i = end - 1; i >= first; i--) {
      const int q = row_head_pointers[i + 1] - 1;
      z[i] *= U[q];
      const double zi = z[i];
      for (int k = row_head_pointers[i]; k < q; k++)
         if (index[k] >= from) z[index[k]] -= U[k] * zi;
   }
}

template <typename SCALAR>
void substitute(int n, int nnz, const int *index, const int *no_elements_in_rows,
                const SCALAR *L, const SCALAR *U, const SCALAR *r, SCALAR *z) {
   if (n <= 0) return;
   z[0] = r[0] * L[0];
   for (int i = 1, k = 1; i < n; i++) {
      SCALAR sum = r[i];
      for (const int q = k + no_elements_in_rows[i]; k < q; k++) sum -= L[k] * z[index[k]];
      z[i] = sum * L[k++];
   }
   // Backward from the end of the arrays, column by column.
   for (int i = n - 1, cursor = nnz; i >= 1; i--) {
      const int q = cursor - 1;
      cursor = q - no_elements_in_rows[i];
      z[i] = z[i] * U[q];
      const SCALAR zi = z[i];
      for (int k = cursor; k < q; k++) z[index[k]] -= U[k] * zi;
   }
   z[0] = z[0] * U[0];
}

}  // namespace

void ILU_decomposition(int n, int nnz, const int *row_head_pointers,
                       const int * /*no_elements_in_rows*/, const int *index, const double *lower,
                       const double *upper, double *L, double *U, double *alpha, int fixed) {
   factorise(_ILU_PATTERN{n, row_head_pointers, index}, nnz, lower, upper, L, U, alpha, fixed);
}

void ILU_decomposition_complex(int n, int nnz, const int *row_head_pointers,
                               const int * /*no_elements_in_rows*/, const int *index,
                               const double *lower, const double *upper, double *L, double *U,
                               double *alpha, int fixed) {
   factorise(_ILU_PATTERN{n, row_head_pointers, index}, nnz, as_complex(lower),
             as_complex(upper), as_complex(L), as_complex(U), alpha, fixed);
}

// A block whose pivot asks for more shift gives up its remaining rows; the
// later blocks of the pass already use the raised alpha, and the pass is
// repeated whole.
void ILU_decomposition_block(int n, int nnz, const int *row_head_pointers,
                             const int * /*no_elements_in_rows*/, const int *index,
                             const double *lower, const double *upper, double *L, double *U,
                             double *alpha, int fixed) {
   const _ILU_PATTERN p = {n, row_head_pointers, index};
   const int B = numBlockICCG < 1 ? 1 : numBlockICCG;
   if (*alpha < 1.0) *alpha = 1.0;
   int dropped;
   bool repeat;
   do {
      copy_values(nnz, lower, upper, L, U);
      dropped = 0;
      repeat = false;
      for (int b = 0; b < B; b++) {
         const _ROW_BLOCK rows = row_block(b, B, n);
         if (!factorise_rows(p, rows.first, rows.end, rows.first, L, U, alpha, fixed, &dropped))
            repeat = true;
      }
   } while (repeat);
   if (FILE *check = check_stream()) {
      fprintf(check, "No. of dropping elements =%d\n", dropped);
      fflush(check);
   }
}

void inverse_LDU_vector(int n, int nnz, const int *index, const int *no_elements_in_rows,
                        const int * /*row_head_pointers*/, const double *L, const double *U,
                        const double *r, double *z) {
   substitute(n, nnz, index, no_elements_in_rows, L, U, r, z);
}

void inverse_LDU_vector_complex(int n, int nnz, const int *index, const int *no_elements_in_rows,
                                const int * /*row_head_pointers*/, const double *L,
                                const double *U, const double *r, double *z) {
   substitute(n, nnz, index, no_elements_in_rows, as_complex(L), as_complex(U), as_complex(r),
              as_complex(z));
}

// The forward sweep of a block reads only rows of its own block, already
// swept by the same thread; the backward sweep of block b (taken by thread
// no_blocks - 1 - b, so thread 0 is not always the busiest) needs block b
// swept forward, hence the one barrier.
void inverse_LDU_vector_openmp(int n, int /*nnz*/, const int *index,
                               const int * /*no_elements_in_rows*/, const int *row_head_pointers,
                               const double *L, const double *U, const double *r, double *z,
                               int thread, int first, int end, int no_blocks) {
   forward_rows(index, row_head_pointers, L, r, z, first, end, first);
#pragma omp barrier
   const _ROW_BLOCK back = row_block(no_blocks - 1 - thread, no_blocks, n);
   backward_rows(index, row_head_pointers, U, z, back.first, back.end, back.first);
}

void inverse_LDU_vector_openmp_in(int n, int /*nnz*/, const int *index,
                                  const int * /*no_elements_in_rows*/,
                                  const int *row_head_pointers, const double *L, const double *U,
                                  const double *r, double *z, int no_blocks) {
   for (int b = 0; b < no_blocks; b++) {
      const _ROW_BLOCK rows = row_block(b, no_blocks, n);
      forward_rows(index, row_head_pointers, L, r, z, rows.first, rows.end, rows.first);
   }
   for (int b = no_blocks - 1; b >= 0; b--) {
      const _ROW_BLOCK rows = row_block(b, no_blocks, n);
      backward_rows(index, row_head_pointers, U, z, rows.first, rows.end, rows.first);
   }
}
