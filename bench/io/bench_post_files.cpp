// bench/io/bench_post_files.cpp
// The native KORVA post files on block meshes of n^3 hexahedra (n = 46, 80,
// 100: 0.1M, 0.5M and 1M elements), one thread:
//   - geometry: "post_geom" (GRID and CONC blocks), target >= 1M
//     elements/s counting nodes and elements;
//   - magnetic: one step of "magnetic" with element and node blocks, B from
//     edge values, target >= 0.5M elements/s; split into the evaluation
//     (the same step through a table whose value writers print nothing) and
//     the formatting (the rest).
// Each reports ns per element (thread CPU time) and the ratio of its time
// to a raw fwrite of the same bytes, measured in the same process.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "element/element.h"
#include "io/file_type.h"
#include "io/files.h"
#include "io/read_control_input.h"
#include "material/material.h"
#include "mesh/field_values.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "output/post_file.h"

namespace {

struct BLOCK {
   int                      n = 0;
   std::vector<_NODE>       node_array;
   std::vector<_NODE *>     node_pointers;
   std::vector<_EDGE>       edge_pool;
   std::vector<_EDGE *>     edge_pointers;
   std::vector<_V_ELEMENT>  elements;
   std::vector<double>      centres, x;
   _MAT_PROPERTY            material{};
   _MESHED_MODEL            model{};
};

std::string directory;

// CPU seconds of this thread (user and system): the machine the bench runs
// on may be shared, and wall time then measures the neighbours.
double thread_seconds() {
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void prepare_run() {
   static bool ready = false;
   if (ready) return;
   char name[] = "/tmp/zendrel_bench_post_XXXXXX";
   const char *made = mkdtemp(name);
   directory = std::string(made != nullptr ? made : "/tmp") + "/";
   run_directory = directory.c_str();
   ffile_set();
   create_global_gauss(2, 3, 5);
   set_v_element_types();
   post_data_file = 2;
   post_file_out = _POST_FILE_OUT{};
   post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
   post_file_out.MAGNETIC = 1;
   post_file_out.COIL_OPTION = 1;
   ffile_post_set(2);
   set_file_type();
   ready = true;
}

int node_index(int n, int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; }

// n^3 unit hexahedra; the edges of each element point into a pool of
// edges that carry one A_EDGE unknown each.
BLOCK *make_block(int n) {
   prepare_run();
   BLOCK *b = new BLOCK;
   b->n = n;
   b->node_array.resize((size_t)(n + 1) * (n + 1) * (n + 1));
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++) {
            _NODE &node = b->node_array[node_index(n, i, j, k)];
            node = _NODE{};
            node.x = 0.01 * i, node.y = 0.01 * j, node.z = 0.01 * k;
            node.number = node_index(n, i, j, k) + 1;
         }
   const int no_pool = 4096;
   b->edge_pool.resize(no_pool);
   b->x.resize(no_pool);
   for (int e = 0; e < no_pool; e++) {
      b->edge_pool[e] = _EDGE{};
      b->edge_pool[e].potential = set_variable(nullptr, A_EDGE, e + 1, 1.0);
      b->x[e] = 1e-4 * ((e * 37) % 101 - 50);
   }
   b->material.id = 1;
   b->material.flags = MAT_POST_OUTPUT;
   const size_t no_elements = (size_t)n * n * n;
   b->elements.resize(no_elements);
   b->node_pointers.resize(8 * no_elements);
   b->edge_pointers.resize(12 * no_elements);
   b->centres.resize(3 * no_elements);
   size_t e = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++, e++) {
            const int cell[8] = {node_index(n, i, j, k),         node_index(n, i + 1, j, k),
                                 node_index(n, i + 1, j + 1, k), node_index(n, i, j + 1, k),
                                 node_index(n, i, j, k + 1),     node_index(n, i + 1, j, k + 1),
                                 node_index(n, i + 1, j + 1, k + 1),
                                 node_index(n, i, j + 1, k + 1)};
            _V_ELEMENT &v = b->elements[e];
            v = _V_ELEMENT{};
            v.number = (int)e + 1;
            v.type = HEXA_N8E12;
            v.material = &b->material;
            v.nodes = &b->node_pointers[8 * e];
            v.edges = &b->edge_pointers[12 * e];
            v.volume = 1e-6;
            v.center = &b->centres[3 * e];
            for (int c = 0; c < 8; c++) v.nodes[c] = &b->node_array[cell[c]];
            for (int c = 0; c < 12; c++) v.edges[c] = &b->edge_pool[(e * 7 + c * 131) % no_pool];
            for (int c = 0; c < 3; c++) v.center[c] = 0.01 * ((c == 0 ? i : c == 1 ? j : k) + 0.5);
         }
   b->model.nodes = b->node_array.data();
   b->model.no_nodes = (int)b->node_array.size();
   b->model.v_elements = b->elements.data();
   b->model.no_v_elements = (int)no_elements;
   return b;
}

// The mesh of the given size as the current mesh of the run.
BLOCK *block(int n) {
   static BLOCK *current = nullptr;
   if (current == nullptr || current->n != n) {
      delete current;
      current = make_block(n);
   }
   nodes = current->node_array.data(), no_nodes = current->model.no_nodes;
   v_elements = current->elements.data(), no_v_elements = current->model.no_v_elements;
   no_gap_elements = no_thin_conductor_elements = no_impedance_elements = 0;
   edges = nullptr, no_edges = 0;
   solution = current->x.data();
   return current;
}

// Seconds of one fwrite of the file's bytes into a new file, and the size.
double fwrite_seconds(const std::string &name, size_t *bytes) {
   const std::string text = [&] {
      FILE       *f = fopen((directory + name).c_str(), "rb");
      std::string t;
      if (f == nullptr) return t;
      char   buffer[1 << 16];
      size_t got;
      while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) t.append(buffer, got);
      fclose(f);
      return t;
   }();
   *bytes = text.size();
   double best = 1e30;
   for (int r = 0; r < 3; r++) {
      const double start = thread_seconds();
      FILE        *f = fopen((directory + "raw_copy").c_str(), "wb");
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      best = std::min(best, thread_seconds() - start);
   }
   return best;
}

void report(benchmark::State &state, double seconds, double records, double elements,
            double raw_seconds, size_t bytes) {
   state.counters["ns_per_element"] = 1e9 * seconds / elements;
   state.counters["M_records_per_s"] = records / seconds * 1e-6;
   state.counters["M_elements_per_s"] = elements / seconds * 1e-6;
   state.counters["fwrite_ns_per_element"] = 1e9 * raw_seconds / elements;
   state.counters["ratio_to_fwrite"] = seconds / raw_seconds;
   state.counters["MB"] = bytes * 1e-6;
}

void BM_geometry_file(benchmark::State &state) {
   BLOCK *b = block((int)state.range(0));
   double total = 0.0;
   long   runs = 0;
   for (auto _ : state) {
      const double start = thread_seconds();
      output_geom_file(&b->model, output_file_type);
      total += thread_seconds() - start;
      runs++;
   }
   size_t       bytes = 0;
   const double raw = fwrite_seconds("post_geom", &bytes);
   const double elements = (double)b->elements.size();
   report(state, total / runs, elements + (double)b->node_array.size(), elements, raw, bytes);
}

void print_nothing(FILE *, int, int, double *) {}
void print_no_element(FILE *, int, int, double *, int) {}

double magnetic_step_seconds(const _FILE_TYPE &table) {
   const _FILE_TYPE saved = output_file_type;
   output_file_type = table;
   ffile_post_magnetic = post_file_open(ffile_post_magnetic, 101);
   const double start = thread_seconds();
   output_magnetic_file(ffile_post_magnetic->stream, 1, 0.0);
   ffile_post_magnetic = post_file_close(ffile_post_magnetic);
   const double seconds = thread_seconds() - start;
   ffile_post_set(2);
   output_file_type = saved;
   return seconds;
}

void BM_magnetic_step(benchmark::State &state) {
   BLOCK     *b = block((int)state.range(0));
   _FILE_TYPE silent = output_file_type;
   silent.write_nval_data = print_nothing;
   silent.write_eval_data = print_no_element;
   double total = 0.0, evaluation = 0.0;
   long   runs = 0;
   for (auto _ : state) {
      total += magnetic_step_seconds(output_file_type);
      state.PauseTiming();
      evaluation += magnetic_step_seconds(silent);
      state.ResumeTiming();
      runs++;
   }
   magnetic_step_seconds(output_file_type);   // the file of the real step
   size_t       bytes = 0;
   const double raw = fwrite_seconds("magnetic", &bytes);
   const double elements = (double)b->elements.size();
   report(state, total / runs, elements + (double)b->node_array.size(), elements, raw, bytes);
   state.counters["evaluation_ns_per_element"] = 1e9 * evaluation / runs / elements;
   state.counters["formatting_ns_per_element"] = 1e9 * (total - evaluation) / runs / elements;
}

}  // namespace

BENCHMARK(BM_geometry_file)->Arg(46)->Arg(80)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_magnetic_step)->Arg(46)->Arg(80)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
