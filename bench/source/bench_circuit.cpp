// bench/source/bench_circuit.cpp
// The incomplete Cholesky factor of a system with a voltage-driven supply:
// a 7-point Laplacian on an m^3 grid plus one last row, the supply's, that
// couples with the first M unknowns (one entry per load entry of the
// conductor it drives). Per M the factor time with the supply row against
// the same grid without it; the long row goes through the column scatter,
// so the time grows linearly in M. Not run by ctest.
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

#include "matrix/sparse_matrix.h"
#include "solver/incomplete_cholesky.h"
#include "solver/solver_settings.h"
#include "support/bench_profile_matrix.h"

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
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   return 0;
}
