// bench/io/bench_hdf5_writer.cpp
// The HDF5 writers against a raw write of the same bytes, one thread, all
// files in one scratch directory. Result writer: 10^6 elements x 20 output
// steps of /vector/magnetic through the writer table (10^6 write_eval_data
// of 5 values per step), against fwrite of the same column rows. Mesh writer:
// post_geom of 10^6 hexahedra with their nodes, against fwrite of the node
// numbers, coordinates and element rows. Each write is timed up to its file
// being closed. The machine's page cache makes single runs noisy, so every
// iteration runs the writer and its raw peer one after the other, each in a
// fresh forked child, and the ratio is taken over the same iterations. The
// result writer's peak memory growth is reported as a multiple of one step's
// columns.
//
// Listings of the 70^3 block (343,000 hexahedra) in the run's own writers,
// in process, the HDF5 form and the text form alternating over five rounds,
// the faster of each, wall time up to the file being closed (the HDF5 file
// is created and closed in the round, as the text file is opened and
// closed): the element listing (HDF5 "ELEMe" against "elem" with property
// numbers) and the element-centre heat of one step (HDF5 "HEATe" against the
// text "heat"). Counter hdf5_over_text, aim <= 1.5 for both.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "element/element_types.h"
#include "io/ZDLHDF5.h"
#include "io/file_type.h"
#include "io/KORVA_post.h"
#include "output/heat_post.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "support/bench_child.h"
#include "support/post_block.h"
#include "utility/files.h"

static const int no_elements = 1000000;
static const int no_steps = 20;
static const int values_per_element = 5;
// A step's columns: the element numbers and five doubles per element.
static const double step_bytes = no_elements * (sizeof(int) + values_per_element * sizeof(double));

static std::string scratch_directory() {
   const char *tmp = std::getenv("TMPDIR");
   std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zendrel-bench-XXXXXX";
   if (mkdtemp(pattern.data()) == nullptr) std::abort();
   return pattern + "/";
}

static double peak_rss_bytes() {
   rusage usage;
   getrusage(RUSAGE_SELF, &usage);
   return usage.ru_maxrss * 1024.0;
}

static double value_of(int step, int element, int k) { return step + element * 1e-6 + k; }

static void write_result_steps(_FILE_TYPE *table) {
   double v[values_per_element];
   for (int s = 1; s <= no_steps; s++) {
      table->set_stored_area(no_elements, values_per_element, 0, 0, 1, 0);
      table->write_step(nullptr, s, 3, 0.001 * s);
      for (int e = 0; e < no_elements; e++) {
         for (int k = 0; k < values_per_element; k++) v[k] = value_of(s, e, k);
         table->write_eval_data(nullptr, e + 1, values_per_element, v, 0);
      }
      table->post_data_output(nullptr, s, "B", 0, 0, 0.0);
   }
}

// The same rows laid out by column, one fwrite per column per step.
static void write_raw_steps(FILE *out) {
   std::vector<int> id(no_elements);
   std::vector<double> column(no_elements);
   for (int s = 1; s <= no_steps; s++) {
      for (int e = 0; e < no_elements; e++) id[e] = e + 1;
      fwrite(id.data(), sizeof(int), id.size(), out);
      for (int k = 0; k < values_per_element; k++) {
         for (int e = 0; e < no_elements; e++) column[e] = value_of(s, e, k);
         fwrite(column.data(), sizeof(double), column.size(), out);
      }
   }
}

// Runs the writer and the raw peer in turn, each in its own child; the
// benchmark's time is the writer's.
static void run_pair(benchmark::State &state, double bytes_per_run,
                     const std::function<void(Figures *)> &writer,
                     const std::function<void(Figures *)> &raw) {
   double writer_seconds = 0.0, raw_seconds = 0.0, growth = -1.0;
   for (auto _ : state) {
      const Figures w = run_in_bench_child(writer);
      const Figures r = run_in_bench_child(raw);
      if (w.count("failed") || r.count("failed")) {
         state.SkipWithError("a child failed");
         break;
      }
      writer_seconds += w.at("seconds");
      raw_seconds += r.at("seconds");
      if (w.count("growth")) growth = w.at("growth");
      state.SetIterationTime(w.at("seconds"));
   }
   const double bytes = bytes_per_run * state.iterations();
   state.counters["MB/s"] = bytes / writer_seconds / 1e6;
   state.counters["raw_MB/s"] = bytes / raw_seconds / 1e6;
   state.counters["ratio"] = raw_seconds / writer_seconds;
   if (growth >= 0.0) state.counters["peak_growth_per_step"] = growth;
}

static void BM_hdf5_result_writer(benchmark::State &state) {
   const std::string dir = scratch_directory();
   run_pair(
       state, step_bytes * no_steps,
       [&](Figures *out) {
          _FILE_TYPE table{};
          set_HDF5_type(dir.c_str(), "input", no_steps, &table);
          const double rss_before = peak_rss_bytes();
          const auto start = std::chrono::steady_clock::now();
          write_result_steps(&table);
          quit_HDF5();
          (*out)["seconds"] = seconds_since(start);
          (*out)["growth"] = (peak_rss_bytes() - rss_before) / step_bytes;
       },
       [&](Figures *out) {
          const auto start = std::chrono::steady_clock::now();
          FILE *stream = fopen((dir + "raw").c_str(), "w");
          write_raw_steps(stream);
          fclose(stream);
          (*out)["seconds"] = seconds_since(start);
       });
   for (const char *name : {"input.h5", "input_msh.h5", "raw"}) unlink((dir + name).c_str());
   rmdir(dir.c_str());
}

// The mesh: a 100 x 100 x 100 block of bricks.
static const int cells = 100, points = cells + 1;
static const int no_mesh_nodes = points * points * points;
static const int no_hexahedra = cells * cells * cells;
static const double mesh_bytes =
    no_mesh_nodes * (sizeof(int) + 3 * sizeof(double)) + no_hexahedra * 11.0 * sizeof(int);

static int node_at(int i, int j, int k) { return 1 + i + points * (j + points * k); }

static void hexahedron_nodes(int e, int *n) {
   const int i = e % cells, j = (e / cells) % cells, k = e / (cells * cells);
   const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
   for (int v = 0; v < 8; v++) n[v] = node_at(i + c[v][0], j + c[v][1], k + c[v][2]);
}

static void node_xyz(int n, double *xyz) {
   const int m = n - 1;
   xyz[0] = 1e-3 * (m % points);
   xyz[1] = 1e-3 * ((m / points) % points);
   xyz[2] = 1e-3 * (m / (points * points));
}

static void write_hdf5_mesh(const std::string &dir) {
   set_v_element_types();
   _FILE_TYPE table{};
   set_HDF5_type(dir.c_str(), "input", 1, &table);
   set_HDF5Mesh("post_geom", no_mesh_nodes, no_hexahedra);
   double xyz[3];
   for (int n = 1; n <= no_mesh_nodes; n++) {
      node_xyz(n, xyz);
      table.write_node(nullptr, n, xyz);
   }
   table.write_terminator(nullptr);
   int nodes[8];
   for (int e = 0; e < no_hexahedra; e++) {
      hexahedron_nodes(e, nodes);
      table.write_v_element(nullptr, e + 1, HEXA_N8E12, nodes, 1, 0.0);
   }
   table.write_terminator(nullptr);
   quit_HDF5();
}

static void write_raw_mesh(const std::string &path) {
   std::vector<int> id(no_mesh_nodes);
   std::vector<double> xyz(3 * (size_t)no_mesh_nodes);
   for (int n = 1; n <= no_mesh_nodes; n++) {
      id[n - 1] = n;
      node_xyz(n, &xyz[3 * (size_t)(n - 1)]);
   }
   std::vector<int> rows(11 * (size_t)no_hexahedra, 0);
   for (int e = 0; e < no_hexahedra; e++) {
      int *row = &rows[11 * (size_t)e];
      row[0] = e + 1;
      row[1] = 1;
      row[2] = 8;
      hexahedron_nodes(e, row + 3);
   }
   FILE *out = fopen(path.c_str(), "w");
   fwrite(id.data(), sizeof(int), id.size(), out);
   fwrite(xyz.data(), sizeof(double), xyz.size(), out);
   fwrite(rows.data(), sizeof(int), rows.size(), out);
   fclose(out);
}

static void BM_hdf5_mesh_writer(benchmark::State &state) {
   const std::string dir = scratch_directory();
   run_pair(
       state, mesh_bytes,
       [&](Figures *out) {
          const auto start = std::chrono::steady_clock::now();
          write_hdf5_mesh(dir);
          (*out)["seconds"] = seconds_since(start);
       },
       [&](Figures *out) {
          const auto start = std::chrono::steady_clock::now();
          write_raw_mesh(dir + "raw");
          (*out)["seconds"] = seconds_since(start);
       });
   for (const char *name : {"input.h5", "input_msh.h5", "raw"}) unlink((dir + name).c_str());
   rmdir(dir.c_str());
}

static void report_file_system(benchmark::State &state) {
   struct statfs fs;
   const std::string dir = scratch_directory();
   statfs(dir.c_str(), &fs);
   rmdir(dir.c_str());
   for (auto _ : state) {
   }
   state.counters["fs_magic"] = (double)fs.f_type;
}

// ---- listings of a block in the run's writers ----

enum { TEXT_FORMAT = 2, HDF5_FORMAT = 100 };

static double wall_seconds() {
   timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static void use_text_writers() {
   post_data_file = TEXT_FORMAT;
   ffile_post_set(TEXT_FORMAT);
   set_file_type();
}

// The HDF5 writers on fresh files of the run directory; quit_HDF5 closes them.
static void use_hdf5_writers() {
   post_data_file = HDF5_FORMAT;
   _FILE_TYPE table{};
   set_HDF5_type(run_directory, "input", 1, &table);
   output_file_type = table;
}

static double listing_seconds(bool hdf5, const std::function<void()> &write) {
   const double start = wall_seconds();
   if (hdf5) use_hdf5_writers();
   else use_text_writers();
   write();
   if (hdf5) quit_HDF5();
   return wall_seconds() - start;
}

static void compare_listings(benchmark::State &state, const std::function<void(bool)> &write) {
   POST_BLOCK *b = post_block(70);
   post_file_out = _POST_FILE_OUT{};
   post_file_out.ELEM = 2;
   double best[2] = {1e30, 1e30};
   for (auto _ : state)
      for (int round = 0; round < 5; round++)
         for (int hdf5 = 0; hdf5 < 2; hdf5++)
            best[hdf5] = std::min(best[hdf5], listing_seconds(hdf5 == 1, [&] { write(hdf5 == 1); }));
   state.counters["text_ms"] = 1e3 * best[0];
   state.counters["hdf5_ms"] = 1e3 * best[1];
   state.counters["hdf5_over_text"] = best[1] / best[0];
   state.counters["elements"] = (double)b->elements.size();
   use_text_writers();
}

static void BM_element_listing(benchmark::State &state) {
   compare_listings(state, [](bool) { output_v_element_file(&post_block(70)->model); });
}

static void BM_centre_heat(benchmark::State &state) {
   static std::vector<double> losses;
   losses.resize((size_t)no_v_elements + 1);
   for (size_t k = 0; k < losses.size(); k++) losses[k] = 1e-3 * (1.0 + 0.5 * std::sin(0.37 * (double)k));
   compare_listings(state, [](bool hdf5) {
      FILE *file = hdf5 ? nullptr : fopen((std::string(run_directory) + "heat").c_str(), "w");
      output_heat_file_by_element_center(file, 1, 0.0, losses.data());
      if (file != nullptr) fclose(file);
   });
}

BENCHMARK(BM_element_listing)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_centre_heat)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_hdf5_result_writer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_hdf5_mesh_writer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(report_file_system)->Iterations(1);

BENCHMARK_MAIN();
