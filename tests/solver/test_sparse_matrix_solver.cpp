// The solve path as the drivers run it: the matrix phase's files written by
// the test, system_equation_create, t_matrix_read and sparse_matrix_solver,
// with "check" and "output" compared line for line, the refill rules, and
// the solution of a variable-coefficient Laplacian against its
// manufactured truth, ordered and unordered.
#include <cmath>

#include "matrix/ordering.h"
#include "solver/iccg.h"
#include "solver/matrix_refill.h"
#include "solver/solver_run_fixture.h"
#include "utility/allocate.h"

// Drives whole solves on small systems: write_system lays the matrix files down, make_equation
// reads them into the equation, and solve runs the solver on a right-hand side and an optional
// guess. The settings in control, calculation and matrix_asymmetry steer these steps, so a test
// sets them before the step that reads them. The texts from check() and listing() grow over the
// solves of a test, which is how repeated factorisations are counted. Runs expected to end the
// process go through run_in_child, and the parent looks at the exit status and the error text.
static const char *const progress_heading = "       No.       Error\n";

TEST_F(SolverRun, OneUnknownConvergesInOneIterationWithThePinnedLines) {
   const ProfileMatrix a = profile_from_dense({{4}});
   write_system(a);
   make_equation(a);
   // A start value other than 0 shows that the solve adds its iterations to the total: 3 + 1 = 4.
   control.total_iterations = 3;
   _ICCGstatus outcome = {};
   const std::vector<double> x = solve({8}, {}, &outcome);
   EXPECT_EQ(x[0], 2.0);
   EXPECT_EQ(control.iterations, 1);
   EXPECT_EQ(control.total_iterations, 4);
   EXPECT_EQ(control.accel_factor, 1.0);
   EXPECT_TRUE(outcome.converged);
   EXPECT_EQ(outcome.iterations, 1);
   EXPECT_EQ(check(), std::string("shift =1.000000\n*** ICCG iteration **\n") + progress_heading +
                          "         0   1.00000e+00\n"
                          "         1   0.00000e+00\n"
                          "*** ICCG converges ***\n"
                          "         1   0.00000e+00\n\n");
   // The listing gets the line of iteration 0 and the verdict; the line of iteration 1 appears in
   // the check file only.
   EXPECT_EQ(listing(), std::string("*** Accelation facter = 1 ***\n*** ICCG iteration ***\n") +
                            progress_heading +
                            "         0   1.00000e+00\n"
                            "*** ICCG converges ***\n"
                            "         1   0.00000e+00\n\n");
}

// Eliminating row 1 leaves the second pivot at 1 - 1 * 1 / 1 = 0. With the diagonal shifted by
// 1.01 it is 1.01 - 1 / 1.01, about 0.02, and the factorisation goes through.
TEST_F(SolverRun, ASingularPivotRaisesTheShiftOnceOrStopsUnderAFixedShift) {
   const ProfileMatrix a = profile_from_dense({{1, 1}, {1, 1}});
   write_system(a);
   make_equation(a);
   const std::vector<double> x = solve({1, 1});
   // The matrix is singular and both equations say x0 + x1 = 1, so only the sum of the unknowns is
   // determined.
   EXPECT_NEAR(x[0] + x[1], 1.0, 1e-9);
   EXPECT_EQ(check().substr(0, 16), "shift =1.010000\n");
   EXPECT_EQ(listing().substr(0, 33), "*** Accelation facter = 1.01 ***\n");

   // The equation is made anew and the refill records are dropped so that the child factorises
   // again instead of using the factor of the first solve. The factor starts from 1.0 whatever
   // that solve left in control, and accel_fixed forbids raising it, so the zero pivot of row 2
   // ends the run.
   const ChildResult child = run_in_child([&] {
      system_equation_free(&equation);
      forget_matrix_refills();
      control.accel_factor = 1.0;
      control.accel_fixed = 1;
      make_equation(a);
      solve({1, 1});
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  Zero division Incomplete Cholesky Dicomposition at  2.****\n"),
             std::string::npos)
       << child.err;
}

TEST_F(SolverRun, AZeroRightHandSideGivesZeroOrStopsWhenComplex) {
   const ProfileMatrix a = profile_from_dense({{2, -1}, {-1, 2}});
   write_system(a);
   make_equation(a);
   // The guess is far from zero, so an exact zero result shows that the solver overwrites it
   // rather than returning it.
   const std::vector<double> x = solve({0, 0}, {5, 5});
   EXPECT_EQ(x, (std::vector<double>{0, 0}));
   EXPECT_EQ(control.status, 1);
   // No progress line: the warning, then the verdict with 0 iterations.
   EXPECT_EQ(check(), std::string("shift =1.000000\n*** ICCG iteration **\n") + progress_heading +
                          " *** warning *** RHS of equation=0. \n"
                          "*** ICCG converges ***\n"
                          "         0   0.00000e+00\n\n");

   const ChildResult child = run_in_child([&] {
      system_equation_free(&equation);
      forget_matrix_refills();
      // AC is set before the files are written and read, because each entry and each unknown then
      // takes two doubles: the four zeros below are a right-hand side of two complex unknowns.
      calculation.AC = 1;
      std::vector<double> pairs;
      for (double v : a.values) pairs.insert(pairs.end(), {v, 0.5});
      write_system(a, pairs);
      make_equation(a);
      solve({0, 0, 0, 0});
   });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find(" RHS of equation=0, No source term is given. Job stops! \n"),
             std::string::npos)
       << child.err;
}

TEST_F(SolverRun, IterationLimitAndStagnationReturnTheBestIterate) {
   // Tridiagonal 5 x 5: the exact factor solves it in one iteration; the
   // tolerance 0 then never converges, and the next directions are 0/0.
   const ProfileMatrix a = profile_from_dense(
       {{2, -1, 0, 0, 0}, {-1, 2, -1, 0, 0}, {0, -1, 2, -1, 0}, {0, 0, -1, 2, -1}, {0, 0, 0, -1, 2}});
   write_system(a);
   make_equation(a);
   control.iccg_conv = 0.0;
   // This huge factor keeps the stagnation rule out of the way, so that the iteration limit is
   // what ends the first solve; the second solve sets it to 1.0 to bring the rule into play.
   control.div_factor = 1e300;
   control.max_iterations = 0;   // n + 10
   const std::vector<double> b = dense_product(a, {1, 2, 3, 4, 5});
   std::vector<double> x = solve(b);
   EXPECT_EQ(control.status, 0);
   // A limit of 0 stands for n + 10, here 5 + 10 = 15 iterations, and all of them are used.
   EXPECT_EQ(control.total_iterations, 15);
   // The later iterates are spoiled by the 0/0 directions, so these values can only come from the
   // best iterate kept on the way.
   for (int i = 0; i < 5; i++) EXPECT_NEAR(x[i], i + 1.0, 1e-12);
   EXPECT_NE(check().find("        15  "), std::string::npos);
   EXPECT_NE(listing().find("*** ICCG doesn't converge ***\n"), std::string::npos);

   // Stagnation: every iteration after the best one counts, so the solve
   // stops after div_iterations + 1 of them with the best iterate's number.
   control.div_factor = 1.0;
   control.div_iterations = 2;
   // The total runs on from solve to solve; from 0 it counts this solve alone and can be compared
   // with the number of the best iterate.
   control.total_iterations = 0;
   x = solve(b);
   EXPECT_EQ(control.status, 0);
   EXPECT_LT(control.iterations, control.total_iterations);
   // With div_iterations = 2 the solve gives up 2 + 1 = 3 iterations after the best one.
   EXPECT_EQ(control.total_iterations, control.iterations + 3);
   for (int i = 0; i < 5; i++) EXPECT_NEAR(x[i], i + 1.0, 1e-12);
   // Rebuilds the start of a progress line, whose iteration number is right-aligned in ten
   // columns: five blanks, then the number padded to five. A total of 4 gives nine blanks and the
   // digit.
   const std::string last = "     " + std::string(5 - std::to_string(control.total_iterations).size(), ' ') +
                            std::to_string(control.total_iterations) + "  ";
   EXPECT_NE(listing().rfind(last), std::string::npos);
}

TEST_F(SolverRun, AGuessThatMeetsTheToleranceInANonLinearIterationNeedsNoIteration) {
   const ProfileMatrix a = profile_from_dense({{2, -1}, {-1, 2}});
   write_system(a);
   calculation.NON_LINEAR = 1;
   make_equation(a);
   control.in_non_linear = 1;
   // Every field starts with a value the solve should not return, so a field left unwritten would
   // not pass for a result.
   _ICCGstatus outcome = {7, 7.0, false};
   // The guess is the exact solution, since 2 * 1 - 1 = 1 in both rows. Status -1 sets this
   // outcome apart from the 1 of a solve that iterated to convergence.
   solve({1, 1}, {1, 1}, &outcome);
   EXPECT_EQ(control.status, -1);
   EXPECT_TRUE(outcome.converged);
   EXPECT_EQ(outcome.iterations, 0);
   EXPECT_NE(check().find("*** No ICCG iteration ***\n"), std::string::npos);
   EXPECT_NE(listing().find("*** No ICCG iteration ***\n\n"), std::string::npos);
}

// The settings of the type table, each made into an equation.
TEST_F(SolverRun, SolverSettingsMapToTypesWithTheirWorkSpace) {
   // Each row gives the SOLVER setting, the two matrix properties, and the type and number of work
   // vectors expected from them. The same setting can lead to different types: 1 becomes 12 for a
   // real symmetric matrix and 5 for an asymmetric one.
   static const struct {
      int setting, asymmetric, complex_values, type, vectors;
   } cases[] = {
       {0, 0, 0, 0, 7},  {1, 0, 0, 12, 8}, {2, 0, 0, 2, 5},  {4, 0, 0, 4, 7},
       {1, 1, 0, 5, 7},  {3, 1, 0, 8, 5},  {0, 1, 0, 6, 8},  {12, 0, 1, 12, 8},
       {14, 0, 1, 14, 9}, {2, 1, 0, 7, 14},
   };
   const ProfileMatrix a = profile_from_dense({{2, -1}, {-1, 2}});
   for (const auto &c : cases) {
      SCOPED_TRACE(c.setting);
      system_equation_free(&equation);
      matrix_asymmetry = c.asymmetric;
      calculation.AC = c.complex_values;
      // Making the equation replaces the setting by the type, so it has to be set again for each
      // case.
      control.solver = c.setting;
      write_system(a);
      ffile_open(ffile_system_matrices, "rb");
      // Only the profile file is opened and no values are read, which is why the real values
      // written above serve the complex cases too.
      equation = system_equation_create(a.n, a.no_entries());
      EXPECT_EQ(equation->solver_type, c.type);
      EXPECT_EQ(control.solver, c.type);
      EXPECT_EQ(solver_work_vectors(c.type, control.gcr_k), c.vectors);
      // Every double of the vectors is written: the sanitizer sees a short one.
      const int k = c.complex_values ? 2 : 1;
      // Complex vectors hold two doubles for each unknown. Type 12 with 2 complex unknowns and 8
      // vectors must therefore have room for 2 * 2 * 8 = 32 doubles in works.
      for (int i = 0; i < k * a.n; i++) equation->solution[i] = equation->RHS[i] = i;
      for (int i = 0; i < k * a.n * c.vectors; i++) equation->works[i] = i;
   }
   // No equation can be made with type 9, as the next test shows, so its count is asked for
   // directly, with 10 in place of control.gcr_k.
   EXPECT_EQ(solver_work_vectors(9, 10), 23);
}

TEST_F(SolverRun, ATypeWithoutASolverStopsWhenTheEquationIsMade) {
   static const struct {
      int         setting, asymmetric, complex_values;
      // The message names both the setting and the type, because they can differ: setting 4 on a
      // real asymmetric matrix ends as type 9.
      const char *message;
   } cases[] = {
       {9, 0, 0, "*** SOLVER 9 has no solver for real symmetric matrices (solver type 9)."},
       {4, 1, 0, "*** SOLVER 4 has no solver for real asymmetric matrices (solver type 9)."},
       {10, 0, 1, "*** SOLVER 10 has no solver for complex symmetric matrices (solver type 10)."},
       {3, 1, 1, "*** SOLVER 3 has no solver for complex asymmetric matrices (solver type 8)."},
   };
   const ProfileMatrix a = profile_from_dense({{2}});
   write_system(a);
   for (const auto &c : cases) {
      const ChildResult child = run_in_child([&] {
         matrix_asymmetry = c.asymmetric;
         calculation.AC = c.complex_values;
         control.solver = c.setting;
         make_equation(a);
      });
      EXPECT_EQ(child.status, 1);
      EXPECT_NE(child.err.find(std::string(c.message) + " Job stops.\n"), std::string::npos)
          << child.err;
   }
}

TEST_F(SolverRun, ALinearStaticRunReadsOnceAndReusesTheFactor) {
   const ProfileMatrix a = profile_from_dense({{4, -1, 0}, {-1, 4, -1}, {0, -1, 4}});
   write_system(a);
   make_equation(a);
   const std::vector<double> b = dense_product(a, {1, -1, 2});
   const std::vector<double> first = solve(b), second = solve(b);
   for (int i = 0; i < 3; i++) EXPECT_NEAR(second[i], first[i], 1e-14);
   const std::string text = check();
   // The first and the last mention of the shift are the same one, so the two solves factorised
   // once.
   EXPECT_EQ(text.find("shift"), text.rfind("shift"));
   // The file may go: the values in memory serve.
   ffile_close(ffile_t_matrix);
   // An empty file would stop any new read as cut short. That t_matrix_read returns with the
   // factor still marked as made proves that it did not go to the file.
   write_whole_file(dir.file("system_t_matrix"), "");
   EXPECT_EQ(t_matrix_read(equation)->preconditioned, 1);
}

// The last solve of a static run may take the values with it (a threaded
// solve gives their pages back): once they are given away the next use
// reads them from the file again and factorises them anew, solving as
// before, bit for bit. Where the values in memory are not the file's
// (changed there, or assembled there) they cannot be given.
TEST_F(SolverRun, ValuesGivenAwayAreReadFromTheFileAgain) {
   const ProfileMatrix a = profile_from_dense({{4, -1, 0}, {-1, 4, -1}, {0, -1, 4}});
   write_system(a);
   make_equation(a);
   // The flags set by the fixture must allow giving the values away; otherwise the steps below
   // would prove nothing.
   ASSERT_TRUE(t_matrix_values_read_again(equation));
   const std::vector<double> b = dense_product(a, {1, -1, 2});
   const std::vector<double> first = solve(b);
   _SPARSE_MATRIX *t = equation->t_matrix;
   for (int k = 0; k < a.no_entries(); k++) t->matrix_lower[k] = 0.0;   // as a given solve leaves them
   // Overwriting the values is not enough: this call tells the refill rules that they are gone.
   // Without it the next solve would go on with the zeros, as a linear run does not read again by
   // itself.
   t_matrix_values_given_away();
   EXPECT_EQ(solve(b), first);
   const std::string text = check();
   // Two different places in the text mean a second factorisation after the second read.
   EXPECT_NE(text.find("shift"), text.rfind("shift"));

   struct Kept {
      const char *what;
      void (*set)(bool);
   };
   const Kept kept_in_memory[] = {
       {"rotor meshes", [](bool on) { calculation.rotor_motion = on; }},
       {"deforming regions", [](bool on) { calculation.deformed_motion = on; }},
       {"non-conformal faces", [](bool on) { apply_nonconformal_mesh = on ? 2 : 0; }},
   };
   // Each condition is switched on alone and off again before the next, so every refusal comes
   // from the one condition named in what.
   for (const Kept &k : kept_in_memory) {
      k.set(true);
      EXPECT_FALSE(t_matrix_values_read_again(equation)) << k.what;
      k.set(false);
   }
}

TEST_F(SolverRun, ANonLinearRunReadsAndFactorisesAtEveryCall) {
   const ProfileMatrix a = profile_from_dense({{4, -1, 0}, {-1, 4, -1}, {0, -1, 4}});
   write_system(a);
   calculation.NON_LINEAR = 1;
   make_equation(a);
   const std::vector<double> b = dense_product(a, {1, -1, 2});
   const std::vector<double> first = solve(b), second = solve(b);
   for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(first[i], (std::vector<double>{1, -1, 2})[i], 1e-6);
      EXPECT_NEAR(second[i], first[i], 1e-14);
   }
   const std::string text = check();
   // More than one shift line shows that the second solve factorised again, unlike in the linear
   // run.
   EXPECT_NE(text.find("shift"), text.rfind("shift"));
   // A read brings the unscaled values of the file back, so the scaled flag left by the last solve
   // has to be cleared with it.
   EXPECT_EQ(t_matrix_read(equation)->scaled, 0);
}

TEST_F(SolverRun, SharedRAndTArraysRefillUnscaledValuesAndTheFlagsFollow) {
   // Shared arrays force a refill at every use; with scaling on, a refill
   // that kept the flags would solve the unscaled values as scaled ones.
   const ProfileMatrix a = profile_from_dense({{9, -1, 0}, {-1, 4, -1}, {0, -1, 16}});
   write_system(a);
   make_equation(a);
   // Sharing is set by hand after the equation is made. R really has its own arrays here; only the
   // refill rule that looks at the flag is exercised.
   equation->r_matrix_shared = 1;
   const std::vector<double> b = dense_product(a, {1, 2, 3});
   const std::vector<double> first = solve(b), second = solve(b);
   for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(first[i], i + 1.0, 1e-6);
      EXPECT_NEAR(second[i], first[i], 1e-12);
   }
}

TEST_F(SolverRun, ACutValuesFileStopsAsDamaged) {
   const ProfileMatrix a = profile_from_dense({{4, -1}, {-1, 4}});
   write_system(a);
   std::string values;
   // The lower triangle has three entries, 4, -1 and 4, and the file holds only two doubles.
   append_doubles(values, {4, -1});
   write_whole_file(dir.file("system_t_matrix"), values);
   const ChildResult child = run_in_child([&] { make_equation(a); });
   EXPECT_EQ(child.status, 1);
   EXPECT_NE(child.err.find("****  file system_t_matrix is damaged (matrix_lower cut short). "
                            "Job stops. ****\n"),
             std::string::npos)
       << child.err;
   // The values file is still the cut one, so the message about the profile also shows that the
   // profile is checked before the values are read. It has one row where the equation has two
   // unknowns.
   write_whole_file(dir.file("system_matrices"), profile_bytes(profile_from_dense({{1}})));
   const ChildResult other = run_in_child([&] { make_equation(a); });
   EXPECT_EQ(other.status, 1);
   EXPECT_NE(other.err.find("****  file system_matrices is damaged (profile rows differ from the "
                            "unknowns)"),
             std::string::npos)
       << other.err;
}

// The theta-method R matrix: its own values, or T's when memory is short.
TEST_F(SolverRun, TransientRunsReadTheirRMatrix) {
   const ProfileMatrix a = profile_from_dense({{4, -1}, {-1, 4}});
   write_system(a);
   std::string r;
   append_doubles(r, {1, 2, 3});
   write_whole_file(dir.file("system_r_matrix"), r);
   // Clears whatever the fixture switched on, so that TRANSIENT is the only setting that decides
   // how R is read.
   calculation = CALCULATION{};
   calculation.TRANSIENT = 1;
   make_equation(a);
   ffile_open(ffile_r_matrix, "rb");
   _SPARSE_MATRIX *R = r_matrix_read(equation, 0.1);
   ASSERT_NE(R, nullptr);
   EXPECT_EQ(equation->r_matrix_shared, 0);
   EXPECT_EQ(std::vector<double>(R->matrix_lower, R->matrix_lower + 3), (std::vector<double>{1, 2, 3}));
   // R's values must not land in T's arrays when the two are separate.
   EXPECT_EQ(std::vector<double>(equation->t_matrix->matrix_lower, equation->t_matrix->matrix_lower + 3),
             a.values);
   // Read once: a changed file is not looked at again in a linear run.
   write_whole_file(dir.file("system_r_matrix"), "");
   EXPECT_EQ(r_matrix_read(equation, 0.1), R);
   EXPECT_EQ(R->matrix_lower[0], 1.0);
   // Dielectric-conductivity runs read every time; their second block
   // follows the first at nnz doubles with symmetric storage.
   std::string blocks;
   // Two blocks of nnz = 3 doubles: the plain read takes 1, 2, 3 and the dielectric-conductivity
   // read skips them and takes 4, 5, 6, both into the same R arrays.
   append_doubles(blocks, {1, 2, 3, 4, 5, 6});
   write_whole_file(dir.file("system_r_matrix"), blocks);
   ffile_open(ffile_r_matrix, "rb");
   calculation.displacement_current = 1;
   r_matrix_read_for_dielectric_conductivity(equation, 0.1);
   EXPECT_EQ(std::vector<double>(R->matrix_lower, R->matrix_lower + 3), (std::vector<double>{4, 5, 6}));
   // The plain read must return to the start of the file, since the read before it left the
   // position behind the second block.
   r_matrix_read(equation, 0.1);
   EXPECT_EQ(std::vector<double>(R->matrix_lower, R->matrix_lower + 3), (std::vector<double>{1, 2, 3}));
   Direct_Current = 1;
   EXPECT_EQ(r_matrix_read(equation, 0.1), nullptr);
   // Put back to 0 so that the next null result comes from the missing TRANSIENT alone.
   Direct_Current = 0;
   calculation.TRANSIENT = 0;
   EXPECT_EQ(r_matrix_read(equation, 0.1), nullptr);
}

class LaplacianSolve : public SolverRun,
                       public ::testing::WithParamInterface<int> {};

// 6^3 unknowns with a varying coefficient, numbered by a shuffle; the
// parameter orders them first: 0 none, 1 reverse Cuthill-McKee, 2 AMD.
TEST_P(LaplacianSolve, VariableCoefficientLaplacianMeetsItsManufacturedSolution) {
   // The truth is given in the shuffled numbering. The ordering is worked out on the shuffled
   // pattern, the matrix is built again under both numberings combined, and the solution is
   // carried back to the shuffled numbering before it is compared.
   const int m = 6, n = m * m * m;
   const std::vector<int> shuffle = shuffled_order(n, 17);
   const ProfileMatrix shuffled = laplacian_3d(m, true, shuffle);
   std::vector<double> truth(n);
   for (int i = 0; i < n; i++) truth[i] = std::sin(0.3 * i) + 0.01 * i;

   std::vector<int> permutation(n);
   // Entry i holds the new number of row i, counted from 1. The identity stays in place when no
   // ordering is asked for.
   for (int i = 0; i < n; i++) permutation[i] = i + 1;
   if (GetParam() != NO_ORDERING) {
      // The full pattern of the shuffled matrix, ordered as the matrix
      // phase orders it.
      std::vector<int> index(2 * shuffled.no_entries()), full_rows(n + 1), lengths(n), work(4 * n);
      std::copy(shuffled.index.begin(), shuffled.index.end(), index.begin());
      expand_lower_matrix_profile(n, index.data(), shuffled.row_head_pointers.data(),
                                  full_rows.data(), lengths.data());
      _MATRIX_PROFILE full = {};
      full.index = index.data();
      int result = 0;
      if (GetParam() == RCM_ORDERING)
         RenumberRCM(n, &full, full_rows.data(), permutation.data(), &result, work.data());
      else
         RenumberAMD(n, &full, full_rows.data(), permutation.data(), &result,
                     work.data());
      ASSERT_EQ(result, 1);
   }
   std::vector<int> composed(n);
   // A grid point goes first to its shuffled number, counted from 0, then to its ordered number,
   // counted from 1. With shuffle[g] = 5 and permutation[5] = 9 the point becomes row 8.
   for (int g = 0; g < n; g++) composed[g] = permutation[shuffle[g]] - 1;
   const ProfileMatrix ordered = laplacian_3d(m, true, composed);
   std::vector<double> ordered_truth(n);
   renumber_vector(n, permutation.data(), truth.data(), ordered_truth.data(), 1);

   write_system(ordered);
   // A tight tolerance leaves the iteration error well below the 1e-7 allowed in the comparison.
   control.iccg_conv = 1e-10;
   make_equation(ordered);
   const std::vector<double> x_ordered = solve(dense_product(ordered, ordered_truth));
   EXPECT_EQ(control.status, 1);
   std::vector<double> x(n);
   inv_renumber_vector(n, permutation.data(), x_ordered.data(), x.data());
   // A direct solve of the matrix in its shuffled numbering uses neither the ordering nor the
   // iteration, so it checks both independently.
   const std::vector<double> direct = dense_cholesky_solve(shuffled, dense_product(shuffled, truth));
   for (int i = 0; i < n; i++) {
      EXPECT_NEAR(x[i], truth[i], 1e-7);
      EXPECT_NEAR(x[i], direct[i], 1e-7);
   }
   if (GetParam() == RCM_ORDERING) {
      // Only reverse Cuthill-McKee is held to a smaller profile: it gathers entries near the
      // diagonal, while AMD aims at low fill and may spread them.
      EXPECT_LT(profile_size(ordered), profile_size(shuffled));
   }
}

INSTANTIATE_TEST_SUITE_P(Orderings, LaplacianSolve,
                         ::testing::Values(NO_ORDERING, RCM_ORDERING, AMD_ORDERING));

TEST_F(SolverRun, TheIterationTotalsGoToTheListing) {
   control.total_iterations = 42;
   non_linear.total_iterations = 7;
   // NON_LINEAR is not set yet, so the nonlinear total of 7 stays out of the first output and
   // appears only after the second call.
   print_no_iterations();
   calculation.NON_LINEAR = 2;
   print_no_iterations();
   EXPECT_EQ(listing(), "**** Total number of ICCG interations:      42 *********\n\n"
                        "**** Total number of ICCG interations:      42 *********\n"
                        "**** Total number of nonlinear interations: 7 *********\n\n");
}

TEST_F(SolverRun, AnEquationWithoutUnknownsReturnsAtOnce) {
   _SYSTEM_EQUATION empty = {};
   _SPARSE_MATRIX none = {};
   // The null vectors show that the solver returns before it touches the right-hand side, the
   // solution or the outcome.
   sparse_matrix_solver(&none, nullptr, nullptr, &empty, &control, nullptr);
   EXPECT_EQ(empty.works, nullptr);
   EXPECT_EQ(check(), "");
   EXPECT_EQ(listing(), "");
}

// Memory short for R's own values: the run goes on with R sharing T's. The
// temperature-dependent copy of R must have its own values or stop.
TEST_F(SolverRun, AnRMatrixWithoutValuesOfItsOwnSharesThoseOfT) {
   const ProfileMatrix a = profile_from_dense({{4, -1}, {-1, 4}});
   write_system(a);
   calculation = CALCULATION{};
   calculation.TRANSIENT = 1;
   // Builds the equation in a child with an allocation failure armed by k, because most such
   // failures end the process. The failure is disarmed before printing, so that the report itself
   // cannot run into it.
   auto create_failing_at = [&](long k) {
      return run_in_child([&] {
         ffile_open(ffile_system_matrices, "rb");
         fail_allocation_after(k);
         _SYSTEM_EQUATION *e = system_equation_create(a.n, a.no_entries());
         fail_allocation_after(-1);
         printf("shared=%d lower_is_t=%d\n", e->r_matrix_shared,
                e->r_matrix->matrix_lower == e->t_matrix->matrix_lower);
      });
   };
   long shared_at = -1;
   // Looks for the smallest k whose failure is survived. Each smaller k must stop with a named
   // allocation error. A k beyond the last allocation would succeed as well, but would print
   // shared=0 and fail the comparison.
   for (long k = 0; k < 40 && shared_at < 0; k++) {
      const ChildResult child = create_failing_at(k);
      if (child.status == 0) {
         EXPECT_EQ(child.out, "shared=1 lower_is_t=1\n");
         shared_at = k;
      } else {
         EXPECT_NE(child.err.find("*** Calloc error name:"), std::string::npos);
      }
   }
   ASSERT_GE(shared_at, 0);
   calculation.TEMP_DEPEND = 1;
   bool stopped = false;
   // The exact position of the nonlinear copy's allocation is not fixed here; it is enough that
   // one of the next three failures stops with its name.
   for (long k = shared_at + 1; k <= shared_at + 3; k++)
      stopped |= create_failing_at(k).err.find(
                     "*** Calloc error name:r_matrix_nonlinear->matrix_lower") != std::string::npos;
   EXPECT_TRUE(stopped);
   fail_allocation_after(-1);
}
