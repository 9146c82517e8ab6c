// bench/mesh/bench_gap_processing.cpp
// Gap processing against the topology build of the same mesh: a block of
// n^3 unit hexahedra cut through its middle by a plane gap of n^2
// quadrilaterals (40^3 with 1,600 gap elements, 80^3 with 6,400). The
// counter gap_per_define_mesh is the figure to watch: splitting the mesh
// along the gap should cost well under one topology build. One thread; run
// from the Release tree. The mesh file is written once into a scratch
// directory removed at the end.
// BM_gap_matrices: on the same cut block, the matrices of every gap element
// against those of every volume element (mu_r 1000, not conducting), both
// computed in memory on one thread; gap_per_volume_pass is their ratio. The
// scatter into the system matrix that follows each pass adds a cost in
// proportion to the values it scatters (10 per gap quadrilateral, 78 per
// hexahedron), so the ratio holds for the passes with their assembly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <string>

#include "element/element.h"
#include "material/material.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/gap_processing.h"
#include "mesh/meshed_model.h"
#include "mesh/surface.h"
#include "mesh/surface_geometry.h"
#include "mesh/topology.h"
#include "matrix/element_matrix.h"
#include "matrix/gap_element.h"
#include "settings/run_settings.h"
#include "support/bench_material.h"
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

// Both halves of the block are iron (the bench material) so that the gap
// elements see magnetic sides; the gap is 1 mm of air.
BENCH_MATERIAL    iron;
_MAT_PROPERTY     materials[2] = {};
GapProperty       gap_air = {1.2566370614359173e-6, 0.001};
_SMAT_PROPERTY    smat = {};

// The cut block read and its topology built; define_mesh's time is added
// to *define_seconds when it is given.
_MESHED_MODEL read_cut_block(const std::string &name, double *define_seconds) {
   make_bench_material(false, &iron);
   materials[0] = materials[1] = iron.record;
   materials[0].id = 1, materials[1].id = 2;
   materials[0].flags = materials[1].flags = MAT_MAGNETIC;
   smat.id = 21, smat.type = 3, smat.prop.gap_prop = &gap_air;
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
   const auto start = std::chrono::steady_clock::now();
   define_mesh(&model);
   if (define_seconds != nullptr) *define_seconds += seconds_since(start);
   return model;
}

void free_cut_block(_MESHED_MODEL *model) {
   FREE(&model->nodes, "nodes");
   FREE(&model->v_elements, "v_elements");
   FREE(&model->input_s_elements, "s_elements");
   FREE(&model->gap_elements, "gap_elements->elements");
   FREE(&model->new_gap_nodes, "new_nodes");
   FREE(&model->coincident_nodes, "coincident_nodes");
   free_mesh_pools();
}

void BM_gap_processing(benchmark::State &state) {
   make_scratch();
   const int         n = (int)state.range(0);
   const std::string name = write_block(n);
   double define_seconds = 0.0, gap_seconds = 0.0;
   for (auto _ : state) {
      state.PauseTiming();
      _MESHED_MODEL model = read_cut_block(name, &define_seconds);
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      gap_processing(&model);
      gap_seconds += seconds_since(start);
      benchmark::DoNotOptimize(model.new_gap_nodes);
      state.PauseTiming();
      free_cut_block(&model);
      state.ResumeTiming();
   }
   state.counters["gap_elements"] = (double)n * n;
   state.counters["gap_per_define_mesh"] = gap_seconds / define_seconds;
}

double gap_matrix_pass(const _MESHED_MODEL &model) {
   double     values[MAX_S_EDGES * (MAX_S_EDGES + 1) / 2];
   const auto start = std::chrono::steady_clock::now();
   double     sum = 0.0;
   for (int k = 0; k < model.no_gap_elements; k++) {
      int count = 0;
      gap_element_h_matrix(&model.gap_elements[k], values, &count);
      sum += values[0];
   }
   // An empty pass would make the ratio meaningless: the sides are iron.
   if (!(sum > 0.0)) std::exit(3);
   return seconds_since(start);
}

double volume_matrix_pass(const _MESHED_MODEL &model) {
   std::vector<double> h(ELEMENT_H_BUFFER_SIZE), hi(ELEMENT_H_BUFFER_SIZE);
   std::vector<double> c(ELEMENT_C_BUFFER_SIZE), e(ELEMENT_C_BUFFER_SIZE);
   int                 nh, nc, ne, nhi;
   const auto          start = std::chrono::steady_clock::now();
   for (int k = 0; k < model.no_v_elements; k++) {
      v_element_matrix(&model.v_elements[k], h.data(), c.data(), e.data(), hi.data(), &nh, &nc,
                       &ne, &nhi);
      benchmark::DoNotOptimize(h.data());
   }
   return seconds_since(start);
}

void BM_gap_matrices(benchmark::State &state) {
   make_scratch();
   const int         n = (int)state.range(0);
   const std::string name = write_block(n);
   _MESHED_MODEL     model = read_cut_block(name, nullptr);
   gap_processing(&model);
   calculation = CALCULATION{};
   calculation.STATIC = 1;
   Phi_gauge = Phi_gauge0 = 1;
   double gap_seconds = 0.0, volume_seconds = 0.0;
   for (auto _ : state) {
      gap_seconds += gap_matrix_pass(model);
      volume_seconds += volume_matrix_pass(model);
   }
   state.counters["gap_elements"] = model.no_gap_elements;
   state.counters["gap_per_volume_pass"] = gap_seconds / volume_seconds;
   free_cut_block(&model);
}

}   // namespace

BENCHMARK(BM_gap_processing)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_gap_matrices)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) {
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   if (!scratch.empty()) std::filesystem::remove_all(scratch);
   return 0;
}
