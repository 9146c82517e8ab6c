// The sparse matrix record: the arrays a solver type and a storage ask for,
// the column-base switch, the add-value helpers and the transposed pattern.
#include <gtest/gtest.h>

#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/system_equation.h"
#include "support/test_support.h"

// Fixture that points the global solver settings at a zeroed record of its own, so a test sets
// only the fields it needs. It owns one matrix at a time, which make() replaces and TearDown
// releases.
class SparseMatrixRecord : public ::testing::Test {
 protected:
   void SetUp() override {
      // Keep the old pointer: control goes away with the fixture, and a global left pointing at it
      // would dangle.
      saved = cg_iteration;
      cg_iteration = &control;
      calculation = CALCULATION{};
      apply_nonconformal_mesh = 0;
   }
   void TearDown() override {
      free_sparse_matrix(&m);
      cg_iteration = saved;
   }
   // Builds a matrix of 4 rows and 7 stored entries. Solver type and scaling travel through the
   // global settings, asymmetry and complex values through the equation record, so control is
   // filled before the create call. The pointer returned is good only until the next make().
   _SPARSE_MATRIX *make(int solver_type, int asymmetric, int complex_values, int scaling) {
      control.solver = solver_type;
      control.scaling = scaling;
      _SYSTEM_EQUATION e = {};
      e.asymmetric = asymmetric;
      e.complex = complex_values;
      free_sparse_matrix(&m);
      m = sparse_matrix_create(4, 7, &e);
      return m;
   }
   _CG_ITERATION control = {};
   _CG_ITERATION *saved = nullptr;
   _SPARSE_MATRIX *m = nullptr;
};

TEST_F(SparseMatrixRecord, ArraysFollowTheSolverTypeAndTheStorage) {
   // In these rows D follows scaling and the upper arrays follow asymmetric, while the type
   // decides the rest: 0, 12 and 6 have both L and Diag, 1 has Diag without L, and 2 and 10 have
   // neither.
   static const struct {
      int  type, asymmetric, scaling;
      bool factor, diag, upper, D;
   } cases[] = {
       {0, 0, 1, true, true, false, true},   {12, 0, 0, true, true, false, false},
       {2, 0, 1, false, false, false, true}, {1, 0, 0, false, true, false, false},
       {10, 0, 0, false, false, false, false}, {6, 1, 1, true, true, true, true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.type);
      make(c.type, c.asymmetric, 0, c.scaling);
      EXPECT_EQ(m->factorize, c.factor ? 1 : 0);
      EXPECT_EQ(m->L != nullptr, c.factor);
      EXPECT_EQ(m->Diag != nullptr, c.diag);
      EXPECT_EQ(m->matrix_upper != nullptr, c.upper);
      EXPECT_EQ(m->U != nullptr, c.upper);
      EXPECT_EQ(m->D != nullptr, c.D);
      EXPECT_EQ(m->renumbering_mode, 0);
      EXPECT_EQ(m->renumbered, 1);
      EXPECT_EQ(m->status_flag, 1);
      EXPECT_EQ(m->allocated_nonzeros, 7);
      EXPECT_EQ(m->next, nullptr);
   }
}

TEST_F(SparseMatrixRecord, ComplexArraysHoldPairsAndSolveTimeOrderingDoublesThePattern) {
   control.renumbering_mode = 2;
   // Asymmetric, complex and scaled, so that the arrays written below all exist. 14 is 7 entries
   // times 2 numbers, and 8 is 4 rows times 2.
   make(0, 1, 1, 1);
   // Writing every pair is an overrun under the address sanitizer if short.
   for (int k = 0; k < 14; k++) m->matrix_lower[k] = m->matrix_upper[k] = m->L[k] = m->U[k] = k;
   for (int k = 0; k < 8; k++) m->D[k] = m->Diag[k] = k;
   // Mode 2 alone makes no index; it takes the nonconformal setting of the next line as well.
   EXPECT_EQ(m->renumbering_index, nullptr);
   apply_nonconformal_mesh = 2;
   make(0, 0, 0, 0);
   EXPECT_EQ(m->renumbering_mode, 2);
   EXPECT_EQ(m->renumbered, 0);
   ASSERT_NE(m->renumbering_index, nullptr);
   // This matrix is real, so the doubling is that of the pattern: 2 x (4 + 1) row heads and 2 x 7
   // column indices.
   for (int k = 0; k < 10; k++) m->profile->row_head_pointers[k] = 0;
   for (int k = 0; k < 14; k++) m->profile->index[k] = 0;
}

TEST(SparseMatrix, ColumnBaseSwitchGivesBackTheSameColumns) {
   ProfileMatrix a = laplacian_3d(3, false);
   _MATRIX_PROFILE p = a.profile();
   _SPARSE_MATRIX m = {};
   m.profile = &p;
   m.no_nonzeros = a.no_entries();
   // The switch works in place on the array that a and p share, hence the copy.
   const std::vector<int> before = a.index;
   c_MatrixIndices(&m);
   for (size_t k = 0; k < before.size(); k++) ASSERT_EQ(a.index[k], before[k] - 1);
   fortran_MatrixIndices(&m);
   EXPECT_EQ(a.index, before);
}

TEST(SparseMatrix, AddValueGoesBelowToLowerAboveToUpperOnTheDiagonalToBoth) {
   // Three slots: (1,1), (2,1) and (2,2). The helpers count rows and columns from 1, the builder
   // from 0.
   ProfileMatrix a = profile_from_rows({{{0, 0.0}}, {{0, 0.0}, {1, 0.0}}});
   std::vector<double> lower(3, 0.0), upper(3, 0.0);
   const int *rows = a.row_head_pointers.data(), *index = a.index.data();
   addValue_in_asymmetric_matrix(2, 1, 5.0, lower.data(), upper.data(), rows, index);
   // (1,2) has no slot of its own: it uses that of its mirror (2,1), but in the upper array.
   addValue_in_asymmetric_matrix(1, 2, 3.0, lower.data(), upper.data(), rows, index);
   addValue_in_asymmetric_matrix(2, 2, 7.0, lower.data(), upper.data(), rows, index);
   EXPECT_EQ(lower, (std::vector<double>{0, 5, 7}));
   EXPECT_EQ(upper, (std::vector<double>{0, 3, 7}));
   // The call below the diagonal adds to both arrays, 5 + 1 and 3 + 1; the call above it adds
   // nothing, so the 100 shows up nowhere.
   symmetric_addValue_in_asymmetric_matrix(2, 1, 1.0, lower.data(), upper.data(), rows, index);
   symmetric_addValue_in_asymmetric_matrix(1, 2, 100.0, lower.data(), upper.data(), rows, index);
   EXPECT_EQ(lower, (std::vector<double>{0, 6, 7}));
   EXPECT_EQ(upper, (std::vector<double>{0, 4, 7}));
   // The pattern of b holds only the diagonal, so (2,1) has no slot and the helper ends the
   // process, which is why it runs in a child.
   const ChildResult child = run_in_child([&] {
      ProfileMatrix b = profile_from_rows({{{0, 1.0}}, {{1, 1.0}}});
      addValue_in_asymmetric_matrix(2, 1, 1.0, lower.data(), upper.data(),
                                    b.row_head_pointers.data(), b.index.data());
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("*** Location error in matrix i=2, j=1\n"), std::string::npos);
}

TEST(SparseMatrix, TranspositionListsEveryColumnFromItsDiagonalDown) {
   // [[1 . . .], [2 3 . .], [4 0 5 .], [0 6 7 8]] with row 3 storing column 1.
   ProfileMatrix a = profile_from_rows({{{0, 1}}, {{0, 2}, {1, 3}}, {{0, 4}, {2, 5}},
                                        {{1, 6}, {2, 7}, {3, 8}}});
   _MATRIX_PROFILE p = a.profile();
   std::vector<double> upper(a.no_entries(), 0.0);
   _SPARSE_MATRIX m = {};
   m.profile = &p;
   m.matrix_lower = a.values.data();
   m.matrix_upper = upper.data();
   calculation = CALCULATION{};
   std::vector<int> work(5);
   matrix_transposition(4, &m, work.data());
   // Column 1 holds rows 1, 2 and 3, column 2 rows 2 and 4, column 3 rows 3 and 4, column 4 its
   // diagonal alone: lengths 3, 2, 2, 1 add up to these heads. The element counts further down are
   // one less each, as they leave out the diagonal.
   EXPECT_EQ(std::vector<int>(p.row_head_pointers_upper, p.row_head_pointers_upper + 5),
             (std::vector<int>{0, 3, 5, 7, 8}));
   EXPECT_EQ(std::vector<int>(p.index_upper, p.index_upper + 8),
             (std::vector<int>{1, 2, 3, 2, 4, 3, 4, 4}));
   EXPECT_EQ(std::vector<int>(p.no_elements_in_rows_upper, p.no_elements_in_rows_upper + 4),
             (std::vector<int>{2, 1, 1, 0}));
   EXPECT_EQ(upper, (std::vector<double>{1, 2, 4, 3, 6, 5, 7, 8}));
   p.index = nullptr;   // the fixture owns these
   p.row_head_pointers = nullptr;
   p.no_elements_in_rows = nullptr;
   // p is on the stack, so the arrays it still holds, those of the transposed pattern, are handed
   // to a heap record that free_matrix_profile can release.
   _MATRIX_PROFILE *owned = create_matrix_profile(0);
   *owned = p;
   free_matrix_profile(&owned);
}
