// matrix/symmetric_matrix.cpp
// The factor overwrites the packed triangle with U of A = U^T diag(U)^-1 U,
// so one array serves the matrix and then its factor.
#include "matrix/symmetric_matrix.h"

#include <cmath>

#include "utility/allocate.h"
#include "utility/exit.h"
#include "utility/files.h"

// Keeps one triangle of a symmetric matrix in a single array and solves dense systems in it. The
// 0-based accessors order the index pair first, so (i, j) and (j, i) share a slot: with n = 4, (2,
// 1) gives low 1, high 2 and slot 1 x 6 / 2 + 2 = 5. Entries are set or added first; the solver
// then turns the array into its factor and substitutes through it, after which the accessors and
// the product read the factor, not the matrix.
int symmetric_matrix_position(int n, int i, int j) {
   const int low = i < j ? i : j, high = i < j ? j : i;
   return low * (2 * n - low - 1) / 2 + high;
}

static unsigned long packed_size(int n) { return (unsigned long)n * (unsigned long)(n + 1) / 2; }

_SYMMETRIC_MATRIX *create_symmetric_matrix(int n) {
   _SYMMETRIC_MATRIX *m = static_cast<_SYMMETRIC_MATRIX *>(
       CALLOC(1, sizeof(_SYMMETRIC_MATRIX), "(SYMMETRIC_MATRIX *) matrix"));
   m->n = n;
   m->a = double_allocate(packed_size(n), "matrix->a");
   zero_clear_symmetric_matrix(m);
   return m;
}

void delete_symmetric_matrix_create(_SYMMETRIC_MATRIX **matrix) {
   if (*matrix == nullptr) return;
   FREE(&(*matrix)->a, "matrix->a");
   FREE(matrix, "(SYMMETRIC_MATRIX *) matrix");
}

void zero_clear_symmetric_matrix(_SYMMETRIC_MATRIX *matrix) {
   for (unsigned long k = 0; k < packed_size(matrix->n); k++) matrix->a[k] = 0.0;
}

void set_symmetric_matrix_component(_SYMMETRIC_MATRIX *matrix, int i, int j, double value) {
   matrix->a[symmetric_matrix_position(matrix->n, i, j)] = value;
}

// A coupling added as both (i, j) and (j, i) counts twice, since both land in the same slot.
void add_symmetric_matrix_component(_SYMMETRIC_MATRIX *matrix, int i, int j, double value) {
   matrix->a[symmetric_matrix_position(matrix->n, i, j)] += value;
}

double get_symmetric_matrix_component(const _SYMMETRIC_MATRIX *matrix, int i, int j) {
   return matrix->a[symmetric_matrix_position(matrix->n, i, j)];
}

double *convert_symmetric_to_full_matrix(const _SYMMETRIC_MATRIX *matrix) {
   const int n = matrix->n;
   double *full = double_allocate((unsigned long)n * (unsigned long)n, "full matrix");
   for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) full[(size_t)i * n + j] = get_symmetric_matrix_component(matrix, i, j);
   return full;
}

void print_symmetric_matrix(FILE *stream, const _SYMMETRIC_MATRIX *matrix) {
   for (int i = 0; i < matrix->n; i++) {
      for (int j = 0; j <= i; j++) fprintf(stream, "%12.2e", get_symmetric_matrix_component(matrix, j, i));
      fputc('\n', stream);
   }
}

// y is cleared before x is read, so the two must be different arrays. Each stored off-diagonal
// entry serves row i and, mirrored, row j.
void symmetric_matrix_multiplied_by_vector(const _SYMMETRIC_MATRIX *matrix, const double *x,
                                           double *y) {
   const int n = matrix->n;
   for (int i = 0; i < n; i++) y[i] = 0.0;
   for (int i = 0; i < n; i++) {
      y[i] += get_symmetric_matrix_component(matrix, i, i) * x[i];
      for (int j = i + 1; j < n; j++) {
         const double a = get_symmetric_matrix_component(matrix, i, j);
         y[i] += a * x[j];
         y[j] += a * x[i];
      }
   }
}

// Entry (k, j), both from 1 and k <= j, of rows laid out by N1.
static inline double &at(double *A, int N1, int k, int j) {
   // Same slot as symmetric_matrix_position with both indices one lower: N1 = 4, (2, 3) gives 4 -
   // 0 + 1 = 5.
   return A[(size_t)(k - 1) * N1 - (size_t)(k - 1) * (k - 2) / 2 + (j - k)];
}
static inline double at(const double *A, int N1, int k, int j) {
   return A[(size_t)(k - 1) * N1 - (size_t)(k - 1) * (k - 2) / 2 + (j - k)];
}

void slu1(double *A, const int *N, const int *N1, double *EPS, double *work, int *IER) {
   if (*EPS < 0.0) *EPS = 3.52e-15;
   const int n = *N, n1 = *N1;
   if (n1 < n || n < 1) {
      *IER = -1;
      printf("  (SUBR. SLU1)  INVALID ARGUMENT.  N1, N = %d %d\n", n1, n);
      return;
   }
   for (int k = 1; k <= n; k++) {
      const double p = at(A, n1, k, k);
      // The limit is absolute, not relative to the size of the entries. Leaving here at k > 1
      // keeps the eliminations already made, so the original matrix is gone.
      if (std::fabs(p) <= *EPS) {
         *IER = k;
         return;
      }
      // work takes the pivot row divided by p; the row itself stays unscaled, because it is
      // already row k of U and the update below needs both forms.
      for (int j = k + 1; j <= n; j++) work[j - 1] = at(A, n1, k, j) / p;
      for (int i = k + 1; i <= n; i++) {
         const double aki = at(A, n1, k, i);
         for (int j = i; j <= n; j++) at(A, n1, i, j) -= aki * work[j - 1];
      }
   }
   *IER = 0;
}

// Forward through the transposed factor, then back through U, overwriting B. For A = (4 2; 2 3)
// slu1 leaves 4, 2, 2; B = (8, 7) becomes (8, 7 - 2 x 8/4) = (8, 3), then x2 = 3/2 = 1.5 and x1 =
// (8 - 2 x 1.5)/4 = 1.25.
void sslv1(const double *A, const int *N, const int *N1, double *B) {
   const int n = *N, n1 = *N1;
   for (int k = 1; k < n; k++) {
      const double t = B[k - 1] / at(A, n1, k, k);
      for (int j = k + 1; j <= n; j++) B[j - 1] -= at(A, n1, k, j) * t;
   }
   for (int k = n; k >= 1; k--) {
      double sum = B[k - 1];
      for (int j = k + 1; j <= n; j++) sum -= at(A, n1, k, j) * B[j - 1];
      B[k - 1] = sum / at(A, n1, k, k);
   }
}

static void factorise_or_stop(_SYMMETRIC_MATRIX *matrix) {
   const int n = matrix->n;
   // At least one value is requested, so an order below 1 still reaches the argument check in slu1
   // and its own message.
   double *work = double_allocate((unsigned long)(n > 0 ? n : 1), "work in solve_symmetric_matrix_equation");
   double eps = 1e-10;
   int ier = 0;
   slu1(matrix->a, &n, &n, &eps, work, &ier);
   FREE(&work, "work in solve_symmetric_matrix_equation");
   if (ier == -1) {
      error_message("*** Symmetric matrix dimension( %d ) is less than 0. Job is stopped. **** \n", n);
      EXIT(1);
   }
   if (ier > 0) {
      error_message("*** Symmetric matrix  is singular at k=%d. Job is stopped. **** \n", ier);
      EXIT(1);
   }
}

void solve_symmetric_matrix_equation(_SYMMETRIC_MATRIX *matrix, double *b,
                                     unsigned short factorised) {
   // Pass 0 once per assembled matrix and nonzero for further right-hand sides; a second 0 would
   // eliminate the factor again.
   if (factorised == 0) factorise_or_stop(matrix);
   sslv1(matrix->a, &matrix->n, &matrix->n, b);
}

void symmetric_matrix_test() {
   const int n = 10;
   _SYMMETRIC_MATRIX *m = create_symmetric_matrix(n);
   for (int i = 0; i < n; i++)
      for (int j = i; j < n; j++) set_symmetric_matrix_component(m, i, j, 10.0 - j);
   double *x = double_allocate(n, "x"), *b = double_allocate(n, "b");
   for (int i = 0; i < n; i++) x[i] = 1.0;
   // b is the product with a vector of ones, so the solve should bring b back to ones up to
   // rounding.
   symmetric_matrix_multiplied_by_vector(m, x, b);
   solve_symmetric_matrix_equation(m, b, 0);
   FREE(&x, "x");
   FREE(&b, "b");
   delete_symmetric_matrix_create(&m);
}
