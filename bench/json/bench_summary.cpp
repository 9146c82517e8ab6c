// bench/json/bench_summary.cpp
// The JSON summary of a long transient run: 10^5 steps, each filing a
// two-element ICCG report (flags, counts, residuals), one NEWTON outcome and
// the STEP time, then the one-line document. Filing and building are timed
// apart; the build reports its text rate.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "json/libZDLOJson.h"

// Measures a process-wide JSON store in three ways: filing alone, building the text alone, and
// both together. file_steps is the common workload, and its values depend only on the step number,
// so the three benchmarks see the same data. The store outlives each benchmark, so each one calls
// initZDLOJson before it files and again when it ends.
static const int no_steps = 100000;

static void file_steps() {
   std::vector<bool> converged{true, true};
   std::vector<int> iterations{85, 61};
   std::vector<double> residuals{9.1e-9, 8.7e-9};
   for (int step = 0; step < no_steps; step++) {
      // Cycles through 97 values: step 0 gives 1e-9, step 96 gives 9.7e-8 and step 97 gives 1e-9
      // again.
      residuals[0] = 1e-9 * (step % 97 + 1);
      _addZDLOJson_TagTag2VecB("ICCG", "CONVERGE", converged);
      _addZDLOJson_TagTag2VecI("ICCG", "ITERATION", iterations);
      _addZDLOJson_TagTag2Vec("ICCG", "RESIDUAL", residuals);
      // False at steps 0, 10, 20 and so on, so both truth values are filed.
      _addZDLOJson_TagTag2B("NEWTON", "CONVERGE", step % 10 != 0);
      _addZDLOJson_TagTag2I("NEWTON", "ITERATION", step % 7 + 1);
      _addZDLOJson_TagTag2("NEWTON", "RESIDUAL", 3.2e-5);
      _addZDLOJson_TagTag2("STEP", "TIME", 1e-4 * step);
   }
}

static void BM_file_steps(benchmark::State &state) {
   for (auto _ : state) {
      // The reset stays off the clock here; BM_file_and_build times it with the rest.
      state.PauseTiming();
      initZDLOJson();
      state.ResumeTiming();
      file_steps();
   }
   state.counters["steps"] = no_steps;
   initZDLOJson();
}

static void BM_build_document(benchmark::State &state) {
   initZDLOJson();
   file_steps();
   // Declared outside the loop because each document is destroyed at the end of its iteration.
   size_t no_bytes = 0;
   for (auto _ : state) {
      const std::string document = toJSONZDLOJson("%18.11e");
      no_bytes = document.size();
      benchmark::DoNotOptimize(document.data());
   }
   // The size of the last document stands for every iteration.
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * no_bytes));
   state.counters["MB_text"] = static_cast<double>(no_bytes) / 1e6;
   initZDLOJson();
}

static void BM_file_and_build(benchmark::State &state) {
   size_t no_bytes = 0;
   for (auto _ : state) {
      initZDLOJson();
      file_steps();
      const std::string document = toJSONZDLOJson("%18.11e");
      no_bytes = document.size();
      benchmark::DoNotOptimize(document.data());
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * no_bytes));
   initZDLOJson();
}

BENCHMARK(BM_file_steps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_build_document)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_file_and_build)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
