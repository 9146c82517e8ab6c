// bench/solver/bench_iccg.cpp
// ICCG as the solve phase runs it (sparse_matrix_solver with the run
// defaults: SCALING on, ACCEL_FACTOR 0, ICCG_CONV 1e-6) on 7-point
// Laplacians of m^3 unknowns, b = A 1 and x0 = 0, against Eigen's
// ConjugateGradient with IncompleteCholesky on the identical matrix, and
// against the memory bound of one thread (measured triad bandwidth). Rows:
// the lexicographic numbering unordered, and a fixed-seed shuffle (raw mesh
// numbers are not banded) unordered, by reverse Cuthill-McKee and by AMD.
// One thread throughout; not run by ctest.
//
// Flags (before the benchmark library's own):
//   --sizes=22,47,100        grid sizes m
//   --repeats=1              solves per row; each figure is the fastest
//   --matrix_market=FILE     one symmetric matrix from a Matrix Market file
//   --matrix_files=DIR       one matrix from "system_matrices" and
//                            "system_t_matrix" in DIR (the matrix phase's files)
#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matrix/matrix_profile.h"
#include "matrix/ordering.h"
#include "matrix/profile_kernels.h"
#include "matrix/sparse_matrix.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/incomplete_cholesky.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/bench_profile_matrix.h"
#include "support/eigen_profile_matrix.h"
#include "utility/allocate.h"
#include "utility/blocked_read_write.h"
#include "utility/checked_read.h"
#include "utility/files.h"

// Solves -------------------------------------------------------------------------

struct _SOLVE_FIGURES {
   // Times are in seconds; residual is recomputed from the matrix after the solve, not taken from
   // the solver.
   double factor_s = 0, solve_s = 0, residual = 0, shift = 0;
   // iterations is the count the solver reports, performed the count the solve time is divided by;
   // the Eigen side sets both to the same number.
   int    iterations = 0, performed = 0, restarts = 0;
   double ms_per_iteration() const { return performed ? 1e3 * solve_s / performed : 0.0; }
   // Ordering time is not included; print_summary adds it to both solvers.
   double total_s() const { return factor_s + solve_s; }
};

// Off-diagonal entries per row: the difference of successive row pointers less one for the
// diagonal. Pointers 0, 1, 3 give counts 0 and 1. A row stored without its diagonal would come out
// one too low.
static std::vector<int> no_elements_of(const _BENCH_MATRIX &a) {
   std::vector<int> counts(a.n);
   for (int i = 0; i < a.n; i++) counts[i] = a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1;
   return counts;
}

// True relative residual |b - Ax| / |b|, computed with the same product for both solvers so that
// their accuracies compare directly. A zero b would give a NaN.
static double relative_residual(const _BENCH_MATRIX &a, const std::vector<double> &b,
                                const double *x) {
   const std::vector<int> counts = no_elements_of(a);
   std::vector<double> ax(a.n);
   dprodm_c(a.n, a.row_head_pointers.data(), counts.data(), a.index.data(), a.values.data(), x,
            ax.data());
   double r2 = 0, b2 = 0;
   for (int i = 0; i < a.n; i++) {
      r2 += (b[i] - ax[i]) * (b[i] - ax[i]);
      b2 += b[i] * b[i];
   }
   return std::sqrt(r2 / b2);
}

// The product of the matrix with a vector of ones, so the exact solution of the system is known to
// be all ones.
static std::vector<double> rhs_of_ones(const _BENCH_MATRIX &a) {
   const std::vector<int> counts = no_elements_of(a);
   std::vector<double> ones(a.n, 1.0), b(a.n);
   dprodm_c(a.n, a.row_head_pointers.data(), counts.data(), a.index.data(), a.values.data(),
            ones.data(), b.data());
   return b;
}

// Builds the solver's own structures from a, then factors and solves under separate timers. The
// calls depend on each other: the matrix must be filled before preconditioning, and the work
// arrays must exist before the solve.
static _SOLVE_FIGURES zendrel_solve(const _BENCH_MATRIX &a) {
   _CG_ITERATION control = {};
   control.iccg_conv = 1e-6;
   control.div_factor = 1.0;
   control.div_iterations = a.n + 10;   // no stagnation stop within the limit
   control.scaling = 1;
   control.update_lhs_norm = 1;
   control.gcr_k = 10;
   // The global now points at a local variable, so it has to be cleared before this function
   // returns.
   cg_iteration = &control;
   // Resets the whole global before setting one flag, so nothing from an earlier solve carries
   // over.
   calculation = CALCULATION{};
   calculation.STATIC = 1;
   _SYSTEM_EQUATION e = {};
   e.no_unknowns = a.n;
   e.no_nonzeros = (int)a.no_entries();
   _SPARSE_MATRIX *m = sparse_matrix_create(a.n, (int)a.no_entries(), &e);
   // The arrays are copied into the new matrix, leaving a unchanged for the Eigen solve and for
   // the residual check below.
   std::copy(a.row_head_pointers.begin(), a.row_head_pointers.end(), m->profile->row_head_pointers);
   std::copy(a.index.begin(), a.index.end(), m->profile->index);
   std::copy(a.values.begin(), a.values.end(), m->matrix_lower);
   set_numbers_elements_in_rows_without_diagonal(m->profile);
   // b is kept apart from rhs, which is handed to the solver as a writable array; the residual
   // below needs the original values.
   const std::vector<double> b = rhs_of_ones(a);
   std::vector<double> rhs = b, x(a.n, 0.0);
   _SOLVE_FIGURES f;
   auto start = std::chrono::steady_clock::now();
   sparse_matrix_preconditioning(m, &e, &control);
   f.factor_s = seconds_since(start);
   // Preconditioning leaves the shift it ended with in the control block.
   f.shift = control.accel_factor;
   // Counts the steps of 0.01 above 1.0: a final shift of 1.03 gives 3. Rounding is needed because
   // the floating-point quotient can fall just below the whole number.
   f.restarts = (int)std::lround((control.accel_factor - 1.0) / 0.01);
   // Allocated between the two timed sections, so its cost appears in neither figure.
   system_equation_work_allocate(&e);
   start = std::chrono::steady_clock::now();
   sparse_matrix_solver(m, rhs.data(), x.data(), &e, &control, nullptr);
   f.solve_s = seconds_since(start);
   f.iterations = control.iterations;
   f.performed = control.total_iterations;
   f.residual = relative_residual(a, b, x.data());
   free_sparse_matrix(&m);
   // The work arrays hang on the local equation structure, not on the matrix, and are released
   // separately.
   FREE(&e.works, "works");
   FREE(&e.iwork, "iwork");
   cg_iteration = nullptr;
   return f;
}

// ORDERING is the numbering Eigen's preconditioner applies internally: natural keeps that of the
// given matrix, AMD lets Eigen renumber for the factor.
template <typename ORDERING>
static _SOLVE_FIGURES eigen_solve(const _BENCH_MATRIX &a) {
   const _EIGEN_MATRIX A = eigen_matrix(a);
   const std::vector<double> b = rhs_of_ones(a);
   const Eigen::Map<const Eigen::VectorXd> rhs(b.data(), a.n);
   // Lower | Upper makes the product use the full matrix, so A must hold both triangles; the
   // preconditioner reads the lower one.
   Eigen::ConjugateGradient<_EIGEN_MATRIX, Eigen::Lower | Eigen::Upper,
                            Eigen::IncompleteCholesky<double, Eigen::Lower, ORDERING>>
       cg;
   cg.setTolerance(1e-6);
   // The same limit as div_iterations in zendrel_solve, so neither solver is given more room than
   // the other.
   cg.setMaxIterations(a.n + 10);
   _SOLVE_FIGURES f;
   auto start = std::chrono::steady_clock::now();
   cg.compute(A);
   f.factor_s = seconds_since(start);
   start = std::chrono::steady_clock::now();
   // solve() returns a lazy expression. Storing it in a VectorXd runs the iteration here, inside
   // the timer; with auto the timer would measure almost nothing.
   const Eigen::VectorXd x = cg.solve(rhs);
   f.solve_s = seconds_since(start);
   f.iterations = f.performed = (int)cg.iterations();
   f.residual = relative_residual(a, b, x.data());
   return f;
}

// Memory bound -------------------------------------------------------------------

// Best of five triads a = b + s c over arrays far beyond the last-level cache,
// counted as 24 bytes per element.
static double triad_bandwidth() {
   // 33,554,432 doubles, or 256 MiB per array and 768 MiB for the three.
   const size_t n = 32UL << 20;
   // Filling the vectors touches their pages, so first-touch page faults fall outside the timed
   // loop.
   std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
   double best = 1e30;
   for (int trial = 0; trial < 5; trial++) {
      const auto start = std::chrono::steady_clock::now();
      const double s = 0.5 + trial;
      for (size_t i = 0; i < n; i++) a[i] = b[i] + s * c[i];
      // Nothing reads a afterwards; this keeps the compiler from dropping the stores and with them
      // the loop.
      benchmark::DoNotOptimize(a.data());
      best = std::min(best, seconds_since(start));
   }
   // Two reads and one write of 8 bytes make 24; a cache line fetched before being written is not
   // counted. At 0.08 s a trial this gives about 10 GB/s.
   return 24.0 * n / best;
}

// Bytes one iteration of this ICCG must move: the product reads the pattern
// (row offsets, off-diagonal counts, columns) and A; each of the two
// substitutions reads the pattern and L; the scaling reads Diag; plus the
// vector streams of 8n bytes each, listed in vector_streams.
static const char *const vector_streams =
    "q=Ap: clear q, read p, read+write q (4); p.q (2); x+=ap, r-=aq with r.r (6); "
    "forward r->z (2); z*=Diag (2); backward z (2); r.z (2); best=x (2); p=z+bp (3): 25 streams";
// The sum of the counts in vector_streams: 4 + 2 + 6 + 2 + 2 + 2 + 2 + 2 + 3. The two must be
// changed together, since the number enters the bound and the text is printed beside it.
static const int no_vector_streams = 25;

// Offsets, counts and columns take 4 bytes, values 8. With n = 1000 and nnz = 3700 the pattern is
// 22,804 bytes and the values 29,600, so the three matrix passes move 157,212; the diagonal adds
// 8,000 and the vectors 200,000, for 365,212 in all.
static double bytes_per_iteration(const _BENCH_MATRIX &a) {
   const double n = a.n, nnz = (double)a.no_entries();
   const double pattern = 4.0 * (n + 1) + 4.0 * n + 4.0 * nnz;
   return (pattern + 8.0 * nnz) + 2.0 * (pattern + 8.0 * nnz) + 8.0 * n + no_vector_streams * 8.0 * n;
}

// Rows -----------------------------------------------------------------------------

struct _ROW {
   std::string    name;
   int            n = 0;
   long           nnz = 0;
   // bytes is the traffic of one iteration, which print_summary turns into a time bound through
   // the bandwidth.
   double         ordering_s = 0, bytes = 0;
   _SOLVE_FIGURES zendrel, eigen;
};
// Filled by run_case while the benchmarks run and read by print_summary once they have finished.
static std::vector<_ROW> rows;
// Parallel to eigen_amd_names: entry k of both belongs to the same case, so they must be appended
// to together.
static std::vector<_SOLVE_FIGURES> eigen_amd_rows;
static std::vector<std::string> eigen_amd_names;
// Stays 0 when the triad benchmark is filtered out, and main then prints no summary, which would
// divide by it.
static double bandwidth = 0;

struct _CASE {
   std::string name;
   int         m;          // grid size; 0 for a matrix from a file
   bool        shuffled;
   int         ordering;
};

// Its n stays 0 unless a flag loads a matrix, and main chooses between file and grid sizes by
// that.
static _BENCH_MATRIX given_matrix;   // from a file, when one was named

// Returns the matrix before any reordering. The fixed seed gives the shuffled cases of one size
// the same permutation, so the orderings are compared on an identical matrix.
static _BENCH_MATRIX source_matrix(const _CASE &c) {
   if (c.m == 0) {
      if (!c.shuffled) return given_matrix;
      std::vector<int> shuffle(given_matrix.n);
      // Numbers start at 1 because permuted takes 1-based numbers, as order_unknowns supplies
      // them; laplacian below takes them from 0.
      std::iota(shuffle.begin(), shuffle.end(), 1);
      std::mt19937 generator(12345);
      std::shuffle(shuffle.begin(), shuffle.end(), generator);
      return permuted(given_matrix, shuffle);
   }
   // The product is an int: m = 100 gives 1,000,000, and 1290 is the largest m that fits.
   const int n = c.m * c.m * c.m;
   std::vector<int> order(n);
   std::iota(order.begin(), order.end(), 0);
   if (c.shuffled) {
      std::mt19937 generator(12345);
      std::shuffle(order.begin(), order.end(), generator);
   }
   return laplacian(c.m, order);
}

static int no_repeats = 1;   // a shared machine: each figure is the best of these

// Chooses a whole set of figures by total time, so factor time, solve time and iteration count in
// a row come from the same run. A tie keeps a.
static _SOLVE_FIGURES faster(const _SOLVE_FIGURES &a, const _SOLVE_FIGURES &b) {
   return b.total_s() < a.total_s() ? b : a;
}

// Runs one case with both solvers and appends its row. The time the benchmark library reports
// spans ordering, both solvers and the repeats, so the counters and the summary carry the useful
// figures.
static void run_case(benchmark::State &state, _CASE c) {
   // Built before the state loop, so generating or shuffling the matrix is not timed.
   const _BENCH_MATRIX source = source_matrix(c);
   for (auto _ : state) {
      _ROW row;
      row.name = c.name;
      // Declared outside the repeat loop because the size and byte count below are taken from it
      // afterwards.
      _BENCH_MATRIX a;
      for (int repeat = 0; repeat < no_repeats; repeat++) {
         const auto start = std::chrono::steady_clock::now();
         // The ordering time includes permuting the matrix as well as finding the numbers. Without
         // an ordering this is a plain copy and is booked as zero.
         a = c.ordering == NO_ORDERING ? source : permuted(source, order_unknowns(source, c.ordering));
         const double ordering_s = c.ordering == NO_ORDERING ? 0.0 : seconds_since(start);
         // Both solvers get the matrix as already renumbered; natural ordering keeps Eigen from
         // permuting it a second time.
         const _SOLVE_FIGURES z = zendrel_solve(a), e = eigen_solve<Eigen::NaturalOrdering<int>>(a);
         // The first repeat must assign, since the initial zero in row would win any minimum.
         row.ordering_s = repeat == 0 ? ordering_s : std::min(row.ordering_s, ordering_s);
         row.zendrel = repeat == 0 ? z : faster(row.zendrel, z);
         row.eigen = repeat == 0 ? e : faster(row.eigen, e);
      }
      row.n = a.n;
      row.nnz = a.no_entries();
      row.bytes = bytes_per_iteration(a);
      state.counters["iterations"] = row.zendrel.iterations;
      state.counters["ms_per_iteration"] = row.zendrel.ms_per_iteration();
      state.counters["residual"] = row.zendrel.residual;
      state.counters["eigen_iterations"] = row.eigen.iterations;
      state.counters["eigen_ms_per_iteration"] = row.eigen.ms_per_iteration();
      rows.push_back(row);
      // Done for one case per shuffled matrix, as Eigen's own ordering starts from the raw
      // shuffled numbers whatever ordering the other cases use.
      if (c.shuffled && c.ordering == NO_ORDERING) {
         _SOLVE_FIGURES best = eigen_solve<Eigen::AMDOrdering<int>>(source);
         for (int repeat = 1; repeat < no_repeats; repeat++)
            best = faster(best, eigen_solve<Eigen::AMDOrdering<int>>(source));
         eigen_amd_rows.push_back(best);
         eigen_amd_names.push_back(c.name);
      }
   }
}

static void print_summary() {
   printf("\nsingle-thread triad bandwidth: %.2f GB/s (best of 5, 24 bytes per element, "
          "3 x 256 MiB arrays)\n",
          bandwidth / 1e9);
   printf("vector streams per iteration: %s\n\n", vector_streams);
   printf("%-26s %8s %9s | %8s %8s %6s %4s %5s %8s %8s %9s | %8s %5s %8s %8s %9s | %6s %6s | %6s\n",
          "case", "n", "nnz", "order_s", "factor_s", "K", "rst", "iter", "ms/iter", "total_s",
          "resid", "e_fact_s", "e_it", "e_ms/it", "e_tot_s", "e_resid", "tot_r", "it_r", "bound");
   for (const _ROW &r : rows) {
      const _SOLVE_FIGURES &z = r.zendrel, &e = r.eigen;
      // Milliseconds one iteration would take at full bandwidth: 365,212 bytes at 10 GB/s are
      // 0.037 ms. The last column divides the measured time by this, so 2 means twice the bound.
      const double bound_ms = 1e3 * r.bytes / bandwidth;
      printf("%-26s %8d %9ld | %8.3f %8.3f %6.2f %4d %5d %8.3f %8.3f %9.2e | %8.3f %5d %8.3f %8.3f "
             "%9.2e | %6.2f %6.2f | %6.2f\n",
             r.name.c_str(), r.n, r.nnz, r.ordering_s, z.factor_s, z.shift, z.restarts,
             z.iterations, z.ms_per_iteration(), r.ordering_s + z.total_s(), z.residual,
             e.factor_s, e.iterations, e.ms_per_iteration(), r.ordering_s + e.total_s(),
             e.residual, (r.ordering_s + z.total_s()) / (r.ordering_s + e.total_s()),
             z.ms_per_iteration() / e.ms_per_iteration(), z.ms_per_iteration() / bound_ms);
   }
   printf("\nEigen with its default AMD ordering on the shuffled matrix:\n");
   for (size_t k = 0; k < eigen_amd_rows.size(); k++) {
      const _SOLVE_FIGURES &e = eigen_amd_rows[k];
      printf("%-26s factor_s %8.3f iter %5d ms/iter %8.3f total_s %8.3f resid %9.2e\n",
             eigen_amd_names[k].c_str(), e.factor_s, e.iterations, e.ms_per_iteration(),
             e.total_s(), e.residual);
   }
   printf("\nK: final shift, rst: shift restarts; tot_r, it_r: Zendrel / Eigen for total time "
          "(ordering included) and per iteration; bound: ms per iteration / (bytes per "
          "iteration / bandwidth).\n");
}

// Takes this program's own flags out of argv.
static std::vector<int> parse_flags(int *argc, char **argv) {
   std::vector<int> sizes = {22, 47, 100};
   int kept = 1;
   for (int k = 1; k < *argc; k++) {
      const std::string arg = argv[k];
      // rfind with position 0 can match only at the start of the argument, which makes it a prefix
      // test. The substr offsets are the lengths of the flag texts, 8 for this one.
      if (arg.rfind("--sizes=", 0) == 0) {
         sizes.clear();
         std::stringstream list(arg.substr(8));
         // std::stoi throws on an item that does not begin with a number, and nothing here catches
         // it, so a bad list ends the program.
         for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoi(item));
      } else if (arg.rfind("--repeats=", 0) == 0) {
         // At least one repeat, since with none run_case would record an empty row.
         no_repeats = std::max(1, std::stoi(arg.substr(10)));
      } else if (arg.rfind("--matrix_market=", 0) == 0) {
         // A loaded matrix replaces the grid sizes altogether; if several file flags are given,
         // the last one wins.
         given_matrix = read_matrix_market(arg.substr(16));
      } else if (arg.rfind("--matrix_files=", 0) == 0) {
         given_matrix = read_matrix_files(arg.substr(15));
      } else {
         // Other arguments move down over the removed ones, and kept starts at 1 so that the
         // program name stays in place.
         argv[kept++] = argv[k];
      }
   }
   *argc = kept;
   return sizes;
}

int main(int argc, char **argv) {
   omp_set_num_threads(1);
   Eigen::setNbThreads(1);
   // Must come before benchmark::Initialize and the check for unrecognized arguments, which would
   // otherwise reject these flags and exit with 1.
   const std::vector<int> sizes = parse_flags(&argc, argv);
   std::vector<_CASE> cases;
   const char *kind_names[] = {"none", "RCM", "AMD"};
   // The single size 0 stands for the loaded matrix and leads source_matrix to it.
   const std::vector<int> grid_sizes = given_matrix.n > 0 ? std::vector<int>{0} : sizes;
   for (int m : grid_sizes) {
      const std::string size = m ? std::to_string(m) + "^3" : "given";
      cases.push_back({size + " lexicographic none", m, false, NO_ORDERING});
      // kind also indexes kind_names, so the three constants must be 0, 1 and 2 in this order.
      for (int kind : {NO_ORDERING, RCM_ORDERING, AMD_ORDERING})
         cases.push_back({size + " shuffled " + kind_names[kind], m, true, kind});
   }
   benchmark::RegisterBenchmark("triad_bandwidth", [](benchmark::State &state) {
      for (auto _ : state) bandwidth = triad_bandwidth();
      state.counters["GB_per_s"] = bandwidth / 1e9;
   })->Iterations(1)->Unit(benchmark::kMillisecond);
   // One iteration per case, because every pass of the state loop appends a row; letting the
   // library choose the count would duplicate rows in the summary.
   for (const _CASE &c : cases)
      benchmark::RegisterBenchmark(("iccg/" + c.name).c_str(), run_case, c)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // A filter that leaves out the triad or the solver cases leaves nothing to compare, so the
   // table is skipped.
   if (bandwidth > 0 && !rows.empty()) print_summary();
   return 0;
}
