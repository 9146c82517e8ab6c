// bench/solver/bench_block_iccg.cpp
// The block-parallel ICCG against the sequential ICCG_real on the same
// matrix, as the solve phase runs them (SCALING on, ACCEL_FACTOR 0,
// ICCG_CONV 1e-6, b = A 1, x0 = 0): per thread count T the preparation's
// time (the separated order, its permuted copy and the copy's factor, which
// drops nothing), iterations, ms per iteration against the memory bound of
// T threads (see triad_bandwidths), the total and its
// speed-up. Then, on the 10^5-unknown Laplacian, ICCR, MRTR,
// CG and IC-BiCGSTAB against their Eigen peers. Not run by ctest.
//
// Flags (before the benchmark library's own):
//   --size=100               grid size m of the block rows (m^3 unknowns)
//   --peer_size=47           grid size of the solver-family rows
//   --threads=1,2,4,8        thread counts
//   --repeats=2              solves per thread count, the fastest kept (as
//                            the triad keeps its best trial)
//   --matrix_files=DIR       one more matrix from "system_matrices" and
//                            "system_t_matrix" in DIR
#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/solver_settings.h"
#include "solver/block_iccg.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/bench_profile_matrix.h"
#include "support/eigen_profile_matrix.h"
#include "utility/allocate.h"
#include "utility/processor_load.h"
#include "utility/runtime_start.h"

static int grid_size = 100, peer_grid_size = 47;
static std::vector<int> thread_counts = {1, 2, 4, 8};
static std::string matrix_directory;
static int repeats = 2;

struct _RUN {
   double factor_s = 0, solve_s = 0, residual = 0;
   int    iterations = 0, performed = 0;
   double total_s() const { return factor_s + solve_s; }
   double ms_per_iteration() const { return performed ? 1e3 * solve_s / performed : 0.0; }
};

static std::vector<int> off_diagonal_counts(const _BENCH_MATRIX &a) {
   std::vector<int> c(a.n);
   for (int i = 0; i < a.n; i++) c[i] = a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1;
   return c;
}

static std::vector<double> product(const _BENCH_MATRIX &a, const std::vector<double> &x) {
   const std::vector<int> c = off_diagonal_counts(a);
   std::vector<double> y(a.n);
   dprodm_c(a.n, a.row_head_pointers.data(), c.data(), a.index.data(), a.values.data(), x.data(),
            y.data());
   return y;
}

static double relative_residual(const _BENCH_MATRIX &a, const std::vector<double> &b,
                                const std::vector<double> &x) {
   const std::vector<double> ax = product(a, x);
   double r2 = 0, b2 = 0;
   for (int i = 0; i < a.n; i++) r2 += (b[i] - ax[i]) * (b[i] - ax[i]), b2 += b[i] * b[i];
   return std::sqrt(r2 / b2);
}

// One solve through the driver: T = 0 the sequential ICCG, else the block
// ICCG on T threads. solver_setting picks ICCG (0), ICCR (1), CG (2),
// MRTR (3), BiCGSTAB (4).
static _RUN zendrel_solve(const _BENCH_MATRIX &a, int T, int solver_setting) {
   _CG_ITERATION control = {};
   _NON_LINEAR_ITERATION non_linear = {};
   control.iccg_conv = 1e-6;
   control.div_factor = solver_setting == 3 ? 0.0 : 1.0;
   control.div_iterations = a.n + 10;
   control.scaling = 1;
   control.update_lhs_norm = 1;
   control.gcr_k = 10;
   // The driver's mapping of the setting, written back as the equation's
   // maker does (1 becomes ICCR's type 12).
   control.solver = final_solver_code(solver_setting, 0);
   cg_iteration = &control;
   non_linear_iteration = &non_linear;
   calculation = CALCULATION{};
   calculation.STATIC = 1;
   numthreads = numBlockICCG = T < 1 ? 1 : T;
   solve_threads = 0;
   parallel_type = parallelFlag = T >= 1 ? 1 : 0;
   _SYSTEM_EQUATION e = {};
   e.no_unknowns = a.n;
   e.no_nonzeros = (int)a.no_entries();
   e.solver_type = control.solver;
   _SPARSE_MATRIX *m = sparse_matrix_create(a.n, (int)a.no_entries(), &e);
   std::copy(a.row_head_pointers.begin(), a.row_head_pointers.end(), m->profile->row_head_pointers);
   std::copy(a.index.begin(), a.index.end(), m->profile->index);
   std::copy(a.values.begin(), a.values.end(), m->matrix_lower);
   set_numbers_elements_in_rows_without_diagonal(m->profile);
   const std::vector<double> b = product(a, std::vector<double>(a.n, 1.0));
   std::vector<double> rhs = b, x(a.n, 0.0);
   system_equation_work_allocate(&e);
   _RUN run;
   auto start = std::chrono::steady_clock::now();
   sparse_matrix_preconditioning(m, &e, &control);
   run.factor_s = seconds_since(start);
   start = std::chrono::steady_clock::now();
   sparse_matrix_solver(m, rhs.data(), x.data(), &e, &control, nullptr);
   run.solve_s = seconds_since(start);
   run.iterations = control.iterations;
   run.performed = control.total_iterations;
   run.residual = relative_residual(a, b, x);
   free_sparse_matrix(&m);
   FREE(&e.works, "works");
   FREE(&e.iwork, "iwork");
   parallel_type = parallelFlag = 0;
   return run;
}

// Triad a = b + s c on T threads over arrays far beyond the caches, best
// of five, 24 bytes per element.
static double triad_bandwidth(int T, std::vector<double> &a, const std::vector<double> &b,
                              const std::vector<double> &c) {
   const long n = (long)a.size();
   double     best = 1e30;
   for (int trial = 0; trial < 5; trial++) {
      const auto start = std::chrono::steady_clock::now();
      const double s = 0.5 + trial;
#pragma omp parallel for num_threads(T) schedule(static)
      for (long i = 0; i < n; i++) a[i] = b[i] + s * c[i];
      benchmark::DoNotOptimize(a.data());
      best = std::min(best, seconds_since(start));
   }
   return 24.0 * n / best;
}

// The triad's bandwidth per thread count (one thread and each of
// thread_counts), over the same arrays, in three alternating rounds, the
// best of each count kept: on a shared machine the bandwidth one count
// meets drifts by a fifth within a minute, and counts measured at
// different times would set one drift against another.
static std::map<int, double> triad_bandwidths() {
   std::map<int, double> best = {{1, 0.0}};
   for (const int T : thread_counts) best[T] = 0.0;
   const long          n = 32L << 20;
   std::vector<double> a(n), b(n), c(n);
#pragma omp parallel for num_threads(best.rbegin()->first) schedule(static)
   for (long i = 0; i < n; i++) a[i] = 0.0, b[i] = 1.0, c[i] = 2.0;
   for (int round = 0; round < 3; round++)
      for (auto &[T, bandwidth] : best)
         bandwidth = std::max(bandwidth, triad_bandwidth(T, a, b, c));
   return best;
}

// What one ICCG iteration must move: the matrix once (product), the
// pattern and L twice (two sweeps), Diag and the vector streams (q, p.q,
// the x and r updates, z in both sweeps, r.z and r.r, p). The separated
// product writes no slices.
static double bytes_per_iteration(const _BENCH_MATRIX &a) {
   const double n = a.n, nnz = (double)a.no_entries();
   const double pattern = 8.0 * n + 4.0 * nnz;
   const double vectors = 22.0 * 8.0 * n;
   return 3.0 * (pattern + 8.0 * nnz) + 8.0 * n + vectors;
}

struct _BLOCK_ROW {
   std::string name;
   int         T;   // 0: the sequential ICCG_real
   _RUN        run;
   double      bound_ms;
   double      triad_x;   // triad bandwidth on T threads over that on one
};
static std::vector<_BLOCK_ROW> block_rows;

struct _CASE {
   std::string name;
   int         kind;   // 0 lexicographic, 1 shuffled and RCM, 2 the given files
};

static _BENCH_MATRIX case_matrix(const _CASE &c) {
   if (c.kind == 2) return read_matrix_files(matrix_directory);
   const int n = grid_size * grid_size * grid_size;
   std::vector<int> order(n);
   std::iota(order.begin(), order.end(), 0);
   if (c.kind == 1) {
      std::mt19937 generator(12345);
      std::shuffle(order.begin(), order.end(), generator);
   }
   _BENCH_MATRIX a = laplacian(grid_size, order);
   if (c.kind == 1) a = permuted(a, order_unknowns(a, RCM_ORDERING));
   return a;
}

// The fastest of `repeats` solves, each from its own preparation: a kept
// copy of the same values would otherwise spare the later ones theirs.
static _RUN fastest_solve(const _BENCH_MATRIX &a, int T) {
   _RUN best;
   for (int k = 0; k < std::max(repeats, 1); k++) {
      forget_separated_copies();
      const _RUN run = zendrel_solve(a, T, 0);
      if (k == 0 || run.total_s() < best.total_s()) best = run;
   }
   forget_separated_copies();
   return best;
}

static void run_block_case(benchmark::State &state, _CASE c) {
   const _BENCH_MATRIX a = case_matrix(c);
   for (auto _ : state) {
      const std::map<int, double> bandwidth = triad_bandwidths();
      block_rows.push_back({c.name, 0, fastest_solve(a, 0), 0.0, 1.0});
      for (int T : thread_counts) {
         const double bound_ms = 1e3 * bytes_per_iteration(a) / bandwidth.at(T);
         block_rows.push_back(
             {c.name, T, fastest_solve(a, T), bound_ms, bandwidth.at(T) / bandwidth.at(1)});
      }
   }
}

static void print_block_summary() {
   printf("\nblock ICCG, tolerance 1e-6; T 0 is the sequential ICCG_real\n");
   printf("speedup: sequential total over this total; triad_x: the triad's own speed-up on T\n"
          "threads; of_triad: speedup over triad_x (the bandwidth bound reached)\n");
   printf("%-28s %2s %9s %6s %9s %9s %9s %8s %8s %8s %8s %7s\n", "matrix", "T", "prepare_s",
          "iters", "ms/iter", "bound_ms", "total_s", "speedup", "triad_x", "of_triad", "iter_x",
          "resid");
   const _RUN *sequential = nullptr;
   for (const _BLOCK_ROW &row : block_rows) {
      if (row.T == 0) sequential = &row.run;
      const double speedup = sequential ? sequential->total_s() / row.run.total_s() : 0.0;
      const double iter_ratio =
          sequential ? (double)row.run.performed / sequential->performed : 0.0;
      printf("%-28s %2d %9.3f %6d %9.2f %9.2f %9.3f %8.2f %8.2f %8.2f %8.2f %7.1e\n",
             row.name.c_str(), row.T, row.run.factor_s, row.run.performed,
             row.run.ms_per_iteration(), row.bound_ms, row.run.total_s(), speedup, row.triad_x,
             speedup / row.triad_x, iter_ratio, row.run.residual);
   }
}

// ---- the solver family against Eigen -------------------------------------

template <typename SOLVER>
static _RUN eigen_solve(const _BENCH_MATRIX &a) {
   const _EIGEN_MATRIX A = eigen_matrix(a);
   const std::vector<double> b = product(a, std::vector<double>(a.n, 1.0));
   SOLVER solver;
   solver.setTolerance(1e-6);
   solver.setMaxIterations(a.n + 10);
   _RUN run;
   auto start = std::chrono::steady_clock::now();
   solver.compute(A);
   run.factor_s = seconds_since(start);
   start = std::chrono::steady_clock::now();
   const Eigen::VectorXd x = solver.solve(Eigen::Map<const Eigen::VectorXd>(b.data(), a.n));
   run.solve_s = seconds_since(start);
   run.iterations = run.performed = (int)solver.iterations();
   run.residual = relative_residual(a, b, std::vector<double>(x.data(), x.data() + a.n));
   return run;
}

typedef Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::NaturalOrdering<int>> _EIGEN_IC;
typedef Eigen::ConjugateGradient<_EIGEN_MATRIX, Eigen::Lower | Eigen::Upper, _EIGEN_IC> _EIGEN_ICCG;
typedef Eigen::ConjugateGradient<_EIGEN_MATRIX, Eigen::Lower | Eigen::Upper,
                                 Eigen::IdentityPreconditioner>
    _EIGEN_CG;
typedef Eigen::BiCGSTAB<_EIGEN_MATRIX, _EIGEN_IC> _EIGEN_BICGSTAB;

struct _PEER_ROW {
   const char *ours, *peer;
   _RUN        zendrel, eigen;
};
static std::vector<_PEER_ROW> peer_rows;

static void run_peers(benchmark::State &state) {
   const int m = peer_grid_size, n = m * m * m;
   std::vector<int> order(n);
   std::iota(order.begin(), order.end(), 0);
   const _BENCH_MATRIX a = laplacian(m, order);
   for (auto _ : state) {
      const _RUN iccg_peer = eigen_solve<_EIGEN_ICCG>(a);
      peer_rows.push_back({"ICCR", "CG+IC", zendrel_solve(a, 0, 1), iccg_peer});
      peer_rows.push_back({"MRTR", "CG+IC", zendrel_solve(a, 0, 3), iccg_peer});
      peer_rows.push_back({"CG", "CG+identity", zendrel_solve(a, 0, 2), eigen_solve<_EIGEN_CG>(a)});
      peer_rows.push_back(
          {"IC-BiCGSTAB", "BiCGSTAB+IC", zendrel_solve(a, 0, 4), eigen_solve<_EIGEN_BICGSTAB>(a)});
   }
}

static void print_peer_summary() {
   printf("\nsolver family, %d^3 Laplacian, tolerance 1e-6, one thread\n", peer_grid_size);
   printf("%-12s %-12s %7s %7s %9s %9s %9s %9s %8s\n", "ours", "Eigen", "iters", "e_iters",
          "total_s", "e_total_s", "resid", "e_resid", "time_x");
   for (const _PEER_ROW &row : peer_rows)
      printf("%-12s %-12s %7d %7d %9.3f %9.3f %9.1e %9.1e %8.2f\n", row.ours, row.peer,
             row.zendrel.performed, row.eigen.performed, row.zendrel.total_s(),
             row.eigen.total_s(), row.zendrel.residual, row.eigen.residual,
             row.zendrel.total_s() / row.eigen.total_s());
}

static void parse_flags(int *argc, char **argv) {
   int kept = 1;
   for (int i = 1; i < *argc; i++) {
      const std::string arg = argv[i];
      if (arg.rfind("--size=", 0) == 0) grid_size = std::stoi(arg.substr(7));
      else if (arg.rfind("--peer_size=", 0) == 0) peer_grid_size = std::stoi(arg.substr(12));
      else if (arg.rfind("--matrix_files=", 0) == 0) matrix_directory = arg.substr(15);
      else if (arg.rfind("--repeats=", 0) == 0) repeats = std::stoi(arg.substr(10));
      else if (arg.rfind("--threads=", 0) == 0) {
         thread_counts.clear();
         std::stringstream list(arg.substr(10));
         for (std::string t; std::getline(list, t, ',');) thread_counts.push_back(std::stoi(t));
      } else argv[kept++] = argv[i];
   }
   *argc = kept;
}

int main(int argc, char **argv) {
   settle_runtime_start(argv);   // threads and heap as the program has them
   // The solvers themselves at every thread count, not the program's
   // choice of fewer threads on a busy machine.
   follow_processor_load = false;
   parse_flags(&argc, argv);
   Eigen::setNbThreads(1);
   std::vector<_CASE> cases = {{std::to_string(grid_size) + "^3 lexicographic", 0},
                               {std::to_string(grid_size) + "^3 shuffled RCM", 1}};
   if (!matrix_directory.empty()) cases.push_back({"given files", 2});
   for (const _CASE &c : cases)
      benchmark::RegisterBenchmark(("block_iccg/" + c.name).c_str(), run_block_case, c)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("solver_family", run_peers)->Iterations(1)->Unit(benchmark::kMillisecond);
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   if (!block_rows.empty()) print_block_summary();
   if (!peer_rows.empty()) print_peer_summary();
   return 0;
}
