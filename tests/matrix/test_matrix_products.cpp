// Products on a whole matrix for right-hand sides and residuals: the masks,
// the residual with either storage, and the scaled squared norms.
#include <gtest/gtest.h>

#include <vector>

#include "matrix/matrix_products.h"
#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"

// [[2, 3], [5, 7]] asymmetric: lower holds 5 below, upper 3 above.
struct TwoByTwo {
   ProfileMatrix       pattern = profile_from_rows({{{0, 2.0}}, {{0, 5.0}, {1, 7.0}}});
   _MATRIX_PROFILE     view = pattern.profile();
   // The slots stand for (1, 1), (2, 1) and (2, 2). The upper array keeps entry (1, 2) in the slot
   // of (2, 1), and both arrays carry the diagonal.
   std::vector<double> lower{2, 5, 7}, upper{2, 3, 7};
   // Points into this struct's own members, so a copy of the struct would still use the arrays of
   // the original.
   _SPARSE_MATRIX      m = {};
   TwoByTwo() {
      m.no_unknowns = 2;
      m.no_nonzeros = 3;
      m.profile = &view;
      m.matrix_lower = lower.data();
      m.matrix_upper = upper.data();
   }
};

TEST(MatrixProducts, AsymmetricMaskWeighsUnmaskedUnknownsByTheThetaRatio) {
   // The weight is -(1 - theta) / theta: 0.5 gives -1, and 2/3 gives -(1/3) / (2/3) = -0.5.
   static const struct { double theta, weight; } cases[] = {{0.5, -1.0}, {2.0 / 3.0, -0.5}};
   for (const auto &c : cases) {
      SCOPED_TRACE(c.theta);
      theta_method_theta = c.theta;
      TwoByTwo a;
      a.m.asymmetric = 1;
      const double x[] = {1, 1};
      const unsigned char mask[] = {1, 0};
      // The 100s must vanish, because the last argument 1 clears y first. With theta 0.5 the
      // results are 2 - 3 = -1 and 5 - 7 = -2.
      double y[2] = {100, 100};
      product_of_asymmetric_matrix_and_vector(&a.m, x, y, mask, 1);
      EXPECT_NEAR(y[0], 2 + 3 * c.weight, 1e-15);
      EXPECT_NEAR(y[1], 5 + 7 * c.weight, 1e-15);
      const unsigned char all[] = {1, 1};
      // With both unknowns masked the weights are 1, and the last argument 0 adds the row sums 5
      // and 12 to what the first product left.
      product_of_asymmetric_matrix_and_vector(&a.m, x, y, all, 0);
      EXPECT_NEAR(y[0], 2 + 3 * c.weight + 5, 1e-15);
      EXPECT_NEAR(y[1], 5 + 7 * c.weight + 12, 1e-15);
   }
}

TEST(MatrixProducts, SymmetricProductWeighsByTheMaskByteAndAddsUnlessCleared) {
   ProfileMatrix s = profile_from_dense({{2, 1}, {1, 3}});
   _MATRIX_PROFILE view = s.profile();
   _SPARSE_MATRIX m = {};
   m.no_unknowns = 2;
   m.profile = &view;
   m.matrix_lower = s.values.data();
   const double x[] = {1, 1};
   double y[2] = {10, 10};
   product_of_matrix_and_vector(&m, x, y, nullptr, 0);
   EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{13, 14}));
   const unsigned char mask[] = {0, 1};
   // Mask byte 0 drops the first unknown, so column 2 alone is left, [1, 3], and the earlier 13
   // and 14 are cleared.
   product_of_matrix_and_vector(&m, x, y, mask, 1);
   EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{1, 3}));
   // This form overwrites y: adding to the {1, 3} already there would give {4, 7}.
   product_of_matrix_and_double_vector(2, s.row_head_pointers.data(), s.index.data(),
                                       s.values.data(), x, y);
   EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{3, 4}));
}

TEST(MatrixProducts, ResidualWithEitherStorageLeavesThePatternAsItWas) {
   TwoByTwo a;
   a.m.asymmetric = 1;
   const std::vector<int> columns = a.pattern.index;
   const double x[] = {1, 2};
   // y starts as the product itself, 2 + 3 * 2 = 8 and 5 + 7 * 2 = 19, so the residual is exactly
   // zero. Reading 5 from the lower array for entry (1, 2) would leave 8 - 12 = -4.
   double y[2] = {8, 19};
   minus_product_of_matrix_and_vector_for_symmetric_profile(2, &a.m, x, y);
   EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{0, 0}));
   EXPECT_EQ(a.pattern.index, columns);

   ProfileMatrix s = laplacian_3d(3, true);
   _MATRIX_PROFILE view = s.profile();
   _SPARSE_MATRIX m = {};
   m.no_unknowns = s.n;
   m.profile = &view;
   m.matrix_lower = s.values.data();
   std::vector<double> v(s.n), r(s.n, 0.0);
   // v runs through 1 to 5 and repeats, so that a mixed-up column changes the sums; r starts at
   // zero and ends as minus the product.
   for (int i = 0; i < s.n; i++) v[i] = 1.0 + i % 5;
   minus_product_of_matrix_and_vector_for_symmetric_profile(s.n, &m, v.data(), r.data());
   const std::vector<double> truth = dense_product(s, v);
   for (int i = 0; i < s.n; i++) EXPECT_NEAR(r[i], -truth[i], 1e-12);

   // Complex symmetric: [[1, i], [i, 1]] . [1, i] = [0, 2i].
   ProfileMatrix c = profile_from_rows({{{0, 0.0}}, {{0, 0.0}, {1, 0.0}}});
   _MATRIX_PROFILE cview = c.profile();
   // Real and imaginary parts alternate, one pair per slot: 1, i, 1. Row 2 gives i * 1 + 1 * i =
   // 2i, which w holds beforehand.
   std::vector<double> values{1, 0, 0, 1, 1, 0};
   _SPARSE_MATRIX cm = {};
   cm.profile = &cview;
   cm.matrix_lower = values.data();
   const double z[] = {1, 0, 0, 1};
   double w[4] = {0, 0, 0, 2};
   minus_product_of_complex_matrix_and_vector_for_symmetric_profile(2, &cm, z, w);
   EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{0, 0, 0, 0}));

   // Full rows: y -= [[1, 2], [3, 4]] [1, 1].
   const int rows[] = {0, 2, 4}, full_index[] = {1, 2, 1, 2};
   // Both triangles are stored here, with offsets from 0 and columns from 1; f starts as the row
   // sums 3 and 7.
   const double full[] = {1, 2, 3, 4}, ones[] = {1, 1};
   double f[2] = {3, 7};
   minus_product_of_matrix_and_vector_for_asymmetric_profile(2, full, rows, full_index, ones, f);
   EXPECT_EQ(std::vector<double>(f, f + 2), (std::vector<double>{0, 0}));
}

TEST(MatrixProducts, ScaledSquaredNorms) {
   _SPARSE_MATRIX m = {};
   double D[] = {2.0};
   m.D = D;
   const double z[] = {3, 4};
   EXPECT_EQ(vector_norm2_complex(1, &m, z), 25.0);
   // D is ignored while scaling is 0. Once set, each part is multiplied by D before squaring: 6 *
   // 6 + 8 * 8 = 100, and for the real vector 6 * 6 = 36.
   m.scaling = 1;
   EXPECT_EQ(vector_norm2_complex(1, &m, z), 100.0);
   const double v[] = {3};
   EXPECT_EQ(vector_norm2(1, &m, v), 36.0);
}
