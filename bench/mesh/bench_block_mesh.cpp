// bench/mesh/bench_block_mesh.cpp
// The block mesh generator with the edge build after it, on cubes of n^3
// cells for the main modes: seconds per million elements should stay flat
// from 50^3 to 100^3 (and to 200^3 with --benchmark_filter=.*/200), since
// generation and edges are both linear in the cells. The peak is the
// process's high-water mark so far, so it is read for the largest case run.
// The whole topology build (edges, surfaces with their flags and elements,
// tree gauge) runs in a second benchmark on the hexahedral and tetrahedral
// cubes, to show the surfaces and the tree stay linear as well.
// One thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/block_mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/topology.h"
#include "support/block_cube.h"
#include "utility/allocate.h"

namespace {

_MAT_PROPERTY air = {};

// Generation and edges, timed together.
double generate_and_build_edges(_MESHED_MODEL *model) {
   const auto start = std::chrono::steady_clock::now();
   generate_block_mesh(model);
   for (int k = 0; k < model->no_v_elements; k++) model->v_elements[k].material = &air;
   nodes = model->nodes;
   no_nodes = model->no_nodes;
   v_elements = model->v_elements;
   no_v_elements = model->no_v_elements;
   no_input_s_elements = 0;
   define_edges();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole topology build on a generated mesh, timed without the generation.
double build_topology(_MESHED_MODEL *model) {
   generate_block_mesh(model);
   for (int k = 0; k < model->no_v_elements; k++) model->v_elements[k].material = &air;
   const auto start = std::chrono::steady_clock::now();
   define_mesh(model);
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the timed step on the cube of the state's mode and size and reports
// seconds per million elements and the process's peak so far.
void run_on_cube(benchmark::State &state, double (*timed_step)(_MESHED_MODEL *)) {
   prepare_element_kinds();
   const CUBE_MODE &mode = cube_modes[state.range(0)];
   const int   n = (int)state.range(1);
   set_cube_mode(&mode);
   double seconds = 0.0;
   long   elements = 0;
   for (auto _ : state) {
      set_cube(n);
      create_mesh_pools();
      _MESHED_MODEL model = {};
      seconds += timed_step(&model);
      elements = model.no_v_elements;
      benchmark::DoNotOptimize(edges);
      free_mesh_pools();
      FREE(&model.nodes, "nodes");
      FREE(&model.v_elements, "v_elements");
      nodes = nullptr;
      v_elements = nullptr;
   }
   state.SetLabel(mode.name);
   state.counters["elements"] = (double)elements;
   state.counters["s_per_million_elements"] =
       seconds / (double)state.iterations() / ((double)elements / 1e6);
   rusage usage = {};
   getrusage(RUSAGE_SELF, &usage);
   state.counters["process_peak_MB"] = (double)usage.ru_maxrss / 1e3;   // high-water mark so far
}

void BM_block_mesh_and_edges(benchmark::State &state) { run_on_cube(state, generate_and_build_edges); }
void BM_block_mesh_topology(benchmark::State &state) { run_on_cube(state, build_topology); }

}  // namespace

BENCHMARK(BM_block_mesh_topology)
    ->ArgsProduct({{0, 2}, {50, 100}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_block_mesh_and_edges)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {50, 100}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
