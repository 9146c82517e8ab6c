// bench/utility/bench_pool.cpp
// 10^7 single elements of 16 and 64 bytes carved from a pool and released
// with it, against one malloc and one free per element. Each element gets
// one byte written, as a user would. The counter ns_per_element is the time
// per element (carve + release); the ratio is malloc / pool. One thread.
// A third run carves a pool whose memory was touched before, to tell the
// carving from the page faults of fresh memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "utility/blocked_array.h"

static const int no_elements = 10000000;

static void BM_pool_carve_and_free(benchmark::State &state) {
   const int element_size = (int)state.range(0);
   for (auto _ : state) {
      _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list(element_size);
      for (int k = 0; k < no_elements; k++) {
         char *element = static_cast<char *>(get_element_from_blocked_array(pool, 1));
         *element = 1;
         benchmark::DoNotOptimize(element);
      }
      free_blocked_array_list(&pool);
   }
   state.counters["ns_per_element"] = benchmark::Counter(
       no_elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same carving on a pool whose blocks were touched before: reuse zeroes
// them again but takes no page fault, so this shows the carving without the
// first touch of fresh memory that dominates the two runs above and below.
static void BM_pool_carve_reused(benchmark::State &state) {
   _BLOCKED_ARRAY_LIST *pool = create_blocked_array_list((int)state.range(0));
   for (int k = 0; k < no_elements; k++)   // the first touch, outside the timing
      *static_cast<char *>(get_element_from_blocked_array(pool, 1)) = 1;
   for (auto _ : state) {
      reuse_blocked_array_list(pool);
      for (int k = 0; k < no_elements; k++) {
         char *element = static_cast<char *>(get_element_from_blocked_array(pool, 1));
         *element = 1;
         benchmark::DoNotOptimize(element);
      }
   }
   free_blocked_array_list(&pool);
   state.counters["ns_per_element"] = benchmark::Counter(
       no_elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_malloc_free_each(benchmark::State &state) {
   const size_t element_size = (size_t)state.range(0);
   std::vector<char *> elements(no_elements);   // the pool keeps no such table
   for (auto _ : state) {
      for (int k = 0; k < no_elements; k++) {
         elements[k] = static_cast<char *>(malloc(element_size));
         *elements[k] = 1;
         benchmark::DoNotOptimize(elements[k]);
      }
      for (int k = 0; k < no_elements; k++) free(elements[k]);
   }
   state.counters["ns_per_element"] = benchmark::Counter(
       no_elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_pool_carve_and_free)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pool_carve_reused)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_malloc_free_each)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
