// The symmetric solvers beside ICCG: one manufactured system every solver
// must meet, and the cases where each one's own rules show: ICCR's first
// iteration, MRTR's exact start and small-change stop, CG's limit and
// short lines, BiCGSTAB's texts and the preconditioners' own identities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "matrix/profile_kernels.h"
#include "solver/iccg.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solver_run_fixture.h"
#include "solver/symmetric_solvers.h"
#include "solver/triangular_sweeps.h"

// Solutions fixed in advance are multiplied by the matrix to give right-hand sides, and the
// solvers must recover them; the vector built here is a sine on a slow ramp. The first test goes
// through the driver, while the DirectSolve tests build the equation and call the solver kernels
// themselves. Solves within one test share `control`, so settings last until overwritten, and x is
// both start and result and must be reset between solves. The operator tests need no fixture, but
// they change the global numBlockICCG and must put it back to 1.
static std::vector<double> manufactured(int n) {
   std::vector<double> x(n);
   for (int i = 0; i < n; i++) x[i] = std::sin(0.3 * i) + 0.01 * i;
   return x;
}

// 8^3 unknowns, shuffled numbering, b = A x*, ICCG_CONV 1e-10: each SOLVER
// setting through the driver (1 is ICCR, 2 CG, 3 MRTR, 4 BiCGSTAB), and CG
// with the Gauss-Seidel selector.
TEST_F(SolverRun, EverySolverMeetsTheManufacturedSolution) {
   const ProfileMatrix a = laplacian_3d(8, true, shuffled_order(512, 11));
   const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
   // A second reference that involves no iteration: if both comparisons below fail, the solver is
   // at fault rather than the way b was made.
   const std::vector<double> direct = dense_cholesky_solve(a, b);
   double largest = 0.0, b2 = 0.0;
   for (int i = 0; i < a.n; i++) largest = std::max(largest, std::fabs(truth[i])), b2 += b[i] * b[i];
   static const struct { const char *name; int setting; bool gauss_seidel; } cases[] = {
       {"ICCG", 0, false}, {"ICCR", 1, false}, {"CG", 2, false}, {"MRTR", 3, false},
       {"BiCGSTAB", 4, false}, {"ICCG with Gauss-Seidel", 0, true},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      // Each case starts afresh: the equation and the two matrix files of the case before are
      // released, and `control` is reset before the case's own settings go in. Settings made above
      // set_plain_solve could be lost.
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      set_plain_solve(&control, &non_linear);
      control.iccg_conv = 1e-10;
      control.solver = c.setting;
      control.div_factor = 0.0;   // MRTR: never a small-change stop here
      write_system(a);
      make_equation(a);
      // Set only after make_equation, so the equation is built under setting 0 and solved under 1.
      // The ICCR case ends with the same 1 but has it from the start; moving this line up would
      // make the two cases identical.
      if (c.gauss_seidel) control.solver = 1;
      const std::vector<double> x = solve(b);
      EXPECT_EQ(control.status, 1);
      const std::vector<double> Ax = dense_product(a, x);
      double r2 = 0.0;
      for (int i = 0; i < a.n; i++) r2 += (b[i] - Ax[i]) * (b[i] - Ax[i]);
      // The residual is recomputed from the returned x, not taken from the solver's report, and
      // may be ten times the requested 1e-10.
      EXPECT_LE(std::sqrt(r2 / b2), 1e-9);
      for (int i = 0; i < a.n; i++) {
         // The tolerance scales with the largest entry, about 6.08 at i = 508, so it is near 6e-7.
         // One relative to each entry would be zero at i = 0, where the truth is 0.
         EXPECT_NEAR(x[i], truth[i], 1e-7 * largest);
         EXPECT_NEAR(x[i], direct[i], 1e-7 * largest);
      }
   }
}

class DirectSolve : public SolverRun {
 protected:
   void make(const ProfileMatrix &a) {
      // Scaling is off because these tests hand b to the kernels and compare x with the solution
      // directly, with no scaling back in between.
      control.scaling = 0;
      write_system(a);
      make_equation(a);
      // The kernels are called without the driver, so the preconditioning is run here, once the
      // equation and its matrix exist.
      sparse_matrix_preconditioning(equation->t_matrix, equation, &control);
   }
   _SPARSE_MATRIX *m() { return equation->t_matrix; }
   int n() { return equation->no_unknowns; }
};

TEST_F(DirectSolve, IccrSolvesOneUnknownInItsFirstIteration) {
   make(profile_from_dense({{4}}));
   std::vector<double> b = {8}, x = {0};
   ICCR_real(1, m(), b.data(), x.data(), equation->works, &control);
   // 8 / 4 is exact in binary, so plain equality holds.
   EXPECT_EQ(x[0], 2.0);
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(control.iterations, 1);
   EXPECT_EQ(control.total_iterations, 1);
}

// The stall flag stops ICCR; it reports convergence only below the
// tolerance. NaN in the matrix ends the solve at once, not at n + 10.
TEST_F(DirectSolve, IccrStallsAndNonFiniteErrorsEndTheSolveNotConverged) {
   const ProfileMatrix a = laplacian_3d(5, true);
   make(a);
   std::vector<double> b = dense_product(a, manufactured(a.n)), x(a.n, 0.0);
   control.iccg_conv = 1e-12;
   control.div_factor = 1e-30;   // tol / DIV_FACTOR: every improvement is a stall
   control.div_iterations = 0;
   ICCR_real(a.n, m(), b.data(), x.data(), equation->works, &control);
   EXPECT_EQ(control.status, 0);
   EXPECT_EQ(control.iterations, 2);
   EXPECT_EQ(control.total_iterations, 2);

   // Cleared so that the bound of 1 below counts the second solve alone and not the 2 left by the
   // first.
   control.total_iterations = 0;
   // With 100 stalls allowed, the stall rule cannot be what ends the next solve so early.
   control.div_iterations = 100;
   x.assign(a.n, 0.0);
   // Put in after make(), so the preconditioning was computed from finite values. Comparisons with
   // NaN are false, so a loop waiting only for the error to fall below the tolerance would run to
   // its limit.
   m()->matrix_lower[a.no_entries() - 1] = std::numeric_limits<double>::quiet_NaN();
   ICCR_real(a.n, m(), b.data(), x.data(), equation->works, &control);
   EXPECT_EQ(control.status, 0);
   EXPECT_LE(control.total_iterations, 1);
}

TEST_F(DirectSolve, MrtrExactStartAndSmallChangeStop) {
   const ProfileMatrix a = laplacian_3d(5, true);
   make(a);
   const std::vector<double> truth = manufactured(a.n);
   std::vector<double> b = dense_product(a, truth), x = truth;
   // An exact start: done at once.
   std::vector<double> exact_b(a.n);
   // Made with the profile product rather than dense_product, which may round differently in the
   // last bits: an error of exactly 0.0 needs a residual that cancels completely.
   dprodm_c(a.n, a.row_head_pointers.data(), a.no_elements_in_rows.data(), a.index.data(),
            a.values.data(), truth.data(), exact_b.data());
   MRTR_real(a.n, m(), exact_b.data(), x.data(), equation->works, &control);
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(control.iterations, 0);
   EXPECT_EQ(control.error, 0.0);
   // Every change is below 100 % of the error: the third in a row stops.
   control.div_factor = 1.0e3;
   // Two small changes are tolerated and the third exceeds the allowance, hence the 3 iterations
   // expected below.
   control.div_iterations = 2;
   control.max_iterations = 1;   // not read: the limit stays n + 10
   // Tight enough that convergence does not come before the small-change stop.
   control.iccg_conv = 1e-14;
   x.assign(a.n, 0.0);
   MRTR_real(a.n, m(), b.data(), x.data(), equation->works, &control);
   EXPECT_EQ(control.status, 0);
   EXPECT_EQ(control.iterations, 3);
   // The last iterate comes back, with its own error.
   std::vector<double> Ax = dense_product(a, x);
   double r2 = 0.0, b2 = 0.0;
   for (int i = 0; i < a.n; i++) r2 += (b[i] - Ax[i]) * (b[i] - Ax[i]), b2 += b[i] * b[i];
   EXPECT_NEAR(control.error, std::sqrt(r2 / b2), 1e-12);
}

TEST_F(DirectSolve, CgKeepsItsLimitLinesAndTexts) {
   const ProfileMatrix a = profile_from_dense({{4, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 5, 2}, {0, 0, 2, 6}});
   make(a);
   const _MATRIX_PROFILE *p = m()->profile;
   // The work array is cut into vectors of n = 4: CG takes four, up to w + 15, and BiCGSTAB below
   // takes seven, up to w + 27.
   double *w = equation->works;
   std::vector<double> b = {1, 2, 3, 4}, x(4, 0.0);
   control.iccg_conv = 1e-300;   // never met: the limit of n + 10 ends it
   control.div_factor = 1e300;
   // The two null pointers stand where the BiCGSTAB call below passes L and Diag: this CG is given
   // no factor.
   CG_real(4, p->row_head_pointers, p->no_elements_in_rows, p->index, m()->matrix_lower, nullptr,
           nullptr, b.data(), x.data(), w, w + 4, w + 8, w + 12, &control);
   EXPECT_EQ(control.status, 0);
   EXPECT_EQ(control.total_iterations, 14);
   EXPECT_NE(check().find("*** Start ICCG iteration **\n       No.       Error\n"), std::string::npos);
   EXPECT_NE(check().find("*** ICCG not converged ***\n"), std::string::npos);
   EXPECT_NE(check().find("\n        14"), std::string::npos);
   EXPECT_EQ(check().find("\n        15"), std::string::npos);
   EXPECT_NE(listing().find("*** ICCG not converged ***\n\n"), std::string::npos);
   EXPECT_NE(listing().find("\n         1 "), std::string::npos);   // 1, 51, 101, ...

   // An exact start ends at once, converged.
   const std::vector<double> exact = x;
   std::vector<double> exact_b(4);
   // The last iterate of the capped solve becomes an exact solution by having its right-hand side
   // made from it. The tolerance is still 1e-300, so in practice only a residual of exactly zero
   // passes, and x must come back unchanged to the bit.
   dprodm_c(4, p->row_head_pointers, p->no_elements_in_rows, p->index, m()->matrix_lower,
            exact.data(), exact_b.data());
   CG_real(4, p->row_head_pointers, p->no_elements_in_rows, p->index, m()->matrix_lower, nullptr,
           nullptr, exact_b.data(), x.data(), w, w + 4, w + 8, w + 12, &control);
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(control.iterations, 0);
   EXPECT_EQ(x, exact);

   // A converging solve: its verdict in its own words; BiCGSTAB adds its own.
   control.iccg_conv = 1e-10;
   x.assign(4, 0.0);
   CG_real(4, p->row_head_pointers, p->no_elements_in_rows, p->index, m()->matrix_lower, nullptr,
           nullptr, b.data(), x.data(), w, w + 4, w + 8, w + 12, &control);
   EXPECT_EQ(control.status, 1);
   EXPECT_NE(check().find("*** ICCG converges ***\n"), std::string::npos);
   double *const vectors[7] = {w, w + 4, w + 8, w + 12, w + 16, w + 20, w + 24};
   x.assign(4, 0.0);
   Bi_CGSTAB(4, p->row_head_pointers, p->no_elements_in_rows, p->index, m()->matrix_lower, m()->L,
             m()->Diag, b.data(), x.data(), vectors, &control);
   EXPECT_EQ(control.status, 1);
   // The verdicts differ by one letter, "converges" from CG and "converged" here, so neither
   // search can match the other's line; nor does "not converged" from the first solve match.
   EXPECT_NE(check().find("*** ICCG converged ***\n"), std::string::npos);
   const std::vector<double> direct = dense_cholesky_solve(a, b);
   for (int i = 0; i < 4; i++) EXPECT_NEAR(x[i], direct[i], 1e-9);
}

// ---- the Gauss-Seidel and diagonal IC operators ----------------------------

struct Sweep {
   ProfileMatrix a;
   // These operators take index before no_elements_in_rows, whereas dprodm_c takes them the other
   // way round. All are const int pointers, so the compiler does not catch a swap.
   std::vector<double> apply(void (*op)(int, const int *, const int *, const int *,
                                        const double *, const double *, double *),
                             const std::vector<double> &r) {
      // Filled with a huge value so that an entry left unwritten, or read before it is written,
      // spoils the result visibly.
      std::vector<double> z(a.n, 1e300);
      op(a.n, a.row_head_pointers.data(), a.index.data(), a.no_elements_in_rows.data(),
         a.values.data(), r.data(), z.data());
      return z;
   }
};

TEST(GaussSeidel, SmallCasesAndBlockCuts) {
   Sweep one{profile_from_dense({{4}})};
   EXPECT_EQ(one.apply(symmetricGaussSeidelPreConditioning, {8}), std::vector<double>{2});
   Sweep two{profile_from_dense({{2, 1}, {1, 3}})};
   // M = [[2, 1], [1, 3.5]]: M (1, 1) = (3, 4.5).
   const std::vector<double> z = two.apply(symmetricGaussSeidelPreConditioning, {3, 4.5});
   EXPECT_DOUBLE_EQ(z[0], 1.0);
   EXPECT_DOUBLE_EQ(z[1], 1.0);

   Sweep big{laplacian_3d(4, true, shuffled_order(64, 1))};
   std::vector<double> r(64);
   for (int i = 0; i < 64; i++) r[i] = std::cos(1.3 * i);
   const std::vector<double> whole = big.apply(symmetricGaussSeidelPreConditioning, r);
   // The block count is a global, not an argument, so it is set for the call and returned to 1
   // before anything else can run with it.
   auto block = [&](int B) {
      numBlockICCG = B;
      std::vector<double> zb(64, 1e300);
      symmetricGaussSeidelPreConditioning_block(64, big.a.row_head_pointers.data(),
                                                big.a.index.data(),
                                                big.a.no_elements_in_rows.data(),
                                                big.a.values.data(), r.data(), zb.data(), nullptr);
      numBlockICCG = 1;
      return zb;
   };
   // A single block has no cut and drops no coupling, so the result must agree to the bit.
   EXPECT_EQ(block(1), whole);
   // The two halves in turn.
   std::vector<double> half(64), z2(64);
   // The first half leaves its intermediate vector in `half`, which the second takes as its
   // right-hand side, so the order is fixed.
   symmetricGaussSeidelPreConditioning_eisenstat(64, big.a.row_head_pointers.data(),
                                                 big.a.index.data(),
                                                 big.a.no_elements_in_rows.data(),
                                                 big.a.values.data(), r.data(), half.data());
   symmetricGaussSeidelPreConditioning_eisenstat_B(64, big.a.row_head_pointers.data(),
                                                   big.a.index.data(),
                                                   big.a.no_elements_in_rows.data(),
                                                   big.a.values.data(), half.data(), z2.data());
   EXPECT_EQ(z2, whole);
   // The diagonal IC operator with c = diag(A) is the same operator.
   std::vector<double> c(64), z3(64);
   for (int i = 0; i < 64; i++) c[i] = big.a.at(i, i);
   diagonalICPreConditioning(64, big.a.row_head_pointers.data(), big.a.index.data(),
                             big.a.no_elements_in_rows.data(), big.a.values.data(), nullptr,
                             c.data(), r.data(), z3.data());
   EXPECT_EQ(z3, whole);

   // Only couplings across the cut: z = r / A_ii.
   Sweep cross{profile_from_dense({{2, 0, 1, 0}, {0, 4, 0, 1}, {1, 0, 5, 0}, {0, 1, 0, 8}})};
   // Two blocks split the rows into {0, 1} and {2, 3}, and both couplings, 0-2 and 1-3, cross the
   // cut. Dropping them leaves 2/2, 4/4, 10/5 and 16/8. Were they kept, rows 0 and 2 would give
   // 0.1 and 1.8 instead of 1 and 2.
   numBlockICCG = 2;
   std::vector<double> zc(4);
   const std::vector<double> rc = {2, 4, 10, 16};
   symmetricGaussSeidelPreConditioning_block(4, cross.a.row_head_pointers.data(),
                                             cross.a.index.data(),
                                             cross.a.no_elements_in_rows.data(),
                                             cross.a.values.data(), rc.data(), zc.data(), nullptr);
   numBlockICCG = 1;
   EXPECT_EQ(zc, (std::vector<double>{1, 1, 2, 2}));
}
