// bench/io/bench_post_files.cpp
// The native KORVA post files on block meshes of n^3 hexahedra (n = 46, 80,
// 100: 0.1M, 0.5M and 1M elements), one thread:
//   - geometry: "post_geom" (GRID and CONC blocks), target >= 1M
//     elements/s counting nodes and elements;
//   - magnetic: one step of "magnetic" with element and node blocks, B from
//     edge values, target >= 0.5M elements/s; split into the evaluation
//     (the same step through a table whose value writers print nothing) and
//     the formatting (the rest).
//   - meshed coil: "post_geom" of the 22^3 block (10,648 hexahedra) with and
//     without a meshed coil made of the same 10,648 hexahedra; the coil's
//     share (with less without) over the block's own file is
//     coil_over_mesh, aim <= 1.2 (the two alternate, the faster of five
//     rounds each). The coil writes eight display nodes per hexahedron, so
//     coil_line_over_mesh_line sets the cost per written line beside it.
// Each reports ns per element (thread CPU time) and the ratio of its time
// to a raw fwrite of the same bytes, measured in the same process.
#include <benchmark/benchmark.h>

#include <string>

#include <algorithm>
#include <vector>

#include "io/file_type.h"
#include "model/field_sources.h"
#include "source/coil_element.h"
#include "source/external_field.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "support/post_block.h"
#include "utility/files.h"

namespace {

void prepare_run() {
   static bool ready = false;
   if (ready) return;
   post_bench_directory();
   post_data_file = 2;
   post_file_out = _POST_FILE_OUT{};
   post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
   post_file_out.MAGNETIC = 1;
   post_file_out.COIL_OPTION = 1;
   ffile_post_set(2);
   set_file_type();
   ready = true;
}

POST_BLOCK *block(int n) {
   prepare_run();
   return post_block(n);
}

void report(benchmark::State &state, double seconds, double records, double elements,
            double raw_seconds, size_t bytes) {
   state.counters["ns_per_element"] = 1e9 * seconds / elements;
   state.counters["M_records_per_s"] = records / seconds * 1e-6;
   state.counters["M_elements_per_s"] = elements / seconds * 1e-6;
   state.counters["fwrite_ns_per_element"] = 1e9 * raw_seconds / elements;
   state.counters["ratio_to_fwrite"] = seconds / raw_seconds;
   state.counters["MB"] = bytes * 1e-6;
}

void BM_geometry_file(benchmark::State &state) {
   POST_BLOCK *b = block((int)state.range(0));
   double total = 0.0;
   long   runs = 0;
   for (auto _ : state) {
      const double start = thread_seconds();
      output_geom_file(&b->model, output_file_type);
      total += thread_seconds() - start;
      runs++;
   }
   size_t       bytes = 0;
   const double raw = fwrite_seconds("post_geom", &bytes);
   const double elements = (double)b->elements.size();
   report(state, total / runs, elements + (double)b->node_array.size(), elements, raw, bytes);
}

void print_nothing(FILE *, int, int, double *) {}
void print_no_element(FILE *, int, int, double *, int) {}

double magnetic_step_seconds(const _FILE_TYPE &table) {
   const _FILE_TYPE saved = output_file_type;
   output_file_type = table;
   ffile_post_magnetic = post_file_open(ffile_post_magnetic, 101);
   const double start = thread_seconds();
   output_magnetic_file(ffile_post_magnetic->stream, 1, 0.0);
   ffile_post_magnetic = post_file_close(ffile_post_magnetic);
   const double seconds = thread_seconds() - start;
   ffile_post_set(2);
   output_file_type = saved;
   return seconds;
}

void BM_magnetic_step(benchmark::State &state) {
   POST_BLOCK *b = block((int)state.range(0));
   _FILE_TYPE silent = output_file_type;
   silent.write_nval_data = print_nothing;
   silent.write_eval_data = print_no_element;
   double total = 0.0, evaluation = 0.0;
   long   runs = 0;
   for (auto _ : state) {
      total += magnetic_step_seconds(output_file_type);
      state.PauseTiming();
      evaluation += magnetic_step_seconds(silent);
      state.ResumeTiming();
      runs++;
   }
   magnetic_step_seconds(output_file_type);   // the file of the real step
   size_t       bytes = 0;
   const double raw = fwrite_seconds("magnetic", &bytes);
   const double elements = (double)b->elements.size();
   report(state, total / runs, elements + (double)b->node_array.size(), elements, raw, bytes);
   state.counters["evaluation_ns_per_element"] = 1e9 * evaluation / runs / elements;
   state.counters["formatting_ns_per_element"] = 1e9 * (total - evaluation) / runs / elements;
}

// One COIL source holding a meshed coil of every element of the block.
void add_meshed_coil_of(POST_BLOCK *b) {
   auto *coil = new MESHED_COIL;
   coil->current = 1.0;
   coil->no_elems = (int)b->elements.size();
   coil->elems = static_cast<_MESHED_COIL_ELEMENT *>(
       CALLOC((size_t)coil->no_elems, sizeof(_MESHED_COIL_ELEMENT), "meshed coil elements"));
   for (int i = 0; i < coil->no_elems; i++) coil->elems[i].element = &b->elements[(size_t)i];
   auto *external =
       static_cast<_EXTERNAL_FIELD *>(CALLOC(1, sizeof(_EXTERNAL_FIELD), "external_field"));
   external->no_elements = 1;
   external->field_ids = int_allocate(1, "external_field.field_ids");
   external->field_ids[0] = MESH_KIND;
   external->field = static_cast<_FIELD_PARAMETER *>(
       CALLOC(1, sizeof(_FIELD_PARAMETER), "external_field->field"));
   external->field[0].type = coil;
   external->field[0].coordinate = &GLOBAL_COORD;
   _FIELD_SOURCE *source = allocate_field_source();
   source->series_no = 1;
   source->source_type = COIL_SOURCE;
   source->field = external;
}

double geometry_seconds(POST_BLOCK *b, bool with_coil) {
   field_sources.coil_present = with_coil ? 1 : 0;
   post_file_out.COIL_OPTION = with_coil ? 0 : 1;
   const double start = thread_seconds();
   output_geom_file(&b->model, output_file_type);
   return thread_seconds() - start;
}

void BM_meshed_coil_geometry(benchmark::State &state) {
   POST_BLOCK *b = block(22);
   static bool coil_made = false;
   if (!coil_made) add_meshed_coil_of(b), coil_made = true;
   double with_coil = 1e30, without = 1e30;
   for (auto _ : state)
      for (int round = 0; round < 5; round++) {
         with_coil = std::min(with_coil, geometry_seconds(b, true));
         without = std::min(without, geometry_seconds(b, false));
      }
   state.counters["mesh_ms"] = 1e3 * without;
   state.counters["with_coil_ms"] = 1e3 * with_coil;
   state.counters["coil_over_mesh"] = (with_coil - without) / without;
   state.counters["elements"] = (double)b->elements.size();
   int coil_elements = 0, coil_nodes = 0;
   field_sources.coil_present = 1;
   count_coil_data(&coil_elements, &coil_nodes);
   const double mesh_lines = (double)b->elements.size() + (double)b->node_array.size();
   state.counters["coil_lines"] = coil_elements + coil_nodes;
   state.counters["coil_line_over_mesh_line"] =
       (with_coil - without) / (coil_elements + coil_nodes) / (without / mesh_lines);
   field_sources.coil_present = 0;
   post_file_out.COIL_OPTION = 1;
}

}  // namespace

BENCHMARK(BM_meshed_coil_geometry)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_geometry_file)->Arg(46)->Arg(80)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_magnetic_step)->Arg(46)->Arg(80)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
