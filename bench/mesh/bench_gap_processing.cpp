// bench/mesh/bench_gap_processing.cpp
// Gap processing against the topology build of the same mesh: a block of
// n^3 unit hexahedra cut through its middle by a plane gap of n^2
// quadrilaterals (40^3 with 1,600 gap elements, 80^3 with 6,400). The
// counter gap_per_define_mesh is the figure to watch: splitting the mesh
// along the gap should cost well under one topology build. One thread; run
// from the Release tree. The mesh file is written once into a scratch
// directory removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "element/element.h"
#include "material/material.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/gap_processing.h"
#include "mesh/meshed_model.h"
#include "mesh/surface.h"
#include "mesh/topology.h"
#include "utility/allocate.h"
#include "utility/files.h"

namespace {

std::string scratch;   // the run directory, with its trailing slash

void make_scratch() {
   if (!scratch.empty()) return;
   char pattern[] = "/tmp/zendrel-bench-gap-XXXXXX";
   if (mkdtemp(pattern) == nullptr) {
      perror("mkdtemp");
      std::exit(2);
   }
   scratch = std::string(pattern) + "/";
   run_directory = scratch.c_str();
   ffile_set();
   create_global_gauss(2, 3, 5);
   set_v_element_types();
}

// The block as a KORVA file: material 1 below the middle, 2 above, the gap
// quadrilaterals (id 21) on the middle plane.
std::string write_block(int n) {
   const std::string name = "block_" + std::to_string(n);
   const std::string path = scratch + name;
   if (std::filesystem::exists(path)) return name;
   auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
   FILE *out = fopen(path.c_str(), "w");
   fprintf(out, "GRID    (I8,3E16.8)\n");
   for (int k = 0; k <= n; k++)
      for (int j = 0; j <= n; j++)
         for (int i = 0; i <= n; i++)
            fprintf(out, "%8d%16.8E%16.8E%16.8E\n", node(i, j, k), 1e-3 * i, 1e-3 * j, 1e-3 * k);
   fprintf(out, "      -1\nCONC    (8I8)\n");
   int number = 0;
   for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++)
            fprintf(out, "%8d%8d%8d%8d%8d%8d%8d%8d\n%8d%8d%8d\n", ++number, 308, k < n / 2 ? 1 : 2,
                    node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                    node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                    node(i, j + 1, k + 1));
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++)
         fprintf(out, "%8d%8d%8d%8d%8d%8d%8d\n", ++number, 204, 21, node(i, j, n / 2),
                 node(i + 1, j, n / 2), node(i + 1, j + 1, n / 2), node(i, j + 1, n / 2));
   fprintf(out, "      -1\n");
   fclose(out);
   return name;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_gap_processing(benchmark::State &state) {
   make_scratch();
   const int         n = (int)state.range(0);
   const std::string name = write_block(n);
   static _MAT_PROPERTY  materials[2] = {};
   static GapProperty    gap = {1.2566370614359173e-6, 0.001};
   static _SMAT_PROPERTY smat = {};
   materials[0].id = 1, materials[1].id = 2;
   smat.id = 21, smat.type = 3, smat.prop.gap_prop = &gap;
   double define_seconds = 0.0, gap_seconds = 0.0;
   for (auto _ : state) {
      state.PauseTiming();
      create_mesh_pools();
      _MESHED_MODEL model = {};
      _FFILE *file = ffile_create(name.c_str(), TEXT_FILE);
      read_KORVA_geom_data(&model, file, 0, 0, v_element_nodes_list);
      ffile_free(&file);
      for (int k = 0; k < model.no_v_elements; k++)
         model.v_elements[k].material = &materials[model.v_elements[k].material_id - 1];
      for (int k = 0; k < model.no_input_s_elements; k++) {
         model.input_s_elements[k].property = S_GAP;
         model.input_s_elements[k].material = &smat;
      }
      set_s_region(&model);
      auto start = std::chrono::steady_clock::now();
      define_mesh(&model);
      define_seconds += seconds_since(start);
      state.ResumeTiming();
      start = std::chrono::steady_clock::now();
      gap_processing(&model);
      gap_seconds += seconds_since(start);
      benchmark::DoNotOptimize(model.new_gap_nodes);
      state.PauseTiming();
      FREE(&model.nodes, "nodes");
      FREE(&model.v_elements, "v_elements");
      FREE(&model.input_s_elements, "s_elements");
      FREE(&model.gap_elements, "gap_elements->elements");
      FREE(&model.new_gap_nodes, "new_nodes");
      FREE(&model.coincident_nodes, "coincident_nodes");
      free_mesh_pools();
      state.ResumeTiming();
   }
   state.counters["gap_elements"] = (double)n * n;
   state.counters["gap_per_define_mesh"] = gap_seconds / define_seconds;
}

}   // namespace

BENCHMARK(BM_gap_processing)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) {
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   if (!scratch.empty()) std::filesystem::remove_all(scratch);
   return 0;
}
