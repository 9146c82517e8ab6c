// The small dense helpers of circuits and networks: the packed symmetric
// matrix and its elimination without pivoting, the Gauss-Jordan inverse
// with its determinant, and the symmetric eigen solver, each against
// closed forms and against residuals on random matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "matrix/dense_eigen.h"
#include "matrix/dense_inverse.h"
#include "matrix/symmetric_matrix.h"
#include "support/test_support.h"
#include "utility/allocate.h"

namespace {

// Draws all n x n entries uniformly from -1 to 1 before any mirroring, so a seed gives the same
// upper triangle whether or not the result is symmetric. The given diagonal is added on top: with
// 2n, each diagonal entry is at least 2n - 1 while the rest of its row sums to at most n - 1 in
// magnitude, which makes a symmetric matrix positive definite.
std::vector<std::vector<double>> random_matrix(int n, unsigned seed, bool symmetric,
                                               double diagonal) {
   std::mt19937 g(seed);
   std::uniform_real_distribution<double> u(-1.0, 1.0);
   std::vector<std::vector<double>> a(n, std::vector<double>(n));
   for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) a[i][j] = u(g);
   for (int i = 0; i < n; i++) {
      // Copies the upper triangle into the lower one; row i reads only entries above the diagonal,
      // which this loop never changes.
      if (symmetric)
         for (int j = 0; j < i; j++) a[i][j] = a[j][i];
      a[i][i] += diagonal;
   }
   return a;
}

// The determinant by elimination with partial pivoting, in the test.
double determinant(std::vector<std::vector<double>> a) {
   const int n = (int)a.size();
   double D = 1.0;
   for (int k = 0; k < n; k++) {
      int p = k;
      for (int i = k + 1; i < n; i++)
         if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
      // Each row exchange flips the determinant's sign, so D follows it.
      if (p != k) std::swap(a[p], a[k]), D = -D;
      D *= a[k][k];
      for (int i = k + 1; i < n; i++) {
         // Needs a non-zero pivot: a column of zeros from row k down would give 0 / 0, so callers
         // pass non-singular matrices only.
         const double f = a[i][k] / a[k][k];
         for (int j = k; j < n; j++) a[i][j] -= f * a[k][j];
      }
   }
   return D;
}

// Entry (i, j) goes to j * n + i, the layout in which the results are indexed below: {{4, 7}, {2,
// 6}} becomes 4, 2, 7, 6.
std::vector<double> by_columns(const std::vector<std::vector<double>> &a) {
   const int n = (int)a.size();
   std::vector<double> c((size_t)n * n);
   for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) c[(size_t)j * n + i] = a[i][j];
   return c;
}

// Leaves the inverse, by columns, in A and returns the determinant that matinv stores in D. D
// starts at -1, which matches none of the literal determinants expected below (10, 0 and 4), so a
// value left unwritten would show.
double inverse_of(const std::vector<std::vector<double>> &a, std::vector<double> *A) {
   const int n = (int)a.size();
   *A = by_columns(a);
   std::vector<int> L(n), M(n);
   double D = -1;
   matinv(A->data(), &n, &D, L.data(), M.data());
   return D;
}

}  // namespace

TEST(SymmetricMatrix, PackedStorageProductAndPrint) {
   // Order 4, row by row from the diagonal: row 0 takes positions 0 to 3 and row 1 starts at 4, so
   // (1, 2) is at 5. Swapped indices must reach the same place.
   EXPECT_EQ(symmetric_matrix_position(4, 2, 1), 5);
   EXPECT_EQ(symmetric_matrix_position(4, 1, 2), 5);
   _SYMMETRIC_MATRIX *m = create_symmetric_matrix(2);
   set_symmetric_matrix_component(m, 0, 0, 1.0);
   // Adding to an entry not set before also checks that a new matrix starts from zero there.
   add_symmetric_matrix_component(m, 1, 0, 2.0);
   set_symmetric_matrix_component(m, 1, 1, 3.0);
   EXPECT_EQ(get_symmetric_matrix_component(m, 0, 1), 2.0);
   FILE *f = tmpfile();
   print_symmetric_matrix(f, m);
   rewind(f);
   char text[100] = {};
   const size_t got = fread(text, 1, sizeof text - 1, f);
   fclose(f);
   EXPECT_EQ(std::string(text, got), "    1.00e+00\n    2.00e+00    3.00e+00\n");
   const double x[2] = {1, -1};
   double y[2];
   symmetric_matrix_multiplied_by_vector(m, x, y);
   // {{1, 2}, {2, 3}} times (1, -1) is (-1, -1); such small integers are exact in doubles, so
   // equality is required.
   EXPECT_EQ(y[0], -1.0);
   EXPECT_EQ(y[1], -1.0);
   double *full = convert_symmetric_to_full_matrix(m);
   EXPECT_EQ(full[1], 2.0);
   EXPECT_EQ(full[2], 2.0);
   // The full matrix is an allocation of its own that the caller releases, separately from the
   // packed one.
   FREE(&full, "full matrix");
   delete_symmetric_matrix_create(&m);
   EXPECT_EQ(m, nullptr);
   symmetric_matrix_test();
}

TEST(SymmetricMatrix, SolvesRandomSystemsAndReusesTheFactor) {
   for (int n : {1, 5, 20}) {
      // The diagonal of 2n keeps every pivot well away from zero, which elimination without
      // pivoting relies on.
      const auto a = random_matrix(n, 40u + n, true, 2.0 * n);
      _SYMMETRIC_MATRIX *m = create_symmetric_matrix(n);
      // Only j >= i is set, since (i, j) and (j, i) share one stored entry.
      for (int i = 0; i < n; i++)
         for (int j = i; j < n; j++) set_symmetric_matrix_component(m, i, j, a[i][j]);
      std::vector<double> x(n), b(n, 0.0);
      for (int i = 0; i < n; i++) x[i] = 1.0 + i;
      for (int i = 0; i < n; i++)
         for (int j = 0; j < n; j++) b[i] += a[i][j] * x[j];
      std::vector<double> first = b, second = b;
      solve_symmetric_matrix_equation(m, first.data(), 0);
      // The last argument 1 solves with the factor left in m by the call before. The right-hand
      // side is the same, so the two solutions must agree bit for bit.
      solve_symmetric_matrix_equation(m, second.data(), 1);
      for (int i = 0; i < n; i++) {
         EXPECT_NEAR(first[i], x[i], 1e-12 * n);
         EXPECT_EQ(second[i], first[i]);
      }
      delete_symmetric_matrix_create(&m);
   }
}

TEST(SymmetricMatrix, SingularAndEmptyMatricesStop) {
   // Packed rows of the upper triangle. In the first case the second pivot is 4 - 2 * 2 / 1 = 0;
   // in the second, 1e-11 is not zero but is still taken as singular. The k in the messages counts
   // from 1.
   static const struct {
      const char         *name;
      int                 n;
      std::vector<double> packed;
      const char         *out, *err;
   } cases[] = {
       {"second pivot 0", 3, {1, 2, 0, 4, 1, 5}, "", "*** Symmetric matrix  is singular at k=2. Job is stopped. **** \n"},
       {"first pivot 1e-11", 2, {1e-11, 0, 1}, "", "*** Symmetric matrix  is singular at k=1. Job is stopped. **** \n"},
       {"order 0", 0, {}, "  (SUBR. SLU1)  INVALID ARGUMENT.  N1, N =",
        "*** Symmetric matrix dimension( 0 ) is less than 0. Job is stopped. **** \n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // The solver ends the process on these inputs, so each case runs in a child whose exit
      // status and output can be examined.
      const ChildResult child = run_in_child([&] {
         _SYMMETRIC_MATRIX *m = create_symmetric_matrix(c.n);
         for (size_t k = 0; k < c.packed.size(); k++) m->a[k] = c.packed[k];
         // One element more than the order, so that order 0 still passes a real array.
         std::vector<double> b(c.n + 1, 1.0);
         solve_symmetric_matrix_equation(m, b.data(), 0);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.out.find(c.out), std::string::npos) << child.out;
      EXPECT_NE(child.err.find(c.err), std::string::npos) << child.err;
   }
}

TEST(DenseInverse, HandCasesPivotingAndRandomMatrices) {
   std::vector<double> A;
   EXPECT_DOUBLE_EQ(inverse_of({{4, 7}, {2, 6}}, &A), 10.0);
   // The inverse {{0.6, -0.7}, {-0.2, 0.4}}, listed by columns.
   const double expected[4] = {0.6, -0.2, -0.7, 0.4};
   for (int k = 0; k < 4; k++) EXPECT_NEAR(A[k], expected[k], 1e-15);

   // The largest entry off the diagonal makes both exchanges.
   const std::vector<std::vector<double>> off = {{1, 2, 0}, {0, 1, 9}, {3, 0, 1}};
   // Here 9 in row 1, column 2 is the largest entry, and the determinant is 1 * 1 + 2 * 27 = 55.
   EXPECT_NEAR(inverse_of(off, &A), determinant(off), 1e-12);
   for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
         double s = 0;
         for (int k = 0; k < 3; k++) s += off[i][k] * A[(size_t)j * 3 + k];
         EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
      }

   // A singular matrix is reported by a determinant of 0 rather than by ending the process, and
   // the array must hold zeros, not NaN.
   EXPECT_EQ(inverse_of({{0, 0}, {0, 0}}, &A), 0.0);
   EXPECT_EQ(A, std::vector<double>(4, 0.0));
   EXPECT_EQ(inverse_of({{4}}, &A), 4.0);
   EXPECT_EQ(A[0], 0.25);

   for (int n : {2, 7, 30}) {
      const auto a = random_matrix(n, 7u * n, false, 0.0);
      const double D = inverse_of(a, &A);
      // The tolerance scales with D because determinants of random matrices differ widely in size
      // with n.
      EXPECT_NEAR(D, determinant(a), 1e-10 * std::fabs(D));
      for (int i = 0; i < n; i++)
         for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++) s += a[i][k] * A[(size_t)j * n + k];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-11);
         }
   }
}

TEST(DenseEigen, ClosedFormsAndMessages) {
   {
      // The eigenvalues have sum 8/15 and product 1/240, which gives (16 ± sqrt(241)) / 60. The
      // work array holds 6 doubles per row and iwork one int per row.
      double A[4] = {1.0 / 3, 1.0 / 4, 1.0 / 4, 1.0 / 5}, E[2], V[4], work[12], eps = -1;
      int iwork[2];
      const int n = 2, ne = 2, nv = 2;
      deigrs(A, &n, &n, &ne, &nv, &n, &eps, work, iwork, E, V);
      // A negative eps is replaced, in the caller's variable, by the default 1e-7.
      EXPECT_EQ(eps, 1e-7);
      EXPECT_NEAR(E[0], (16 + std::sqrt(241.0)) / 60, 1e-15);
      EXPECT_NEAR(E[1], (16 - std::sqrt(241.0)) / 60, 1e-15);
      // The sign of NE selects the order: positive gives the largest value first, negative the
      // smallest first.
      const int ascending = -2;
      double B[4] = {1.0 / 3, 1.0 / 4, 1.0 / 4, 1.0 / 5};
      deigrs(B, &n, &n, &ascending, &nv, &n, &eps, work, iwork, E, V);
      EXPECT_NEAR(E[0], (16 - std::sqrt(241.0)) / 60, 1e-15);
      // First row of (A - E I) v = 0, which ties the vector to its own eigenvalue whatever its
      // length or sign.
      EXPECT_NEAR(V[0] * (1.0 / 3 - E[0]) + V[1] / 4, 0.0, 1e-14);
   }
   {
      // V starts at 0, so the expected 1 must have been written by the call.
      double A[1] = {7}, E[1], V[1] = {0}, work[6], eps = 1e-7;
      int iwork[1];
      const int one = 1;
      deigrs(A, &one, &one, &one, &one, &one, &eps, work, iwork, E, V);
      EXPECT_EQ(E[0], 7.0);
      EXPECT_EQ(V[0], 1.0);
   }
   const ChildResult messages = run_in_child([] {
      double A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, E[3] = {5, 5, 5}, V[9], work[18], eps = 1e-7;
      int iwork[3];
      const int n = 3, zero = 0, two = 2, three = 3;
      deigrs(A, &n, &n, &zero, &zero, &n, &eps, work, iwork, E, V);
      deigrs(A, &n, &n, &two, &three, &n, &eps, work, iwork, E, V);
      // The identity has only the eigenvalue 1 and E was preset to 5, so a printed 0 can come only
      // from the calls clearing it.
      printf("%g\n", E[0]);
   });
   EXPECT_EQ(messages.status, 0);
   EXPECT_NE(messages.err.find("(SUBR. DEIGRS) NE=    0, NE SHOULD BE NON-ZERO. RETURN WITH NO "
                               "CALCULATION.\n"),
             std::string::npos)
       << messages.err;
   EXPECT_NE(messages.err.find("(SUBR. DEIGRS) NV=    3, NE=    2, N=    3, N1=    3,\n"),
             std::string::npos)
       << messages.err;
   EXPECT_EQ(messages.out, "0\n");
   EXPECT_EQ(run_in_child([] { eigen_test(); }).status, 1);
}

TEST(DenseEigen, TridiagonalSpectrumAndRepeatedValues) {
   const int n = 20;
   std::vector<double> A((size_t)n * n, 0.0), E(n), V((size_t)n * n);
   for (int i = 0; i < n; i++) {
      A[(size_t)i * n + i] = 2.0;
      if (i > 0) A[(size_t)i * n + i - 1] = A[(size_t)(i - 1) * n + i] = -1.0;
   }
   eigen_calc(n, A.data(), 0.0, E.data(), V.data());
   const double pi = std::acos(-1.0);
   for (int k = 1; k <= n; k++) {
      // Descending: the k-th value is the (n + 1 - k)-th of the closed form.
      const int m = n + 1 - k;
      EXPECT_NEAR(E[k - 1], 2.0 - 2.0 * std::cos(m * pi / (n + 1)), 1e-12);
      const double *v = &V[(size_t)(k - 1) * n];
      // An eigenvector is fixed only up to a factor, so the first component supplies it. The
      // divisor is never zero, as m runs from 1 to n.
      const double scale = v[0] / std::sin(m * pi / (n + 1));
      for (int j = 1; j <= n; j++) EXPECT_NEAR(v[j - 1], scale * std::sin(j * m * pi / (n + 1)), 1e-9);
   }

   // The identity: three equal values, three orthonormal vectors.
   double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, e3[3], v3[9];
   // With equal eigenvalues any orthonormal basis is valid, so only the dot products are checked,
   // not the components.
   eigen_calc(3, I, 1e-7, e3, v3);
   for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) {
         double dot = 0;
         for (int i = 0; i < 3; i++) dot += v3[a * 3 + i] * v3[b * 3 + i];
         EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
      }

   // NV < 0: every vector's largest component is exactly 1.
   const auto r = random_matrix(6, 5, true, 0.0);
   std::vector<double> R = by_columns(r), work(36), E6(6), V6(36);
   std::vector<int> iwork(6);
   // A negative count asks for the same number of vectors, scaled by the largest component instead
   // of to unit length.
   const int six = 6, nv = -6;
   double eps = 1e-12;
   deigrs(R.data(), &six, &six, &six, &nv, &six, &eps, work.data(), iwork.data(), E6.data(),
          V6.data());
   for (int k = 0; k < 6; k++) {
      double big = 0;
      for (int i = 0; i < 6; i++) big = std::max(big, std::fabs(V6[k * 6 + i]));
      EXPECT_EQ(big, 1.0);
   }
}

TEST(DenseEigen, RandomSymmetricMatrices) {
   for (int n : {3, 10, 25, 60}) {
      SCOPED_TRACE(n);
      const auto a = random_matrix(n, 100u + n, true, 0.0);
      // The solver works on a copy, so the residuals below use the untouched matrix a.
      std::vector<double> A = by_columns(a), E(n), V((size_t)n * n);
      eigen_calc(n, A.data(), 0.0, E.data(), V.data());
      double norm = 0, trace = 0, sum = 0;
      for (int i = 0; i < n; i++) {
         trace += a[i][i];
         sum += E[i];
         for (int j = 0; j < n; j++) norm += a[i][j] * a[i][j];
      }
      norm = std::sqrt(norm);
      // The eigenvalues of a symmetric matrix sum to its trace; the Frobenius norm sets the scale
      // of the tolerance.
      EXPECT_NEAR(sum, trace, 1e-10 * norm);
      for (int k = 0; k < n; k++) {
         const double *v = &V[(size_t)k * n];
         double residual = 0;
         for (int i = 0; i < n; i++) {
            double av = 0;
            for (int j = 0; j < n; j++) av += a[i][j] * v[j];
            residual += (av - E[k] * v[i]) * (av - E[k] * v[i]);
         }
         EXPECT_LE(std::sqrt(residual), 1e-10 * norm);
         // Pairs with l <= k suffice because the dot product is symmetric; l == k checks unit
         // length.
         for (int l = 0; l <= k; l++) {
            double dot = 0;
            for (int i = 0; i < n; i++) dot += v[i] * V[(size_t)l * n + i];
            EXPECT_NEAR(dot, l == k ? 1.0 : 0.0, 1e-10);
         }
      }
   }
}
