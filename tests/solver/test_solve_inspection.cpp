// The dumps of a system and the start phases of ICCG and ICCR on their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "solver/incomplete_cholesky.h"
#include "solver/solve_inspection.h"
#include "solver/solver_run_fixture.h"

// Calls the two dump routines and the two initial-residual routines directly on systems of one or
// two unknowns and compares files, return values and norms with numbers worked by hand. In each
// test write_system puts the matrix on disk and make_equation then reads it, so scaling or AC is
// set before those calls. value_lines builds the expected coefficient text, one value a line.
static std::string value_lines(const std::vector<double> &values) {
   std::string text;
   char line[64];
   for (double v : values) {
      snprintf(line, sizeof line, "%23.15e\n", v);
      text += line;
   }
   return text;
}

TEST_F(SolverRun, TheEquationDumpWritesTheUpperTriangleAndLeavesTheMatrixAsItCame) {
   const ProfileMatrix a = profile_from_dense({{4, 1}, {1, 3}});
   control.scaling = 0;
   write_system(a);
   make_equation(a);
   _SPARSE_MATRIX *m = equation->t_matrix;
   const std::vector<double> b = {1, 2};
   output_equation(m, b.data());
   // Row 1 of the upper triangle holds columns 1 and 2 and row 2 only column 2, so the rows start
   // at entries 1 and 3. The lower triangle would give columns 1 1 2 and starts 1 and 2.
   EXPECT_EQ(read_whole_file(dir.file("index.dat")), "2 3\n1  2  2  \n\n1  3  \n\n");
   // The values read 4, 1, 3 in either triangle of this matrix, so index.dat is what tells the two
   // apart.
   EXPECT_EQ(read_whole_file(dir.file("coeff.dat")),
             "2 3\n" + value_lines({4, 1, 3}) + "\n\n" + value_lines({1, 2}) + "\n\n");
   EXPECT_EQ(m->profile->index_upper, nullptr);
   EXPECT_EQ(m->profile->row_head_pointers_upper, nullptr);
   EXPECT_EQ(m->profile->no_elements_in_rows_upper, nullptr);
   EXPECT_EQ(m->matrix_upper, nullptr);
}

TEST_F(SolverRun, TheComplexDumpWithoutUpperValuesHasTwoValueSections) {
   const ProfileMatrix a = profile_from_dense({{4, 1}, {1, 3}});
   calculation.AC = 1;
   std::vector<double> values;
   for (double v : a.values) values.insert(values.end(), {v, 0.5});
   write_system(a, values);
   make_equation(a);
   const std::vector<double> b = {1, 0, 2, 0};
   output_complex_equation(equation->t_matrix, b.data());
   EXPECT_EQ(read_whole_file(dir.file("index.dat")), "2 3\n1  1  2  \n1  2  \n1  2  \n");
   const std::string coeff = read_whole_file(dir.file("coeff.dat"));
   char first[80];
   snprintf(first, sizeof first, "%20.16f    %20.16f    ", 4.0, 0.5);
   EXPECT_EQ(coeff.rfind(first, 0), 0u);
   size_t sections = 0;
   for (size_t at = coeff.find("\n"); at != std::string::npos; at = coeff.find("\n", at + 1))
      sections++;
   EXPECT_EQ(sections, 3u);   // three values per line: one full line, then two section ends
   calculation.AC = 0;
}

TEST_F(SolverRun, StartPhasesAloneGiveTheFirstInnerProducts) {
   const ProfileMatrix a = profile_from_dense({{4}});
   control.scaling = 0;
   write_system(a);
   make_equation(a);
   _SPARSE_MATRIX *m = equation->t_matrix;
   // The start phases apply the factor to the residual, so it must be made first. For a 1 x 1
   // matrix it is exact.
   sparse_matrix_preconditioning(m, equation, &control);
   std::vector<double> b = {8}, x = {2};
   double norm = -1, rho = -1;
   const size_t before = check().size();
   // With x = 2 the residual 8 - 4 * 2 is 0, so the returned ratio and rho are 0 while norm is
   // still b.b = 64.
   EXPECT_EQ(ICCG_initial_residual(1, m, b.data(), x.data(), equation->works, &control, &norm,
                                   &rho),
             0.0);
   EXPECT_EQ(norm, 64.0);
   EXPECT_EQ(rho, 0.0);
   EXPECT_EQ(check().size(), before);   // no progress line
   // From x = 0: r = 8, z = 2, A z = 8: ICCG r.z = 16, ICCR z.A z = 16.
   x = {0};
   EXPECT_EQ(ICCG_initial_residual(1, m, b.data(), x.data(), equation->works, &control, &norm,
                                   &rho),
             1.0);
   EXPECT_EQ(rho, 16.0);
   EXPECT_EQ(ICCR_initial_residual(1, m, b.data(), x.data(), equation->works, &control, &norm,
                                   &rho),
             1.0);
   EXPECT_EQ(rho, 16.0);
}
