// bench/utility/bench_allocate.cpp
// A 16-byte CALLOC/FREE pair against calloc/free, on 1 and 2 threads: the
// price of the label funnel and of the atomic used-region maximum.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "utility/allocate.h"

static void BM_labelled_pair(benchmark::State &state) {
   for (auto _ : state) {
      void *block = CALLOC(1, 16, "bench");
      benchmark::DoNotOptimize(block);
      FREE(&block, "bench");
   }
}

static void BM_plain_pair(benchmark::State &state) {
   for (auto _ : state) {
      void *block = calloc(1, 16);
      benchmark::DoNotOptimize(block);
      free(block);
   }
}

BENCHMARK(BM_labelled_pair)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_plain_pair)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_MAIN();
