// bench/source/bench_circuit.cpp
// The incomplete Cholesky factor of a system with a voltage-driven supply:
// a 7-point Laplacian on an m^3 grid plus one last row, the supply's, that
// couples with the first M unknowns (one entry per load entry of the
// conductor it drives). Per M the factor time with the supply row against
// the same grid without it; the long row goes through the column scatter,
// so the time grows linearly in M.
//
// TransientLoopSupply: the coil-and-iron job of support/coil_iron_job.h made
// transient (the block conducting, sigma 1e6; three steps of 1 ms) with its
// COIL on a voltage-driven supply (1 V through 1 ohm and 0.1 H: the
// finite-element share of the loop's inductance alone would not make a
// passive circuit) and on a current-driven one; per kind the ICCG
// iterations per step and the ms per iteration, and their ratios
// voltage/current. Each job runs in a forked child. Not run by ctest.
//
// Flags (before the benchmark library's own):
//   --size=100     grid size m (m^3 unknowns)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include <filesystem>
#include <fstream>

#include "io/files.h"
#include "io/read_control_input.h"
#include "main/phases.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potentials_file.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solver_settings.h"
#include "support/bench_child.h"
#include "support/bench_profile_matrix.h"
#include "support/coil_iron_job.h"

static int grid_size = 100;

// The grid's Laplacian with one more row over the first `coupled` unknowns
// (coupled 0: the grid alone).
static _BENCH_MATRIX with_supply_row(int m, int coupled) {
   std::vector<int> order(m * m * m);
   std::iota(order.begin(), order.end(), 0);
   _BENCH_MATRIX a = laplacian(m, order);
   if (coupled == 0) return a;
   for (int c = 0; c < coupled; c++) {
      a.index.push_back(c + 1);
      a.values.push_back(-1e-3);
   }
   a.index.push_back(a.n + 1);
   a.values.push_back(1.0 + 1e-6 * coupled);
   a.row_head_pointers.push_back((int)a.index.size());
   a.n += 1;
   return a;
}

static double factor_seconds(_BENCH_MATRIX &a) {
   _MATRIX_PROFILE     profile = {};
   std::vector<int>    counts(a.n);
   for (int i = 0; i < a.n; i++) counts[i] = a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1;
   profile.no_rows = a.n;
   profile.no_entries = (int)a.no_entries();
   profile.index = a.index.data();
   profile.row_head_pointers = a.row_head_pointers.data();
   profile.no_elements_in_rows = counts.data();
   std::vector<double> L(a.no_entries()), Diag(a.n);
   _SPARSE_MATRIX      matrix = {};
   matrix.no_unknowns = a.n;
   matrix.profile = &profile;
   matrix.matrix_lower = a.values.data();
   matrix.L = L.data();
   matrix.Diag = Diag.data();
   _CG_ITERATION control = {};
   control.accel_factor = 1.0;
   const auto start = std::chrono::steady_clock::now();
   icdcmp_sequential(a.n, &matrix, &control);
   return seconds_since(start);
}

static void BM_FactorWithSupplyRow(benchmark::State &state) {
   const int coupled = (int)state.range(0);
   _BENCH_MATRIX grid = with_supply_row(grid_size, 0);
   _BENCH_MATRIX with_row = with_supply_row(grid_size, coupled);
   double plain = 0.0, supplied = 0.0;
   for (auto _ : state) {
      plain = factor_seconds(grid);
      supplied = factor_seconds(with_row);
      state.SetIterationTime(supplied);
   }
   state.counters["grid_ms"] = 1e3 * plain;
   state.counters["with_row_ms"] = 1e3 * supplied;
   state.counters["ratio"] = supplied / plain;
}

namespace {

void replace_once(std::string *text, const std::string &from, const std::string &to) {
   const size_t at = text->find(from);
   if (at == std::string::npos) exit(4);   // the job's cards changed
   text->replace(at, from.size(), to);
}

std::string transient_loop_input(int cells, bool voltage_driven) {
   std::string s = coil_iron_control_input(coil_iron_job(cells));
   replace_once(&s, "STEADY_CURRENT *\n1 0 0 0", "STEADY_CURRENT *\n0 0 0 1");
   replace_once(&s, "CYCLE_OPTION *\n1 0.0 1.0", "CYCLE_OPTION *\n3 0.0 1.e-3");
   replace_once(&s, "CONT *\n1 1 1 0", "CONT *\n1 3 1 1");
   replace_once(&s, "\n1 0 0 0 1000 ", "\n1 0 0 1e6 1000 ");
   replace_once(&s, "COIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\n",
                std::string("COIL 1 0 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\nEND\nCIRCUIT\n") +
                    (voltage_driven ? "1 1 0 1 1 1 0\n1\n0.1\n1.0\n1 1 1 0\n"
                                    : "1 1 0 2 2 1 0\n1\n1 0 1 0\n") +
                    "END\n");
   return s;
}

Figures run_transient_loop(int cells, bool voltage_driven) {
   char pattern[] = "/tmp/zendrel_bench_circuit_XXXXXX";
   if (mkdtemp(pattern) == nullptr) exit(2);
   const std::string directory = std::string(pattern) + "/";
   std::ofstream(directory + "input") << transient_loop_input(cells, voltage_driven);
   const Figures f = run_in_bench_child([&](Figures *out) {
      run_directory = directory.c_str();
      name_control_input = "input";
      open_files();
      initiallize_global_quantities();
      read_control_input();
      pre_processing();
      make_system_matrices();
      const auto start = std::chrono::steady_clock::now();
      solve_equation();
      (*out)["solve_s"] = seconds_since(start);
      (*out)["iterations"] = cg_iteration->total_iterations;
      (*out)["unknowns"] = no_unknowns;
   });
   std::filesystem::remove_all(directory);
   return f;
}

void BM_TransientLoopSupply(benchmark::State &state) {
   const int cells = (int)state.range(0);
   Figures voltage, current;
   for (auto _ : state) {
      voltage = run_transient_loop(cells, true);
      current = run_transient_loop(cells, false);
   }
   if (voltage.count("failed") || current.count("failed")) {
      state.SkipWithError("a job failed");
      return;
   }
   const double steps = 3.0;
   const double v_ms = 1e3 * voltage["solve_s"] / voltage["iterations"];
   const double c_ms = 1e3 * current["solve_s"] / current["iterations"];
   state.counters["unknowns"] = current["unknowns"];
   state.counters["V_iterations_per_step"] = voltage["iterations"] / steps;
   state.counters["I_iterations_per_step"] = current["iterations"] / steps;
   state.counters["iterations_ratio"] = voltage["iterations"] / current["iterations"];
   state.counters["V_ms_per_iteration"] = v_ms;
   state.counters["I_ms_per_iteration"] = c_ms;
   state.counters["ms_per_iteration_ratio"] = v_ms / c_ms;
}

}  // namespace

int main(int argc, char **argv) {
   int kept = 1;
   for (int k = 1; k < argc; k++) {
      if (strncmp(argv[k], "--size=", 7) == 0)
         grid_size = std::stoi(argv[k] + 7);
      else
         argv[kept++] = argv[k];
   }
   argc = kept;
   const long n = (long)grid_size * grid_size * grid_size;
   benchmark::RegisterBenchmark("FactorWithSupplyRow", BM_FactorWithSupplyRow)
       ->Arg((int)std::min(100000L, n))
       ->Arg((int)n)
       ->UseManualTime()
       ->Unit(benchmark::kMillisecond)
       ->Iterations(3);
   benchmark::RegisterBenchmark("TransientLoopSupply", BM_TransientLoopSupply)
       ->Arg(31)
       ->Arg(70)
       ->Unit(benchmark::kSecond)
       ->Iterations(1);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   return 0;
}
