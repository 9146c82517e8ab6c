// bench/output/bench_print_summary.cpp
// The mesh summary of the listing on hexahedral block cubes of 46^3 (about
// 10^5) and 100^3 (10^6) elements, after the whole topology build: its
// counting passes over nodes, elements, surfaces and edges should cost the
// same per element at both sizes (flat ns per element). One thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/topology.h"
#include "output/print_summary.h"
#include "support/bench_child.h"
#include "support/block_cube.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

_MAT_PROPERTY air = {};

void BM_print_summary(benchmark::State &state) {
   const int n = (int)state.range(0);
   Figures   figures;
   for (auto _ : state) {
      figures = run_in_bench_child([n](Figures *f) {
         prepare_element_kinds();
         set_s_element_types();
         set_cube_mode(&cube_modes[0]);
         set_cube(n);
         create_mesh_pools();
         static _MESHED_MODEL model = {};
         model.name = (char *)"Global Mesh";
         generate_block_mesh(&model);
         for (int k = 0; k < model.no_v_elements; k++) model.v_elements[k].material = &air;
         define_mesh(&model);
         // A run prints the summary of the mesh read back from its dump,
         // whose edges are one array; the build leaves them chained.
         static std::vector<_EDGE> edge_array;
         for (_EDGE *e = model.edges; e != nullptr && (int)edge_array.size() < model.no_edges;
              e = e->next)
            edge_array.push_back(*e);
         model.edges = edge_array.data();
         ffile_set();
         ffile_print_out->stream = fopen("/dev/null", "w");
         ffile_print_out->state = FFILE_WRITING;
         const auto start = std::chrono::steady_clock::now();
         print_summary(&model);
         const double seconds = seconds_since(start);
         (*f)["elements"] = model.no_v_elements;
         (*f)["ns_per_element"] = 1e9 * seconds / model.no_v_elements;
      });
   }
   for (const auto &f : figures) state.counters[f.first] = f.second;
}

}  // namespace

BENCHMARK(BM_print_summary)->Arg(46)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
