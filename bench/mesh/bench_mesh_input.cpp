// bench/mesh/bench_mesh_input.cpp
// Meshes that do not come as a KORVA file must cost about what the KORVA
// file costs. A section of n x n quadrilaterals extruded through a layer
// record of m levels is timed against reading the 3-D file it writes; the
// same hexahedra written as a QRT file are timed against the same KORVA
// read; the section cut into triangles as a MORVENTA file (one layer of
// prisms) is timed against reading those prisms as a KORVA file. The
// ratios (extrusion / KORVA read, QRT read / KORVA read, MORVENTA read /
// KORVA read of its prisms) are printed at the end. One thread; files in a scratch directory removed at
// the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "element/element.h"
#include "mesh/KORVA_mesh.h"
#include "mesh/extrusion.h"
#include "mesh/layers.h"
#include "mesh/meshed_model.h"
#include "mesh/partner_mesh.h"
#include "settings/run_settings.h"
#include "utility/allocate.h"
#include "utility/blocked_array.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const int N = 150;        // quadrilaterals along each side of the section
const int LEVELS = 40;    // levels of the layer record

std::string scratch;
double seconds[5];   // extrusion, KORVA read, QRT read, MORVENTA read, its prisms as KORVA

void make_scratch() {
   if (!scratch.empty()) return;
   char pattern[] = "/tmp/zendrel-bench-mesh-input-XXXXXX";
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

int section_node(int i, int j) { return 1 + i + (N + 1) * j; }

void write_section() {
   FILE *out = fopen((scratch + "pre_geom2D").c_str(), "w");
   fprintf(out, "GRID    (I12,3E16.8)\n");
   for (int j = 0; j <= N; j++)
      for (int i = 0; i <= N; i++)
         fprintf(out, "%12d%16.8E%16.8E%16.8E\n", section_node(i, j), 0.001 * i, 0.001 * j, 0.0);
   fprintf(out, "      -1\nCONC    (8I12)\n");
   int number = 0;
   for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++)
         fprintf(out, "%d 204 1 %d %d %d %d\n", ++number, section_node(i, j),
                 section_node(i + 1, j), section_node(i + 1, j + 1), section_node(i, j + 1));
   fprintf(out, "      -1\n");
   fclose(out);
}

_LAYERS *make_layers() {
   _LAYERS *l = (_LAYERS *)CALLOC(1, sizeof(_LAYERS), "layers");
   l->no_layers = LEVELS - 1;
   l->no_base_mat = 1;
   l->base_material_IDs = (int *)CALLOC(1, sizeof(int), "layers->base_material_IDs");
   l->base_material_IDs[0] = 1;
   l->z_coordinates = (double *)CALLOC(LEVELS, sizeof(double), "layers->z_coordinates");
   l->twist = (int *)CALLOC(LEVELS, sizeof(int), "layers->twist");
   l->material_IDs = (int **)CALLOC(LEVELS - 1, sizeof(int *), "layers->material_IDs");
   for (int k = 0; k < LEVELS; k++) l->z_coordinates[k] = 0.001 * k;
   for (int k = 0; k + 1 < LEVELS; k++) {
      l->material_IDs[k] = (int *)CALLOC(1, sizeof(int), " *(layers->material_IDs +i)");
      l->material_IDs[k][0] = 1;
   }
   l->coordinate = coordinate_pointer(0);
   return l;
}

// The QRT form of the written 3-D file's hexahedra.
void write_qrt() {
   const std::string path = scratch + "qrt_geom";
   FILE *out = fopen(path.c_str(), "w");
   const int step = ((N + 1) * (N + 1) / 1000) * 1000 + 1000;
   fprintf(out, "%d\n", (N + 1) * (N + 1) * LEVELS);
   for (int k = 0; k < LEVELS; k++)
      for (int j = 0; j <= N; j++)
         for (int i = 0; i <= N; i++)
            fprintf(out, "%d 0 %.8e %.8e %.8e\n", section_node(i, j) + k * step, 0.001 * i,
                    0.001 * j, 0.001 * k);
   fprintf(out, "%d 0 0\n", N * N * (LEVELS - 1));
   int number = 0;
   for (int k = 0; k + 1 < LEVELS; k++)
      for (int j = 0; j < N; j++)
         for (int i = 0; i < N; i++) {
            const int b = k * step, t = (k + 1) * step;
            const int c[4] = {section_node(i, j), section_node(i + 1, j),
                              section_node(i + 1, j + 1), section_node(i, j + 1)};
            fprintf(out, "%d 8 1 0 %d %d %d %d %d %d %d %d\n", ++number, c[0] + b, c[1] + b,
                    c[2] + b, c[3] + b, c[0] + t, c[1] + t, c[2] + t, c[3] + t);
         }
   fclose(out);
}

// The section's squares cut into two triangles each, as MORVENTA writes
// them, and the prisms the reader makes of them as a KORVA file.
void write_morventa_and_prisms() {
   const int n = (N + 1) * (N + 1), m = 2 * N * N;
   FILE *out = fopen((scratch + "morventa_geom").c_str(), "w");
   FILE *korva = fopen((scratch + "prisms_geom").c_str(), "w");
   fprintf(out, "%d %d\n", n, m);
   fprintf(korva, "GRID    (I12,3E16.8)\n");
   for (int level = 0; level < 2; level++)
      for (int j = 0; j <= N; j++)
         for (int i = 0; i <= N; i++) {
            if (level == 0) fprintf(out, "%.8e %.8e\n", 1.0 * i, 1.0 * j);
            fprintf(korva, "%12d%16.8E%16.8E%16.8E\n", section_node(i, j) + level * n, 0.001 * i,
                    0.001 * j, 1.0 * level);
         }
   fprintf(korva, "      -1\nCONC    (8I12)\n");
   int number = 0;
   for (int j = 0; j < N; j++)
      for (int i = 0; i < N; i++) {
         const int a = section_node(i, j), b = section_node(i + 1, j),
                   c = section_node(i + 1, j + 1), d = section_node(i, j + 1);
         const int triangles[2][3] = {{a, b, c}, {a, c, d}};
         for (const int *t : triangles) {
            fprintf(out, "%d %d %d\n", t[0], t[1], t[2]);
            fprintf(korva, "%d 306 1 %d %d %d %d %d %d\n", ++number, t[0], t[1], t[2], t[0] + n,
                    t[1] + n, t[2] + n);
         }
      }
   fprintf(out, "0 0\n0 0\n");
   fprintf(korva, "      -1\n");
   fclose(out);
   fclose(korva);
}

void free_model(_MESHED_MODEL *m) {
   FREE(&m->nodes, "nodes");
   FREE(&m->v_elements, "v_elements");
   FREE(&m->input_s_elements, "s_elements");
}

template <typename WORK>
double time_of(WORK work) {
   const auto start = std::chrono::steady_clock::now();
   work();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_extrude_section(benchmark::State &state) {
   make_scratch();
   write_section();
   geometry_2D = _GEOMETRY_2D{};
   geometry_2D.GEOMETRY = 4;
   layers = make_layers();
   double total = 0.0;
   long runs = 0;
   for (auto _ : state) {
      total += time_of([] { translate_2D_to_3D("pre_geom2D", "pre_geom", 0); });
      runs++;
   }
   free_layers();
   seconds[0] = total / (double)runs;
}

void BM_read_korva(benchmark::State &state) {
   make_scratch();
   create_mesh_pools();
   double total = 0.0;
   long runs = 0;
   for (auto _ : state) {
      _MESHED_MODEL model = {};
      _FFILE *file = ffile_create("pre_geom", TEXT_FILE);
      total += time_of([&] { read_KORVA_geom_data(&model, file, 0, 0, v_element_nodes_list); });
      runs++;
      ffile_free(&file);
      free_model(&model);
      reuse_blocked_array_list(v_element_nodes_list);
   }
   free_mesh_pools();
   seconds[1] = total / (double)runs;
}

void BM_read_qrt(benchmark::State &state) {
   make_scratch();
   write_qrt();
   create_mesh_pools();
   double total = 0.0;
   long runs = 0;
   for (auto _ : state) {
      _MESHED_MODEL model = {};
      _FFILE *file = ffile_create("qrt_geom", TEXT_FILE);
      total += time_of([&] { read_QRT_geom_data(&model, file, 0); });
      runs++;
      ffile_free(&file);
      free_model(&model);
      reuse_blocked_array_list(v_element_nodes_list);
   }
   free_mesh_pools();
   seconds[2] = total / (double)runs;
}

// Reads the file through the reader, again and again; the mean time.
template <typename READ>
double mean_read_time(benchmark::State &state, const char *name, READ read) {
   create_mesh_pools();
   double total = 0.0;
   long runs = 0;
   for (auto _ : state) {
      _MESHED_MODEL model = {};
      _FFILE *file = ffile_create(name, TEXT_FILE);
      total += time_of([&] { read(&model, file); });
      runs++;
      ffile_free(&file);
      free_model(&model);
      reuse_blocked_array_list(v_element_nodes_list);
   }
   free_mesh_pools();
   return total / (double)runs;
}

void BM_read_morventa(benchmark::State &state) {
   make_scratch();
   write_morventa_and_prisms();
   seconds[3] = mean_read_time(state, "morventa_geom", [](_MESHED_MODEL *m, _FFILE *f) {
      read_MORVENTA_geom_data(m, f, 0);
   });
}

void BM_read_korva_prisms(benchmark::State &state) {
   make_scratch();
   seconds[4] = mean_read_time(state, "prisms_geom", [](_MESHED_MODEL *m, _FFILE *f) {
      read_KORVA_geom_data(m, f, 0, 0, v_element_nodes_list);
   });
}

}   // namespace

BENCHMARK(BM_extrude_section)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_korva)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_qrt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_morventa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_korva_prisms)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   if (seconds[1] > 0.0)
      printf("%d x %d section through %d levels: extrusion %.3f s, KORVA read %.3f s, QRT read "
             "%.3f s; ratios extrusion/KORVA %.2f, QRT/KORVA %.2f, threads=1\n",
             N, N, LEVELS, seconds[0], seconds[1], seconds[2], seconds[0] / seconds[1],
             seconds[2] / seconds[1]);
   if (seconds[4] > 0.0)
      printf("%d triangles: MORVENTA read %.3f s, KORVA read of its prisms %.3f s; ratio %.2f, "
             "threads=1\n",
             2 * N * N, seconds[3], seconds[4], seconds[3] / seconds[4]);
   benchmark::Shutdown();
   if (!scratch.empty()) std::filesystem::remove_all(scratch);
   return 0;
}
