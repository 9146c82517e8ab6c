// The complex symmetric solvers: the one-unknown case with the exact
// factor, COCG against ICCG on real data, a shuffled K + i D system with a
// manufactured solution for every form, the tiny right-hand side, and the
// ways a solve with non-finite values ends; COCG on threads (block factor
// and block solve) against the truth and against itself.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "matrix/profile_kernels.h"
#include "solver/block_iccg.h"
#include "solver/complex_symmetric_solvers.h"
#include "solver/solve_state.h"
#include "utility/processor_load.h"
#include "solver/iccg.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solver_run_fixture.h"

typedef std::complex<double> C;
typedef void (*COMPLEX_SOLVER)(int, _SPARSE_MATRIX *, const double *, double *, double *,
                               _CG_ITERATION *);

static const struct {
   const char    *name;
   COMPLEX_SOLVER solve;
   int            setting;   // SOLVER as the card reader hands it on
   bool           residual_family;
} solvers[] = {
    {"COCG", IC_COCG_complex, 0, false},
    {"COCR", IC_COCR_complex, 12, true},
    {"QMR-COCG", IC_QMRCOCG_complex, 13, false},
    {"QMR-COCR", IC_QMRCOCR_complex, 14, true},
};

// The real profile with i d_k added on the diagonal of row k, as pairs.
static std::vector<double> complex_values(const ProfileMatrix &a, const std::vector<double> &d) {
   std::vector<double> pairs;
   for (int row = 0; row < a.n; row++)
      for (int k = a.row_head_pointers[row]; k < a.row_head_pointers[row + 1]; k++) {
         const bool diagonal = k == a.row_head_pointers[row + 1] - 1;
         pairs.insert(pairs.end(), {a.values[k], diagonal && !d.empty() ? d[row] : 0.0});
      }
   return pairs;
}

// (A + i diag(d)) x by the test's own loops over the full matrix.
static std::vector<C> complex_product(const ProfileMatrix &a, const std::vector<double> &d,
                                      const std::vector<C> &x) {
   std::vector<C> y(a.n);
   for (int i = 0; i < a.n; i++) {
      y[i] = C(0.0, d[i]) * x[i];
      for (int j = 0; j < a.n; j++) y[i] += a.at(i, j) * x[j];
   }
   return y;
}

static std::vector<double> pairs_of(const std::vector<C> &v) {
   std::vector<double> pairs;
   for (const C &c : v) pairs.insert(pairs.end(), {c.real(), c.imag()});
   return pairs;
}

class ComplexSolve : public SolverRun {
 protected:
   // A fresh complex equation of the values, factorised, scaling off.
   void make(const ProfileMatrix &a, const std::vector<double> &pairs) {
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      calculation.AC = 1;
      control.scaling = 0;
      write_system(a, pairs);
      make_equation(a);
      sparse_matrix_preconditioning(equation->t_matrix, equation, &control);
   }
   void run(COMPLEX_SOLVER solver, std::vector<double> b, std::vector<double> &x) {
      solver(equation->no_unknowns, equation->t_matrix, b.data(), x.data(), equation->works,
             &control);
   }
};

TEST_F(ComplexSolve, OneUnknownWithTheExactFactorConvergesInTheFirstIteration) {
   for (const auto &s : solvers) {
      SCOPED_TRACE(s.name);
      set_plain_solve(&control, &non_linear);
      control.solver = s.setting;
      make(profile_from_dense({{0}}), {0.0, 2.0});
      // M = A exactly: Diag holds 1 / (2i) = -i / 2.
      equation->t_matrix->Diag[0] = 0.0;
      equation->t_matrix->Diag[1] = -0.5;
      std::vector<double> x = {0.0, 0.0};
      run(s.solve, {4.0, 0.0}, x);
      EXPECT_EQ(control.status, 1);
      EXPECT_EQ(control.iterations, 1);
      EXPECT_NEAR(x[0], 0.0, 1e-15);
      EXPECT_NEAR(x[1], -2.0, 1e-15);
   }
}

// Real values and the real factor paired with zeros: COCG takes the steps
// of ICCG and prints the same lines.
TEST_F(ComplexSolve, CocgOnRealDataRepeatsIccg) {
   const ProfileMatrix a = laplacian_3d(5, true);
   std::vector<double> b(a.n);
   for (int i = 0; i < a.n; i++) b[i] = std::sin(0.7 * i) + 0.2;
   control.scaling = 0;
   control.iccg_conv = 1e-11;
   write_system(a);
   make_equation(a);
   sparse_matrix_preconditioning(equation->t_matrix, equation, &control);
   const std::vector<double> L(equation->t_matrix->L, equation->t_matrix->L + a.no_entries()),
       Diag(equation->t_matrix->Diag, equation->t_matrix->Diag + a.n);
   size_t start = check().size();
   std::vector<double> x(a.n, 0.0);
   ICCG_real(a.n, equation->t_matrix, b.data(), x.data(), equation->works, &control);
   const std::string iccg_lines = check().substr(start);
   const _CG_ITERATION iccg = control;
   ASSERT_EQ(iccg.status, 1);
   ASSERT_GT(iccg.iterations, 10);

   control.total_iterations = 0;
   make(a, complex_values(a, {}));
   for (int k = 0; k < a.no_entries(); k++)
      equation->t_matrix->L[2 * k] = L[k], equation->t_matrix->L[2 * k + 1] = 0.0;
   for (int i = 0; i < a.n; i++)
      equation->t_matrix->Diag[2 * i] = Diag[i], equation->t_matrix->Diag[2 * i + 1] = 0.0;
   std::vector<double> bc(2 * a.n, 0.0), xc(2 * a.n, 0.0);
   for (int i = 0; i < a.n; i++) bc[2 * i] = b[i];
   start = check().size();
   run(IC_COCG_complex, bc, xc);
   EXPECT_EQ(check().substr(start), iccg_lines);
   EXPECT_EQ(control.status, iccg.status);
   EXPECT_EQ(control.iterations, iccg.iterations);
   EXPECT_NEAR(control.error, iccg.error, 1e-8 * iccg.error);
   for (int i = 0; i < a.n; i++) {
      EXPECT_NEAR(xc[2 * i], x[i], 1e-12 * std::fabs(x[i]) + 1e-15);
      EXPECT_EQ(xc[2 * i + 1], 0.0);
   }
}

// K + i D on 8^3 unknowns in a shuffled numbering, through the driver with
// scaling: every form reaches x*. The error each prints is that of the
// residual of the x it returns (for the smoothed forms the smoothed s).
TEST_F(ComplexSolve, EveryFormMeetsTheManufacturedSolution) {
   const ProfileMatrix a = laplacian_3d(8, true, shuffled_order(512, 11));
   std::vector<double> d(a.n);
   std::vector<C> truth(a.n);
   double largest = 0.0;
   for (int i = 0; i < a.n; i++) {
      d[i] = 0.5 + 0.3 * std::sin(0.1 * i);
      truth[i] = C(std::sin(0.3 * i) + 0.01 * i, std::cos(0.2 * i));
      largest = std::max(largest, std::abs(truth[i]));
   }
   const std::vector<C> b = complex_product(a, d, truth);
   double b2 = 0.0;
   for (const C &v : b) b2 += std::norm(v);
   for (const auto &s : solvers) {
      SCOPED_TRACE(s.name);
      set_plain_solve(&control, &non_linear);
      control.iccg_conv = 1e-12;
      control.solver = s.setting;
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      calculation.AC = 1;
      write_system(a, complex_values(a, d));
      make_equation(a);
      ASSERT_EQ(equation->solver_type, s.setting);
      const std::vector<double> x = solve(pairs_of(b));
      EXPECT_EQ(control.status, 1);
      std::vector<C> xc(a.n);
      for (int i = 0; i < a.n; i++) {
         xc[i] = C(x[2 * i], x[2 * i + 1]);
         EXPECT_LE(std::abs(xc[i] - truth[i]), 1e-8 * largest);
      }
      const std::vector<C> Ax = complex_product(a, d, xc);
      double r2 = 0.0;
      for (int i = 0; i < a.n; i++) r2 += std::norm(b[i] - Ax[i]);
      // Scaling changes the norm the solver measures against; the true
      // relative residual stays within a small factor of the printed error.
      EXPECT_LT(std::sqrt(r2 / b2), 1e-10);
   }
}

// Unscaled, the printed error of the smoothed forms is the residual of the
// smoothed iterate they return, not of the unsmoothed recurrence.
TEST_F(ComplexSolve, SmoothedFormsReportTheResidualOfTheIterateTheyReturn) {
   const ProfileMatrix a = laplacian_3d(5, true);
   std::vector<double> d(a.n, 0.8);
   std::vector<C> rhs(a.n);
   for (int i = 0; i < a.n; i++) rhs[i] = C(std::sin(0.5 * i), 0.3);
   double b2 = 0.0;
   for (const C &v : rhs) b2 += std::norm(v);
   for (const auto &s : solvers) {
      SCOPED_TRACE(s.name);
      set_plain_solve(&control, &non_linear);
      control.max_iterations = 6;   // stopped early, far from converged
      control.accel_factor = 1.5;
      control.accel_fixed = 1;
      control.solver = s.setting;
      make(a, complex_values(a, d));
      std::vector<double> x(2 * a.n, 0.0);
      run(s.solve, pairs_of(rhs), x);
      ASSERT_EQ(control.status, 0);
      ASSERT_EQ(control.iterations, 6);
      std::vector<C> xc(a.n);
      for (int i = 0; i < a.n; i++) xc[i] = C(x[2 * i], x[2 * i + 1]);
      const std::vector<C> Ax = complex_product(a, d, xc);
      double r2 = 0.0;
      for (int i = 0; i < a.n; i++) r2 += std::norm(rhs[i] - Ax[i]);
      EXPECT_NEAR(std::sqrt(r2 / b2), control.error, 1e-9 * control.error);
   }
}

// A right-hand side of squared norm below 1e-30 but not zero passes the
// driver's check and ends in the solver's warning: x = 0, converged.
TEST_F(ComplexSolve, ATinyRightHandSideGivesZeroWithTheWarning) {
   const ProfileMatrix a = laplacian_3d(3, false);
   for (const auto &s : solvers) {
      SCOPED_TRACE(s.name);
      set_plain_solve(&control, &non_linear);
      control.solver = s.setting;
      control.total_iterations = 7;
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      calculation.AC = 1;
      write_system(a, complex_values(a, std::vector<double>(a.n, 1.0)));
      make_equation(a);
      std::vector<double> b(2 * a.n, 0.0);
      b[3] = 1e-16;
      const size_t start = check().size();
      const std::vector<double> x = solve(b, std::vector<double>(2 * a.n, 5.0));
      EXPECT_EQ(x, std::vector<double>(2 * a.n, 0.0));
      EXPECT_EQ(control.status, 1);
      EXPECT_EQ(control.total_iterations, 7);
      EXPECT_NE(check().find(" *** warning *** RHS of equation=0. \n", start), std::string::npos);
   }
}

// A non-finite start ends at once with x as it came; a NaN met later ends
// the COCR forms at that iteration and the COCG forms by the stagnation
// count, all not converged with the (finite) best iterate.
TEST_F(ComplexSolve, NonFiniteValuesEndTheSolveNotConverged) {
   const ProfileMatrix a = laplacian_3d(4, true);
   const double nan = std::numeric_limits<double>::quiet_NaN();
   std::vector<double> b(2 * a.n);
   for (int i = 0; i < 2 * a.n; i++) b[i] = std::cos(0.4 * i);
   for (const auto &s : solvers) {
      SCOPED_TRACE(s.name);
      set_plain_solve(&control, &non_linear);
      control.div_iterations = 20;
      control.solver = s.setting;
      make(a, complex_values(a, std::vector<double>(a.n, 0.5)));
      std::vector<double> x(2 * a.n, 1.0);
      x[5] = nan;
      run(s.solve, b, x);
      EXPECT_EQ(control.status, 0);
      EXPECT_TRUE(std::isnan(control.initial_error));
      EXPECT_TRUE(std::isnan(x[5]));
      EXPECT_EQ(x[4], 1.0);
      EXPECT_EQ(control.total_iterations, 0);

      // NaN in the factor: the start is finite, the first step is not.
      equation->t_matrix->Diag[2 * (a.n - 1)] = nan;
      x.assign(2 * a.n, 0.0);
      run(s.solve, b, x);
      EXPECT_EQ(control.status, 0);
      EXPECT_EQ(control.iterations, 0);
      EXPECT_EQ(control.total_iterations, s.residual_family ? 1 : control.div_iterations + 1);
      EXPECT_EQ(x, std::vector<double>(2 * a.n, 0.0));
   }
}

// The stall rule of the COCR forms: a stop counts as converged only below
// the tolerance.
TEST_F(ComplexSolve, CocrStallStopIsNotConvergence) {
   const ProfileMatrix a = laplacian_3d(5, true);
   std::vector<double> b(2 * a.n);
   for (int i = 0; i < 2 * a.n; i++) b[i] = std::sin(0.9 * i);
   for (COMPLEX_SOLVER solver : {IC_COCR_complex, IC_QMRCOCR_complex}) {
      set_plain_solve(&control, &non_linear);
      control.iccg_conv = 1e-12;
      control.div_factor = 1e-30;   // tol / DIV_FACTOR: every improvement is a stall
      control.div_iterations = 0;
      control.solver = 14;   // the larger work space of the two
      make(a, complex_values(a, std::vector<double>(a.n, 0.5)));
      std::vector<double> x(2 * a.n, 0.0);
      run(solver, b, x);
      EXPECT_EQ(control.status, 0);
      EXPECT_EQ(control.total_iterations, 2);
   }
}

// COCG on PARALLEL_NO threads: the block factor and the block solve.
class ThreadedComplexSolve : public ComplexSolve {
 protected:
   void SetUp() override {
      ComplexSolve::SetUp();
      omp_set_dynamic(0);
      // The systems here are small: the threaded solvers take them all.
      saved_smallest = smallest_threaded_solve;
      smallest_threaded_solve = 1;
      follow_processor_load = false;   // the block solvers whatever the machine's load
   }
   void TearDown() override {
      smallest_threaded_solve = saved_smallest;
      follow_processor_load = true;
      threads(1);
      parallel_type = parallelFlag = 0;
      ComplexSolve::TearDown();
   }
   int saved_smallest = 0;
   void threads(int T) {
      numthreads = numBlockICCG = T;
      solve_threads = 0;
      parallel_type = T > 1 ? 1 : 0;
      parallelFlag = 1;
   }
   // K + i D in a shuffled numbering through the driver, scaling on.
   std::vector<double> driver_solve(const ProfileMatrix &a, const std::vector<double> &d,
                                    const std::vector<C> &b) {
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      calculation.AC = 1;
      control.scaling = 1;
      write_system(a, complex_values(a, d));
      make_equation(a);
      return solve(pairs_of(b));
   }
};

// Every thread count reaches x*; a count repeats its solve bit for bit,
// with the same lines; more blocks drop more couplings and may take more
// iterations, never many more on this system.
TEST_F(ThreadedComplexSolve, EveryThreadCountMeetsTheManufacturedSolutionAndRepeats) {
   const ProfileMatrix a = laplacian_3d(8, true, shuffled_order(512, 5));
   std::vector<double> d(a.n);
   std::vector<C> truth(a.n);
   double largest = 0.0;
   for (int i = 0; i < a.n; i++) {
      d[i] = 0.4 + 0.3 * std::cos(0.13 * i);
      truth[i] = C(std::cos(0.3 * i) - 0.02 * i, std::sin(0.25 * i));
      largest = std::max(largest, std::abs(truth[i]));
   }
   const std::vector<C> b = complex_product(a, d, truth);
   control.iccg_conv = 1e-11;
   threads(1);
   const std::vector<double> serial = driver_solve(a, d, b);
   const int serial_iterations = control.iterations;
   EXPECT_EQ(check().find("No. of dropping elements ="), std::string::npos);
   for (int T : {2, 4, 8}) {
      SCOPED_TRACE(T);
      threads(T);
      size_t mark = check().size();
      const std::vector<double> x = driver_solve(a, d, b);
      const std::string lines = check().substr(mark);
      EXPECT_EQ(control.status, 1);
      EXPECT_NE(lines.find("No. of dropping elements ="), std::string::npos);
      EXPECT_LE(control.iterations, 3 * serial_iterations);
      for (int i = 0; i < a.n; i++) {
         EXPECT_LE(std::abs(C(x[2 * i], x[2 * i + 1]) - truth[i]), 1e-8 * largest);
         EXPECT_NEAR(x[2 * i], serial[2 * i], 1e-8 * largest);
      }
      mark = check().size();
      EXPECT_EQ(driver_solve(a, d, b), x);
      EXPECT_EQ(check().substr(mark), lines);
   }
}

// One block is the whole factor: the threaded solve takes the serial
// solve's steps and prints its lines.
TEST_F(ThreadedComplexSolve, OneBlockTakesTheSerialSteps) {
   const ProfileMatrix a = laplacian_3d(6, true, shuffled_order(216, 3));
   std::vector<double> d(a.n, 0.6);
   std::vector<C> rhs(a.n);
   for (int i = 0; i < a.n; i++) rhs[i] = C(std::sin(0.4 * i), 0.1 * std::cos(0.9 * i));
   control.iccg_conv = 1e-10;
   make(a, complex_values(a, d));
   std::vector<double> serial(2 * a.n, 0.0);
   size_t mark = check().size();
   run(IC_COCG_complex, pairs_of(rhs), serial);
   const std::string serial_lines = check().substr(mark);
   const _CG_ITERATION serial_control = control;
   ASSERT_EQ(serial_control.status, 1);
   std::vector<double> blocks(2 * a.n, 0.0);
   threads(1);
   mark = check().size();
   run(Block_COCG_complex_openmp, pairs_of(rhs), blocks);
   EXPECT_EQ(check().substr(mark), serial_lines);
   EXPECT_EQ(control.iterations, serial_control.iterations);
   for (int i = 0; i < 2 * a.n; i++) EXPECT_NEAR(blocks[i], serial[i], 1e-13 + 1e-12 * std::fabs(serial[i]));
}
