// bench/main/bench_ac_run.cpp
// A whole AC job of the TEAM-7 class on a generated block mesh: an
// aluminium plate 294 x 294 x 19 mm (sigma 3.526e7 S/m) in air under a
// racetrack coil of 2742 ampere-turns at 50 Hz, 30 mm above its top face,
// PARALLEL_NO 8, the regularized load, COCG at 1e-8. Arguments: cells per
// axis (48: about 0.33M complex unknowns) and TREE_GAUGE (-1 none, 0 the
// default gauge). The job runs in a forked child through the real phase
// functions, the AC solve split into its phases: assembly (load vector and
// AC matrix), the incomplete factorisation with its final shift, and the
// COCG iterations. The same T and b then go to the peer, Eigen's BiCGSTAB
// with IncompleteLUT on T in full storage at the same tolerance, timed
// and measured in the same child (the resident peak reset before each
// solve), and with ZENDREL_BENCH_AC_FORMS set COCR and the two QMR forms
// report their iterations on the same system. ZENDREL_BENCH_AC_NO_PEER
// leaves the peer out.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/ac_calculation.h"
#include "main/phases.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potentials_file.h"
#include "settings/run_settings.h"
#include "settings/solver_settings.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solve_state.h"
#include "solver/sparse_matrix_solver.h"
#include "solver/system_equation.h"
#include "support/bench_child.h"
#include "support/bench_job.h"
#include "support/ac_plate_job.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

// The process's resident figures in MB; the peak can be reset.
double resident_MB(const char *field) {
   FILE *f = fopen("/proc/self/status", "r");
   char  line[256];
   long  kb = 0;
   while (f != nullptr && fgets(line, sizeof line, f) != nullptr)
      if (strncmp(line, field, strlen(field)) == 0) kb = atol(line + strlen(field) + 1);
   if (f != nullptr) fclose(f);
   return (double)kb / 1e3;
}
void reset_resident_peak() {
   malloc_trim(0);
   FILE *f = fopen("/proc/self/clear_refs", "w");
   if (f != nullptr) fputs("5", f), fclose(f);
}

typedef std::complex<double> C;

// T (lower profile, 1-based columns, diagonal last in a row) and b as the
// solver receives them.
struct PLAIN_SYSTEM {
   int              n;
   std::vector<int> heads, columns;
   std::vector<C>   values, b;
   double bytes() const {
      return 4.0 * (double)(heads.size() + columns.size()) +
             16.0 * (double)(values.size() + b.size());
   }
};

PLAIN_SYSTEM copy_system(const _SYSTEM_EQUATION *equation) {
   const _SPARSE_MATRIX  *m = equation->t_matrix;
   const _MATRIX_PROFILE *p = m->profile;
   PLAIN_SYSTEM           t;
   t.n = equation->no_unknowns;
   t.heads.assign(p->row_head_pointers, p->row_head_pointers + t.n + 1);
   const int stored = t.heads[t.n];
   t.columns.assign(p->index, p->index + stored);
   t.values.resize(stored);
   for (int k = 0; k < stored; k++) t.values[k] = C(m->matrix_lower[2 * k], m->matrix_lower[2 * k + 1]);
   t.b.resize(t.n);
   for (int i = 0; i < t.n; i++) t.b[i] = C(equation->RHS[2 * i], equation->RHS[2 * i + 1]);
   return t;
}

// Full column storage, built by appends: rows ascend within every column.
Eigen::SparseMatrix<C> full_matrix(const PLAIN_SYSTEM &t) {
   Eigen::VectorXi per_column = Eigen::VectorXi::Zero(t.n);
   for (int i = 0; i < t.n; i++)
      for (int k = t.heads[i]; k < t.heads[i + 1]; k++) {
         per_column[t.columns[k] - 1]++;
         if (t.columns[k] - 1 != i) per_column[i]++;
      }
   Eigen::SparseMatrix<C> T(t.n, t.n);
   T.reserve(per_column);
   for (int i = 0; i < t.n; i++)
      for (int k = t.heads[i]; k < t.heads[i + 1]; k++) {
         const int j = t.columns[k] - 1;
         T.insert(i, j) = t.values[k];
         if (j != i) T.insert(j, i) = t.values[k];
      }
   T.makeCompressed();
   return T;
}

void eigen_peer(const PLAIN_SYSTEM &t, double tolerance, int max_iterations, Figures *out) {
   reset_resident_peak();
   const double base = resident_MB("VmRSS:");
   const auto   start = std::chrono::steady_clock::now();
   const Eigen::SparseMatrix<C> T = full_matrix(t);
   const Eigen::Map<const Eigen::VectorXcd> b(t.b.data(), t.n);
   Eigen::BiCGSTAB<Eigen::SparseMatrix<C>, Eigen::IncompleteLUT<C>> solver;
   // Eigen's defaults unless the environment sets the drop tolerance and
   // the fill factor of the incomplete factor.
   if (const char *droptol = getenv("ZENDREL_BENCH_ILUT_DROPTOL"))
      solver.preconditioner().setDroptol(atof(droptol));
   if (const char *fill = getenv("ZENDREL_BENCH_ILUT_FILL"))
      solver.preconditioner().setFillfactor(atoi(fill));
   solver.setTolerance(tolerance);
   solver.setMaxIterations(max_iterations);
   auto phase = std::chrono::steady_clock::now();
   solver.compute(T);
   (*out)["eigen_setup_s"] = seconds_since(phase);
   phase = std::chrono::steady_clock::now();
   const Eigen::VectorXcd x = solver.solve(b);
   (*out)["eigen_iterations_s"] = seconds_since(phase);
   (*out)["eigen_total_s"] = seconds_since(start);
   (*out)["eigen_iterations"] = (double)solver.iterations();
   (*out)["eigen_converged"] = solver.info() == Eigen::Success;
   const double true_residual = (b - T * x).norm() / b.norm();
   // A figure that is not finite would not pass the pipe.
   (*out)["eigen_true_residual"] = std::isfinite(true_residual) ? true_residual : -1.0;
   (*out)["eigen_solve_MB"] = resident_MB("VmHWM:") - base;
}

// Iterations and seconds of one more solve of the same system by type.
void other_solver(_SYSTEM_EQUATION *equation, const PLAIN_SYSTEM &t, int type, const char *name,
                  Figures *out) {
   FREE(&equation->works, "system_equation->works");
   equation->solver_type = type;
   for (int i = 0; i < t.n; i++) {
      equation->RHS[2 * i] = t.b[i].real();
      equation->RHS[2 * i + 1] = t.b[i].imag();
      equation->solution[2 * i] = equation->solution[2 * i + 1] = 0.0;
   }
   const auto  start = std::chrono::steady_clock::now();
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(equation->t_matrix, equation->RHS, equation->solution, equation,
                        cg_iteration, &status);
   (*out)[std::string(name) + "_s"] = seconds_since(start);
   (*out)[std::string(name) + "_iterations"] = cg_iteration->iterations;
}

void run_job(const std::string &directory, Figures *out) {
   const auto start = run_job_to_matrices(directory, out);
   rusage usage = {};
   getrusage(RUSAGE_SELF, &usage);
   const double peak_before = (double)usage.ru_maxrss / 1e3;
   reset_resident_peak();
   const double base = resident_MB("VmRSS:");
   auto phase = std::chrono::steady_clock::now();
   _SYSTEM_EQUATION *equation = make_AC_equation();
   (*out)["assembly_s"] = seconds_since(phase);
   const PLAIN_SYSTEM t = copy_system(equation);
   phase = std::chrono::steady_clock::now();
   sparse_matrix_preconditioning(equation->t_matrix, equation, cg_iteration);
   (*out)["factor_s"] = seconds_since(phase);
   phase = std::chrono::steady_clock::now();
   _ICCGstatus status = {0, 0.0, false};
   sparse_matrix_solver(equation->t_matrix, equation->RHS, equation->solution, equation,
                        cg_iteration, &status);
   (*out)["iterations_s"] = seconds_since(phase);
   (*out)["total_s"] = seconds_since(start);
   const double solve_peak = resident_MB("VmHWM:");
   (*out)["zendrel_solve_MB"] = solve_peak - base - t.bytes() / 1e6;
   // The whole run's peak: before the reset, or in the solve without the
   // bench's own copy of the system.
   (*out)["peak_MB"] = std::max(peak_before, solve_peak - t.bytes() / 1e6);
   (*out)["cocg_iterations"] = cg_iteration->iterations;
   (*out)["cocg_converged"] = status.converged;
   (*out)["final_shift"] = cg_iteration->accel_factor;
   (*out)["unknowns"] = no_unknowns;
   const double tolerance = cg_iteration->iccg_conv;
   const int    limit = cg_iteration->max_iterations > 0 ? cg_iteration->max_iterations : t.n + 10;
   if (getenv("ZENDREL_BENCH_AC_FORMS") != nullptr) {
      other_solver(equation, t, 12, "cocr", out);
      other_solver(equation, t, 13, "qmr_cocg", out);
      other_solver(equation, t, 14, "qmr_cocr", out);
   }
   system_equation_free(&equation);
   if (getenv("ZENDREL_BENCH_AC_NO_PEER") == nullptr) eigen_peer(t, tolerance, limit, out);
}

void BM_ac_run(benchmark::State &state) {
   const int cells = (int)state.range(0), tree_gauge = (int)state.range(1);
   char pattern[] = "/tmp/zendrel_bench_ac_run_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << ac_plate_control_input(cells, tree_gauge, 8);
   Figures f;
   for (auto _ : state) f = run_in_bench_child([&](Figures *out) { run_job(directory, out); });
   std::filesystem::remove_all(directory);
   if (f.count("failed")) {
      state.SkipWithError("the job failed");
      return;
   }
   for (const auto &figure : f) state.counters[figure.first] = figure.second;
   const double zendrel_s = f["factor_s"] + f["iterations_s"];
   if (f["cocg_iterations"] > 0)
      state.counters["ms_per_iteration"] = 1e3 * f["iterations_s"] / f["cocg_iterations"];
   if (f.count("eigen_setup_s") == 0) return;
   state.counters["time_ratio_zendrel_over_eigen"] =
       zendrel_s / (f["eigen_setup_s"] + f["eigen_iterations_s"]);
   state.counters["memory_ratio_zendrel_over_eigen"] = f["zendrel_solve_MB"] / f["eigen_solve_MB"];
}

}  // namespace

BENCHMARK(BM_ac_run)
    ->Args({24, -1})
    ->Args({48, -1})
    ->Args({48, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK_MAIN();
