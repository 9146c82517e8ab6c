// bench/source/bench_network.cpp
// The network's own work, single thread.
//
// LadderConstruction/N: a ladder of N elements (a voltage source, then
// series resistors k -> k+1 and shunt inductors k+1 -> 1) read from its
// NETWORK block, made into its forest and loops, numbered and entered into
// a profile: Time is per pass. The forest grows depth first, so along a
// ladder it runs down the series chain and every rung's loop returns along
// it: the loops hold O(N^2) entries and couple densely in the profile, so
// the pass grows faster than N (compare N = 8000 with N = 2000).
//
// StepWork: the per-step network operations (both right-hand-side passes
// and the variable-resistor terms) of a 50-loop ladder with one FEM series
// whose load vector covers a quarter of a 31^3 block's 3 m^3 edge unknowns,
// against one product of the block's matrix (17 lower entries a row) with a
// vector: ns per pass of each and their ratio (step_over_product).
//
// Not run by ctest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "matrix/matrix_products.h"
#include "matrix/matrix_profile.h"
#include "matrix/sparse_matrix.h"
#include "matrix/sparse_vector.h"
#include "model/field_sources.h"
#include "settings/run_settings.h"
#include "source/network.h"
#include "utility/ZDLIO.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

std::string ladder_block(int no_elements, bool with_fem) {
   std::string s = "VPS 1 2 1 0\n";
   int id = 2, node = 2;
   while (id <= no_elements) {
      s += "R " + std::to_string(id++) + " " + std::to_string(node) + " " +
           std::to_string(node + 1) + " 1e-3\n";
      if (id > no_elements) break;
      s += (with_fem && id == 3 ? "FEM " + std::to_string(id++) + " " + std::to_string(node + 1) + " 1 1\n"
                                : "L " + std::to_string(id++) + " " + std::to_string(node + 1) + " 1 1e-6\n");
      node++;
   }
   if (with_fem) s += "VR " + std::to_string(id++) + " 1 " + std::to_string(node + 1) + " 0\n";
   return s + "END\n";
}

// The block as the control input, from its first card.
void open_block(const std::string &text) {
   static std::string directory;
   if (directory.empty()) {
      char name[] = "/tmp/bench_network_XXXXXX";
      directory = std::string(mkdtemp(name)) + "/";
      run_directory = directory.c_str();
      open_files();
   }
   FILE *f = fopen((directory + "input").c_str(), "w");
   fputs(text.c_str(), f);
   fclose(f);
   ffile_close(ffile_control_input);
   ffile_open(ffile_control_input, "r");
   ZDLIO::setCheckFile(nullptr);
}

void build_network(int last_field_unknown) {
   ffile_open(ffile_control_input, "r");
   read_network_data();
   relink_network_series();
   set_time_evolution_to_network();
   construct_network();
   const int n = define_unknowns_to_network(last_field_unknown);
   _CONNECTION_VECTOR *vector = create_connection_vector(81);
   _PROFILE_ROWS      *rows = create_profile_rows(n);
   network_matrix_profile(vector, rows);
   free_profile_rows(&rows);
   free_connection_vector(&vector);
}

void BM_LadderConstruction(benchmark::State &state) {
   calculation.STATIC = 0, calculation.TRANSIENT = 1;
   open_block(ladder_block((int)state.range(0), false));
   for (auto _ : state) build_network(0);
   state.counters["loops"] = network->no_loop_currents;
}
BENCHMARK(BM_LadderConstruction)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The block's lower profile: row i holds i - offset for the offsets that
// stay in range (17 with the diagonal); the loop rows hold the whole lower
// triangle of the network block.
_SPARSE_MATRIX *block_matrix(int n_field, int n_total, int m) {
   const int offsets[] = {0, 1, 2, 3, 4, 5, 3 * m - 3, 3 * m, 3 * m + 3, 3 * m * m - 3, 3 * m * m,
                          3 * m * m + 3, 6, 9, 3 * m - 6, 3 * m + 6, 3 * m * m + 6};
   _MATRIX_PROFILE *p = create_matrix_profile(n_total);
   p->row_head_pointers = int_allocate(n_total + 1, "rows");
   std::vector<int> columns;
   for (int row = 1; row <= n_total; row++) {
      std::vector<int> in_row;
      if (row <= n_field) {
         for (int k = (int)(sizeof offsets / sizeof offsets[0]) - 1; k >= 0; k--)
            if (row - offsets[k] >= 1) in_row.push_back(row - offsets[k]);
         std::sort(in_row.begin(), in_row.end());
         in_row.erase(std::unique(in_row.begin(), in_row.end()), in_row.end());
      } else {
         for (int c = n_field + 1; c <= row; c++) in_row.push_back(c);
      }
      columns.insert(columns.end(), in_row.begin(), in_row.end());
      p->row_head_pointers[row] = (int)columns.size();
   }
   p->no_entries = (int)columns.size();
   p->no_elements_in_rows = int_allocate(n_total, "entries in rows");   // less the diagonal
   for (int row = 0; row < n_total; row++)
      p->no_elements_in_rows[row] = p->row_head_pointers[row + 1] - p->row_head_pointers[row] - 1;
   p->index = int_allocate(p->no_entries, "index");
   for (size_t k = 0; k < columns.size(); k++) p->index[k] = columns[k];
   _SPARSE_MATRIX *a = static_cast<_SPARSE_MATRIX *>(CALLOC(1, sizeof(_SPARSE_MATRIX), "matrix"));
   a->no_unknowns = n_total;
   a->no_nonzeros = p->no_entries;
   a->profile = p;
   a->matrix_lower = double_allocate(p->no_entries, "lower");
   for (int k = 0; k < p->no_entries; k++) a->matrix_lower[k] = 1.0 / (1 + k % 7);
   return a;
}

void BM_StepWork(benchmark::State &state) {
   const int m = 31, n_field = 3 * m * m * m;
   calculation.STATIC = 0, calculation.TRANSIENT = 1;
   theta_method_theta = theta_network = 0.5;
   _FIELD_SOURCE *source = allocate_field_source();
   source->series_no = 1, source->source_type = ELMCUR_SOURCE;
   source->circuit_parm = static_cast<_CIRCUIT_PARM *>(CALLOC(1, sizeof(_CIRCUIT_PARM), "parm"));
   source->load_vector = allocate_sparse_vector(n_field / 4);
   for (int k = 0; k < n_field / 4; k++)
      source->load_vector->index[k] = 4 * k, source->load_vector->values[k] = 1e-3 * (k % 5);
   field_sources.resistances = double_allocate(1, "resistances");
   field_sources.inductance = double_allocate(1, "inductance");
   open_block(ladder_block(101, true));
   build_network(n_field);
   const int       n_total = n_field + network->no_loop_currents;
   _SPARSE_MATRIX *a = block_matrix(n_field, n_total, m);
   std::vector<double> x(n_total, 1e-3), y(n_total), rhs(n_total);
   using clock = std::chrono::steady_clock;
   double network_ns = 0.0, product_ns = 0.0;
   for (auto _ : state) {
      const auto t0 = clock::now();
      RHS_vector_by_network(0, rhs.data(), x.data(), 0.0, 1e-5);
      post_RHS_vector_by_network(0, rhs.data(), 1e-5, 1e-5);
      assemble_time_dependent_matrix_by_network(a, 1e-5, -0.25e-5);
      const auto t1 = clock::now();
      product_of_matrix_and_vector(a, x.data(), y.data(), nullptr, 1);
      const auto t2 = clock::now();
      network_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
      product_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
      benchmark::DoNotOptimize(y.data());
   }
   state.counters["step_ns"] = network_ns / (double)state.iterations();
   state.counters["product_ns"] = product_ns / (double)state.iterations();
   state.counters["step_over_product"] = network_ns / product_ns;
   state.counters["loops"] = network->no_loop_currents;
}
BENCHMARK(BM_StepWork)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
