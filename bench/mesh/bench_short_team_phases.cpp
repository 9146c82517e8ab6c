// bench/mesh/bench_short_team_phases.cpp
// Two phases of a few tens of milliseconds that a team shares, at one
// thread and at eight, on the idle machine and beside eight processes that
// only spin (started here): the "potentials" table of a model of a million
// edges (one or two terms each) and 350,000 nodes read back, and the
// diagonal scaling of a 7-point Laplacian on 100^3 points (a few rows with
// a zero diagonal). Counters, seconds unless named otherwise:
//   read_1/_8, scale_1/_8  the best of five of each;
//   write_1                the table's writing, one thread's at any count;
//   read_speedup, scale_speedup  the one-thread time over the eight-thread
//                                time: never below 1 where the threads pay.
// Argument: 0 idle, 1 loaded.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "matrix/scaling.h"
#include "matrix/sparse_matrix.h"
#include "mesh/potential.h"
#include "mesh/potentials_file.h"
#include "model/mesh.h"
#include "model/meshed_model.h"
#include "settings/run_settings.h"
#include "support/bench_main.h"
#include "support/bench_profile_matrix.h"
#include "support/bench_scratch.h"
#include "utility/files.h"

namespace {

const int no_table_edges = 1000000, no_table_nodes = 350000;

bool model_made = false;
std::vector<_EDGE> edge_array;
std::vector<_NODE> node_array;

void make_model() {
   if (model_made) return;
   model_made = true;
   make_scratch_run_directory("short-phases");
   edge_array.assign(no_table_edges, _EDGE{});
   node_array.assign(no_table_nodes, _NODE{});
   edges = edge_array.data(), no_edges = no_table_edges;
   nodes = node_array.data(), no_nodes = no_table_nodes;
   for (int k = 0; k < no_table_edges; k++)
      for (int j = 0; j < 1 + k % 2; j++)
         edge_array[k].potential = put_term_in(
             edge_array[k].potential, {1.0 - 2.0 * j, 1 + (k + j) % no_table_edges, A_EDGE},
             nullptr, nullptr);
   for (int k = 0; k < no_table_nodes; k++)
      node_array[k].potential = set_variable(nullptr, OMEGA_NODE, 1 + k, 1.0);
   no_unknowns = total_no_unknowns = no_table_edges;
   numthreads = 1;
   compress_potentials();   // the maps in the compact store, as a job holds them
}

double seconds_of(void (*work)()) {
   const auto start = std::chrono::steady_clock::now();
   work();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_table() {
   _FFILE *file = ffile_create("potentials", BINARY_FILE);
   ffile_open(file, "w");
   output_potentials(file);
   ffile_close(file);
   ffile_free(&file);
}

void read_table() {
   _FFILE *file = ffile_create("potentials", BINARY_FILE);
   ffile_open(file, "r");
   input_potentials(file);
   ffile_close(file);
   ffile_free(&file);
}

double best_of_five(int threads, void (*work)()) {
   numthreads = threads;
   double best = 1e30;
   for (int k = 0; k < 5; k++) best = std::min(best, seconds_of(work));
   numthreads = 1;
   return best;
}

_BENCH_MATRIX laplace_matrix;
std::vector<double> scaled_values, factors;
std::vector<int> row_lengths;

void make_matrix() {
   if (laplace_matrix.n > 0) return;
   const int m = 100;
   std::vector<int> order(m * m * m);
   std::iota(order.begin(), order.end(), 0);
   laplace_matrix = laplacian(m, order);
   const _BENCH_MATRIX &a = laplace_matrix;
   for (int row = 1000; row < a.n; row += 100000) laplace_matrix.values[(size_t)a.row_head_pointers[row + 1] - 1] = 0.0;
   row_lengths.resize((size_t)a.n);
   for (int i = 0; i < a.n; i++) row_lengths[(size_t)i] = a.row_head_pointers[i + 1] - a.row_head_pointers[i] - 1;
   factors.assign((size_t)a.n, 0.0);
}

void scale_matrix() {
   _BENCH_MATRIX &a = laplace_matrix;
   scaled_values = a.values;
   _MATRIX_PROFILE profile = {};
   profile.no_rows = a.n;
   profile.no_entries = (int)a.no_entries();
   profile.row_head_pointers = a.row_head_pointers.data();
   profile.index = a.index.data();
   profile.no_elements_in_rows = row_lengths.data();
   _SPARSE_MATRIX matrix = {};
   matrix.no_unknowns = a.n;
   matrix.profile = &profile;
   matrix.matrix_lower = scaled_values.data();
   matrix.D = factors.data();
   rscale_c(a.n, &matrix);
}

void BM_short_team_phases(benchmark::State &state) {
   make_model();
   make_matrix();
   const BUSY_PROCESSES busy(state.range(0) != 0 ? 8 : 0);
   for (auto _ : state) {
      state.counters["write_1"] = best_of_five(1, write_table);
      const double read_1 = best_of_five(1, read_table), read_8 = best_of_five(8, read_table);
      state.counters["read_1"] = read_1;
      state.counters["read_8"] = read_8;
      state.counters["read_speedup"] = read_1 / read_8;
      const double scale_1 = best_of_five(1, scale_matrix), scale_8 = best_of_five(8, scale_matrix);
      state.counters["scale_1"] = scale_1;
      state.counters["scale_8"] = scale_8;
      state.counters["scale_speedup"] = scale_1 / scale_8;
   }
}

BENCHMARK(BM_short_team_phases)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) { return run_benchmarks_as_the_program_runs(argc, argv); }
