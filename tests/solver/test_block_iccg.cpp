// The block-parallel ICCG and its parts: the block substitution per thread
// against the one-thread block form, the block factor's drops, shift and
// zero pivots, and the solve against the serial ICCG, against itself from
// run to run and when the runtime gives fewer threads than asked.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "matrix/profile_kernels.h"
#include "solver/block_iccg.h"
#include "matrix/matrix_profile.h"
#include "solver/iccg.h"
#include "solver/incomplete_cholesky.h"
#include "solver/separated_order.h"
#include "solver/solver_run_fixture.h"
#include "solver/triangular_sweeps.h"
#include "utility/processor_load.h"

// Thread settings of a PARALLEL_NO run, put back after each test.
class BlockRun : public SolverRun {
 protected:
   void SetUp() override {
      SolverRun::SetUp();
      omp_set_dynamic(0);
      control.scaling = 0;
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
      SolverRun::TearDown();
   }
   int saved_smallest = 0;
   void threads(int T) {
      numthreads = numBlockICCG = T;
      solve_threads = 0;
   }
   // A fresh equation over a, factorised under the current settings.
   void prepare(const ProfileMatrix &a) {
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      write_system(a);
      make_equation(a);
      sparse_matrix_preconditioning(equation->t_matrix, equation, &control);
   }
   // The row-block factor the threaded solve falls back on, made anew over
   // the prepared matrix from the shift `accel` (the solve keeps a copy of
   // its own wherever the graph allows one).
   void factor_in_row_blocks(double accel) {
      control.accel_factor = accel;
      icdcmp_openmp(equation->no_unknowns, equation->t_matrix, &control);
   }
   std::vector<double> run(bool blocks, std::vector<double> b, std::vector<double> x = {}) {
      const int n = equation->no_unknowns;
      if (x.empty()) x.assign(n, 0.0);
      (blocks ? Block_ICCG_real_openmp : ICCG_real)(n, equation->t_matrix, b.data(), x.data(),
                                                    equation->works, &control);
      return x;
   }
   void parallel(int T) {
      threads(T);
      parallel_type = 1;
      parallelFlag = 1;
   }
};

static std::vector<double> manufactured(int n) {
   std::vector<double> x(n);
   for (int i = 0; i < n; i++) x[i] = std::sin(0.3 * i) + 0.01 * i;
   return x;
}

TEST_F(BlockRun, TheThreadedSubstitutionIsTheOneThreadBlockFormBitForBit) {
   const ProfileMatrix a = laplacian_3d(5, true, shuffled_order(125, 9));
   prepare(a);   // a serial factor: any L and Diag serve the substitutions
   const _SPARSE_MATRIX *m = equation->t_matrix;
   const _MATRIX_PROFILE *p = m->profile;
   std::vector<double> r(a.n);
   for (int i = 0; i < a.n; i++) r[i] = std::cos(0.7 * i);
   auto threaded = [&](int T) {
      std::vector<double> z(a.n, 1e300);
#pragma omp parallel num_threads(T)
      {
         const int t = omp_get_thread_num();
         const _ROW_BLOCK rows = row_block(t, T, a.n);
         icsolv_block_openmp(a.n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L,
                             m->Diag, r.data(), z.data(), t, rows.first, rows.end, T);
      }
      return z;
   };
   std::vector<double> sequential(a.n);
   icsolv_sequential(a.n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L, m->Diag,
                     r.data(), sequential.data());
   EXPECT_EQ(threaded(1), sequential);
   for (int T : {2, 3, 4, 8}) {
      SCOPED_TRACE(T);
      numBlockICCG = T;
      std::vector<double> block(a.n);
      icsolv_block(a.n, p->row_head_pointers, p->index, p->no_elements_in_rows, m->L, m->Diag,
                   r.data(), block.data());
      EXPECT_EQ(threaded(T), block);
      EXPECT_NE(block, sequential);   // the cut couplings are left out
   }
}

// Two blocks of two rows: couplings inside blocks only, one crossing, and
// a block whose first pivot is exactly zero.
TEST_F(BlockRun, TheBlockFactorDropsCrossCouplingsAndReplacesAZeroPivot) {
   parallel(2);
   control.accel_factor = 1.0;
   control.accel_fixed = 1;
   const ProfileMatrix inside = profile_from_dense(
       {{4, 1, 0, 0}, {1, 4, 0, 0}, {0, 0, 4, 1}, {0, 0, 1, 4}});
   prepare(inside);
   factor_in_row_blocks(1.0);
   EXPECT_NE(check().find("No. of dropping elements =0\n"), std::string::npos);
   // Within blocks nothing is lost: the factor is the exact one.
   EXPECT_DOUBLE_EQ(1.0 / equation->t_matrix->Diag[1], 4.0 - 1.0 / 4.0);

   const ProfileMatrix crossing = profile_from_dense(
       {{4, 0, 0, 0}, {0, 4, 1, 0}, {0, 1, 4, 0}, {0, 0, 0, 4}});
   prepare(crossing);
   factor_in_row_blocks(1.0);
   EXPECT_NE(check().find("No. of dropping elements =1\n"), std::string::npos);
   // Row 2 (block 1) loses its coupling to row 1 and gains 0.001.
   EXPECT_DOUBLE_EQ(1.0 / equation->t_matrix->Diag[2], 4.001);
   EXPECT_EQ(equation->t_matrix->L[equation->t_matrix->profile->row_head_pointers[2]], 0.0);

   control.accel_factor = 2.0;
   const ProfileMatrix zero = profile_from_dense(
       {{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 4}});
   prepare(zero);
   factor_in_row_blocks(2.0);
   // Row 3 (from 1), diagonal slot 2, block 1 of 2; its pivot -0.001 K.
   EXPECT_NE(check().find("A[2]=3!, 1 / 2\n"), std::string::npos) << check();
   EXPECT_DOUBLE_EQ(equation->t_matrix->Diag[2], 1.0 / (-0.001 * 2.0));
}

TEST_F(BlockRun, ASmallPivotRaisesTheShiftForEveryBlock) {
   parallel(2);
   control.accel_factor = 1.0;
   // Block 1's second pivot is 1 - 1/1 = 0 at K = 1 and grows with K; the
   // one-thread twin ends on the same K and the same factor.
   const ProfileMatrix a = profile_from_dense(
       {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}});
   prepare(a);
   factor_in_row_blocks(1.0);
   const double K = control.accel_factor;
   EXPECT_GT(K, 1.0);
   EXPECT_LT(K, 1.02);
   const std::vector<double> threaded(equation->t_matrix->Diag, equation->t_matrix->Diag + 4);
   parallel_type = 2;
   control.accel_factor = 1.0;
   prepare(a);
   EXPECT_EQ(control.accel_factor, K);
   EXPECT_EQ(std::vector<double>(equation->t_matrix->Diag, equation->t_matrix->Diag + 4),
             threaded);
}

TEST_F(BlockRun, OneThreadWritesTheLinesOfTheSerialSolve) {
   const ProfileMatrix a = laplacian_3d(6, true, shuffled_order(216, 2));
   const std::vector<double> b = dense_product(a, manufactured(a.n));
   control.iccg_conv = 1e-9;
   prepare(a);
   const std::vector<double> serial = run(false, b);
   const std::string serial_lines = check();
   const int serial_iterations = control.iterations;
   parallel(1);
   prepare(a);
   const size_t before = check().size();
   const std::vector<double> blocks = run(true, b);
   EXPECT_EQ(blocks, serial);
   EXPECT_EQ(control.iterations, serial_iterations);
   const std::string block_lines = check().substr(before);
   const size_t first_line = serial_lines.find("         0  ");
   ASSERT_NE(first_line, std::string::npos);
   EXPECT_EQ(block_lines.substr(block_lines.find("         0  ")), serial_lines.substr(first_line));
}

TEST_F(BlockRun, FourThreadsRepeatBitForBitAndFewerThreadsChangeNothing) {
   const ProfileMatrix a = laplacian_3d(7, true, shuffled_order(343, 4));
   const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
   control.iccg_conv = 1e-10;
   parallel(4);
   prepare(a);
   ASSERT_EQ(solve_threads, 4);
   size_t mark = check().size();
   const std::vector<double> first = run(true, b);
   const std::string first_lines = check().substr(mark);
   EXPECT_EQ(control.status, 1);
   for (int i = 0; i < a.n; i++) EXPECT_NEAR(first[i], truth[i], 1e-7);
   mark = check().size();
   EXPECT_EQ(run(true, b), first);
   EXPECT_EQ(check().substr(mark), first_lines);

   // Regions inside an outer region get one thread: all four blocks are
   // still computed, by the same arithmetic.
   omp_set_max_active_levels(1);
   std::vector<double> nested;
#pragma omp parallel num_threads(2)
   {
#pragma omp master
      nested = run(true, b);
   }
   omp_set_max_active_levels(8);
   EXPECT_EQ(nested, first);
}

TEST_F(BlockRun, ATeamSmallerThanAskedIsSettledOnceWithAWarning) {
   const ProfileMatrix a = laplacian_3d(5, true);
   const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
   control.iccg_conv = 1e-10;
   parallel(4);
   omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
   {
#pragma omp master
      prepare(a);
   }
   omp_set_max_active_levels(8);
   EXPECT_EQ(solve_threads, 1);
   EXPECT_NE(check().find(" *** warning *** 1 of 4 threads obtained; the solves use 1. \n"),
             std::string::npos);
   const std::vector<double> x = run(true, b);
   for (int i = 0; i < a.n; i++) EXPECT_NEAR(x[i], truth[i], 1e-7);
}

TEST_F(BlockRun, StartExitsAndStagnationFollowTheSerialProtocol) {
   const ProfileMatrix a = laplacian_3d(4, true);
   parallel(4);
   prepare(a);
   control.total_iterations = 3;
   // Zero right-hand side.
   std::vector<double> x = run(true, std::vector<double>(a.n, 0.0), std::vector<double>(a.n, 5.0));
   EXPECT_EQ(x, std::vector<double>(a.n, 0.0));
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(control.iterations, 0);
   EXPECT_EQ(control.total_iterations, 3);
   // A start within the tolerance: x as it came.
   const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
   control.iccg_conv = 1e-3;
   EXPECT_EQ(run(true, b, truth), truth);
   EXPECT_EQ(control.status, 1);
   EXPECT_EQ(control.iterations, 0);
   EXPECT_EQ(control.total_iterations, 3);
   // Stagnation: DIV_FACTOR 0 counts every iteration that is not a new
   // best; with none allowed the best iterate comes back at the first.
   control.iccg_conv = 1e-14;
   control.div_factor = 0.0;
   control.div_iterations = -1;
   const size_t mark = listing().size();
   run(true, b);
   EXPECT_EQ(control.status, 0);
   EXPECT_EQ(control.total_iterations, 4);
   EXPECT_EQ(control.iterations, 1);
   EXPECT_NE(listing().substr(mark).find("         1  "), std::string::npos);
}

// The driver runs the block solve for PARALLEL_NO > 1 inside a step.
TEST_F(BlockRun, TheDriverSolvesOnThreadsAndMeetsTheManufacturedSolution) {
   const ProfileMatrix a = laplacian_3d(8, true, shuffled_order(512, 11));
   const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
   const std::vector<double> direct = dense_cholesky_solve(a, b);
   control.iccg_conv = 1e-10;
   control.scaling = 1;
   for (int T : {1, 2, 4, 8}) {
      SCOPED_TRACE(T);
      parallel(T);
      system_equation_free(&equation);
      for (_FFILE *f : {ffile_system_matrices, ffile_t_matrix}) ffile_close(f);
      forget_matrix_refills();
      write_system(a);
      make_equation(a);
      const std::vector<double> x = solve(b);
      EXPECT_EQ(control.status, 1);
      const std::vector<double> Ax = dense_product(a, x);
      double r2 = 0, b2 = 0, largest = 0;
      for (int i = 0; i < a.n; i++) {
         r2 += (b[i] - Ax[i]) * (b[i] - Ax[i]);
         b2 += b[i] * b[i];
         largest = std::max(largest, std::fabs(truth[i]));
      }
      EXPECT_LE(std::sqrt(r2 / b2), 1e-9);
      for (int i = 0; i < a.n; i++) {
         EXPECT_NEAR(x[i], truth[i], 1e-7 * largest);
         EXPECT_NEAR(x[i], direct[i], 1e-7 * largest);
      }
   }
   EXPECT_NE(check().find("No. of dropping elements ="), std::string::npos);
}

// The profile of a fixture matrix as the solver reads it: row lengths
// without the diagonal kept in `off_diagonal`, which must outlive the view.
static _MATRIX_PROFILE profile_view(ProfileMatrix &a, std::vector<int> *off_diagonal) {
   off_diagonal->resize(a.n);
   for (int i = 0; i < a.n; i++)
      (*off_diagonal)[i] = a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1;
   _MATRIX_PROFILE view{};
   view.no_rows = a.n;
   view.index = a.index.data();
   view.row_head_pointers = a.row_head_pointers.data();
   view.no_elements_in_rows = off_diagonal->data();
   return view;
}

// On threads the solve runs in the separated order with a factor that drops
// nothing: as many iterations as the serial ICCG on the matrix numbered in
// that order, where the row-block factor needs more.
TEST_F(BlockRun, TheSeparatedOrderKeepsTheSerialIterationCount) {
   const int m = 9, n = m * m * m, T = 4;
   const std::vector<int> shuffle = shuffled_order(n, 5);
   ProfileMatrix a = laplacian_3d(m, true, shuffle);
   const std::vector<double> truth = manufactured(n), b = dense_product(a, truth);
   control.iccg_conv = 1e-9;
   parallel(T);
   prepare(a);
   std::vector<int> off_diagonal;
   _MATRIX_PROFILE view = profile_view(a, &off_diagonal);
   const _SEPARATED_ORDER order = separated_order(&view, T);
   ASSERT_EQ(order.groups, T);
   const std::vector<double> x = run(true, b);
   EXPECT_EQ(control.status, 1);
   for (int i = 0; i < n; i++) EXPECT_NEAR(x[i], truth[i], 1e-6);
   const int blocks = control.iterations;

   std::vector<int> renumbered(n);
   for (int g = 0; g < n; g++) renumbered[g] = order.new_of_old[shuffle[g]];
   const ProfileMatrix c = laplacian_3d(m, true, renumbered);
   std::vector<double> b_new(n);
   for (int i = 0; i < n; i++) b_new[order.new_of_old[i]] = b[i];
   parallel_type = parallelFlag = 0;
   threads(1);
   prepare(c);
   run(false, b_new);
   EXPECT_LE(std::abs(blocks - control.iterations), 1) << blocks << " " << control.iterations;
}

// The separated copy is factorised part by part on threads: the groups,
// then the separators. Rows with a small diagonal in a group and in a
// separator make the shift grow; the factor and the shift must be those of
// the serial factor of the same matrix, bit for bit.
TEST_F(BlockRun, TheSeparatedFactorOnThreadsIsTheSerialFactor) {
   const int m = 8, n = m * m * m, T = 4;
   ProfileMatrix a = laplacian_3d(m, true);
   std::vector<int> off_diagonal, c_off;
   _MATRIX_PROFILE view = profile_view(a, &off_diagonal);
   const _SEPARATED_ORDER order = separated_order(&view, T);
   ASSERT_EQ(order.groups, T);
   ProfileMatrix c = laplacian_3d(m, true, order.new_of_old);
   for (int row : {order.first[1] + 3, order.first[T] + 2})   // group 1, separator 0
      c.values[c.row_head_pointers[row + 1] - 1] = 0.5;
   _MATRIX_PROFILE cp = profile_view(c, &c_off);
   auto factor = [&](bool on_threads, double *K) {
      std::vector<double> L(c.index.size(), -7.0), Diag(n, -7.0);
      _SPARSE_MATRIX mat{};
      mat.no_unknowns = n;
      mat.profile = &cp;
      mat.matrix_lower = c.values.data();
      mat.L = L.data();
      mat.Diag = Diag.data();
      _CG_ITERATION shift = control;
      shift.accel_factor = 1.0;
      shift.accel_fixed = 0;
      const int zero = on_threads ? icdcmp_separated(n, &mat, &shift, order.first.data(), T)
                                  : icdcmp_unreported(n, &mat, &shift);
      EXPECT_EQ(zero, 0);
      *K = shift.accel_factor;
      L.insert(L.end(), Diag.begin(), Diag.end());
      return L;
   };
   follow_processor_load = false;
   double K_serial = 0, K_threads = 0;
   const std::vector<double> serial = factor(false, &K_serial);
   EXPECT_GT(K_serial, 1.0);
   EXPECT_LT(K_serial, 5.0);
   omp_set_dynamic(0);
   const std::vector<double> threaded = factor(true, &K_threads);
   EXPECT_EQ(K_threads, K_serial);
   EXPECT_EQ(threaded, serial);
}

// The factorisation of a threaded run keeps the separated copy for the
// matrix's solves; a solve after the values changed under it (the flags
// left as they were) must solve the new values, not the kept ones.
TEST_F(BlockRun, TheKeptCopyServesOnlyTheValuesItWasMadeFrom) {
   const ProfileMatrix a = laplacian_3d(7, true, shuffled_order(343, 3));
   const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
   control.iccg_conv = 1e-11;
   parallel(4);
   prepare(a);
   _SPARSE_MATRIX *m = equation->t_matrix;
   EXPECT_EQ(m->threaded_factor, 3);
   const std::vector<double> kept = run(true, b);
   for (int i = 0; i < a.n; i++) EXPECT_NEAR(kept[i], truth[i], 1e-8);
   forget_separated_copies();   // a copy made for the solve alone: the same factor
   EXPECT_EQ(run(true, b), kept);

   ASSERT_TRUE(keep_separated_copy(a.n, m, &control, false));
   for (int k = 0; k < m->profile->row_head_pointers[a.n]; k++) m->matrix_lower[k] *= 2.0;
   const std::vector<double> doubled = run(true, b);
   for (int i = 0; i < a.n; i++) EXPECT_NEAR(doubled[i], 0.5 * truth[i], 1e-8);
   forget_separated_copies();
}

// y = A x over the lower profile of a symmetric matrix, for systems too
// large for the dense product.
static std::vector<double> profile_product(const ProfileMatrix &a, const std::vector<double> &x) {
   std::vector<double> y(a.n, 0.0);
   for (int i = 0; i < a.n; i++)
      for (int k = a.row_head_pointers[i]; k < a.row_head_pointers[i + 1]; k++) {
         const int j = a.index[k] - 1;
         y[i] += a.values[k] * x[j];
         if (j != i) y[j] += a.values[k] * x[i];
      }
   return y;
}

// A solve given the matrix's values (the last one of a static run) gives
// their pages and the columns' back while its copy holds them: it solves
// bit for bit as one that keeps them, whether the copy is made by its own
// factorisation or kept from an earlier one, and leaves the columns as they
// were, the values gone and the matrix unfactorised. The values read again
// from the file solve as before. The arrays span whole 2 MiB pages, which
// alone go back.
TEST_F(BlockRun, ASolveGivenTheValuesSolvesAsOneThatKeepsThemAndPutsTheColumnsBack) {
   const ProfileMatrix a = laplacian_3d(64, true);
   const std::vector<double> truth = manufactured(a.n), b = profile_product(a, truth);
   control.iccg_conv = 1e-8;
   parallel(4);
   prepare(a);
   const std::vector<double> kept = run(true, b);
   double largest_error = 0.0, largest = 0.0;
   for (int i = 0; i < a.n; i++) {
      largest_error = std::max(largest_error, std::fabs(kept[i] - truth[i]));
      largest = std::max(largest, std::fabs(truth[i]));
   }
   EXPECT_LT(largest_error, 1e-4 * largest);
   for (const bool made_by_the_solve : {true, false}) {
      SCOPED_TRACE(made_by_the_solve ? "copy made by the given solve" : "copy kept from before");
      prepare(a);   // the values read from the file, a copy kept with their factor
      _SPARSE_MATRIX *matrix = equation->t_matrix;
      if (made_by_the_solve) {   // the factorisation after the giving makes the copy
         forget_separated_copies();
         matrix->preconditioned = 0;
      }
      give_values_to_the_next_solve(matrix);
      if (made_by_the_solve) {
         sparse_matrix_preconditioning(matrix, equation, &control);
         EXPECT_EQ(matrix->threaded_factor, 3);
      }
      const std::vector<double> given = run(true, b);
      take_back_matrix_of_the_solve(matrix);
      EXPECT_EQ(given, kept);
      EXPECT_EQ(std::vector<int>(matrix->profile->index, matrix->profile->index + a.no_entries()),
                a.index);
      EXPECT_EQ(matrix->preconditioned, 0);
      long zeros = 0;
      for (int k = 0; k < a.no_entries(); k++) zeros += matrix->matrix_lower[k] == 0.0;
      EXPECT_GT(zeros, a.no_entries() / 4);   // a Laplacian's entries are all non-zero
      take_back_matrix_of_the_solve(matrix);   // once only: nothing is given now
      EXPECT_EQ(std::vector<int>(matrix->profile->index, matrix->profile->index + a.no_entries()),
                a.index);
   }
   prepare(a);
   EXPECT_EQ(run(true, b), kept);
   forget_separated_copies();
}

// A 7-point operator on an m^3 grid whose lower and upper halves (in z)
// meet as across a sliding face: a point of the upper half couples to the
// point `turn` cells further along x (cyclically) in the lower half. Every
// turn gives rows of the same lengths with other columns. The couplings
// vary with `newton`, as the reluctivities of a Newton iteration.
static ProfileMatrix turned_laplacian(int m, int turn, double newton) {
   const int n = m * m * m, h = m / 2;
   auto point = [&](int x, int y, int z) { return x + m * (y + m * z); };
   auto coupling = [&](int u, int v) { return 1.0 + 0.1 * ((u + v) % 5) + newton * ((u * v) % 3); };
   std::vector<std::map<int, double>> rows(n);
   for (int z = 0; z < m; z++)
      for (int y = 0; y < m; y++)
         for (int x = 0; x < m; x++) {
            const int u = point(x, y, z);
            const int dx[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            double diagonal = 0.0;
            for (const auto &d : dx) {
               int X = x + d[0];
               const int Y = y + d[1], Z = z + d[2];
               if (z == h - 1 && Z == h) X = (x + turn) % m;           // up across the face
               if (z == h && Z == h - 1) X = (x - turn % m + m) % m;   // down across it
               if (X < 0 || Y < 0 || Z < 0 || X >= m || Y >= m || Z >= m) {
                  diagonal += 1.0;   // a wall
                  continue;
               }
               const int v = point(X, Y, Z);
               diagonal += coupling(u, v);
               if (v < u) rows[u][v] = -coupling(u, v);
            }
            rows[u][u] = diagonal;
         }
   return profile_from_rows(rows);
}

// The factorisations of a Newton step change the values on one pattern:
// the copy's order and permuted pattern are made once and reused, and the
// solve with them is bit for bit that with ones made afresh. A turn of the
// rotor keeps every row's length but moves its face columns: they are made
// anew, and again when the rotor turns back.
TEST_F(BlockRun, TheCopysOrderIsKeptWhileThePatternHoldsAndMadeAnewWhenItChanges) {
   const int m = 8, T = 4;
   control.iccg_conv = 1e-11;
   parallel(T);
   struct Factorisation {
      int    turn;
      double newton;
      int    layouts_made;   // 1 when the pattern differs from the one before
   };
   const Factorisation steps[] = {{0, 0.0, 1}, {0, 0.2, 0}, {0, 0.4, 0},
                                  {1, 0.0, 1}, {1, 0.3, 0}, {0, 0.1, 1}};
   forget_separated_copies();
   for (const Factorisation &step : steps) {
      SCOPED_TRACE(testing::Message() << "turn " << step.turn << ", newton " << step.newton);
      ProfileMatrix a = turned_laplacian(m, step.turn, step.newton);
      std::vector<int> off_diagonal;
      _MATRIX_PROFILE view = profile_view(a, &off_diagonal);
      ASSERT_EQ(separated_order(&view, T).groups, T);
      const std::vector<double> truth = manufactured(a.n), b = dense_product(a, truth);
      const int before = separated_layouts_made();
      prepare(a);
      EXPECT_EQ(equation->t_matrix->threaded_factor, 3);
      const std::vector<double> kept = run(true, b);
      EXPECT_EQ(separated_layouts_made() - before, step.layouts_made);
      for (int i = 0; i < a.n; i++) EXPECT_NEAR(kept[i], truth[i], 1e-8);

      forget_separated_copies();   // everything made afresh from this matrix
      prepare(a);
      const std::vector<double> fresh = run(true, b);
      EXPECT_EQ(fresh, kept);
   }
   forget_separated_copies();
}
