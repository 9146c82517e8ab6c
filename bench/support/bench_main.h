// bench/support/bench_main.h
// The main of a benchmark whose code runs in its own process, as a run
// of the program would: its threads wait and its heap takes its pages as
// the program sets them at its start.
#ifndef ZENDREL_BENCH_SUPPORT_BENCH_MAIN_H
#define ZENDREL_BENCH_SUPPORT_BENCH_MAIN_H

#include <benchmark/benchmark.h>

#include "utility/runtime_start.h"

inline int run_benchmarks_as_the_program_runs(int argc, char **argv) {
   settle_runtime_start(argv);
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}

#endif
