// bench/mesh/bench_korva_read.cpp
// The two costs of a large mesh that must stay linear. First the KORVA
// reader on a file of 2M node lines, once in ascending order and once
// shuffled: the node sort must not turn quadratic on shuffled files, so the
// figure to watch is the shuffled/ascending ratio printed at the end.
// Second the edge build of structured hexahedral meshes of 0.5M, 1M and 2M
// elements: ns_per_element should stay flat as the mesh grows. One thread.
// The files are written once into a scratch directory that is removed at
// the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/material.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/meshed_model.h"
#include "mesh/topology.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/files.h"

namespace {

const int no_file_nodes = 2000000;

std::string scratch;   // the run directory, with its trailing slash

void make_scratch() {
   if (!scratch.empty()) return;
   char pattern[] = "/tmp/zendrel-bench-korva-XXXXXX";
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

// 2M node lines in the writer's layout, then one tetrahedron so that the
// reader sorts the nodes and resolves an element.
void write_node_file(const char *name, bool shuffled) {
   const std::string path = scratch + name;
   if (std::filesystem::exists(path)) return;
   std::vector<int> numbers(no_file_nodes);
   std::iota(numbers.begin(), numbers.end(), 1);
   if (shuffled) std::shuffle(numbers.begin(), numbers.end(), std::mt19937(12345));
   FILE *out = fopen(path.c_str(), "w");
   fprintf(out, "UNIT MM\nGRID    (I12,3E16.8)\n");
   for (int n : numbers)
      fprintf(out, "%12d%16.8E%16.8E%16.8E\n", n, 0.001 * n, 0.5 * (n % 97), 0.25 * (n % 89));
   fprintf(out,
           "          -1\nCONC    (8I12)\n           1         304           1           1"
           "           2           3           4\n          -1\n");
   fclose(out);
}

double seconds_per_read[2];   // ascending, shuffled

void BM_read_korva(benchmark::State &state) {
   make_scratch();
   const bool shuffled = state.range(0) != 0;
   const char *name = shuffled ? "shuffled_geom" : "ascending_geom";
   write_node_file(name, shuffled);
   _BLOCKED_ARRAY_LIST *node_pool = create_blocked_array_list(sizeof(_NODE *));
   double total = 0.0;
   long reads = 0;
   for (auto _ : state) {
      _MESHED_MODEL model = {};
      _FFILE *file = ffile_create(name, TEXT_FILE);
      const auto start = std::chrono::steady_clock::now();
      read_KORVA_geom_data(&model, file, 0, 0, node_pool);
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      reads++;
      benchmark::DoNotOptimize(model.nodes);
      ffile_free(&file);
      FREE(&model.nodes, "nodes");
      FREE(&model.v_elements, "v_elements");
      FREE(&model.input_s_elements, "s_elements");
      reuse_blocked_array_list(node_pool);
   }
   free_blocked_array_list(&node_pool);
   seconds_per_read[shuffled] = total / (double)reads;
   state.counters["ns_per_node"] = benchmark::Counter(
       no_file_nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A box of n x n x m unit hexahedra in natural order, with its nodes in
// the current-mesh globals.
struct _HEXA_BLOCK {
   std::vector<_NODE> node_array;
   std::vector<_V_ELEMENT> elements;
   std::vector<_NODE *> node_lists;
   _MAT_PROPERTY air = {};
};

_HEXA_BLOCK *make_block(int n, int m) {
   _HEXA_BLOCK *b = new _HEXA_BLOCK;
   const int nx = n + 1, ny = n + 1, nz = m + 1;
   b->node_array.resize((size_t)nx * ny * nz);
   for (int k = 0; k < nz; k++)
      for (int j = 0; j < ny; j++)
         for (int i = 0; i < nx; i++) {
            _NODE &p = b->node_array[((size_t)k * ny + j) * nx + i];
            p = _NODE{};
            p.x = i, p.y = j, p.z = k;
            p.number = (int)(((size_t)k * ny + j) * nx + i) + 1;
         }
   const size_t no_elements = (size_t)n * n * m;
   b->elements.resize(no_elements);
   b->node_lists.resize(no_elements * 8);
   size_t e = 0;
   for (int k = 0; k < m; k++)
      for (int j = 0; j < n; j++)
         for (int i = 0; i < n; i++, e++) {
            auto at = [&](int di, int dj, int dk) {
               return &b->node_array[((size_t)(k + dk) * ny + (j + dj)) * nx + (i + di)];
            };
            _NODE **list = &b->node_lists[e * 8];
            list[0] = at(0, 0, 0), list[1] = at(1, 0, 0), list[2] = at(1, 1, 0),
            list[3] = at(0, 1, 0);
            list[4] = at(0, 0, 1), list[5] = at(1, 0, 1), list[6] = at(1, 1, 1),
            list[7] = at(0, 1, 1);
            _V_ELEMENT &v = b->elements[e];
            v = _V_ELEMENT{};
            v.number = (int)e + 1;
            v.type = HEXA_N8E12;
            v.nodes = list;
            v.material = &b->air;
         }
   return b;
}

// 0.5M, 1M and 2M elements: 80 x 80 x 78, 100^3 and 126^3.
void BM_define_edges(benchmark::State &state) {
   make_scratch();
   const int n = (int)state.range(0), m = (int)state.range(1);
   _HEXA_BLOCK *b = make_block(n, m);
   nodes = b->node_array.data();
   no_nodes = (int)b->node_array.size();
   v_elements = b->elements.data();
   no_v_elements = (int)b->elements.size();
   no_input_s_elements = 0;
   for (auto _ : state) {
      state.PauseTiming();
      create_mesh_pools();
      state.ResumeTiming();
      define_edges();
      benchmark::DoNotOptimize(edges);
      state.PauseTiming();
      free_mesh_pools();
      state.ResumeTiming();
   }
   state.counters["elements"] = (double)no_v_elements;
   state.counters["edges"] = (double)no_edges;
   state.counters["ns_per_element"] = benchmark::Counter(
       no_v_elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
   nodes = nullptr;
   v_elements = nullptr;
   delete b;
}

}   // namespace

BENCHMARK(BM_read_korva)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_define_edges)
    ->Args({80, 78})
    ->Args({100, 100})
    ->Args({126, 126})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv) {
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   if (seconds_per_read[0] > 0.0 && seconds_per_read[1] > 0.0)
      printf("KORVA read of %d nodes: ascending %.3f s, shuffled %.3f s, ratio %.2f, threads=1\n",
             no_file_nodes, seconds_per_read[0], seconds_per_read[1],
             seconds_per_read[1] / seconds_per_read[0]);
   benchmark::Shutdown();
   if (!scratch.empty()) std::filesystem::remove_all(scratch);
   return 0;
}
