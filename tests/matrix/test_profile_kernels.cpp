// Vector kernels and profile products against hand values and against the
// dense product of the same matrix.
#include <gtest/gtest.h>

#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/profile_kernels.h"

// Head pointers count from 0 but columns from 1, and the diagonal closes each row, with counts
// giving the entries before it. For x = (1, 1) the stored 1 serves both rows: 2 + 1 = 3 and 1 + 3
// = 4.
TEST(ProfileKernels, LowerProfileProductMirrorsTheStoredHalf) {
   // diag 2 and 3, off-diagonal 1: rows [0,1,3], columns [1,1,2], counts [0,1].
   const int rows[] = {0, 1, 3}, index[] = {1, 1, 2}, counts[] = {0, 1};
   const double A[] = {2, 1, 3};
   static const struct { double x[2], y[2]; } cases[] = {{{1, 1}, {3, 4}}, {{1, 0}, {2, 1}}};
   for (const auto &c : cases) {
      // The 99s show that the product overwrites y instead of adding to it.
      double y[2] = {99, 99};
      dprodm_c(2, rows, counts, index, A, c.x, y);
      EXPECT_EQ(y[0], c.y[0]);
      EXPECT_EQ(y[1], c.y[1]);
   }
   double untouched = 7.0;
   dprodm_c(0, rows, counts, index, A, cases[0].x, &untouched);
   EXPECT_EQ(untouched, 7.0);
}

// Values are stored as re, im pairs. The mirrored entry is used without conjugation; a Hermitian
// product would give -i in the first component.
TEST(ProfileKernels, ComplexProductIsSymmetricNotHermitian) {
   // [[1, i], [i, 1]] . [0, 1] = [i, 1].
   const int rows[] = {0, 1, 3}, index[] = {1, 1, 2}, counts[] = {0, 1};
   const double A[] = {1, 0, 0, 1, 1, 0};
   const double x[] = {0, 0, 1, 0};
   double y[4];
   dprodm_c_complex(2, rows, counts, index, A, x, y);
   EXPECT_EQ(std::vector<double>(y, y + 4), (std::vector<double>{0, 1, 1, 0}));
}

// The shuffled order scatters the couplings of the 64 rows, and the tolerance grows with the size
// of each true value.
TEST(ProfileKernels, LowerProfileProductEqualsTheDenseProduct) {
   ProfileMatrix a = laplacian_3d(4, true, shuffled_order(64, 7));
   std::vector<double> x(a.n), y(a.n);
   for (int i = 0; i < a.n; i++) x[i] = 0.1 * i - 2.0;
   dprodm_c(a.n, a.row_head_pointers.data(), a.no_elements_in_rows.data(), a.index.data(),
            a.values.data(), x.data(), y.data());
   const std::vector<double> truth = dense_product(a, x);
   for (int i = 0; i < a.n; i++) EXPECT_NEAR(y[i], truth[i], 1e-12 * (1 + std::abs(truth[i])));
}

TEST(ProfileKernels, AsymmetricProductAndItsTranspose) {
   // [[2, 3], [5, 7]]: row 1 holds (column 0, lower 5, upper 3); index from 0.
   const int index[] = {0, 0, 1}, counts[] = {0, 1};
   const double lower[] = {2, 5, 7}, upper[] = {2, 3, 7}, x[] = {1, 1};
   double y[2] = {0, 0};
   multi_matrix_vector(2, index, counts, nullptr, lower, upper, x, y, 1.0);
   EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{5, 12}));
   double t[2] = {0, 0};
   // Swapping the two triangles gives the transpose: 2 + 5 = 7 and 3 + 7 = 10.
   multi_matrix_vector_REAL(2, index, counts, nullptr, upper, lower, x, t, 1.0);
   EXPECT_EQ(std::vector<double>(t, t + 2), (std::vector<double>{7, 10}));
   // It adds: b - A x with h = -1.
   double r[2] = {5, 12};
   multi_matrix_vector(2, index, counts, nullptr, lower, upper, x, r, -1.0);
   EXPECT_EQ(std::vector<double>(r, r + 2), (std::vector<double>{0, 0}));
   const int one_index[] = {0}, one_count[] = {0};
   const double a[] = {4}, x1[] = {3};
   double y1[] = {1};
   // Dimension 0 leaves y at 1. The next call then adds 2 * 4 * 3 to it, giving 25.
   multi_matrix_vector_COMPLEX(0, one_index, one_count, nullptr, a, a, x1, y1, 1.0);
   EXPECT_EQ(y1[0], 1.0);
   multi_matrix_vector(1, one_index, one_count, nullptr, a, a, x1, y1, 2.0);
   EXPECT_EQ(y1[0], 25.0);
}

TEST(ProfileKernels, DotProducts) {
   const double a[] = {1, 2, 3}, b[] = {4, -5, 6};
   EXPECT_EQ(product_vector(3, a, b), 12.0);
   EXPECT_EQ(product_vector(0, a, b), 0.0);
   const double i[] = {0, 1};
   double re = 0, im = 0;
   product_complex_vector(1, i, i, &re, &im, 1.0);
   EXPECT_EQ(re, -1.0);
   EXPECT_EQ(im, 0.0);
   // No factor is conjugated, so i times i is -1, and the last argument scales it. The result
   // replaces re: adding to the earlier -1 would give 0, not 1.
   product_complex_vector(1, i, i, &re, &im, -1.0);
   EXPECT_EQ(re, 1.0);
   const double z[] = {3, 4, 1, 0};
   // This is the sum of squared moduli with no root taken: 9 + 16 + 1.
   EXPECT_EQ(abs_complex_vector(2, z), 26.0);
}
