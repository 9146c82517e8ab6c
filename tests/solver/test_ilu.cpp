// The incomplete LU factor and its Krylov solvers: the factor's defining
// property on random matrices, its pivot guard and block form, the solve
// frame's edge cases, manufactured solutions of an up-wind
// convection-diffusion operator (real) and a shifted Laplacian (complex),
// the threaded BiCGSTAB against the one-thread form, and whole solves
// through the driver, which must leave the stored pattern as it was.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>

#include "matrix/profile_kernels.h"
#include "solver/asymmetric_profile.h"
#include "solver/incomplete_lu.h"
#include "solver/solver_run_fixture.h"

namespace {

void factorise(AsymmetricProfile &p, double *alpha, int fixed = 0, bool blocks = false) {
   auto *factor = p.k == 2 ? ILU_decomposition_complex
                           : blocks ? ILU_decomposition_block : ILU_decomposition;
   factor(p.n, p.nnz(), p.head.data(), p.count.data(), p.index.data(), p.lower.data(),
          p.upper.data(), p.L.data(), p.U.data(), alpha, fixed);
}

std::vector<double> apply_factor(const AsymmetricProfile &p, std::vector<double> r) {
   inverse_LDU_vector(p.n, p.nnz(), p.index.data(), p.count.data(), p.head.data(), p.L.data(),
                      p.U.data(), r.data(), r.data());
   return r;
}

double largest(const std::vector<double> &v) {
   double m = 0;
   for (double x : v) m = std::max(m, std::fabs(x));
   return m;
}

std::vector<double> seeded(int n, unsigned seed) {
   std::mt19937 g(seed);
   std::uniform_real_distribution<double> u(-1.0, 1.0);
   std::vector<double> v(n);
   for (double &x : v) x = u(g);
   return v;
}

}  // namespace

TEST_F(SolverRun, IluOfDiagonalAndTridiagonalMatrices) {
   double alpha = 1.5;
   AsymmetricProfile d = asymmetric_profile(3, {{{0, 0}, {2}}, {{1, 1}, {4}}, {{2, 2}, {8}}});
   factorise(d, &alpha);
   EXPECT_EQ(alpha, 1.5);
   for (int i = 0; i < 3; i++) {
      EXPECT_EQ(d.L[i], 1.0);
      EXPECT_DOUBLE_EQ(d.U[i], 1.0 / (1.5 * d.lower[i]));
   }
   const std::vector<double> z = apply_factor(d, {3, 6, 12});
   for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(z[i], (3.0 * (1 << i)) / (1.5 * d.lower[i]));

   // A tridiagonal matrix loses no fill: the factor is exact.
   Entries t;
   const int n = 6;
   for (int i = 0; i < n; i++) {
      t[{i, i}] = {4.0 + i};
      if (i > 0) t[{i, i - 1}] = {-1.0 - 0.1 * i}, t[{i - 1, i}] = {-2.0};
   }
   AsymmetricProfile p = asymmetric_profile(n, t);
   alpha = 0.5;   // raised to 1
   factorise(p, &alpha);
   EXPECT_EQ(alpha, 1.0);
   const std::vector<double> x = seeded(n, 3);
   const std::vector<double> back = apply_factor(p, entries_product(n, t, x));
   for (int i = 0; i < n; i++) EXPECT_NEAR(back[i], x[i], 1e-13);

   // On an exact factor every solver reaches A^-1 b, converged; a start
   // that is exact to the last bit ends at once (an exact start is no 0/0).
   const std::vector<double> b = entries_product(n, t, x);
   const std::vector<double> powers = {2, 4, 8};
   for (auto *solver : {ILUBCGSTAB_real, ILUBCG_real, ILUGPBCG_real, ILUMRTR_real}) {
      std::vector<double> y(n, 0.0), work(14 * n, std::nan(""));
      solver(p.system(), y.data(), b.data(), work.data(), &control);
      EXPECT_EQ(control.status, 1);
      EXPECT_LE(control.iterations, 1);
      for (int i = 0; i < n; i++) EXPECT_NEAR(y[i], x[i], 1e-13);

      double one = 1.0;
      factorise(d, &one);
      std::vector<double> z(3, 1.0);   // MRTR starts from it
      control.total_iterations = 0;
      solver(d.system(), z.data(), powers.data(), work.data(), &control);
      EXPECT_EQ(control.status, 1);
      EXPECT_EQ(control.iterations, 0);
      EXPECT_EQ(control.error, 0.0);
      EXPECT_EQ(control.total_iterations, 0);
      EXPECT_EQ(z, std::vector<double>({1, 1, 1}));
   }
}

TEST_F(SolverRun, IluPivotGuard) {
   static const struct {
      const char *name;
      double      a11, incoming;
      int         fixed;
      double      alpha;
   } cases[] = {
       {"small positive pivot raises the shift", 1.0 + 1e-7, 1.0, 0, 1.01},
       {"a fixed shift accepts it", 1.0 + 1e-7, 1.0, 1, 1.0},
       {"a negative diagonal is never retried", -1.0, 1.0, 0, 1.0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      AsymmetricProfile p = asymmetric_profile(
          2, {{{0, 0}, {1.0}}, {{1, 0}, {1.0}}, {{0, 1}, {1.0}}, {{1, 1}, {c.a11}}});
      double alpha = c.incoming;
      factorise(p, &alpha, c.fixed);
      EXPECT_NEAR(alpha, c.alpha, 1e-12);
      const double d1 = 1.0 / p.U[2];
      EXPECT_NEAR(d1, alpha * c.a11 - 1.0 / alpha, 1e-12);
   }

   // A pivot that stays small raises alpha until it is no longer below 5.
   AsymmetricProfile stiff = asymmetric_profile(
       2, {{{0, 0}, {1.0}}, {{1, 0}, {10.0}}, {{0, 1}, {10.0}}, {{1, 1}, {1.0}}});
   double raised = 4.9;
   factorise(stiff, &raised);
   EXPECT_GE(raised, 5.0);
   EXPECT_LT(raised, 5.0 + 0.01 + 1e-9);

   // The complex guard: 2 + 3i alone gives U = 1/(2 + 3i); a pivot whose
   // real part falls below a tenth of the diagonal's raises alpha (to 50 at most).
   AsymmetricProfile c = asymmetric_profile(1, {{{0, 0}, {2.0, 3.0}}}, 2);
   double alpha = 1.0;
   factorise(c, &alpha);
   EXPECT_EQ(alpha, 1.0);
   EXPECT_NEAR(c.U[0], 2.0 / 13.0, 1e-15);
   EXPECT_NEAR(c.U[1], -3.0 / 13.0, 1e-15);
   AsymmetricProfile weak = asymmetric_profile(
       2, {{{0, 0}, {1.0, 1.0}}, {{1, 0}, {1.0, 0.0}}, {{0, 1}, {1.0, 0.0}}, {{1, 1}, {0.55, 0.1}}},
       2);
   factorise(weak, &alpha);
   EXPECT_NEAR(alpha, 1.01, 1e-12);
}

TEST_F(SolverRun, BlockIluDropsCouplingsBetweenBlocks) {
   numBlockICCG = 2;
   // Row 2 opens the second block and couples to column 0; its pivot is small
   // at alpha 1, so the pass runs more than once.
   AsymmetricProfile p = asymmetric_profile(4, {{{0, 0}, {1.0}},
                                                {{1, 1}, {2.0}},
                                                {{2, 0}, {-3.0}},
                                                {{0, 2}, {-3.0}},
                                                {{2, 2}, {1e-8}},
                                                {{3, 2}, {-1.0}},
                                                {{3, 3}, {4.0}}});
   double alpha = 1.0;
   factorise(p, &alpha, 0, true);
   numBlockICCG = 1;
   EXPECT_EQ(p.L[2], 0.0);
   EXPECT_EQ(p.U[2], 0.0);
   EXPECT_NEAR(1.0 / p.U[3], alpha * (1e-8 + 0.001), 1e-15);
   const std::string text = check();
   EXPECT_NE(text.find("No. of dropping elements =1\n"), std::string::npos) << text;
   EXPECT_EQ(text.find("No. of dropping elements"), text.rfind("No. of dropping elements"));
}

// (L U)_ij equals the shifted a_ij at every stored position: no fill, no
// loss, whatever the sparsity.
TEST_F(SolverRun, IluZeroReproducesEveryStoredEntry) {
   for (unsigned seed : {1u, 2u, 3u}) {
      const int n = 30;
      std::mt19937 g(seed);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      std::bernoulli_distribution keep(0.15);
      Entries a;
      for (int i = 0; i < n; i++)
         for (int j = 0; j < i; j++)
            if (keep(g)) a[{i, j}] = {u(g)}, a[{j, i}] = {u(g)};
      for (int i = 0; i < n; i++) a[{i, i}] = {8.0 + u(g)};
      AsymmetricProfile p = asymmetric_profile(n, a);
      double alpha = 1.0;
      factorise(p, &alpha);
      ASSERT_EQ(alpha, 1.0);
      std::vector<std::vector<double>> Lhat(n, std::vector<double>(n)), Uhat = Lhat;
      for (int i = 0; i < n; i++) {
         for (int k = p.head[i]; k < p.head[i + 1] - 1; k++) {
            Lhat[i][p.index[k]] = p.L[k];
            Uhat[p.index[k]][i] = p.U[k];
         }
         Lhat[i][i] = 1.0;
         Uhat[i][i] = 1.0 / p.U[p.head[i + 1] - 1];
      }
      auto product_at = [&](int i, int j) {
         double s = 0;
         for (int k = 0; k < n; k++) s += Lhat[i][k] * Uhat[k][j];
         return s;
      };
      for (int i = 0; i < n; i++)
         for (int k = p.head[i]; k < p.head[i + 1]; k++) {
            const int j = p.index[k];
            EXPECT_NEAR(product_at(i, j), p.lower[k] * (i == j ? alpha : 1.0), 1e-12);
            EXPECT_NEAR(product_at(j, i), p.upper[k] * (i == j ? alpha : 1.0), 1e-12);
         }
   }
}

TEST_F(SolverRun, IluSolveFrame) {
   AsymmetricProfile p = asymmetric_profile(
       3, {{{0, 0}, {4}}, {{1, 0}, {1}}, {{0, 1}, {-1}}, {{1, 1}, {4}}, {{2, 1}, {2}}, {{2, 2}, {5}}});
   double alpha = 1.0;
   factorise(p, &alpha);
   std::vector<double> x(3, 1.0), work(7 * 3, 0.0);
   const std::vector<double> zero(3, 0.0);
   ILUBCGSTAB_real(p.system(), x.data(), zero.data(), work.data(), &control);
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(x, zero);
   EXPECT_NE(check().find(" *** warning *** RHS of equation=0. \n"), std::string::npos);
   EXPECT_EQ(check().find("     "), std::string::npos);

   // Inside a non-linear iteration a start already within ICCG_CONV needs no
   // iteration: status -1, x = M^-1 b.
   const std::vector<double> b = {1, 2, 3};
   control.in_non_linear = 1;
   control.iccg_conv = 1.0;
   control.total_iterations = 5;
   ILUBCG_real(p.system(), x.data(), b.data(), work.data(), &control);
   EXPECT_EQ(control.status, -1);
   EXPECT_EQ(control.total_iterations, 5);
   EXPECT_EQ(x, apply_factor(p, b));
}

struct ManufacturedCase {
   const char *name;
   void (*solver)(const _ILU_SYSTEM &, double *, const double *, double *, _CG_ITERATION *);
   bool threaded;
};

TEST_F(SolverRun, IluSolversMeetManufacturedConvectionDiffusion) {
   omp_set_dynamic(0);
   static const ManufacturedCase solvers[] = {
       {"BiCGSTAB", ILUBCGSTAB_real, false}, {"BiCG", ILUBCG_real, false},
       {"GPBiCG", ILUGPBCG_real, false},     {"MRTR", ILUMRTR_real, false},
   };
   const int m = 10, n = m * m * m;
   for (double peclet : {0.1, 1.0, 10.0}) {
      const Entries a = convection_diffusion(m, peclet, 7);
      const std::vector<double> truth = seeded(n, 11), b = entries_product(n, a, truth);
      for (const auto &s : solvers) {
         SCOPED_TRACE(std::string(s.name) + ", Peclet " + std::to_string(peclet));
         numthreads = numBlockICCG = s.threaded ? 4 : 1;
         solve_threads = 0;
         AsymmetricProfile p = asymmetric_profile(n, a);
         double alpha = 1.0;
         factorise(p, &alpha, 0, s.threaded);
         control.iccg_conv = 1e-10;
         control.max_iterations = 0;
         control.div_iterations = 100;
         std::vector<double> x(n, 0.0), work(14 * n, 0.0);
         s.solver(p.system(), x.data(), b.data(), work.data(), &control);
         EXPECT_EQ(control.status, 1);
         std::vector<double> r = entries_product(n, a, x);
         double rr = 0, bb = 0, worst = 0;
         for (int i = 0; i < n; i++) {
            rr += (b[i] - r[i]) * (b[i] - r[i]);
            bb += b[i] * b[i];
            worst = std::max(worst, std::fabs(x[i] - truth[i]));
         }
         EXPECT_LT(std::sqrt(rr / bb), 1e-9);
         EXPECT_LT(worst, 1e-7 * largest(truth));
      }
   }
   numthreads = numBlockICCG = 1;
   solve_threads = 0;
}

TEST_F(SolverRun, ThreadedBiCGSTABFollowsTheOneThreadFormOnTheBlockFactor) {
   omp_set_dynamic(0);
   const int m = 6, n = m * m * m;
   const Entries a = convection_diffusion(m, 1.0, 5);
   const std::vector<double> truth = seeded(n, 2), b = entries_product(n, a, truth);
   for (int T : {1, 2, 4}) {
      SCOPED_TRACE(T);
      numthreads = numBlockICCG = T;
      solve_threads = 0;
      AsymmetricProfile p = asymmetric_profile(n, a);
      double alpha = 1.0;
      factorise(p, &alpha, 0, true);
      control.iccg_conv = 1e-8;
      std::vector<double> sequential(n, 0.0), threaded(n, 0.0), again(n, 0.0), work(7 * n, 0.0);
      // The one-thread form on the same block factor applies the same preconditioner.
      ILUBCGSTAB_real(p.system(), sequential.data(), b.data(), work.data(), &control);
      const int iterations = control.iterations;
      ILUBCGSTAB_real_openmp(p.system(), threaded.data(), b.data(), work.data(), &control);
      EXPECT_NEAR(control.iterations, iterations, 1);
      ILUBCGSTAB_real_openmp(p.system(), again.data(), b.data(), work.data(), &control);
      EXPECT_EQ(threaded, again);
      for (int i = 0; i < n; i++) {
         EXPECT_NEAR(threaded[i], sequential[i], 1e-6 * largest(truth));
         EXPECT_NEAR(threaded[i], truth[i], 1e-6 * largest(truth));
      }
   }
   numthreads = numBlockICCG = 1;
   solve_threads = 0;
}

// K + i w M: a 7-point Laplacian plus an imaginary mass term, stored
// asymmetric, solved by both complex forms to the manufactured x.
TEST_F(SolverRun, ComplexIluSolversMeetAManufacturedShiftedLaplacian) {
   const int m = 8, n = m * m * m;
   Entries a;
   for (const auto &entry : convection_diffusion(m, 0.0, 3))
      a[entry.first] = {entry.second[0], entry.first.first == entry.first.second ? 40.0 : 0.0};
   const std::vector<double> truth = seeded(2 * n, 4), b = entries_product(n, a, truth, 2);
   for (auto *solver : {ILUBCGSTAB_complex, ILUBCG_complex}) {
      SCOPED_TRACE(solver == ILUBCG_complex ? "BiCG" : "BiCGSTAB");
      AsymmetricProfile p = asymmetric_profile(n, a, 2);
      double alpha = 1.0;
      factorise(p, &alpha);
      control.iccg_conv = 1e-11;
      std::vector<double> x(2 * n, 0.0), work(14 * n, 0.0);
      solver(p.system(), x.data(), b.data(), work.data(), &control);
      EXPECT_EQ(control.status, 1);
      double worst = 0;
      for (int i = 0; i < 2 * n; i++) worst = std::max(worst, std::fabs(x[i] - truth[i]));
      EXPECT_LT(worst, 1e-8 * largest(truth));
   }
}

// A breakdown is judged against the right-hand side, not in absolute
// terms: the shifted Laplacian with every value scaled by 1e-12 (a
// high-frequency guide's values are of that size) takes the iterations of
// the unscaled one to the same solution, where a fixed threshold of 1e-30
// took its residual products for a breakdown at a relative error near 1e-7.
TEST_F(SolverRun, ComplexIluSolversIgnoreTheScaleOfTheSystem) {
   const int m = 8, n = m * m * m;
   const std::vector<double> truth = seeded(2 * n, 4);
   for (auto *solver : {ILUBCGSTAB_complex, ILUBCG_complex}) {
      SCOPED_TRACE(solver == ILUBCG_complex ? "BiCG" : "BiCGSTAB");
      int iterations[2] = {0, 0};
      const double scales[2] = {1.0, 1e-12};
      for (int k = 0; k < 2; k++) {
         SCOPED_TRACE(scales[k]);
         Entries a;
         for (const auto &entry : convection_diffusion(m, 0.0, 3)) {
            const double shift = entry.first.first == entry.first.second ? 40.0 : 0.0;
            a[entry.first] = {scales[k] * entry.second[0], scales[k] * shift};
         }
         const std::vector<double> b = entries_product(n, a, truth, 2);
         AsymmetricProfile p = asymmetric_profile(n, a, 2);
         double alpha = 1.0;
         factorise(p, &alpha);
         control.iccg_conv = 1e-11;
         std::vector<double> x(2 * n, 0.0), work(14 * n, 0.0);
         solver(p.system(), x.data(), b.data(), work.data(), &control);
         EXPECT_EQ(control.status, 1);
         iterations[k] = control.iterations;
         double worst = 0;
         for (int i = 0; i < 2 * n; i++) worst = std::max(worst, std::fabs(x[i] - truth[i]));
         EXPECT_LT(worst, 1e-8 * largest(truth));
      }
      EXPECT_GT(iterations[0], 5);
      EXPECT_NEAR(iterations[1], iterations[0], 1);
   }
}

// Every asymmetric solver setting through the driver: the solution of the
// system, and the stored pattern (columns from 1) as it was.
TEST_F(SolverRun, AsymmetricSolvesThroughTheDriverKeepThePattern) {
   static const struct {
      int setting, complex_values;
   } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}};
   const ProfileMatrix a = profile_from_dense({{4, -1, 0}, {-1, 4, -1}, {0, -1, 4}});
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.setting) + (c.complex_values ? " complex" : " real"));
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      matrix_asymmetry = 1;
      calculation.AC = c.complex_values;
      control.solver = c.setting;
      control.iccg_conv = 1e-12;
      std::vector<double> values = a.values;
      if (c.complex_values) {
         values.clear();
         for (double v : a.values) values.insert(values.end(), {v, 0.5 * v});
      }
      write_system(a, values);
      make_equation(a);
      const std::vector<int> pattern(equation->t_matrix->profile->index,
                                     equation->t_matrix->profile->index + a.no_entries());
      // x = (1, -1, 2): A x = (5, -7, 9), times (1 + 0.5i) when complex.
      std::vector<double> b = {5, -7, 9};
      if (c.complex_values) b = {5, 2.5, -7, -3.5, 9, 4.5};
      const std::vector<double> x = solve(b);
      const double expected[3] = {1, -1, 2};
      for (int i = 0; i < 3; i++) EXPECT_NEAR(x[(c.complex_values ? 2 : 1) * i], expected[i], 1e-9);
      EXPECT_EQ(std::vector<int>(equation->t_matrix->profile->index,
                                 equation->t_matrix->profile->index + a.no_entries()),
                pattern);
   }
   matrix_asymmetry = 0;
}
