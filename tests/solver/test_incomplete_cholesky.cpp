// The incomplete Cholesky factor: exact where no fill is dropped, the shift
// search and its cap, the complex form, the substitution against the
// factor's own product, and the once-per-values preparation.
#include <gtest/gtest.h>

#include <complex>
#include <map>
#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/scalar_view.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/incomplete_cholesky.h"
#include "solver/system_equation.h"
#include "support/test_support.h"
#include "utility/files.h"

// A matrix record over a fixture with its own factor arrays.
struct Factored {
   ProfileMatrix       a;
   _MATRIX_PROFILE     view;
   std::vector<double> L, Diag, D;
   _SPARSE_MATRIX      m = {};
   _CG_ITERATION       control = {};
   Factored(const ProfileMatrix &matrix, int k = 1) : a(matrix) {
      view = a.profile();
      L.assign(k * a.no_entries(), -7.0);
      Diag.assign(k * a.n, -7.0);
      D.assign(a.n, 0.0);
      m.no_unknowns = a.n;
      m.no_nonzeros = a.no_entries();
      m.profile = &view;
      m.matrix_lower = a.values.data();
      m.L = L.data();
      m.Diag = Diag.data();
      m.D = D.data();
      m.factorize = 1;
   }
};

TEST(IncompleteCholesky, TridiagonalFactorIsTheExactFactor) {
   const int n = 6;
   std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
   for (int i = 0; i < n; i++) {
      dense[i][i] = 3.0 + i;
      if (i > 0) dense[i][i - 1] = dense[i - 1][i] = -1.0 - 0.1 * i;
   }
   Factored f(profile_from_dense(dense));
   ASSERT_EQ(icdcmp_sequential(n, &f.m, &f.control), 0);
   EXPECT_EQ(f.control.accel_factor, 1.0);
   // A = C C^T by columns; L = C_ij / C_jj, d_j = C_jj^2.
   std::vector<double> c(n * n, 0.0);
   for (int j = 0; j < n; j++) {
      double d = dense[j][j];
      for (int k = 0; k < j; k++) d -= c[j * n + k] * c[j * n + k];
      c[j * n + j] = std::sqrt(d);
      for (int i = j + 1; i < n; i++) {
         double s = dense[i][j];
         for (int k = 0; k < j; k++) s -= c[i * n + k] * c[j * n + k];
         c[i * n + j] = s / c[j * n + j];
      }
   }
   for (int i = 0; i < n; i++) {
      const int diagonal = f.a.row_head_pointers[i + 1] - 1;
      EXPECT_NEAR(f.Diag[i], 1.0 / (c[i * n + i] * c[i * n + i]), 1e-14);
      EXPECT_EQ(f.L[diagonal], 1.0);
      if (i > 0) {
         EXPECT_NEAR(f.L[diagonal - 1], c[i * n + i - 1] / c[(i - 1) * n + i - 1], 1e-14);
      }
   }
}

TEST(IncompleteCholesky, ShiftRisesUntilThePivotsAreSafeOrReachesItsCap) {
   static const struct {
      double off_diagonal, shift_low, shift_high;
   } cases[] = {
       {1.0, 1.0099, 1.0101},    // d = K - 1
       {2.0, 2.0099, 2.0101},    // d = K - 4/K: safe from 2.01
       {10.0, 4.999, 5.011},     // never safe below 5: used as it is
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.off_diagonal);
      Factored f(profile_from_dense({{1, c.off_diagonal}, {c.off_diagonal, 1}}));
      ASSERT_EQ(icdcmp_sequential(2, &f.m, &f.control), 0);
      EXPECT_GT(f.control.accel_factor, c.shift_low);
      EXPECT_LT(f.control.accel_factor, c.shift_high);
   }
   Factored fixed(profile_from_dense({{1, 1}, {1, 1}}));
   fixed.control.accel_fixed = 1;
   fixed.control.accel_factor = 1.0;
   EXPECT_EQ(icdcmp_sequential(2, &fixed.m, &fixed.control), 2);
   Factored negative(profile_from_dense({{-2, 1}, {1, -3}}));
   ASSERT_EQ(icdcmp_sequential(2, &negative.m, &negative.control), 0);
   EXPECT_EQ(negative.control.accel_factor, 1.0);   // a <= 0 is never shifted
   EXPECT_NEAR(negative.Diag[0], -0.5, 1e-15);
}

TEST(IncompleteCholesky, ComplexFactorIsTheUnconjugatedFactorOfTheNudgedMatrix) {
   typedef std::complex<double> C;
   const C A[3][3] = {{C(4, 1), C(1, 2), 0}, {C(1, 2), C(5, 1), C(0, 1)}, {0, C(0, 1), C(6, 2)}};
   std::vector<std::map<int, double>> rows(3);
   std::vector<double> values;
   for (int i = 0; i < 3; i++)
      for (int j = 0; j <= i; j++)
         if (A[i][j] != C(0, 0)) {
            rows[i][j] = 1.0;
            values.insert(values.end(), {A[i][j].real(), A[i][j].imag()});
         }
   ProfileMatrix pattern = profile_from_rows(rows);
   pattern.values = values;
   Factored f(pattern, 2);
   ASSERT_EQ(icdcmp_sequential_complex(3, &f.m, &f.control), 0);
   // LDL^T of A + 0.001 I in complex arithmetic, no conjugation.
   C d[3], l10 = 0, l21 = 0;
   d[0] = A[0][0] + 0.001;
   l10 = A[1][0] / d[0];
   d[1] = A[1][1] + 0.001 - l10 * l10 * d[0];
   l21 = A[2][1] / d[1];
   d[2] = A[2][2] + 0.001 - l21 * l21 * d[1];
   for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(f.Diag[2 * i], (1.0 / d[i]).real(), 1e-14);
      EXPECT_NEAR(f.Diag[2 * i + 1], (1.0 / d[i]).imag(), 1e-14);
   }
   EXPECT_NEAR(f.L[2], l10.real(), 1e-14);
   EXPECT_NEAR(f.L[3], l10.imag(), 1e-14);
   EXPECT_NEAR(f.L[6], l21.real(), 1e-14);
   EXPECT_NEAR(f.L[7], l21.imag(), 1e-14);
   EXPECT_EQ(f.L[4], -7.0);   // the complex diagonal slot is not written
}

TEST(IncompleteCholesky, SubstitutionInvertsTheFactorsProduct) {
   const int one_row[] = {0, 1}, one_index[] = {1}, one_count[] = {0};
   const double unit[] = {1.0}, quarter[] = {0.25}, r1[] = {8.0};
   double z1[1];
   icsolv_sequential(1, one_row, one_index, one_count, unit, quarter, r1, z1);
   EXPECT_EQ(z1[0], 2.0);

   // A factor with dropped fill: M = L diag(d) L^T is built densely here.
   Factored f(laplacian_3d(3, true, shuffled_order(27, 4)));
   ASSERT_EQ(icdcmp_sequential(27, &f.m, &f.control), 0);
   const int n = 27;
   std::vector<double> Lhat(n * n, 0.0);
   for (int i = 0; i < n; i++) {
      Lhat[i * n + i] = 1.0;
      for (int k = f.a.row_head_pointers[i]; k < f.a.row_head_pointers[i + 1] - 1; k++)
         Lhat[i * n + f.a.index[k] - 1] = f.L[k];
   }
   std::vector<double> r(n), z(n);
   for (int i = 0; i < n; i++) r[i] = 1.0 + (i % 4);
   icsolv_sequential(n, f.a.row_head_pointers.data(), f.a.index.data(),
                     f.a.no_elements_in_rows.data(), f.L.data(), f.Diag.data(), r.data(), z.data());
   for (int i = 0; i < n; i++) {
      double Mz = 0.0;
      for (int j = 0; j < n; j++)
         for (int k = 0; k <= std::min(i, j); k++)
            Mz += Lhat[i * n + k] * Lhat[j * n + k] / f.Diag[k] * z[j];
      EXPECT_NEAR(Mz, r[i], 1e-12);
   }

   // Complex: [[1, .], [i, 1]] unit factor with Diag 1: z = r - ... unconjugated.
   const int rows[] = {0, 1, 3}, index[] = {1, 1, 2}, counts[] = {0, 1};
   const double L[] = {1, 0, 0, 1, 1, 0}, Diag[] = {1, 0, 1, 0}, rc[] = {1, 0, 0, 0};
   double zc[4];
   icsolv_sequential_complex(2, rows, index, counts, L, Diag, rc, zc);
   // forward y = (1, -i); backward z0 = 1 - i * (-i) = 0, z1 = -i.
   EXPECT_EQ(std::vector<double>(zc, zc + 4), (std::vector<double>{0, 0, 0, -1}));
}

TEST(IncompleteCholesky, PreparationRunsOncePerValues) {
   ScratchDirectory dir;
   run_directory = dir.path().c_str();
   ffile_set();
   ffile_open(ffile_check, "w");
   Factored f(profile_from_dense({{4, -1}, {-1, 9}}));
   f.m.scaling = 1;
   _SYSTEM_EQUATION e = {};
   e.no_unknowns = 2;
   sparse_matrix_preconditioning(&f.m, &e, &f.control);
   EXPECT_EQ(f.m.scaled, 1);
   EXPECT_EQ(f.m.preconditioned, 1);
   EXPECT_NEAR(f.a.values[2], 1.0, 1e-15);
   const std::vector<double> factor = f.L;
   f.a.values[1] = 0.0;
   sparse_matrix_preconditioning(&f.m, &e, &f.control);
   EXPECT_EQ(f.L, factor);

   // A type without a factor only scales; selector 1 keeps the diagonal.
   Factored g(profile_from_dense({{4, -1}, {-1, 9}}));
   g.m.factorize = 0;
   g.control.solver = 1;
   sparse_matrix_preconditioning(&g.m, &e, &g.control);
   EXPECT_EQ(g.m.preconditioned, 1);
   EXPECT_EQ(g.Diag, (std::vector<double>{4, 9}));
   EXPECT_EQ(g.L[0], -7.0);
   ffile_close(ffile_check);
   EXPECT_EQ(read_whole_file(dir.file("check")), "shift =1.000000\n");
   run_directory = "";
}

// A row that couples with every other unknown (a supply row over a whole
// conductor) goes through the column scatter; its entries are bit for bit
// the merge formula (A_nc - L_n,c-1 L_c,c-1 / Diag_c-1) Diag_c over the
// tridiagonal head.
TEST(IncompleteCholesky, LongRowIsTheMergeFormulaBitForBit) {
   const int n = 150;
   std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
   for (int i = 0; i < n - 1; i++) {
      dense[i][i] = 4.0 + 0.01 * i;
      if (i > 0) dense[i][i - 1] = dense[i - 1][i] = -1.0 - 0.001 * i;
   }
   for (int c = 0; c < n - 1; c++) dense[n - 1][c] = dense[c][n - 1] = 0.05 / (1.0 + c);
   dense[n - 1][n - 1] = 10.0;
   Factored f(profile_from_dense(dense));
   ASSERT_EQ(icdcmp_sequential(n, &f.m, &f.control), 0);
   ASSERT_EQ(f.control.accel_factor, 1.0);
   const int *heads = f.a.row_head_pointers.data();
   const int  last = heads[n - 1];
   // The head row c holds column c - 1 at heads[c] and its diagonal after it.
   for (int c = 0; c < n - 1; c++) {
      double l = dense[n - 1][c];
      if (c > 0) l -= f.L[last + c - 1] * f.L[heads[c]] / f.Diag[c - 1];
      EXPECT_EQ(f.L[last + c], l * f.Diag[c]) << c;
   }
}

// The factor by the merge formula, written out here: row by row, L_ij =
// (A_ij - sum over the columns p < j of both rows i and j, ascending, of
// L_ip L_jp / Diag_p) Diag_j and Diag_i = 1 / (shifted A_ii - sum over j of
// L_ij^2 / Diag_j), Diag holding the inverse pivots as the factor does.
template <typename S, typename SHIFT>
static void merge_factor(const ProfileMatrix &a, const S *A, SHIFT shifted, std::vector<S> *L,
                         std::vector<S> *Diag) {
   L->assign(a.no_entries(), S{});
   Diag->assign(a.n, S{});
   const auto diagonal_of = [&](int row) { return a.row_head_pointers[row + 1] - 1; };
   for (int i = 0; i < a.n; i++) {
      const int first = a.row_head_pointers[i];
      for (int j = first; j < diagonal_of(i); j++) {
         const int c = a.index[j] - 1;
         S         l = A[j];
         for (int m = first; m < j; m++)
            for (int k = a.row_head_pointers[c]; k < diagonal_of(c); k++)
               if (a.index[k] == a.index[m]) l -= (*L)[m] * (*L)[k] / (*Diag)[a.index[m] - 1];
         (*L)[j] = l * (*Diag)[c];
      }
      S d = shifted(A[diagonal_of(i)]);
      for (int j = first; j < diagonal_of(i); j++) d -= (*L)[j] * (*L)[j] / (*Diag)[a.index[j] - 1];
      (*Diag)[i] = real_value<S>(1.0) / d;
   }
}

// Three rows coupling with many unknowns, as supply rows do with their
// conductors: one over a gapped set of columns, one dense over a stretch
// that also couples with the first, the last over nearly every column
// (both others included); short rows that couple with them; and a
// decoupled pair (240, 241) whose pivot K - 1/K is too small at K = 1, so
// the real factor restarts with a raised shift while the last row is half
// done.
static ProfileMatrix three_long_rows() {
   const int n = 260, gapped = 120, dense = 200, last = n - 1;
   std::vector<std::map<int, double>> rows(n);
   for (int i = 0; i < n; i++) {
      rows[i][i] = 4.0 + 0.01 * i;
      if (i == 0 || i == gapped || i == dense || i == last || i == 240 || i == 241 || i == 242)
         continue;
      rows[i][i - 1] = -1.0 - 0.001 * i;
      if (i % 3 == 0 && i >= 7) rows[i][i - 7] = -0.3;
   }
   for (int c = 0; c < gapped; c++)
      if (c % 2 == 0 || c % 3 == 0) rows[gapped][c] = 0.05 / (1.0 + c);
   for (int c = 0; c < 100; c++) rows[dense][c] = 0.04 / (1.0 + c);
   for (int c = 150; c < 195; c += 5) rows[dense][c] = 0.04 / (1.0 + c);
   rows[dense][gapped] = -0.02;
   for (int c = 0; c < last; c++)
      if (c % 4 != 1) rows[last][c] = 0.03 / (1.0 + c);
   for (int r : {gapped, dense, last}) rows[r][r] = 10.0;
   rows[130][gapped] = -0.2;
   rows[230][gapped] = 0.15;
   rows[230][dense] = -0.1;
   rows[240] = {{240, 1.0}};
   rows[241] = {{240, 1.0}, {241, 1.0}};
   return profile_from_rows(rows);
}

TEST(IncompleteCholesky, LongRowsAreTheMergeFactorBitForBit) {
   const ProfileMatrix pattern = three_long_rows();
   for (int r : {120, 200, 259}) ASSERT_GT(pattern.no_elements_in_rows[r], 70);
   {
      Factored f(pattern);
      ASSERT_EQ(icdcmp_sequential(pattern.n, &f.m, &f.control), 0);
      const double K = f.control.accel_factor;
      EXPECT_GT(K, 1.0);
      std::vector<double> L, Diag;
      merge_factor(pattern, pattern.values.data(), [K](double a) { return a > 0.0 ? a * K : a; },
                   &L, &Diag);
      for (int i = 0; i < pattern.n; i++) {
         EXPECT_EQ(f.Diag[i], Diag[i]) << i;
         for (int k = pattern.row_head_pointers[i]; k < pattern.row_head_pointers[i + 1] - 1; k++)
            EXPECT_EQ(f.L[k], L[k]) << i << " " << pattern.index[k];
      }
   }
   // The complex form: imaginary parts a tenth of the real ones off the
   // diagonal, a fifth on it; the diagonal nudged by 0.001 before the shift.
   ProfileMatrix complex_pattern = pattern;
   complex_pattern.values.clear();
   for (int i = 0; i < pattern.n; i++)
      for (int k = pattern.row_head_pointers[i]; k < pattern.row_head_pointers[i + 1]; k++) {
         const double v = pattern.values[k], ratio = pattern.index[k] == i + 1 ? 0.2 : 0.1;
         complex_pattern.values.insert(complex_pattern.values.end(), {v, ratio * v});
      }
   Factored f(complex_pattern, 2);
   ASSERT_EQ(icdcmp_sequential_complex(pattern.n, &f.m, &f.control), 0);
   const double         K = f.control.accel_factor;
   std::vector<COMPLEX> L, Diag;
   merge_factor(complex_pattern, as_complex(complex_pattern.values.data()),
                [K](COMPLEX a) {
                   const COMPLEX d = {a.re + 0.001, a.im};
                   return d.re != 0.0 ? d * K : d;
                },
                &L, &Diag);
   for (int i = 0; i < pattern.n; i++) {
      EXPECT_EQ(f.Diag[2 * i], Diag[i].re) << i;
      EXPECT_EQ(f.Diag[2 * i + 1], Diag[i].im) << i;
      for (int k = pattern.row_head_pointers[i]; k < pattern.row_head_pointers[i + 1] - 1; k++) {
         EXPECT_EQ(f.L[2 * k], L[k].re) << i << " " << pattern.index[k];
         EXPECT_EQ(f.L[2 * k + 1], L[k].im) << i << " " << pattern.index[k];
      }
   }
}

// The block factor is the serial factor of the blocks' own matrix: the
// couplings across blocks removed, 0.001 added to a row's diagonal per
// coupling removed, under the final shift. Of two blocks, rows 130 on, the
// second drops most of the dense long row and the head of the last one and
// restarts with a raised shift at the pair (240, 241).
TEST(IncompleteCholesky, BlockFactorWithLongRowsIsTheSerialFactorOfItsBlocks) {
   const ProfileMatrix pattern = three_long_rows();
   const int           n = pattern.n, second_block = (n + 1) / 2;
   const int           saved_blocks = numBlockICCG;
   numBlockICCG = 2;
   Factored blocks(pattern);
   icdcmp_c_block(n, &blocks.m, &blocks.control);
   numBlockICCG = saved_blocks;
   const double K = blocks.control.accel_factor;
   EXPECT_GT(K, 1.0);

   std::vector<std::map<int, double>> own(n);
   for (int i = 0; i < n; i++) {
      const int block_first = i < second_block ? 0 : second_block;
      int       drops = 0;
      for (int k = pattern.row_head_pointers[i]; k < pattern.row_head_pointers[i + 1] - 1; k++)
         if (pattern.index[k] - 1 < block_first) drops++;
         else own[i][pattern.index[k] - 1] = pattern.values[k];
      own[i][i] = pattern.values[pattern.row_head_pointers[i + 1] - 1] + 0.001 * drops;
   }
   Factored serial(profile_from_rows(own));
   serial.control.accel_factor = K;
   serial.control.accel_fixed = 1;
   ASSERT_EQ(icdcmp_sequential(n, &serial.m, &serial.control), 0);
   for (int i = 0; i < n; i++) {
      EXPECT_EQ(blocks.Diag[i], serial.Diag[i]) << i;
      int s = serial.a.row_head_pointers[i];
      for (int k = pattern.row_head_pointers[i]; k < pattern.row_head_pointers[i + 1] - 1; k++) {
         if (pattern.index[k] == serial.a.index[s]) EXPECT_EQ(blocks.L[k], serial.L[s++]) << i;
         else EXPECT_EQ(blocks.L[k], 0.0) << i;
      }
   }
}
