// bench/io/bench_foreign_post.cpp
// The post formats of outside programs on the block mesh of 100^3
// hexahedra (1M elements), one thread:
//   - geometry: "post_geom" of each format (I-DEAS, which pro-STAR shares;
//     NASTRAN small and large field, which HyperView shares; FEMAP, MERIX
//     and ABAQUS), target >= 1M elements/s;
//   - one collected step: 1M element records of four values through the
//     writer table, written at the step's end as FEMAP block 1051 runs and
//     as MERIX component blocks, target >= 1M records/s.
// Every iteration times the format and then the native KORVA writer on the
// same work, so the ratio to KORVA comes from one run under one load. Times
// are thread CPU times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "io/file_type.h"
#include "output/post_file.h"
#include "settings/run_settings.h"
#include "support/post_block.h"
#include "utility/files.h"

namespace {

const int EDGE_CELLS = 100;

struct FORMAT {
   const char *name;
   int         code, wide;
};
const FORMAT KORVA = {"KORVA", 2, 0};
const FORMAT geometry_formats[] = {{"IDEAS", 1, 0},   {"NASTRAN_small", 3, 0},
                                   {"NASTRAN_large", 3, 1}, {"FEMAP", 5, 0},
                                   {"MERIX", 6, 0},   {"ABAQUS", 7, 0}};
const FORMAT step_formats[] = {{"FEMAP", 5, 0}, {"MERIX", 6, 0}};

void select_format(const FORMAT &f) {
   post_bench_directory();
   post_data_file = f.code;
   post_file_out = _POST_FILE_OUT{};
   post_file_out.ELEM_OUT = post_file_out.NODE_OUT = 1;
   post_file_out.WIDE = f.wide;
   post_file_out.COIL_OPTION = 1;   // no coil display meshes
   ffile_post_set(f.code);
   set_file_type();
}

double geometry_seconds(const FORMAT &f, POST_BLOCK *b) {
   select_format(f);
   const double start = thread_seconds();
   output_geom_file(&b->model, output_file_type);
   return thread_seconds() - start;
}

// One element quantity of an output step: the records collected (or
// printed, for KORVA) one by one and the step closed.
double step_seconds(const FORMAT &f, int no_records) {
   select_format(f);
   const _FILE_TYPE &t = output_file_type;
   FILE             *file = fopen((post_bench_directory() + "step").c_str(), "w");
   const double      start = thread_seconds();
   t.set_stored_area(no_records, 4, 0, 0, 1, 0);
   t.write_step(file, 1, 3, 0.5);
   t.write_eval_header(file, 1, 3, 0.5, "ELEMENT - BX, BY, BZ, |B|", 4);
   for (int e = 0; e < no_records; e++) {
      double values[4] = {1e-3 * (e % 997), -2e-3 * (e % 89), 0.5 + 1e-4 * (e % 13), 0.0};
      values[3] = values[0] + values[1] + values[2];
      t.write_eval_data(file, e + 1, 4, values, 8);
   }
   t.write_terminator2(file);
   t.post_data_output(file, 1, "BMAG", 30, 1, 0.5);
   fclose(file);
   return thread_seconds() - start;
}

void report(benchmark::State &state, double seconds, double korva_seconds, double elements,
            const char *file) {
   size_t bytes = 0;
   fwrite_seconds(file, &bytes);
   state.counters["ns_per_element"] = 1e9 * seconds / elements;
   state.counters["M_elements_per_s"] = elements / seconds * 1e-6;
   state.counters["KORVA_ns_per_element"] = 1e9 * korva_seconds / elements;
   state.counters["ratio_to_KORVA"] = seconds / korva_seconds;
   state.counters["MB"] = bytes * 1e-6;
}

void BM_geometry_file(benchmark::State &state) {
   const FORMAT &f = geometry_formats[state.range(0)];
   state.SetLabel(f.name);
   POST_BLOCK *b = post_block(EDGE_CELLS);
   double      total = 0.0, korva = 0.0;
   long        runs = 0;
   for (auto _ : state) {
      state.PauseTiming();
      korva += geometry_seconds(KORVA, b);
      state.ResumeTiming();
      total += geometry_seconds(f, b);
      runs++;
   }
   report(state, total / runs, korva / runs, (double)b->elements.size(), "post_geom");
}

void BM_collected_step(benchmark::State &state) {
   const FORMAT &f = step_formats[state.range(0)];
   state.SetLabel(f.name);
   const int no_records = EDGE_CELLS * EDGE_CELLS * EDGE_CELLS;
   double    total = 0.0, korva = 0.0;
   long      runs = 0;
   for (auto _ : state) {
      state.PauseTiming();
      korva += step_seconds(KORVA, no_records);
      state.ResumeTiming();
      total += step_seconds(f, no_records);
      runs++;
   }
   report(state, total / runs, korva / runs, no_records, "step");
}

}  // namespace

BENCHMARK(BM_geometry_file)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_collected_step)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
