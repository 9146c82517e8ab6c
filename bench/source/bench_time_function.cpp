// bench/source/bench_time_function.cpp
// time_function per call: a wave form with all seven terms, and time tables
// of 10, 10^3 and 10^5 points evaluated along a monotone sweep (a transient
// run's steps) and at random times (no locality for the search). An ordered
// table bisects; the same table marked unordered shows the linear search it
// replaces. One iteration is one call, so Time is ns per call; single thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "source/time_function.h"

enum { NO_TIMES = 4096 };   // evaluation times cycled through

static std::vector<double> sweep(double first, double last) {
   std::vector<double> times(NO_TIMES);
   for (int k = 0; k < NO_TIMES; k++) times[k] = first + (last - first) * k / (NO_TIMES - 1);
   return times;
}

static std::vector<double> random_times(double first, double last) {
   std::mt19937_64 generator(20240611);
   std::uniform_real_distribution<double> uniform(first, last);
   std::vector<double> times(NO_TIMES);
   for (double &t : times) t = uniform(generator);
   return times;
}

static void run_calls(benchmark::State &state, const _TIME_EVOLUTION *te,
                      const std::vector<double> &times) {
   size_t k = 0;
   for (auto _ : state) {
      benchmark::DoNotOptimize(time_function(times[k], te, 0));
      k = (k + 1) & (NO_TIMES - 1);
   }
   state.SetItemsProcessed(state.iterations());
}

static void BM_wave_form_seven_terms(benchmark::State &state) {
   _WAVE_FORM w = {{0.4, -1.3, 2.1, 0.7, -1.9, 1.1, 0.6}, 0.035, 0.02, 0.0};
   const _TIME_EVOLUTION te = {1, OPTION_WAVE_FORM, 0.0, 0.0, 0.0, &w};
   run_calls(state, &te, sweep(0.0, 0.1));
}
BENCHMARK(BM_wave_form_seven_terms);

// Arguments: points, 0 sweep / 1 random, 1 bisection / 0 linear search.
static void BM_table(benchmark::State &state) {
   const int n = (int)state.range(0);
   const bool random = state.range(1) != 0;
   std::vector<double> time(n), value(n);
   std::mt19937_64 generator(7);
   std::uniform_real_distribution<double> uniform(-1.0, 1.0);
   for (int k = 0; k < n; k++) {
      time[k] = 1e-3 * k;
      value[k] = uniform(generator);
   }
   _TIME_TABLE table = {n, time.data(), value.data(), 1e-13, 0.0, 0};
   set_time_table_order(&table);
   table.ordered = (int)state.range(2);
   const _TIME_EVOLUTION te = {1, OPTION_TIME_TABLE, 0.0, 0.0, 0.0, &table};
   const double last = time[n - 1];
   run_calls(state, &te, random ? random_times(0.0, last) : sweep(0.0, last));
   state.SetLabel(std::string(random ? "random" : "sweep") +
                  (table.ordered ? " bisection" : " linear"));
}
BENCHMARK(BM_table)
    ->ArgNames({"points", "random", "bisect"})
    ->ArgsProduct({{10, 1000, 100000}, {0, 1}, {1}});
BENCHMARK(BM_table)
    ->ArgNames({"points", "random", "bisect"})
    ->ArgsProduct({{10, 1000, 100000}, {0, 1}, {0}});

BENCHMARK_MAIN();
