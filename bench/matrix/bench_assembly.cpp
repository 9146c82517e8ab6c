// bench/matrix/bench_assembly.cpp
// The whole element-matrix path on the cube of the block-mesh benchmarks:
// element matrices written to their files, "mesh_data" out and back, the
// unknowns, the system profile, then H and C assembled from the files.
// Arguments: mode (0 hexahedra, 2 six tetrahedra), cells per edge,
// conducting (Phi_gauge 0, c with the nodes). The threaded steps run at 1
// and at 8 threads on the same mesh; the rest is serial.
// Counters, in seconds unless named otherwise (_1 and _8: threads):
//   compute_1/_8     the element matrices alone, in memory;
//   us_per_element   compute_1 per element, for the small/large comparison;
//   calculate_1/_8   calculate_element_matrices (compute and file writes; at
//                    8 threads the files are written behind, as in a run,
//                    and the next step reads what is not yet written from
//                    memory), after an untimed first pass has made them;
//   behind_8         the wait for those writes to end, after calculate_8;
//   same_files       1 when both passes wrote the same bytes;
//   write_stream_s   calculate_1 - compute_1; plain_write_s an fwrite of the
//                    same bytes; read_stream_s the records read back through
//                    the checked reader; plain_read_s a read of the bytes in
//                    blocks of 1 MiB;
//   profile_s, profile_peak_ratio (the rise of the resident peak during the
//                    build over the finished index plus one value array);
//   profile_8        the same build at 8 threads (same_profile 1 when both
//                    give the same index);
//   h_s, c_s         assemble_h_matrix / assemble_c_matrix, files included;
//   h_8, h_speedup   assemble_h_matrix at 8 threads, h_s over it; same_h 1
//                    when both give the same values bit for bit;
//   h_cpu_1/_8       the processor seconds of the two (all threads; they
//                    wait passively, as the program's do):
//                    what the threads add to the work, whatever the load;
//   h_scatter_s      h_s less the read of its file; eigen_h_s Eigen's
//                    setFromTriplets on the same contributions;
//   c_8              assemble_c_matrix at 8 threads;
//   end_to_end_1/_8  calculate + profile + H + C, each at 1 and at 8
//                    threads; end_to_end_speedup the first over the second.
// One case per process (--benchmark_filter): the model read back stays the
// run's to the end, as in a job, so cases are not freed between each other.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

#include <Eigen/SparseCore>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "element/element.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/material_constants.h"
#include "matrix/element_matrix.h"
#include "matrix/element_matrix_files.h"
#include "matrix/matrix_profile.h"
#include "mesh/block_mesh.h"
#include "mesh/mesh_dump.h"
#include "mesh/meshed_model.h"
#include "mesh/potential.h"
#include "mesh/topology.h"
#include "mesh/unknown_numbering.h"
#include "model/field_sources.h"
#include "settings/boundary_conditions.h"
#include "settings/run_settings.h"
#include "solver/solve_state.h"
#include "support/bench_material.h"
#include "support/block_cube.h"
#include "support/bench_main.h"
#include "system/system_profile.h"
#include "utility/allocate.h"
#include "utility/files.h"
#include "utility/processor_load.h"
#include "utility/write_behind.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string run_path;

void open_run_directory() {
   static bool opened = false;
   if (opened) return;
   char pattern[] = "/tmp/zendrel-bench-assembly-XXXXXX";
   if (mkdtemp(pattern) == nullptr) {
      perror("mkdtemp");
      std::exit(2);
   }
   run_path = std::string(pattern) + "/";
   run_directory = run_path.c_str();
   // Its files take about a gigabyte at the largest case: gone at the end
   // (after the writers behind, which are awaited at exit from later on).
   std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(run_path, ignored);
   });
   ffile_set();
   ffile_open(ffile_check, "w");
   ffile_open(ffile_print_out, "w");
   create_global_gauss(2, 7, 4);
   set_v_element_types();
   opened = true;
}

// The bench material on every element; "mesh_data" stores its position in
// the run's table.
void make_material(bool conducting, BENCH_MATERIAL *m) {
   make_bench_material(conducting, m);
   mat_properties = &m->record;
   no_mat_properties = 1;
}

void set_run(bool conducting) {
   calculation = CALCULATION{};
   calculation.STATIC = conducting ? 0 : 1;
   calculation.TRANSIENT = conducting ? 1 : 0;
   number_of_meshes = 1;
   gauge_of_tree_edges = 0;
   Phi_gauge = Phi_gauge0 = conducting ? 0 : 1;
   Direct_Current = 0;
   far_boundary_condition = 1;
}

// The thread count of the steps, as PARALLEL_NO sets it in a run (the
// files are written behind the run from two threads on).
void use_threads(int threads) {
   numthreads = threads;
   set_run_threads(threads);
}

// calculate_element_matrices, then the wait for the files written behind.
double timed_calculation(_MESHED_MODEL *m, int threads, int *status, double *behind_s) {
   use_threads(threads);
   const auto start = std::chrono::steady_clock::now();
   *status = calculate_element_matrices(m);
   const double s = seconds_since(start);
   const auto writes = std::chrono::steady_clock::now();
   wait_for_all_writers();
   *behind_s = seconds_since(writes);
   use_threads(1);
   return s;
}

double timed_profile(_MATRIX_PROFILE *profile, int threads) {
   use_threads(threads);
   const auto start = std::chrono::steady_clock::now();
   set_global_matrix_profile(profile);
   const double s = seconds_since(start);
   use_threads(1);
   return s;
}

// The element matrices alone, per-thread buffers, nothing kept.
double compute_only(_MESHED_MODEL *m, int threads) {
   const auto start = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads)
   {
      std::vector<double> h(ELEMENT_H_BUFFER_SIZE), hi(ELEMENT_H_BUFFER_SIZE);
      std::vector<double> c(ELEMENT_C_BUFFER_SIZE), e(ELEMENT_C_BUFFER_SIZE);
      int                 nh, nc, ne, nhi;
#pragma omp for schedule(static)
      for (int k = 0; k < m->no_v_elements; k++) {
         v_element_matrix(&m->v_elements[k], h.data(), c.data(), e.data(), hi.data(), &nh, &nc,
                          &ne, &nhi);
         benchmark::DoNotOptimize(c.data());
      }
   }
   return seconds_since(start);
}

std::vector<char> whole_file(const char *name) {
   std::vector<char> bytes;
   FILE *f = fopen((run_path + name).c_str(), "rb");
   if (f == nullptr) return bytes;
   fseek(f, 0, SEEK_END);
   bytes.resize((size_t)ftell(f));
   fseek(f, 0, SEEK_SET);
   if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
   fclose(f);
   return bytes;
}

// A hash of the file's bytes, 8 at a time (the files are whole records of
// 4- and 8-byte items, so the length is a multiple of 4; the tail is kept).
uint64_t file_hash(const char *name) {
   std::vector<uint64_t> block(1 << 17);
   uint64_t hash = 1469598103934665603ull;
   FILE *f = fopen((run_path + name).c_str(), "rb");
   size_t got = 0;
   while (f != nullptr && (got = fread(block.data(), 1, 8 * block.size(), f)) > 0) {
      if (got % 8 != 0) block[got / 8] &= (1ull << (8 * (got % 8))) - 1;
      for (size_t k = 0; k < (got + 7) / 8; k++) hash = (hash ^ block[k]) * 1099511628211ull;
      hash ^= got;
   }
   if (f != nullptr) fclose(f);
   return hash;
}

// A plain sequential write of the bytes, then a read back in blocks of
// 1 MiB into one buffer, as a streaming reader would.
void plain_write_and_read(const std::vector<char> &bytes, double *write_s, double *read_s) {
   const std::string name = run_path + "plain_copy";
   auto start = std::chrono::steady_clock::now();
   FILE *f = fopen(name.c_str(), "wb");
   fwrite(bytes.data(), 1, bytes.size(), f);
   fclose(f);
   *write_s += seconds_since(start);
   std::vector<char> block(1 << 20);
   start = std::chrono::steady_clock::now();
   f = fopen(name.c_str(), "rb");
   while (fread(block.data(), 1, block.size(), f) == block.size()) benchmark::DoNotOptimize(block[0]);
   fclose(f);
   *read_s += seconds_since(start);
   remove(name.c_str());
}

// The unknowns of an element's edges (then nodes) with their signs; 0 for none.
int local_unknowns(const _V_ELEMENT *element, bool with_nodes, int *unknown, double *sign) {
   const _V_ELEMENT_TYPE *type = element->type;
   int n = 0;
   for (int j = 0; j < type->no_edges; j++, n++) {
      const _POTENTIAL *p = element->edges[j]->potential;
      const bool a = p != nullptr && p->no_variables > 0 && p->variables[0].type == A_EDGE;
      unknown[n] = a ? p->variables[0].unknown : 0;
      sign[n] = (a ? p->variables[0].coefficient : 0.0) * ((element->directions >> j & 1u) ? 1 : -1);
   }
   for (int r = 0; with_nodes && r < type->no_nodes; r++, n++) {
      const _POTENTIAL *p = element->nodes[r]->potential;
      const bool phi = p != nullptr && p->no_variables > 0 && p->variables[0].type == PHI_NODE;
      unknown[n] = phi ? p->variables[0].unknown : 0;
      sign[n] = phi ? p->variables[0].coefficient : 0.0;
   }
   return n;
}

// Reads every record of the file through the checked reader and returns
// the time; with `triplets`, also collects the lower-triangle contributions
// for Eigen (then the time is not the read alone).
double read_records(_FFILE *file, bool with_nodes, std::vector<Eigen::Triplet<double>> *triplets) {
   std::vector<double> buffer(ELEMENT_C_BUFFER_SIZE);
   int unknown[128];
   double sign[128];
   ffile_open(file, "r");
   _ELEMENT_MATRIX_READER reader;
   begin_element_matrix_section(&reader, file, no_v_elements, buffer.data(), ELEMENT_C_BUFFER_SIZE);
   int number = 0, n = 0;
   const auto start = std::chrono::steady_clock::now();
   while (next_element_matrix_record(&reader, &number, &n)) {
      if (triplets == nullptr) continue;
      const int m = local_unknowns(&v_elements[number - 1], with_nodes, unknown, sign);
      for (int a = 0, k = 0; a < m; a++)
         for (int b = 0; b <= a; b++, k++)
            if (unknown[a] > 0 && unknown[b] > 0)
               triplets->emplace_back(std::max(unknown[a], unknown[b]) - 1,
                                      std::min(unknown[a], unknown[b]) - 1,
                                      buffer[(size_t)k] * sign[a] * sign[b]);
   }
   const double read_s = seconds_since(start);
   ffile_close(file);
   return read_s;
}

double eigen_assembly(int n, const std::vector<Eigen::Triplet<double>> &triplets) {
   Eigen::SparseMatrix<double> matrix(n, n);
   const auto start = std::chrono::steady_clock::now();
   matrix.setFromTriplets(triplets.begin(), triplets.end());
   const double s = seconds_since(start);
   benchmark::DoNotOptimize(matrix.nonZeros());
   return s;
}

// The process's resident peak, reset so the next step's rise can be read.
long resident_kb(const char *field) {
   FILE *f = fopen("/proc/self/status", "r");
   char line[256];
   long kb = 0;
   while (f != nullptr && fgets(line, sizeof line, f) != nullptr)
      if (strncmp(line, field, strlen(field)) == 0) kb = atol(line + strlen(field) + 1);
   if (f != nullptr) fclose(f);
   return kb;
}
void reset_resident_peak() {
   FILE *f = fopen("/proc/self/clear_refs", "w");
   if (f != nullptr) fputs("5", f), fclose(f);
}

double cpu_seconds() {
   rusage usage;
   getrusage(RUSAGE_SELF, &usage);
   return (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
          (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
}

void BM_assembly(benchmark::State &state) {
   keep_freed_memory();   // as the program does
   open_run_directory();
   const CUBE_MODE &mode = cube_modes[state.range(0)];
   const int cells = (int)state.range(1);
   const bool conducting = state.range(2) != 0;
   set_cube_mode(&mode);
   set_run(conducting);
   BENCH_MATERIAL material;
   make_material(conducting, &material);
   for (auto _ : state) {
      set_cube(cells);
      create_mesh_pools();
      _MESHED_MODEL *m = set_meshed_model();
      generate_block_mesh(m);
      for (int k = 0; k < m->no_v_elements; k++) m->v_elements[k].material = &material.record;
      define_mesh(m);
      const long elements = m->no_v_elements;
      const double compute_1 = compute_only(m, 1), compute_8 = compute_only(m, 8);
      // A first pass makes the files, so both timed passes rewrite them.
      calculate_element_matrices(m);
      int status = 1;
      double behind_8 = 0.0, behind_1 = 0.0;
      const double calculate_8 = timed_calculation(m, 8, &status, &behind_8);
      const uint64_t h_8 = file_hash("element_h_matrices"), c_8 = file_hash("element_c_matrices");
      const double calculate_1 = timed_calculation(m, 1, &status, &behind_1);
      const bool same_files =
          h_8 == file_hash("element_h_matrices") && c_8 == file_hash("element_c_matrices");
      output_mesh_file(m);
      input_mesh_file(m);
      free_mesh_pools();

      double plain_write_s = 0.0, plain_read_s = 0.0, read_h_s = 0.0, read_c_s = 0.0;
      for (const char *name : {"element_h_matrices", "element_c_matrices"})
         plain_write_and_read(whole_file(name), &plain_write_s, &plain_read_s);
      const int no_unknowns = define_unknowns();
      total_no_unknowns = no_unknowns;
      std::vector<Eigen::Triplet<double>> triplets;
      read_h_s = read_records(ffile_element_h_matrices, false, nullptr);
      read_records(ffile_element_h_matrices, false, &triplets);
      const double eigen_h_s = eigen_assembly(no_unknowns, triplets);
      triplets = {};
      read_c_s = read_records(ffile_element_c_matrices, true, nullptr);

      _MATRIX_PROFILE *profile = create_matrix_profile(no_unknowns);
      profile->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      const long rss_before = resident_kb("VmRSS:");
      reset_resident_peak();
      const double profile_s = timed_profile(profile, 1);
      const long peak_rise_kb = resident_kb("VmHWM:") - rss_before;
      const double finished_kb = ((double)profile->no_entries * (4 + 8) + (double)no_unknowns * 8) / 1024;
      _MATRIX_PROFILE *profile_threads = create_matrix_profile(no_unknowns);
      profile_threads->storage_kind = PROFILE_LOWER_WITH_DIAGONAL;
      const double profile_8 = timed_profile(profile_threads, 8);
      const bool same_profile =
          profile_threads->no_entries == profile->no_entries &&
          memcmp(profile_threads->index, profile->index,
                 sizeof(int) * (size_t)profile->no_entries) == 0;
      free_matrix_profile(&profile_threads);

      _FIELD_SOURCES sources = {0, nullptr, nullptr};
      double cpu = cpu_seconds();
      auto start = std::chrono::steady_clock::now();
      double *h = assemble_h_matrix(profile, &sources, ffile_element_h_matrices);
      const double h_s = seconds_since(start), h_cpu_1 = cpu_seconds() - cpu;
      use_threads(8);
      cpu = cpu_seconds();
      start = std::chrono::steady_clock::now();
      double *h_threads = assemble_h_matrix(profile, &sources, ffile_element_h_matrices);
      const double h_threads_s = seconds_since(start), h_cpu_8 = cpu_seconds() - cpu;
      use_threads(1);
      const bool same_h =
          memcmp(h, h_threads, sizeof(double) * (size_t)profile->no_entries) == 0;
      FREE(&h_threads, "h_matrix");
      start = std::chrono::steady_clock::now();
      double *c = assemble_c_matrix(profile, nullptr);
      const double c_s = seconds_since(start);
      use_threads(8);
      start = std::chrono::steady_clock::now();
      double *c_threads = assemble_c_matrix(profile, nullptr);
      const double c_threads_s = seconds_since(start);
      use_threads(1);
      FREE(&c_threads, "c_matrix");
      benchmark::DoNotOptimize(h[0] + c[0]);

      state.counters["status"] = status;
      state.counters["elements"] = (double)elements;
      state.counters["unknowns"] = no_unknowns;
      state.counters["nnz"] = (double)profile->no_entries;
      state.counters["compute_1"] = compute_1;
      state.counters["compute_8"] = compute_8;
      state.counters["us_per_element"] = compute_1 / (double)elements * 1e6;
      state.counters["calculate_1"] = calculate_1;
      state.counters["calculate_8"] = calculate_8;
      state.counters["behind_8"] = behind_8;
      state.counters["same_files"] = same_files;
      state.counters["write_stream_s"] = calculate_1 - compute_1;
      state.counters["plain_write_s"] = plain_write_s;
      state.counters["read_stream_s"] = read_h_s + read_c_s;
      state.counters["plain_read_s"] = plain_read_s;
      state.counters["profile_s"] = profile_s;
      state.counters["profile_peak_ratio"] = (double)peak_rise_kb / finished_kb;
      state.counters["profile_8"] = profile_8;
      state.counters["same_profile"] = same_profile;
      state.counters["h_s"] = h_s;
      state.counters["h_scatter_s"] = h_s - read_h_s;
      state.counters["h_8"] = h_threads_s;
      state.counters["h_speedup"] = h_s / h_threads_s;
      state.counters["same_h"] = same_h;
      state.counters["h_cpu_1"] = h_cpu_1;
      state.counters["h_cpu_8"] = h_cpu_8;
      state.counters["eigen_h_s"] = eigen_h_s;
      state.counters["c_s"] = c_s;
      state.counters["c_8"] = c_threads_s;
      const double end_to_end_1 = calculate_1 + profile_s + h_s + c_s;
      const double end_to_end_8 = calculate_8 + profile_8 + h_threads_s + c_threads_s;
      state.counters["end_to_end_1"] = end_to_end_1;
      state.counters["end_to_end_8"] = end_to_end_8;
      state.counters["end_to_end_speedup"] = end_to_end_1 / end_to_end_8;
      FREE(&h, "h_matrix");
      FREE(&c, "c_matrix");
      free_matrix_profile(&profile);
   }
   state.SetLabel(std::string(mode.name) + (conducting ? " conducting" : " insulating"));
}

}  // namespace

BENCHMARK(BM_assembly)
    ->ArgsProduct({{0}, {50, 100}, {0, 1}})
    ->ArgsProduct({{2}, {55, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char **argv) { return run_benchmarks_as_the_program_runs(argc, argv); }
