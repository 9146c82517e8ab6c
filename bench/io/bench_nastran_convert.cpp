// bench/io/bench_nastran_convert.cpp
// The NASTRAN converter on a synthetic small-field file laid out as Gmsh
// writes it: a 56^3 grid of cubes, six tetrahedra each (1.05M CTETRA cards,
// 185k GRID cards, about 80 MB). Target: >= 1M elements/s. Beside it, in
// the same process and on the same files:
//   - raw: the input file read in 1 MB blocks, counting its lines;
//   - native: the converted KORVA file read by the native mesh reader.
// The ratios convert/raw and convert/native are the figures to report.
// Measured on a shared machine (load about 45 on 8 cores), 69 MB input:
// raw 54-60 ms, convert 0.70-0.88 s (1.2-1.5M elements/s), native read of
// the result 2.3-2.6 s. The ns/element counter prints with an "s" suffix.
// Times are thread CPU seconds: the machine may be shared.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "element/element.h"
#include "io/mesh_convert.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/meshed_model.h"
#include "settings/run_settings.h"
#include "support/post_block.h"
#include "utility/files.h"

namespace {

const int cells = 56;   // cubes along each axis
const long no_elements = 6L * cells * cells * cells;

std::string directory;

int node_number(int i, int j, int k) { return (k * (cells + 1) + j) * (cells + 1) + i + 1; }

// A coordinate in eight characters as Gmsh prints it: "0.00E+00" for 0.
void put_coordinate(FILE *f, double v) {
   if (v == 0.0) fputs("0.00E+00", f);
   else fprintf(f, "%-8.6f", v);
}

// The six tetrahedra of a cube around its diagonal from corner 0 to 6.
const int cube_tetrahedra[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                   {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};

void write_small_field_file(const std::string &path) {
   FILE *f = fopen(path.c_str(), "w");
   fputs("$ Created by Gmsh\n", f);
   const double h = 1.0 / cells;
   for (int k = 0; k <= cells; k++)
      for (int j = 0; j <= cells; j++)
         for (int i = 0; i <= cells; i++) {
            fprintf(f, "GRID    %-8d0       ", node_number(i, j, k));
            put_coordinate(f, i * h);
            put_coordinate(f, j * h);
            put_coordinate(f, k * h);
            fputc('\n', f);
         }
   int element = 0;
   for (int k = 0; k < cells; k++)
      for (int j = 0; j < cells; j++)
         for (int i = 0; i < cells; i++) {
            const int corner[8] = {node_number(i, j, k),         node_number(i + 1, j, k),
                                   node_number(i + 1, j + 1, k), node_number(i, j + 1, k),
                                   node_number(i, j, k + 1),     node_number(i + 1, j, k + 1),
                                   node_number(i + 1, j + 1, k + 1),
                                   node_number(i, j + 1, k + 1)};
            for (const int *t : cube_tetrahedra)
               fprintf(f, "CTETRA  %-8d%-8d%-8d%-8d%-8d%-8d\n", ++element, 1 + (i * 2 >= cells),
                       corner[t[0]], corner[t[1]], corner[t[2]], corner[t[3]]);
         }
   fputs("ENDDATA\n", f);
   fclose(f);
}

// The files are about 170 MB: they go when the program ends.
void remove_files() {
   remove((directory + "pre_geom.nas").c_str());
   remove((directory + "pre_geom").c_str());
   remove(directory.c_str());
}

void prepare_run() {
   static bool ready = false;
   if (ready) return;
   make_bench_run_directory("/tmp/zendrel_bench_nastran_XXXXXX", &directory);
   write_small_field_file(directory + "pre_geom.nas");
   atexit(remove_files);
   ready = true;
}

void convert_once() {
   int  status = 0;
   char card[CONVERTER_CARD_SIZE] = "";
   NASTRAN_to_KORVA("pre_geom.nas", "pre_geom", &status, card);
   if (status != 0) {
      fprintf(stderr, "conversion failed: %s\n", card);
      exit(1);
   }
}

void report(benchmark::State &state) {
   state.counters["elements/s"] =
       benchmark::Counter((double)no_elements, benchmark::Counter::kIsIterationInvariantRate);
   state.counters["ns/element"] = benchmark::Counter(
       1e-9 * (double)no_elements,
       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RawRead(benchmark::State &state) {
   prepare_run();
   std::vector<char> block(1 << 20);
   for (auto _ : state) {
      const double start = thread_seconds();
      FILE *f = fopen((directory + "pre_geom.nas").c_str(), "r");
      long  lines = 0;
      size_t n;
      while ((n = fread(block.data(), 1, block.size(), f)) > 0)
         for (size_t k = 0; k < n; k++) lines += block[k] == '\n';
      fclose(f);
      benchmark::DoNotOptimize(lines);
      state.SetIterationTime(thread_seconds() - start);
   }
   report(state);
}

void BM_Convert(benchmark::State &state) {
   prepare_run();
   for (auto _ : state) {
      const double start = thread_seconds();
      convert_once();
      state.SetIterationTime(thread_seconds() - start);
   }
   report(state);
}

void BM_NativeRead(benchmark::State &state) {
   prepare_run();
   convert_once();
   for (auto _ : state) {
      create_mesh_pools();
      _MESHED_MODEL *model = set_meshed_model();
      _FFILE        *file = get_KORVA_mesh_ffile(0);
      const double   start = thread_seconds();
      read_KORVA_geom_data(model, file, 0, 0, v_element_nodes_list);
      state.SetIterationTime(thread_seconds() - start);
      ffile_free(&file);
      free(model->nodes);
      free(model->v_elements);
      free(model->input_s_elements);
      free(global_model);
      global_model = nullptr;
      free_mesh_pools();
   }
   report(state);
}

}  // namespace

BENCHMARK(BM_RawRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Convert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
