// bench/mesh/bench_element_orders.cpp
// The element-order passes against the passes they ride on, same run:
// - the second-order conversion of about 10^6 conducting tetrahedra (every
//   edge takes a mid-node) against building the edges of that mesh: the
//   conversion should cost at most half the edge build;
// - the thin-element groups of a plate of about 10^5 flat hexahedra (in a
//   block mesh with air above and below) against numbering the unknowns of
//   the whole mesh: at most 0.3 of the numbering, so merging groups must
//   not grow faster than the pairs.
// The ratios, of the thread's own times, are printed at the end. One thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "element/element.h"
#include "element/element_hooks.h"
#include "material/material.h"
#include "material/thin_element_region.h"
#include "mesh/block_mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/second_order.h"
#include "mesh/thin_elements.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "settings/run_settings.h"
#include "support/block_cube.h"
#include "utility/allocate.h"

namespace {

double seconds[4];   // edges, conversion, numbering, thin groups

// The thread's own time, kernel time for its page faults included: on a
// loaded machine the wall clock also counts the waits for a core.
double thread_seconds() {
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

template <typename WORK>
double time_of(WORK work) {
   const double start = thread_seconds();
   work();
   return thread_seconds() - start;
}

void use_model(const _MESHED_MODEL &model) {
   nodes = model.nodes;
   no_nodes = model.no_nodes;
   v_elements = model.v_elements;
   no_v_elements = model.no_v_elements;
   no_input_s_elements = 0;
}

void free_model(_MESHED_MODEL *model) {
   free_mesh_pools();
   FREE(&model->nodes, "nodes");
   FREE(&model->v_elements, "v_elements");
   nodes = nullptr;
   v_elements = nullptr;
}

// The numbering walks the edges as the array the mesh dump leaves behind;
// here the topology's chain is copied into one and the elements pointed at
// the copies.
std::vector<_EDGE> edge_array() {
   std::vector<_EDGE> array;
   std::unordered_map<const _EDGE *, size_t> index;
   for (_EDGE *e = edges; e != nullptr; e = e->next) {
      index[e] = array.size();
      array.push_back(*e);
   }
   for (int k = 0; k < no_v_elements; k++) {
      _V_ELEMENT *v = &v_elements[k];
      for (int j = 0; v->edges != nullptr && j < v->type->no_edges; j++)
         v->edges[j] = &array[index[v->edges[j]]];
   }
   edges = array.data();
   no_edges = (int)array.size();
   return array;
}

// 55^3 cells of six tetrahedra: 998 250 elements, all conducting.
void BM_second_order_conversion(benchmark::State &state) {
   prepare_element_kinds();
   set_cube_mode(&cube_modes[2]);
   static _MAT_PROPERTY conductor = {};
   conductor.id = 1;
   conductor.flags = MAT_CONDUCTOR;
   calculation.static_type = 0;
   Phi_gauge = 0;
   long elements = 0;
   for (auto _ : state) {
      set_cube(55);
      create_mesh_pools();
      _MESHED_MODEL model = {};
      generate_block_mesh(&model);
      for (int k = 0; k < model.no_v_elements; k++) model.v_elements[k].material = &conductor;
      use_model(model);
      seconds[0] = time_of([] { define_edges(); });
      model.edges = edges;
      model.no_edges = no_edges;
      seconds[1] = time_of([&] { convert_to_second_order(&model); });
      elements = model.no_v_elements;
      free_model(&model);
   }
   state.counters["elements"] = (double)elements;
}

// A plate of 320 x 320 hexahedra, 0.0002 thick against cells about 0.003
// wide, between two layers of air cells: 1 + 320 + 1 cells across.
void BM_thin_groups(benchmark::State &state) {
   prepare_element_kinds();
   set_cube_mode(&cube_modes[0]);
   static _MAT_PROPERTY air = {}, plate = {};
   air.id = 1;
   plate.id = 2;
   static int plate_ids[1] = {2};
   static _MAT_PROPERTY_REGION region = {1, plate_ids};
   thin_element_region = &region;
   thin_element_criterion = long_edge_pair_criterion = 2.0;
   long elements = 0;
   for (auto _ : state) {
      static double ones[320];
      for (double &w : ones) w = 1.0;
      x_mesh = y_mesh = {0.0, 0.001, 0.999, 1.0, 1, ones, 320, ones, 1, ones};
      z_mesh = {0.0, 0.4999, 0.5001, 1.0, 1, ones, 1, ones, 1, ones};
      create_mesh_pools();
      _MESHED_MODEL model = {};
      generate_block_mesh(&model);
      for (int k = 0; k < model.no_v_elements; k++) {
         _V_ELEMENT *v = &model.v_elements[k];
         double z = 0.0;
         for (int j = 0; j < 8; j++) z += v->nodes[j]->z / 8;
         v->material = z > 0.4999 && z < 0.5001 ? &plate : &air;
      }
      define_mesh(&model);
      std::vector<_EDGE> array = edge_array();
      no_s_elements = 0;   // the surfaces still point at the chain
      thin_element_calculation = 0.0;
      int last = 0;
      seconds[2] = time_of([&] { last = define_unknowns(); });
      int thin_last = 0;
      seconds[3] = time_of([&] {
         thin_last = add_unkowns_to_thin_elements(no_v_elements, v_elements, no_edges, edges, last);
      });
      state.counters["thin_unknowns"] = (double)(thin_last - last);
      elements = model.no_v_elements;
      free_potentials();
      free_model(&model);
   }
   thin_element_region = nullptr;
   state.counters["elements"] = (double)elements;
}

}  // namespace

BENCHMARK(BM_second_order_conversion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_thin_groups)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
   keep_freed_memory();   // as the program does
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   if (seconds[0] > 0.0)
      printf("conversion %.3f s against edges %.3f s: ratio %.2f (at most 0.5); threads=1\n",
             seconds[1], seconds[0], seconds[1] / seconds[0]);
   if (seconds[2] > 0.0)
      printf("thin groups %.3f s against numbering %.3f s: ratio %.2f (at most 0.3); threads=1\n",
             seconds[3], seconds[2], seconds[3] / seconds[2]);
   benchmark::Shutdown();
   return 0;
}
