// bench/output/bench_mesh_listing.cpp
// The tables of the listing "output" that MESH 1 prints, on the 31^3 block
// (32,768 nodes) with a handful of materials: the material table against
// the node table, the two alternating over five rounds, the faster of each
// (thread CPU time, the stream flushed in the round). Counter
// material_over_nodes, aim <= 0.01.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "material/linear_property.h"
#include "material/material.h"
#include "output/mesh_listing.h"
#include "support/post_block.h"
#include "utility/files.h"

namespace {

const int NO_MATERIALS = 4;

// Air, a conductor, a tensor conductor and a material without constants.
void set_materials(std::vector<_MAT_PROPERTY> *materials, _LinearProperty *sigma,
                   _LinearProperty *tensor_sigma, LinearAnisotropy *axes) {
   sigma->kind = 1;
   sigma->value.real = 5.8e7;
   axes->fx = 1e6, axes->fy = 2e6, axes->fz = 3e6;
   tensor_sigma->kind = 1;
   tensor_sigma->anisotropy = 1;
   tensor_sigma->value.tensor = axes;
   materials->assign(NO_MATERIALS, _MAT_PROPERTY{});
   for (int k = 0; k < NO_MATERIALS; k++) (*materials)[(size_t)k].id = k + 1;
   (*materials)[1].sigma = sigma;
   (*materials)[2].sigma = tensor_sigma;
   mat_properties = materials->data();
   no_mat_properties = NO_MATERIALS;
}

template <typename PRINT>
double seconds_of(PRINT print) {
   const double start = thread_seconds();
   print();
   fflush(ffile_print_out->stream);
   return thread_seconds() - start;
}

void BM_material_table(benchmark::State &state) {
   POST_BLOCK *b = post_block(31);
   static std::vector<_MAT_PROPERTY> materials;
   static _LinearProperty             sigma{}, tensor_sigma{};
   static LinearAnisotropy                     axes{};
   set_materials(&materials, &sigma, &tensor_sigma, &axes);
   ffile_open(ffile_print_out, "w");
   double table = 1e30, nodes_table = 1e30;
   for (auto _ : state)
      for (int round = 0; round < 5; round++) {
         table = std::min(table, seconds_of([] { print_mat_properties(); }));
         nodes_table = std::min(nodes_table, seconds_of([b] { print_nodes(&b->model); }));
      }
   ffile_close(ffile_print_out);
   state.counters["material_us"] = 1e6 * table;
   state.counters["nodes_us"] = 1e6 * nodes_table;
   state.counters["material_over_nodes"] = table / nodes_table;
   state.counters["nodes"] = (double)b->node_array.size();
}

}  // namespace

BENCHMARK(BM_material_table)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
