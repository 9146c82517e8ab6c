// Diagonal scaling: the factors of the hand cases, the zero-diagonal rule,
// the complex modulus, and the stop on a row that is zero throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/scaling.h"
#include "matrix/sparse_matrix.h"
#include "support/test_support.h"
#include "settings/run_settings.h"
#include "utility/files.h"
#include "utility/processor_load.h"

struct Scaled {
   ProfileMatrix       a;
   _MATRIX_PROFILE     view;
   std::vector<double> D;
   _SPARSE_MATRIX      m = {};
   Scaled(const ProfileMatrix &matrix, std::vector<double> values) : a(matrix) {
      a.values = std::move(values);
      view = a.profile();
      D.assign(a.n, 0.0);
      m.no_unknowns = a.n;
      m.profile = &view;
      m.matrix_lower = a.values.data();
      m.D = D.data();
   }
};

TEST(Scaling, RealFactorsAndScaledValues) {
   static const struct {
      const char         *name;
      std::vector<double> dense_lower;   // rows of the lower triangle, row by row
      std::vector<double> D, scaled;
   } cases[] = {
       {"4 / 2 / 9", {4, 2, 9}, {0.5, 1.0 / 3}, {1, 1.0 / 3, 1}},
       {"negative diagonal", {-4}, {0.5}, {-1}},
       // Row 3 has a zero diagonal and entries 3 and -6 to columns scaled by 1 and 0.5.
       {"zero diagonal", {1, 0, 4, 3, -6, 0}, {1, 0.5, 1.0 / 3}, {1, 0, 1, 1, -1, 0}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const int n = (int)c.D.size();
      std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
      int k = 0;
      for (int i = 0; i < n; i++)
         for (int j = 0; j <= i; j++) dense[i][j] = dense[j][i] = c.dense_lower[k++];
      // Keep every lower entry stored, zeros included, as listed.
      std::vector<std::map<int, double>> rows(n);
      k = 0;
      for (int i = 0; i < n; i++)
         for (int j = 0; j <= i; j++) rows[i][j] = c.dense_lower[k++];
      Scaled s(profile_from_rows(rows), c.dense_lower);
      rscale_c(n, &s.m);
      for (int i = 0; i < n; i++) EXPECT_NEAR(s.D[i], c.D[i], 1e-15) << i;
      for (size_t e = 0; e < c.scaled.size(); e++) EXPECT_NEAR(s.a.values[e], c.scaled[e], 1e-15) << e;
   }
}

TEST(Scaling, ComplexDiagonalBecomesModulusOneAndAZeroDiagonalIsReported) {
   ScratchDirectory dir;
   run_directory = dir.path().c_str();
   ffile_set();
   ffile_open(ffile_check, "w");
   // [[3+4i, .], [2i, 0]]: row 2 has a zero diagonal at entry position 2.
   ProfileMatrix pattern = profile_from_rows({{{0, 0.0}}, {{0, 0.0}, {1, 0.0}}});
   Scaled s(pattern, {3, 4, 0, 2, 0, 0});
   cscale_c(2, &s.m);
   ffile_close(ffile_check);
   EXPECT_NEAR(s.D[0], 1 / std::sqrt(5.0), 1e-15);
   EXPECT_NEAR(s.a.values[0], 0.6, 1e-15);
   EXPECT_NEAR(s.a.values[1], 0.8, 1e-15);
   // m = |2i| d_1 = 2/sqrt 5, so d_2 = sqrt 5 / 2 and the coupling has modulus 1.
   EXPECT_NEAR(s.D[1], std::sqrt(5.0) / 2, 1e-15);
   EXPECT_NEAR(std::hypot(s.a.values[2], s.a.values[3]), 1.0, 1e-15);
   EXPECT_EQ(read_whole_file(dir.file("check")), "Diagonal Matrix[2] = 0\n");
   run_directory = "";
}

TEST(Scaling, ARowZeroThroughoutStopsNamingIt) {
   ProfileMatrix pattern = profile_from_rows({{{0, 0.0}}, {{0, 0.0}, {1, 0.0}}});
   for (bool complex_values : {false, true}) {
      const ChildResult child = run_in_child([&] {
         Scaled s(pattern, complex_values ? std::vector<double>{1, 0, 0, 0, 0, 0}
                                          : std::vector<double>{1, 0, 0});
         if (complex_values) cscale_c(2, &s.m);
         else rscale_c(2, &s.m);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find("*** Row 2 of the system matrix is all zero. Job stops.\n"),
                std::string::npos)
          << child.err;
   }
}

TEST(Scaling, ScaledSystemHasTheSameSolution) {
   // D A D y = D b with x = D y: the dense truth solves both forms.
   ProfileMatrix a = laplacian_3d(3, true);
   std::vector<double> x(a.n);
   for (int i = 0; i < a.n; i++) x[i] = std::cos(i);
   const std::vector<double> b = dense_product(a, x);
   Scaled s(a, a.values);
   rscale_c(a.n, &s.m);
   std::vector<double> Db(a.n);
   for (int i = 0; i < a.n; i++) Db[i] = b[i] * s.D[i];
   const std::vector<double> y = dense_cholesky_solve(s.a, Db);
   for (int i = 0; i < a.n; i++) {
      EXPECT_NEAR(y[i] * s.D[i], x[i], 1e-12);
      EXPECT_NEAR(s.a.at(i, i), 1.0, 1e-15);
   }
}

// Asymmetric storage (columns from 0): both triangles of an entry get
// d_i d_j; a zero diagonal takes the larger of its lower and upper
// couplings; a row with nothing stops as the symmetric forms do.
TEST(Scaling, AsymmetricStorageScalesBothTriangles) {
   // Row 0: diagonal 4. Row 1: a(1,0) = 2, a(0,1) = -6, diagonal 9.
   // Row 2: a(2,1) = 3, a(1,2) = -6 (scaled by 1/3), diagonal 0.
   const std::vector<int> index = {0, 0, 1, 1, 2}, counts = {0, 1, 1};
   std::vector<double> lower = {4, 2, 9, 3, 0}, upper = {4, -6, 9, -6, 0}, D(3);
   matrix_scaling(3, index.data(), counts.data(), lower.data(), upper.data(), D.data());
   EXPECT_DOUBLE_EQ(D[0], 0.5);
   EXPECT_DOUBLE_EQ(D[1], 1.0 / 3.0);
   EXPECT_DOUBLE_EQ(D[2], 1.0 / 2.0);   // the largest scaled coupling, |-6| / 3
   EXPECT_DOUBLE_EQ(lower[1], 2.0 / 6.0);
   EXPECT_DOUBLE_EQ(upper[1], -6.0 / 6.0);
   EXPECT_DOUBLE_EQ(lower[2], 1.0);
   EXPECT_DOUBLE_EQ(upper[3], -1.0);

   std::vector<double> c_lower = {-3, 4}, c_upper = c_lower, c_D(1);
   const std::vector<int> one = {0}, none = {0};
   matrix_scaling_complex(1, one.data(), none.data(), c_lower.data(), c_upper.data(), c_D.data());
   EXPECT_DOUBLE_EQ(c_D[0], 1.0 / std::sqrt(5.0));
   EXPECT_DOUBLE_EQ(c_lower[0], -0.6);
   EXPECT_DOUBLE_EQ(c_lower[1], 0.8);

   const ChildResult child = run_in_child([] {
      const std::vector<int> index = {0, 0, 1}, counts = {0, 1};
      std::vector<double> lower = {1, 0, 0}, upper = {1, 0, 0}, D(2);
      matrix_scaling(2, index.data(), counts.data(), lower.data(), upper.data(), D.data());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Row 2 of the system matrix is all zero. Job stops.\n"),
             std::string::npos)
       << child.err;
}

// A system of 74,088 rows scaled on a team of 3 or 8 threads: the factors
// and values are those of one thread bit for bit, zero diagonals included
// (rows 5,000 and 5,001 couple, so the second's factor needs the first's),
// and the check file reports the zero diagonals in row order.
TEST(Scaling, ATeamScalesAsOneThreadDoes) {
   ScratchDirectory dir;
   run_directory = dir.path().c_str();
   ffile_set();
   const int saved_threads = numthreads;
   const bool saved_follow = follow_processor_load;
   follow_processor_load = false;
   ProfileMatrix a = laplacian_3d(42, true);
   ASSERT_GE(a.n, 1 << 16);
   for (int row : {5000, 5001, 40000, 74087}) a.values[(size_t)a.row_head_pointers[row + 1] - 1] = 0.0;
   // A zero diagonal's factor: one over its largest coupling to the
   // factors of the columns before it.
   auto zero_row_factor = [&](int row, const std::vector<double> &D) {
      double largest = 0.0;
      for (int k = a.row_head_pointers[row]; k < a.row_head_pointers[row + 1] - 1; k++)
         largest = std::max(largest, std::fabs(a.values[(size_t)k]) * D[(size_t)a.index[k] - 1]);
      return 1.0 / largest;
   };
   for (bool complex_values : {false, true}) {
      SCOPED_TRACE(complex_values);
      std::vector<double> values;
      for (double v : a.values) {
         values.push_back(v);
         if (complex_values) values.push_back(0.25 * v);
      }
      std::vector<std::vector<double>> scaled, factors;
      std::vector<std::string> checks;
      for (int threads : {1, 3, 8}) {
         numthreads = threads;
         ffile_open(ffile_check, "w");
         Scaled s(a, values);
         if (complex_values) cscale_c(a.n, &s.m);
         else rscale_c(a.n, &s.m);
         ffile_close(ffile_check);
         scaled.push_back(s.a.values);
         factors.push_back(s.D);
         checks.push_back(read_whole_file(dir.file("check")));
      }
      for (int t : {1, 2}) {
         EXPECT_TRUE(scaled[(size_t)t] == scaled[0]);
         EXPECT_TRUE(factors[(size_t)t] == factors[0]);
         EXPECT_EQ(checks[(size_t)t], checks[0]);
      }
      if (!complex_values) {
         EXPECT_DOUBLE_EQ(factors[0][5000], zero_row_factor(5000, factors[0]));
         EXPECT_DOUBLE_EQ(factors[0][5001], zero_row_factor(5001, factors[0]));
      }
      const long reports = std::count(checks[0].begin(), checks[0].end(), '\n');
      EXPECT_EQ(reports, complex_values ? 4 : 0);
   }
   numthreads = saved_threads;
   follow_processor_load = saved_follow;
   run_directory = "";
}
