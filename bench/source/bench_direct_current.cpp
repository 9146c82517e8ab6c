// bench/source/bench_direct_current.cpp
// The edge pass of the direct-current mode (POTENTIAL 4): the potential of
// a COIL source integrated along every edge of a block mesh of 69^3
// hexahedra (1,014,300 edges, each with its source variable), the loop of
// radius 0.3 m centred in the unit cube. Arguments: PARALLEL_NO, and the
// loop (0: a filament; 1: a section of 50 x 50 mm, which the default
// LINE_APPROX of 1000 half-widths integrates over the section at every
// point of the cube; 2: the same with LINE_APPROX 10, the filament of the
// section's moment beyond 0.25 m from its centre). Target: <= 0.5 s at 8
// threads. Every row gives its best wall time of three, the processor time
// of all threads of that pass, and the number of entries that differ from
// the one-thread pass (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <vector>

#include "material/material.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/topology.h"
#include "settings/run_settings.h"
#include "source/coil_block.h"
#include "source/coil_element.h"
#include "source/coil_kernels.h"
#include "source/direct_current_coupling.h"
#include "support/block_cube.h"

namespace {

const int CELLS = 69;

// The cube with its edges and one source variable per edge, built once.
void build_mesh() {
   static bool built = false;
   if (built) return;
   built = true;
   prepare_element_kinds();
   set_cube_mode(&cube_modes[0]);
   set_cube(CELLS);
   create_mesh_pools();
   static _MESHED_MODEL model = {};
   generate_block_mesh(&model);
   static _MAT_PROPERTY air = {};
   for (int k = 0; k < model.no_v_elements; k++) model.v_elements[k].material = &air;
   for (int k = 0; k < model.no_nodes; k++) {
      model.nodes[k].x -= 0.5, model.nodes[k].y -= 0.5, model.nodes[k].z -= 0.5;
   }
   nodes = model.nodes, no_nodes = model.no_nodes;
   v_elements = model.v_elements, no_v_elements = model.no_v_elements;
   no_input_s_elements = 0;
   define_edges();
   // The passes index edges as one array, as a job has them once read back;
   // the build leaves them chained.
   static std::vector<_EDGE> edge_array;
   for (_EDGE *e = edges; e != nullptr; e = e->next) edge_array.push_back(*e);
   for (int k = 0; k < no_v_elements; k++)
      for (int j = 0; j < v_elements[k].type->no_edges; j++)
         v_elements[k].edges[j] = &edge_array[(size_t)v_elements[k].edges[j]->number - 1];
   edges = edge_array.data();
   for (int k = 0; k < no_edges; k++)
      edges[k].potential = set_variable(nullptr, A_EDGE_SOURCE, k + 1, 1.0);
}

struct LOOP_SOURCE {
   Z_SYMMETRIC_LOOP loop;
   int              kind = LOOP_KIND;
   _FIELD_PARAMETER slot{};
   _EXTERNAL_FIELD  source{};

   explicit LOOP_SOURCE(double section) {
      loop.current = 1.0, loop.radius = 0.3;
      loop.radial_width = loop.axial_width = section;
      slot = {&loop, nullptr, 0, 0, 0, 0};
      source.no_elements = 1, source.field_ids = &kind, source.field = &slot;
      source.potential_region = 1;
   }
};

// The one-thread values of each loop, for the comparison.
std::vector<double> serial_values[3];

double cpu_seconds() {
   timespec t{};
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void BM_DirectCurrentEdgePass(benchmark::State &state) {
   const int threads = (int)state.range(0), loop = (int)state.range(1);
   build_mesh();
   const LOOP_SOURCE coil(loop != 0 ? 0.05 : 0.0);
   const double      default_limit = LINE_APP_LIMIT;
   if (loop == 2) LINE_APP_LIMIT = 10.0;
   std::vector<double> a_s((size_t)no_edges);
   std::vector<int>    flags((size_t)no_edges);
   no_parallel_calculation = threads;
   double best = 1e30, best_cpu = 0.0;
   for (auto _ : state) {
      const double cpu = cpu_seconds();
      const auto   start = std::chrono::steady_clock::now();
      external_field_source_A_on_edges_direct_current(&coil.source, a_s.data(), flags.data());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds, best_cpu = cpu_seconds() - cpu;
   }
   LINE_APP_LIMIT = default_limit;
   std::vector<double> &serial = serial_values[loop];
   if (threads == 1) serial = a_s;
   long differ = 0;
   for (size_t k = 0; k < serial.size(); k++)
      if (std::memcmp(&serial[k], &a_s[k], sizeof(double)) != 0) differ++;
   state.counters["edges"] = no_edges;
   state.counters["best_s"] = best;
   state.counters["cpu_s"] = best_cpu;
   state.counters["differ_from_serial"] = serial.empty() ? -1.0 : (double)differ;
}
BENCHMARK(BM_DirectCurrentEdgePass)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1, 2}})
    ->ArgNames({"threads", "loop"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
